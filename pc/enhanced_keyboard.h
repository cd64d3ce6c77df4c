// The PC keyboard as the keyboard BIOS reports it: for each key a host names
// (a terminal by an escape sequence, the Windows console by a virtual key),
// with Shift, Ctrl or Alt held, the (character, scan code) pair the enhanced
// keyboard stores in the BIOS buffer. An extended key has character 0. Both
// real backends translate through it.
#pragma once

#include <cstdint>

namespace pc {

// Keys that a host names other than by the character they type.
enum class Named_Key : std::uint8_t {
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Up, Down, Left, Right, Home, End, Page_Up, Page_Down, Insert, Delete,
    Centre,  // keypad 5 without Num Lock
    Tab, Enter, Escape, Backspace,
    Count
};

// Modifier bits as xterm numbers them (its parameter minus 1); Meta counts as Alt.
constexpr unsigned Mod_Shift = 1;
constexpr unsigned Mod_Alt = 2;
constexpr unsigned Mod_Ctrl = 4;

struct Bios_Key {
    std::uint8_t Character = 0;
    std::uint8_t Scan = 0;
    // (0, 0): the PC keyboard has no such combination. A character entered
    // with Alt on the keypad has scan code 0.
    bool Exists() const { return Scan != 0 || Character != 0; }
};

// A named key with modifiers. Alt wins over Ctrl, Ctrl over Shift, as the
// keyboard BIOS resolves them.
Bios_Key Bios_For_Key(Named_Key key, unsigned modifiers);

// A character typed with modifiers (ASCII 0..127; a control byte arrives as
// itself with no modifiers). Plain characters keep their character; Alt gives
// the key's scan code with character 0; Ctrl gives the control character.
Bios_Key Bios_For_Character(std::uint8_t ascii, unsigned modifiers);

}  // namespace pc
