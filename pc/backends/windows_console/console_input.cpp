#include "pc/backends/windows_console/console_input.h"

#include <optional>

#include "pc/cp437.h"

namespace pc::windows_console {

namespace {

constexpr DWORD Alt_Keys = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD Ctrl_Keys = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
// One wheel notch in the console's units.
constexpr int Wheel_Delta = 120;

unsigned Modifiers(DWORD state) {
    unsigned mods = 0;
    if (state & SHIFT_PRESSED) mods |= Mod_Shift;
    if (state & Ctrl_Keys) mods |= Mod_Ctrl;
    if (state & Alt_Keys) mods |= Mod_Alt;
    return mods;
}

std::optional<Named_Key> Named_For(WORD vk) {
    if (vk >= VK_F1 && vk <= VK_F12) return static_cast<Named_Key>(static_cast<int>(Named_Key::F1) + (vk - VK_F1));
    switch (vk) {
        case VK_UP: return Named_Key::Up;
        case VK_DOWN: return Named_Key::Down;
        case VK_LEFT: return Named_Key::Left;
        case VK_RIGHT: return Named_Key::Right;
        case VK_HOME: return Named_Key::Home;
        case VK_END: return Named_Key::End;
        case VK_PRIOR: return Named_Key::Page_Up;
        case VK_NEXT: return Named_Key::Page_Down;
        case VK_INSERT: return Named_Key::Insert;
        case VK_DELETE: return Named_Key::Delete;
        case VK_CLEAR: return Named_Key::Centre;
        case VK_TAB: return Named_Key::Tab;
        case VK_RETURN: return Named_Key::Enter;
        case VK_ESCAPE: return Named_Key::Escape;
        case VK_BACK: return Named_Key::Backspace;
        default: return std::nullopt;
    }
}

// The keypad's keys that move the cursor while Num Lock is off: with Alt
// held they are its digits.
bool Keypad_Digit_Key(WORD vk, DWORD state) {
    if (state & ENHANCED_KEY) return false;  // the grey keys beside the keypad
    switch (vk) {
        case VK_INSERT: case VK_END: case VK_DOWN: case VK_NEXT: case VK_LEFT:
        case VK_CLEAR: case VK_RIGHT: case VK_HOME: case VK_UP: case VK_PRIOR:
            return true;
        default:
            return vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9;
    }
}

// The character the key types without Shift on the US layout, for the Alt
// and Ctrl codes; 0 for a key that types none.
std::uint8_t Us_Character(WORD vk) {
    if (vk >= 'A' && vk <= 'Z') return static_cast<std::uint8_t>(vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return static_cast<std::uint8_t>(vk);
    switch (vk) {
        case VK_SPACE: return ' ';
        case VK_OEM_1: return ';';
        case VK_OEM_PLUS: return '=';
        case VK_OEM_COMMA: return ',';
        case VK_OEM_MINUS: return '-';
        case VK_OEM_PERIOD: return '.';
        case VK_OEM_2: return '/';
        case VK_OEM_3: return '`';
        case VK_OEM_4: return '[';
        case VK_OEM_5: return '\\';
        case VK_OEM_6: return ']';
        case VK_OEM_7: return '\'';
        default: return 0;
    }
}

Bios_Key Typed_Character(char16_t character) {
    if (character == 0) return {};
    if (character < 0x80) return Bios_For_Character(static_cast<std::uint8_t>(character), 0);
    if (character >= 0xD800 && character <= 0xDFFF) return {};  // half of a character beyond code page 437
    const int byte = Unicode_To_Cp437(character);
    if (byte < 0x80) return {};
    return {static_cast<std::uint8_t>(byte), 0};
}

}  // namespace

Bios_Key Bios_For_Key_Event(Alt_Entry& entry, const KEY_EVENT_RECORD& event) {
    const WORD vk = event.wVirtualKeyCode;
    const char16_t character = static_cast<char16_t>(event.uChar.UnicodeChar);
    const DWORD state = event.dwControlKeyState;
    if (!event.bKeyDown) {
        // The end of an Alt-keypad entry: the console hands the character
        // over with the release of Alt. A release of Alt after anything else
        // (Alt-A, or Alt alone) types nothing, whatever it carries.
        if (vk != VK_MENU) return {};
        const bool composed = entry.Digits;
        entry.Digits = false;
        return composed && character != 0 ? Typed_Character(character) : Bios_Key{};
    }
    unsigned mods = Modifiers(state);
    const bool digit = (mods & Mod_Alt) && Keypad_Digit_Key(vk, state);
    // Any key but a keypad digit ends an entry (its release then types
    // nothing); the modifiers themselves, and Alt's own repeats, do not.
    if (vk != VK_SHIFT && vk != VK_CONTROL && vk != VK_MENU) entry.Digits = digit;
    const bool alt_gr = (state & RIGHT_ALT_PRESSED) && (state & LEFT_CTRL_PRESSED);
    if (alt_gr && character >= 0x20 && character != 0x7F) return Typed_Character(character);
    if (digit) return {};  // an Alt-keypad entry goes on
    if (const std::optional<Named_Key> named = Named_For(vk)) return Bios_For_Key(*named, mods);
    if (mods & (Mod_Alt | Mod_Ctrl)) {
        const std::uint8_t key = Us_Character(vk);
        if (key != 0) return Bios_For_Character(key, mods);
        if (character > 0 && character < 0x80) return Bios_For_Character(static_cast<std::uint8_t>(character), mods);
        return {};
    }
    return Typed_Character(character);
}

Mouse_Report Mouse_For_Event(Pointer& last, const MOUSE_EVENT_RECORD& event) {
    Mouse_Report report;
    report.Buttons = static_cast<std::uint8_t>(
        ((event.dwButtonState & FROM_LEFT_1ST_BUTTON_PRESSED) ? 1 : 0) |
        ((event.dwButtonState & RIGHTMOST_BUTTON_PRESSED) ? 2 : 0));
    report.Column = last.Column;
    report.Row = last.Row;
    if (event.dwEventFlags & MOUSE_HWHEELED) return report;
    if (event.dwEventFlags & MOUSE_WHEELED) {
        // The high word is the turn, positive away from the user (up).
        const int delta = static_cast<short>(HIWORD(event.dwButtonState));
        int notches = delta / Wheel_Delta;
        if (notches == 0) notches = delta > 0 ? 1 : delta < 0 ? -1 : 0;
        report.Wheel_Steps = -notches;
        return report;
    }
    const COORD at = event.dwMousePosition;
    report.Column = at.X;
    report.Row = at.Y;
    last = {true, at.X, at.Y};
    return report;
}

}  // namespace pc::windows_console
