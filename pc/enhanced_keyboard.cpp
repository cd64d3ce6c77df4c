#include "pc/enhanced_keyboard.h"

#include <array>

#include "pc/us_keyboard.h"

namespace pc {

namespace {

// Scan codes of a named key: plain, with Shift, with Ctrl, with Alt. The
// character is 0 for every extended key; the keys that type a character
// (Tab, Enter, Esc, Backspace) have their own rows below.
struct Named_Row {
    std::uint8_t Plain, Shift, Ctrl, Alt;
};

// clang-format off
constexpr std::array<Named_Row, static_cast<std::size_t>(Named_Key::Count)> Named_Scans = {{
//    plain  shift  ctrl   alt
    { 0x3B,  0x54,  0x5E,  0x68 },  // F1
    { 0x3C,  0x55,  0x5F,  0x69 },  // F2
    { 0x3D,  0x56,  0x60,  0x6A },  // F3
    { 0x3E,  0x57,  0x61,  0x6B },  // F4
    { 0x3F,  0x58,  0x62,  0x6C },  // F5
    { 0x40,  0x59,  0x63,  0x6D },  // F6
    { 0x41,  0x5A,  0x64,  0x6E },  // F7
    { 0x42,  0x5B,  0x65,  0x6F },  // F8
    { 0x43,  0x5C,  0x66,  0x70 },  // F9
    { 0x44,  0x5D,  0x67,  0x71 },  // F10
    { 0x85,  0x87,  0x89,  0x8B },  // F11
    { 0x86,  0x88,  0x8A,  0x8C },  // F12
    { 0x48,  0x48,  0x8D,  0x98 },  // Up
    { 0x50,  0x50,  0x91,  0xA0 },  // Down
    { 0x4B,  0x4B,  0x73,  0x9B },  // Left
    { 0x4D,  0x4D,  0x74,  0x9D },  // Right
    { 0x47,  0x47,  0x77,  0x97 },  // Home
    { 0x4F,  0x4F,  0x75,  0x9F },  // End
    { 0x49,  0x49,  0x84,  0x99 },  // Page Up
    { 0x51,  0x51,  0x76,  0xA1 },  // Page Down
    { 0x52,  0x52,  0x92,  0xA2 },  // Insert
    { 0x53,  0x53,  0x93,  0xA3 },  // Delete
    { 0x4C,  0x4C,  0x8F,  0x00 },  // Centre (keypad 5)
    { 0x0F,  0x0F,  0x94,  0xA5 },  // Tab
    { 0x1C,  0x1C,  0x1C,  0x1C },  // Enter
    { 0x01,  0x01,  0x01,  0x01 },  // Escape
    { 0x0E,  0x0E,  0x0E,  0x0E },  // Backspace
}};
// clang-format on

bool Is_Letter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Alt with a character key: the enhanced keyboard's Alt codes. The number row
// has its own range (78h for Alt-1 up to 83h for Alt-equals).
Bios_Key Alt_Character(std::uint8_t c) {
    switch (c) {
        case 0x08: case 0x7F: return {0, 0x0E};  // Alt-Backspace
        case 0x09: return {0, 0xA5};             // Alt-Tab
        case 0x0D: case 0x0A: return {0, 0x1C};  // Alt-Enter
        case 0x1B: return {0, 0x01};             // Alt-Esc
        case ' ': return {' ', 0x39};
        case '0': case ')': return {0, 0x81};
        case '-': case '_': return {0, 0x82};
        case '=': case '+': return {0, 0x83};
        default: break;
    }
    if (c >= '1' && c <= '9') return {0, static_cast<std::uint8_t>(0x78 + (c - '1'))};
    switch (c) {  // the shifted number row: Alt-Shift-1 is Alt-1 to the BIOS
        case '!': return {0, 0x78};
        case '@': return {0, 0x79};
        case '#': return {0, 0x7A};
        case '$': return {0, 0x7B};
        case '%': return {0, 0x7C};
        case '^': return {0, 0x7D};
        case '&': return {0, 0x7E};
        case '*': return {0, 0x7F};
        case '(': return {0, 0x80};
        default: break;
    }
    // Letters and the other keys; a control byte is Ctrl-Alt with its letter, and Alt wins.
    return c < 0x80 ? Bios_Key{0, Scan_For_Ascii(c)} : Bios_Key{};
}

Bios_Key Ctrl_Character(std::uint8_t c) {
    if (Is_Letter(c)) return {static_cast<std::uint8_t>(c & 0x1F), Scan_For_Ascii(c)};
    switch (c) {
        case '[': case '{': return {0x1B, 0x1A};
        case '\\': case '|': return {0x1C, 0x2B};
        case ']': case '}': return {0x1D, 0x1B};
        case '6': case '^': return {0x1E, 0x07};
        case '-': case '_': return {0x1F, 0x0C};
        case '2': case '@': return {0x00, 0x03};
        case ' ': return {' ', 0x39};
        case 0x08: case 0x7F: return {0x7F, 0x0E};  // Ctrl-Backspace
        case 0x09: return {0, 0x94};                // Ctrl-Tab
        case 0x0D: return {0x0A, 0x1C};             // Ctrl-Enter
        case 0x1B: return {0x1B, 0x01};
        default: return {};
    }
}

}  // namespace

Bios_Key Bios_For_Key(Named_Key key, unsigned modifiers) {
    const auto index = static_cast<std::size_t>(key);
    if (index >= Named_Scans.size()) return {};
    const Named_Row& row = Named_Scans[index];
    switch (key) {
        case Named_Key::Tab:
            if (modifiers & Mod_Alt) return {0, row.Alt};
            if (modifiers & Mod_Ctrl) return {0, row.Ctrl};
            if (modifiers & Mod_Shift) return {0, row.Shift};
            return {0x09, row.Plain};
        case Named_Key::Enter:
            if (modifiers & Mod_Alt) return {0, row.Alt};
            if (modifiers & Mod_Ctrl) return {0x0A, row.Ctrl};
            return {0x0D, row.Plain};
        case Named_Key::Escape:
            if (modifiers & Mod_Alt) return {0, row.Alt};
            return {0x1B, row.Plain};
        case Named_Key::Backspace:
            if (modifiers & Mod_Alt) return {0, row.Alt};
            if (modifiers & Mod_Ctrl) return {0x7F, row.Ctrl};
            return {0x08, row.Plain};
        default:
            break;
    }
    if (modifiers & Mod_Alt) return {0, row.Alt};
    if (modifiers & Mod_Ctrl) return {0, row.Ctrl};
    if (modifiers & Mod_Shift) return {0, row.Shift};
    return {0, row.Plain};
}

Bios_Key Bios_For_Character(std::uint8_t c, unsigned modifiers) {
    if (c >= 0x80) return {};
    if (modifiers & Mod_Alt) return Alt_Character(c);
    if (modifiers & Mod_Ctrl) return Ctrl_Character(c);
    switch (c) {  // control bytes as the terminal sends them
        case 0x00: return {0x00, 0x03};  // Ctrl-2 (Ctrl-@): an extended key
        case 0x08: return {0x08, 0x0E};
        case 0x09: return {0x09, 0x0F};
        case 0x0A: return {0x0A, 0x24};  // Ctrl-J
        case 0x0D: return {0x0D, 0x1C};
        case 0x1B: return {0x1B, 0x01};
        case 0x7F: return {0x08, 0x0E};  // the Backspace key of most terminals
        default: break;
    }
    if (modifiers & Mod_Shift && c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
    return {c, Scan_For_Ascii(c)};
}

}  // namespace pc
