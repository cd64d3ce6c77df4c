// Internals shared by the engine's three source files: the current table and
// its fields, and the picture characters.
#pragma once

#include <cstdint>

#include "forms/forms.h"

namespace forms::internal {

// The table every operation works on; null until Create_Tables.
inline FormTable* Current_Table() { return Form_Directory.Table; }

// Field id of the current table. Callers have validated the id or hold it from
// the table itself.
inline FormField& Field(std::uint8_t id) { return *Form_Directory.Table->Fields[id]; }

// The four picture characters that mark input positions; every other picture
// character is a literal.
constexpr bool Is_Input_Position(char p) { return p == '!' || p == '#' || p == '*' || p == '@'; }

// Whether the input position p takes the character ch (already upper-cased
// where the position asks for it). A literal takes nothing.
constexpr bool Picture_Accepts(char p, std::uint8_t ch) {
    switch (p) {
        case '#':
            return ch == '-' || ch == '.' || (ch >= '0' && ch <= '9') || ch == 'E' || ch == 'e';
        case '@':
            return ch == '-' || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
        case '!':
        case '*':
            return ch >= 32 && ch <= 254;
        default:
            return false;
    }
}

// a..z to A..Z; every other character unchanged.
constexpr std::uint8_t Upper_Case(std::uint8_t ch) {
    return (ch >= 'a' && ch <= 'z') ? static_cast<std::uint8_t>(ch - 'a' + 'A') : ch;
}

}  // namespace forms::internal
