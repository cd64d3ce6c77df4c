// Keyboard and mouse input as one stream of one-byte key codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/console.h"

namespace console {

void Init_Key_Input();
// Installs the default Idle_Hook and Key_Filter.
void Set_Key_Defaults();
bool Probe_Mouse();
void Read_Mouse(std::uint8_t& buttons, std::uint16_t& column, std::uint16_t& row);
void Set_Mouse_Cell(std::uint16_t column, std::uint16_t row);
bool Button_Pressed_Since(std::uint16_t button);
// The same, with the screen cell (from 0) that the user's own pointer was
// over at the last press of that button; FFFFh each when the mouse does not
// show one (a PC mouse's pointer is the driver's, parked by Read_Key).
bool Button_Pressed_Since(std::uint16_t button, std::uint16_t& column, std::uint16_t& row);
// Where the click that gave the last code of Read_Key was: the cell (from 1)
// under the user's pointer when the button went down. False when that code
// was no click, or the mouse does not tell where its pointer is; the caller
// then acts on the code alone.
bool Clicked_Cell(std::uint16_t& column, std::uint16_t& row);

// A set of key codes.
struct Key_Set {
    std::uint64_t Bits[4] = {};
    constexpr void Add(std::uint8_t code) { Bits[code / 64] |= std::uint64_t{1} << (code % 64); }
    constexpr void Add_All(const Key_Set& other) {
        for (std::size_t i = 0; i < 4; ++i) Bits[i] |= other.Bits[i];
    }
    constexpr bool Has(std::uint8_t code) const { return (Bits[code / 64] >> (code % 64) & 1) != 0; }
};

// The codes of a table of key bindings (anything with a Code member).
template <typename Binding, std::size_t N>
constexpr Key_Set Codes_Of(const Binding (&bindings)[N]) {
    Key_Set codes;
    for (const Binding& b : bindings) codes.Add(b.Code);
    return codes;
}

// Whether an extended key or the mouse delivers this code: the codes that a
// typed character of 128 or more shares with a key it is not.
bool Key_Or_Mouse_Code(std::uint8_t code);

// What an extended key (0, scan code) becomes; 0 when the key gives no code.
constexpr std::uint8_t Extended_Code(std::uint8_t scan) {
    struct Range {
        std::uint8_t First, Last;
    };
    // scan codes that give scan + 128
    constexpr Range Plus_128[] = {
        {0x0F, 0x0F},  // Shift-Tab
        {0x10, 0x19},  // Alt-Q .. Alt-P
        {0x1E, 0x26},  // Alt-A .. Alt-L
        {0x2C, 0x32},  // Alt-Z .. Alt-M
        {0x3B, 0x44},  // F1 .. F10
        {0x47, 0x49},  // Home, Up, PgUp
        {0x4B, 0x4B},  // Left
        {0x4D, 0x4D},  // Right
        {0x4F, 0x7F},  // End .. Alt-8
    };
    for (const Range& r : Plus_128)
        if (scan >= r.First && scan <= r.Last) return static_cast<std::uint8_t>(scan + 128);
    // Alt-9 .. Alt-F12 would pass 255, so they come down by 122 instead.
    if (scan >= 0x80 && scan <= 0x8C) return static_cast<std::uint8_t>(scan + 6);
    return 0;
}

// Waits for and returns the next key code, every typed character included.
std::uint8_t Read_Key();
// Forgets the keys typed, the clicks and the wheel turned so far and not yet
// read: what the user did while the program showed that it was busy must
// not answer the question or dismiss the message that follows.
void Drop_Pending_Input();
// The same for a caller that acts on the codes of acted_on: a typed character
// whose code is in acted_on and is also that of an extended key or the mouse
// is dropped, so that typing or pasting a character never runs the key that
// shares its code (a typed 196 is not F10). Typed characters that are the
// keys themselves (Enter 13, Tab 9, Esc 27, Backspace 8) stay as they are.
std::uint8_t Read_Key(const Key_Set& acted_on);
// The same for a caller that tells the user of such a character: instead of
// being dropped unsaid, it ends the wait with code 0 (which no key gives)
// and is handed over in refused; refused is 0 with every other code. The
// key filter does not see the 0.
std::uint8_t Read_Key(const Key_Set& acted_on, std::uint8_t& refused);

// The key codes that Read_Key delivers and its callers act on.
namespace Key {
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t Tab = 9;
constexpr std::uint8_t Enter = 13;
constexpr std::uint8_t Esc = 27;
constexpr std::uint8_t Mouse_Up = 128;
constexpr std::uint8_t Mouse_Down = 129;
constexpr std::uint8_t Mouse_Left = 130;
constexpr std::uint8_t Mouse_Right = 131;
constexpr std::uint8_t Right_Button = 132;
constexpr std::uint8_t Left_Button = 133;
constexpr std::uint8_t Shift_Tab = 143;
constexpr std::uint8_t Alt_A = 158;
constexpr std::uint8_t Alt_D = 160;
constexpr std::uint8_t F1 = 187;
constexpr std::uint8_t F10 = 196;
constexpr std::uint8_t Home = 199;
constexpr std::uint8_t Up = 200;
constexpr std::uint8_t PgUp = 201;
constexpr std::uint8_t Left = 203;
constexpr std::uint8_t Right = 205;
constexpr std::uint8_t End = 207;
constexpr std::uint8_t Down = 208;
constexpr std::uint8_t PgDn = 209;
constexpr std::uint8_t Ins = 210;
constexpr std::uint8_t Del = 211;
constexpr std::uint8_t Ctrl_Left = 243;
constexpr std::uint8_t Ctrl_Right = 244;
}  // namespace Key

}  // namespace console
