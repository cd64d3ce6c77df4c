// The console's key and mouse events as the PC's keyboard and mouse.
#include "pc/backends/windows_console/console_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"

namespace pc::windows_console {
namespace {

// Builds a key event by hand, zeroing the record first so that no field is left unset. The state
// is passed in whole, because the console reports held modifiers as bits of the event itself:
// Ctrl-A is the A key with Ctrl's bit, not two events. A scan of 0 is allowed, and the tests that
// compare whole tables of keys use it to show that the virtual key code and the state are enough.
KEY_EVENT_RECORD Key(WORD vk, WORD scan, DWORD state, wchar_t character, bool down = true) {
    KEY_EVENT_RECORD e{};
    e.bKeyDown = down ? TRUE : FALSE;
    e.wRepeatCount = 1;
    e.wVirtualKeyCode = vk;
    e.wVirtualScanCode = scan;
    e.uChar.UnicodeChar = character;
    e.dwControlKeyState = state;
    return e;
}

// The pair of one event alone, after no other.
Bios_Key Alone(const KEY_EVENT_RECORD& event) {
    // A fresh entry has Digits false, so a release of Alt tested this way finds no keypad entry to
    // finish. What the call leaves in the entry is dropped, which keeps the table cases
    // independent of their order.
    Alt_Entry entry;
    return Bios_For_Key_Event(entry, event);
}

// What Read_Key makes of the pair; -1: no pair, or one that Read_Key drops.
int Read_Key_Code(const Bios_Key& key) {
    // The character is looked at before the scan code, so an extended key gets through to
    // Extended_Code only with character 0. The result does not say which of the two it was: 158 is
    // Alt-A's extended code and also the byte 9Eh as a character. Bios_Pairs therefore checks the
    // fields themselves.
    if (!key.Exists()) return -1;
    if (key.Character != 0) return key.Character;
    const std::uint8_t code = console::Extended_Code(key.Scan);
    // A code of 0 marks a pair that exists but that Read_Key drops. It becomes -1 here, so the
    // tables cannot tell it from an event that stored no pair.
    return code != 0 ? code : -1;
}

// Code is what Read_Key_Code must return for the event on its own: a code page 437 character, an
// extended code, or -1 for nothing.
struct Key_Case {
    const char* What;
    KEY_EVENT_RECORD Event;
    int Code;
};

// Tells the grey cursor keys from the keypad keys that share their virtual key codes. It matters
// with Alt: VK_END without this bit is keypad digit 1 and gives nothing, with it the End key and
// scan code 9Fh.
constexpr DWORD Enhanced = ENHANCED_KEY;
constexpr DWORD Alt = LEFT_ALT_PRESSED;
constexpr DWORD Ctrl = LEFT_CTRL_PRESSED;
constexpr DWORD Shift = SHIFT_PRESSED;
// Both bits together are how AltGr arrives. With a character the character wins ('@' gives 64);
// without one the key counts as Alt with Q, 10h + 128 = 144, and the Ctrl bit is ignored.
constexpr DWORD Alt_Gr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;

TEST(Console_Keys, Read_Key_Codes) {
    // Many extended codes are the event's scan code plus 128: Up is 48h, 72 + 128 = 200, and Alt-A
    // is 1Eh, 30 + 128 = 158. That does not hold throughout: F11 has scan code 57h but gives 139,
    // and Left goes from 203 to 243 with Ctrl. A new row's code therefore cannot be worked out
    // from its scan column alone.
    const std::vector<Key_Case> cases = {
        {"a", Key('A', 0x1E, 0, L'a'), 97},
        {"Shift-a", Key('A', 0x1E, Shift, L'A'), 65},
        {"Caps Lock a", Key('A', 0x1E, CAPSLOCK_ON, L'A'), 65},
        {"Enter", Key(VK_RETURN, 0x1C, 0, L'\r'), 13},
        {"keypad Enter", Key(VK_RETURN, 0x1C, Enhanced, L'\r'), 13},
        {"Ctrl-Enter", Key(VK_RETURN, 0x1C, Ctrl, L'\n'), 10},
        {"Esc", Key(VK_ESCAPE, 0x01, 0, 0x1B), 27},
        {"Tab", Key(VK_TAB, 0x0F, 0, L'\t'), 9},
        {"Shift-Tab", Key(VK_TAB, 0x0F, Shift, L'\t'), 143},
        {"Backspace", Key(VK_BACK, 0x0E, 0, 8), 8},
        {"Alt-Backspace", Key(VK_BACK, 0x0E, Alt, 8), -1},
        {"Up", Key(VK_UP, 0x48, Enhanced, 0), 200},
        {"Down", Key(VK_DOWN, 0x50, Enhanced, 0), 208},
        {"keypad Up, Num Lock off", Key(VK_UP, 0x48, 0, 0), 200},
        {"PgUp", Key(VK_PRIOR, 0x49, Enhanced, 0), 201},
        {"PgDn", Key(VK_NEXT, 0x51, Enhanced, 0), 209},
        {"Home", Key(VK_HOME, 0x47, Enhanced, 0), 199},
        {"End", Key(VK_END, 0x4F, Enhanced, 0), 207},
        {"Left", Key(VK_LEFT, 0x4B, Enhanced, 0), 203},
        {"Right", Key(VK_RIGHT, 0x4D, Enhanced, 0), 205},
        {"Ins", Key(VK_INSERT, 0x52, Enhanced, 0), 210},
        {"Del", Key(VK_DELETE, 0x53, Enhanced, 0), 211},
        {"F1", Key(VK_F1, 0x3B, 0, 0), 187},
        {"F10", Key(VK_F10, 0x44, 0, 0), 196},
        {"F11", Key(VK_F11, 0x57, 0, 0), 139},
        {"Shift-F1", Key(VK_F1, 0x3B, Shift, 0), 212},
        {"Ctrl-F10", Key(VK_F10, 0x44, Ctrl, 0), 231},
        {"Alt-F12", Key(VK_F12, 0x58, Alt, 0), 146},
        {"Ctrl-Left", Key(VK_LEFT, 0x4B, Enhanced | Ctrl, 0), 243},
        {"Ctrl-Right, right Ctrl", Key(VK_RIGHT, 0x4D, Enhanced | RIGHT_CTRL_PRESSED, 0), 244},
        {"Ctrl-PgUp", Key(VK_PRIOR, 0x49, Enhanced | Ctrl, 0), 138},
        {"Ctrl-Up", Key(VK_UP, 0x48, Enhanced | Ctrl, 0), -1},
        {"Alt-A", Key('A', 0x1E, Alt, L'a'), 158},
        {"Alt-D, right Alt", Key('D', 0x20, RIGHT_ALT_PRESSED, L'd'), 160},
        {"Alt-A, no character", Key('A', 0x1E, Alt, 0), 158},
        {"Alt-Shift-1", Key('1', 0x02, Alt | Shift, L'!'), 248},
        {"Alt-9", Key('9', 0x0A, Alt, L'9'), 134},
        {"Alt-equals", Key(VK_OEM_PLUS, 0x0D, Alt, L'='), 137},
        {"Ctrl-A", Key('A', 0x1E, Ctrl, 0x01), 1},
        {"Ctrl-H", Key('H', 0x23, Ctrl, 0x08), 8},
        {"Ctrl-[", Key(VK_OEM_4, 0x1A, Ctrl, 0x1B), 27},
        {"Ctrl-2", Key('2', 0x03, Ctrl, 0), -1},
        {"AltGr-Q on a German layout", Key('Q', 0x10, Alt_Gr, L'@'), 64},
        {"AltGr with no character", Key('Q', 0x10, Alt_Gr, 0), 144},
        {"e acute", Key(VK_OEM_7, 0x28, 0, 0xE9), 0x82},
        {"euro sign, not in code page 437", Key('E', 0x12, Alt_Gr, 0x20AC), -1},
        {"half of a surrogate pair", Key(0, 0, 0, 0xD83D), -1},
        {"a released", Key('A', 0x1E, 0, L'a', false), -1},
        {"Shift alone", Key(VK_SHIFT, 0x2A, Shift, 0), -1},
        {"Ctrl alone", Key(VK_CONTROL, 0x1D, Ctrl, 0), -1},
        {"Alt with keypad 1 (an entry begins)", Key(VK_NUMPAD1, 0x4F, Alt | NUMLOCK_ON, 0), -1},
        {"Alt with keypad End, Num Lock off", Key(VK_END, 0x4F, Alt, 0), -1},
        {"Alt released, nothing entered", Key(VK_MENU, 0x38, 0, 0), -1},
        {"keypad 5, Num Lock off", Key(VK_CLEAR, 0x4C, 0, 0), -1},
        {"keypad 7, Num Lock on", Key(VK_NUMPAD7, 0x47, NUMLOCK_ON, L'7'), '7'},
    };
    // What is printed with a mismatch, as the line number is the same for all the cases.
    for (const Key_Case& c : cases) EXPECT_EQ(Read_Key_Code(Alone(c.Event)), c.Code) << c.What;
}

// The pairs themselves, where the scan code carries what the code does not.
TEST(Console_Keys, Bios_Pairs) {
    // Ctrl-H and Backspace both carry character 8, so Read_Key_Code returns 8 for either and only
    // the scan code keeps them apart.
    const Bios_Key ctrl_h = Alone(Key('H', 0x23, Ctrl, 0x08));
    EXPECT_EQ(ctrl_h.Character, 0x08);
    EXPECT_EQ(ctrl_h.Scan, 0x23);  // Ctrl-H, not the Backspace key (0Eh)
    const Bios_Key backspace = Alone(Key(VK_BACK, 0x0E, 0, 8));
    EXPECT_EQ(backspace.Scan, 0x0E);
    const Bios_Key alt_end = Alone(Key(VK_END, 0x4F, Enhanced | Alt, 0));
    EXPECT_EQ(alt_end.Character, 0);
    EXPECT_EQ(alt_end.Scan, 0x9F);  // the grey End key with Alt: a key, not a keypad digit
    // The event has scan code 28h, which must not be carried into the pair.
    const Bios_Key e_acute = Alone(Key(VK_OEM_7, 0x28, 0, 0xE9));
    EXPECT_EQ(e_acute.Scan, 0);  // a character beyond ASCII has no key of its own
}

// Every key the enhanced keyboard names, with each modifier, gives the same
// pair as the terminal backend's keys do.
TEST(Console_Keys, Named_Keys_As_The_Enhanced_Keyboard) {
    const std::vector<std::pair<Named_Key, WORD>> keys = {
        {Named_Key::F1, VK_F1},       {Named_Key::F2, VK_F2},         {Named_Key::F3, VK_F3},
        {Named_Key::F4, VK_F4},       {Named_Key::F5, VK_F5},         {Named_Key::F6, VK_F6},
        {Named_Key::F7, VK_F7},       {Named_Key::F8, VK_F8},         {Named_Key::F9, VK_F9},
        {Named_Key::F10, VK_F10},     {Named_Key::F11, VK_F11},       {Named_Key::F12, VK_F12},
        {Named_Key::Up, VK_UP},       {Named_Key::Down, VK_DOWN},     {Named_Key::Left, VK_LEFT},
        {Named_Key::Right, VK_RIGHT}, {Named_Key::Home, VK_HOME},     {Named_Key::End, VK_END},
        {Named_Key::Page_Up, VK_PRIOR}, {Named_Key::Page_Down, VK_NEXT}, {Named_Key::Insert, VK_INSERT},
        {Named_Key::Delete, VK_DELETE}, {Named_Key::Centre, VK_CLEAR}, {Named_Key::Tab, VK_TAB},
        {Named_Key::Enter, VK_RETURN}, {Named_Key::Escape, VK_ESCAPE}, {Named_Key::Backspace, VK_BACK},
    };
    // A key added to Named_Key without a row here stops the test at this point. Only the number of
    // rows is compared, so each key must be listed once.
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(Named_Key::Count));
    // Each row pairs the console's state bits with the modifiers given to Bios_For_Key. The last
    // row holds Ctrl and Alt together but expects Alt's pair, so Alt takes precedence over Ctrl.
    const std::vector<std::pair<DWORD, unsigned>> modifiers = {
        {0, 0}, {Shift, Mod_Shift}, {Ctrl, Mod_Ctrl}, {Alt | Enhanced, Mod_Alt}, {Ctrl | Alt | Enhanced, Mod_Alt}};
    for (const auto& [key, vk] : keys)
        for (const auto& [state, mods] : modifiers) {
            if (key == Named_Key::Centre && (mods & Mod_Alt)) continue;  // keypad 5 with Alt: a keypad digit
            const Bios_Key want = Bios_For_Key(key, mods);
            // Scan code and character are both 0, so even Enter, Tab and Backspace must get their
            // pair from the virtual key code and the state. Enhanced is added to every event, or
            // Alt with End or an arrow would be read as a keypad digit and give no pair.
            const Bios_Key got = Alone(Key(vk, 0, state | Enhanced, 0));
            EXPECT_EQ(got.Character, want.Character) << "key " << static_cast<int>(key) << " state " << state;
            EXPECT_EQ(got.Scan, want.Scan) << "key " << static_cast<int>(key) << " state " << state;
        }
}

// Alt and Ctrl with each letter and digit: the US key's codes, whatever
// character the console put in the event.
TEST(Console_Keys, Alt_And_Ctrl_With_Letters_And_Digits) {
    std::vector<std::pair<WORD, std::uint8_t>> keys;
    // The virtual key codes of letters are the ASCII capitals, while Bios_For_Character is asked
    // about the unshifted key, so 'A' (65) is paired with 'a' (97). Digits have the same value in
    // both and need no conversion.
    for (WORD vk = 'A'; vk <= 'Z'; ++vk) keys.push_back({vk, static_cast<std::uint8_t>(vk - 'A' + 'a')});
    for (WORD vk = '0'; vk <= '9'; ++vk) keys.push_back({vk, static_cast<std::uint8_t>(vk)});
    for (const auto& [vk, ascii] : keys)
        for (const auto& [state, mods] : std::vector<std::pair<DWORD, unsigned>>{{Alt, Mod_Alt}, {Ctrl, Mod_Ctrl}}) {
            const Bios_Key want = Bios_For_Character(ascii, mods);
            // Each key is sent once without a character and once with its plain one, and both must
            // give the same pair. For Ctrl-A the second event carries 'a' rather than 01h, which
            // shows that the result does not come from the event's character.
            for (wchar_t character : {wchar_t{0}, static_cast<wchar_t>(ascii)}) {
                const Bios_Key got = Alone(Key(vk, 0, state, character));
                EXPECT_EQ(got.Character, want.Character) << static_cast<char>(ascii) << " state " << state;
                EXPECT_EQ(got.Scan, want.Scan) << static_cast<char>(ascii) << " state " << state;
            }
        }
}

// The flags default to a move; a press or release in place passes 0. The position is in window
// cells, column first.
MOUSE_EVENT_RECORD Mouse(short column, short row, DWORD buttons, DWORD flags = MOUSE_MOVED) {
    MOUSE_EVENT_RECORD e{};
    e.dwMousePosition = {column, row};
    e.dwButtonState = buttons;
    e.dwEventFlags = flags;
    return e;
}

// The turn travels as a signed number in the high word of the button state, 120 to a notch: 120
// becomes 00780000h and -240 becomes FF100000h. The low word stays 0, so no button is held. The
// position is always 0,0, so a report that took its place from a wheel event would differ from the
// last place the steps expect.
MOUSE_EVENT_RECORD Wheel(short turn, DWORD flags = MOUSE_WHEELED) {
    return Mouse(0, 0, static_cast<DWORD>(static_cast<WORD>(turn)) << 16, flags);
}

// Sequences of events as the console sends them: the release of Alt types
// the character it carries only after keypad digits went down with Alt, so
// that Alt-D's own release (which wine's console hands 'd') does not answer
// the question that Alt-D asks.
TEST(Console_Keys, The_Release_Of_Alt_Types_Only_An_Alt_Keypad_Entry) {
    // The first case spells out 1, 3, 0: 130 is 82h, é in code page 437. The console hands it over
    // as Unicode E9h with the release of Alt, and the pair must turn it back into 82h. The digits'
    // own events carry no character.
    const KEY_EVENT_RECORD alt_down = Key(VK_MENU, 0x38, Alt, 0);
    const KEY_EVENT_RECORD pad_1 = Key(VK_NUMPAD1, 0x4F, Alt | NUMLOCK_ON, 0);
    const KEY_EVENT_RECORD pad_3 = Key(VK_NUMPAD3, 0x51, Alt | NUMLOCK_ON, 0);
    const KEY_EVENT_RECORD pad_0 = Key(VK_NUMPAD0, 0x52, Alt | NUMLOCK_ON, 0);
    const KEY_EVENT_RECORD pad_0_up = Key(VK_NUMPAD0, 0x52, Alt | NUMLOCK_ON, 0, false);
    const KEY_EVENT_RECORD d_down = Key('D', 0x20, Alt, L'd');
    const KEY_EVENT_RECORD d_up = Key('D', 0x20, Alt, L'd', false);
    const KEY_EVENT_RECORD shift_down = Key(VK_SHIFT, 0x2A, Alt | Shift, 0);
    // The state is 0 because Alt's bit is already gone in the event of its own release. The code
    // under test must know the event by its key, not by the state.
    const auto alt_up = [](wchar_t carried) { return Key(VK_MENU, 0x38, 0, carried, false); };
    struct Sequence_Case {
        const char* What;
        std::vector<KEY_EVENT_RECORD> Events;
        // Events that type nothing leave no mark here, so an empty list means that the whole
        // sequence was silent.
        std::vector<int> Codes;  // what Read_Key gets, in order
    };
    const Sequence_Case cases[] = {
        {"Alt 1 3 0: é", {alt_down, pad_1, pad_3, pad_0, pad_0_up, alt_up(0xE9)}, {0x82}},
        {"Alt-D, Alt released last, carrying d", {alt_down, d_down, d_up, alt_up(L'd')}, {160}},
        {"Alt-D, Alt released first", {alt_down, d_down, alt_up(L'd'), Key('D', 0x20, 0, L'd', false)}, {160}},
        {"Alt alone, released carrying a character", {alt_down, alt_up(L'a')}, {}},
        {"Alt 1 3 0 and Alt-D in the same hold: the entry ends", {alt_down, pad_1, pad_3, pad_0, d_down, alt_up(L'd')},
         {160}},
        {"Alt-D, then Alt 1 3 0 in the same hold: an entry again",
         {alt_down, d_down, d_up, pad_1, pad_3, pad_0, alt_up(0xE9)},
         {160, 0x82}},
        {"Shift and Alt's repeats do not end an entry",
         {alt_down, pad_1, shift_down, alt_down, pad_3, pad_0, alt_up(0xE9)},
         {0x82}},
        {"after an entry, a plain Alt tap types nothing", {alt_down, pad_1, alt_up(0x01), alt_down, alt_up(0x01)},
         {1}},
    };
    for (const Sequence_Case& c : cases) {
        // One entry lasts for the whole sequence and a new one starts the next, so the digits seen
        // in one event reach the release of Alt some events later. The last case relies on this
        // too: its second release carries 01h again and types nothing, as the first release ended
        // the entry.
        Alt_Entry entry;
        std::vector<int> codes;
        for (const KEY_EVENT_RECORD& e : c.Events) {
            const int code = Read_Key_Code(Bios_For_Key_Event(entry, e));
            if (code >= 0) codes.push_back(code);
        }
        EXPECT_EQ(codes, c.Codes) << c.What;
    }
}

// The place is the window cell the driver's pointer follows (pc/window_screen.h).
TEST(Console_Mouse, Place_Buttons_And_Wheel) {
    struct Step {
        const char* What;
        MOUSE_EVENT_RECORD Event;
        // Checked against the Pointer after the call, not against the report, which has no such
        // field.
        bool Known;  // a place was reported
        std::uint8_t Buttons;
        int Column, Row, Wheel_Steps;
    };
    // The order matters, as each wheel step expects the place left by the moves before it. Up is
    // negative: 120 gives -1 and -240 gives 2, while 30, a quarter of a notch, still gives a full
    // -1. Left is 1 and right is 2, so both held give 3; the middle button adds nothing.
    const std::vector<Step> steps = {
        {"a wheel before any move places nothing", Wheel(120), false, 0, 0, 0, -1},
        {"first report: the place", Mouse(40, 12, 0), true, 0, 40, 12, 0},
        {"two cells right, one up", Mouse(42, 11, 0), true, 0, 42, 11, 0},
        {"left press where it is", Mouse(42, 11, FROM_LEFT_1ST_BUTTON_PRESSED, 0), true, 1, 42, 11, 0},
        {"right with left held, moved", Mouse(41, 11, FROM_LEFT_1ST_BUTTON_PRESSED | RIGHTMOST_BUTTON_PRESSED), true,
         3, 41, 11, 0},
        {"the middle button is no PC button", Mouse(41, 11, FROM_LEFT_2ND_BUTTON_PRESSED, 0), true, 0, 41, 11, 0},
        {"wheel one notch up, at the last place", Wheel(120), true, 0, 41, 11, -1},
        {"wheel two notches down", Wheel(-240), true, 0, 41, 11, 2},
        {"a fine wheel's part of a notch", Wheel(30), true, 0, 41, 11, -1},
        {"tilt: no PC wheel", Wheel(120, MOUSE_HWHEELED), true, 0, 41, 11, 0},
        {"after the wheel, a move", Mouse(40, 11, 0), true, 0, 40, 11, 0},
    };
    // Shared by all the steps and starting unknown, so the first wheel event reports column 0, row
    // 0 and must leave Known false.
    Pointer pointer;
    for (const Step& s : steps) {
        const Mouse_Report r = Mouse_For_Event(pointer, s.Event);
        EXPECT_EQ(pointer.Known, s.Known) << s.What;
        EXPECT_EQ(r.Buttons, s.Buttons) << s.What;
        EXPECT_EQ(r.Column, s.Column) << s.What;
        EXPECT_EQ(r.Row, s.Row) << s.What;
        EXPECT_EQ(r.Wheel_Steps, s.Wheel_Steps) << s.What;
    }
}

}  // namespace
}  // namespace pc::windows_console
