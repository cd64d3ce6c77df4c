#include "console/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_machine.h"

using namespace console;

namespace {

using console_test::Console_Machine;
using console_test::Since;

constexpr int None = -1;  // the key gives no code

// The key-code table for extended keys (character 0, then the scan code), as
// rows of consecutive scan codes and the code of the first.
struct Table_Row {
    std::uint8_t First_Scan, Last_Scan, First_Code;
    const char* Keys;
};
// clang-format off
constexpr Table_Row Extended_Table[] = {
    {0x80, 0x83, 134, "Alt-9, Alt-0, Alt-minus, Alt-equals"},
    {0x84, 0x84, 138, "Ctrl-PgUp"},
    {0x85, 0x8C, 139, "F11, F12, Shift-F11, Shift-F12, Ctrl-F11, Ctrl-F12, Alt-F11, Alt-F12"},
    {0x0F, 0x0F, 143, "Shift-Tab"},
    {0x10, 0x19, 144, "Alt-Q to Alt-P"},
    {0x1E, 0x26, 158, "Alt-A to Alt-L"},
    {0x2C, 0x32, 172, "Alt-Z to Alt-M"},
    {0x3B, 0x44, 187, "F1 to F10"},
    {0x47, 0x49, 199, "Home, Up, PgUp"},
    {0x4B, 0x4B, 203, "Left"},
    {0x4D, 0x4D, 205, "Right"},
    {0x4F, 0x51, 207, "End, Down, PgDn"},
    {0x52, 0x53, 210, "Ins, Del"},
    {0x54, 0x5D, 212, "Shift-F1 to Shift-F10"},
    {0x5E, 0x67, 222, "Ctrl-F1 to Ctrl-F10"},
    {0x68, 0x71, 232, "Alt-F1 to Alt-F10"},
    {0x72, 0x72, 242, "Ctrl-PrtSc"},
    {0x73, 0x74, 243, "Ctrl-Left, Ctrl-Right"},
    {0x75, 0x77, 245, "Ctrl-End, Ctrl-PgDn, Ctrl-Home"},
    {0x78, 0x7F, 248, "Alt-1 to Alt-8"},
};
// clang-format on

// The scan codes that give no code at all. 00h is no key of the table either.
constexpr struct {
    int First, Last;
} Dropped_Scans[] = {{0x00, 0x0E}, {0x1A, 0x1D}, {0x27, 0x2B}, {0x33, 0x3A}, {0x45, 0x46},
                     {0x4A, 0x4A}, {0x4C, 0x4C}, {0x4E, 0x4E}, {0x8D, 0xFF}};

bool Is_Dropped(int scan) {
    for (const auto& r : Dropped_Scans)
        if (scan >= r.First && scan <= r.Last) return true;
    return false;
}

int Expected_Code(int scan) {
    for (const Table_Row& r : Extended_Table)
        if (scan >= r.First_Scan && scan <= r.Last_Scan) return r.First_Code + (scan - r.First_Scan);
    return None;
}

TEST(Read_Key, EveryExtendedScanCodeGivesItsTableCodeOrNothing) {
    // Each extended key is followed by a '.', so a dropped key shows as the
    // '.' coming first.
    Console_Machine m(pc::Adapter::VGA);
    for (int scan = 0x00; scan <= 0xFF; ++scan)
        m.Backend.Key(pc::Extended_Key(static_cast<std::uint8_t>(scan))).Key(pc::Char_Key('.'));
    for (int scan = 0x00; scan <= 0xFF; ++scan) {
        const int expected = Expected_Code(scan);
        // The two tables together name every scan code exactly once.
        ASSERT_NE(expected == None, !Is_Dropped(scan)) << "scan code " << std::hex << scan;
        std::uint8_t code = Read_Key();
        if (expected != None) {
            EXPECT_EQ(code, expected) << "scan code " << std::hex << scan;
            code = Read_Key();
        }
        ASSERT_EQ(code, '.') << "after scan code " << std::hex << scan << (expected == None ? " (dropped)" : "");
    }
}

TEST(Read_Key, NamedKeysAndTypedCharacters) {
    const struct {
        const char* Name;
        pc::Keystroke Stroke;
        int Expected;
    } cases[] = {
        {"Enter", pc::Char_Key('\r'), 13},
        {"Escape", pc::Char_Key('\x1B'), 27},
        {"a", pc::Char_Key('a'), 97},
        {"Backspace", pc::Char_Key('\b'), 8},
        {"Tab", pc::Char_Key('\t'), 9},
        {"Alt-keypad 200", {200, 0}, 200},
        {"Alt-keypad 128, the same as mouse up", {128, 0}, 128},
        {"Alt-keypad 255", {255, 0}, 255},
        {"Up", pc::Extended_Key(0x48), 200},
        {"Down", pc::Extended_Key(0x50), 208},
        {"PgUp", pc::Extended_Key(0x49), 201},
        {"PgDn", pc::Extended_Key(0x51), 209},
        {"Home", pc::Extended_Key(0x47), 199},
        {"End", pc::Extended_Key(0x4F), 207},
        {"Left", pc::Extended_Key(0x4B), 203},
        {"Right", pc::Extended_Key(0x4D), 205},
        {"Ins", pc::Extended_Key(0x52), 210},
        {"Del", pc::Extended_Key(0x53), 211},
        {"F10", pc::Extended_Key(0x44), 196},
        {"Shift-Tab", pc::Extended_Key(0x0F), 143},
        {"Ctrl-F11, the same as Shift-Tab", pc::Extended_Key(0x89), 143},
        {"Ctrl-F12, the same as Alt-Q", pc::Extended_Key(0x8A), 144},
        {"Alt-F11, the same as Alt-W", pc::Extended_Key(0x8B), 145},
        {"Alt-F12, the same as Alt-E", pc::Extended_Key(0x8C), 146},
        {"Alt-A", pc::Extended_Key(0x1E), 158},
        {"Alt-D", pc::Extended_Key(0x20), 160},
        {"Ctrl-Left", pc::Extended_Key(0x73), 243},
        {"Ctrl-Right", pc::Extended_Key(0x74), 244},
        {"Alt-9", pc::Extended_Key(0x80), 134},
        {"Ctrl-PgUp", pc::Extended_Key(0x84), 138},
        {"F11", pc::Extended_Key(0x85), 139},
    };
    Console_Machine m(pc::Adapter::VGA);
    for (const auto& c : cases) m.Backend.Key(c.Stroke);
    for (const auto& c : cases) EXPECT_EQ(Read_Key(), c.Expected) << c.Name;
}

TEST(Key_Or_Mouse_Code, IsEveryCodeOfTheExtendedTableAndTheMouse) {
    for (int code = 0; code <= 255; ++code) {
        bool expected = code >= Key::Mouse_Up && code <= Key::Left_Button;
        for (const Table_Row& r : Extended_Table)
            expected = expected || (code >= r.First_Code && code <= r.First_Code + (r.Last_Scan - r.First_Scan));
        EXPECT_EQ(Key_Or_Mouse_Code(static_cast<std::uint8_t>(code)), expected) << "code " << code;
    }
}

// A caller that acts on some codes: every input is followed by a '.', so a
// dropped character shows as the '.' coming first.
TEST(Read_Key, ATypedCharacterThatSharesAnActedOnKeyCodeIsDropped) {
    Key_Set acted_on;
    for (std::uint8_t code : {Key::F10, Key::Mouse_Up, Key::Right_Button, Key::Enter, Key::Esc, std::uint8_t{171}})
        acted_on.Add(code);
    const struct {
        const char* Name;
        pc::Keystroke Stroke;
        int Expected;  // None: dropped
    } cases[] = {
        {"typed 196, the code of F10", {196, 0}, None},
        {"F10 itself", pc::Extended_Key(0x44), Key::F10},
        {"typed 128, the code of the mouse moved up", {128, 0}, None},
        {"typed 132, the code of the right button", {132, 0}, None},
        {"typed Enter is Enter", pc::Char_Key('\r'), Key::Enter},
        {"typed Esc is Esc", pc::Char_Key('\x1B'), Key::Esc},
        {"typed 171, acted on but no key gives it", {171, 0}, 171},
        {"typed 187, F1's code, not acted on", {187, 0}, 187},
        {"typed 225", {225, 0}, 225},
        {"typed 200, Up's code, not acted on", {200, 0}, 200},
    };
    Console_Machine m(pc::Adapter::VGA, true);
    for (const auto& c : cases) m.Backend.Key(c.Stroke).Key(pc::Char_Key('.'));
    for (const auto& c : cases) {
        if (c.Expected != None) {
            EXPECT_EQ(Read_Key(acted_on), c.Expected) << c.Name;
        }
        EXPECT_EQ(Read_Key(acted_on), '.') << c.Name;
    }
    // A caller that tells the user of it gets it as refused, with code 0.
    for (const auto& c : cases) m.Backend.Key(c.Stroke).Key(pc::Char_Key('.'));
    for (const auto& c : cases) {
        std::uint8_t refused = 0xEE;
        const std::uint8_t code = Read_Key(acted_on, refused);
        EXPECT_EQ(code, c.Expected == None ? 0 : c.Expected) << c.Name;
        EXPECT_EQ(refused, c.Expected == None ? c.Stroke.Character : 0) << c.Name;
        EXPECT_EQ(Read_Key(acted_on, refused), '.') << c.Name;
        EXPECT_EQ(refused, 0) << c.Name;
    }
    // Without codes of its own, a caller gets every typed character.
    m.Backend.Key({196, 0});
    EXPECT_EQ(Read_Key(), 196);
}

std::uint8_t Last_Filtered = 0;
void Note_Filtered(std::uint8_t& code) { Last_Filtered = code; }

TEST(Read_Key, AfterADroppedCharacterTheWaitGoesOnWithTheMouse) {
    Console_Machine m(pc::Adapter::VGA, true);
    Key_Set acted_on;
    acted_on.Add(Key::F10);
    acted_on.Add(Key::Mouse_Up);
    Set_Key_Filter(Note_Filtered);
    Last_Filtered = 0;
    m.Backend.Key({196, 0}).Mouse_Move(0, -1, 50);
    EXPECT_EQ(Read_Key(acted_on), Key::Mouse_Up);
    EXPECT_EQ(Last_Filtered, Key::Mouse_Up) << "the dropped character never reached the filter";
    Set_Key_Defaults();
}

int Idle_Calls = 0;
void Count_Idle() { ++Idle_Calls; }

TEST(Read_Key, ADroppedKeyIsSkippedWithoutPollingAgain) {
    // Alt-Backspace (0Eh), Ctrl-Up (8Dh) and Ctrl-Down (91h) are outside the
    // table; the key after them is read at once.
    Console_Machine m(pc::Adapter::VGA, true);
    m.Backend.Key(pc::Extended_Key(0x0E), 10)
        .Key(pc::Extended_Key(0x8D), 0)
        .Key(pc::Extended_Key(0x91), 0)
        .Key(pc::Char_Key('x'), 0);
    pc::Delay(50);  // all four are waiting
    Idle_Calls = 0;
    Set_Idle_Hook(Count_Idle);
    const auto before = Console_Machine::Counters();
    EXPECT_EQ(Read_Key(), 'x');
    EXPECT_EQ(Idle_Calls, 1) << "the idle hook runs once even with a key waiting, and not again for dropped keys";
    EXPECT_EQ(Since(before).Int33, 2u) << "one park and one poll of the mouse";
}

TEST(Read_Key, AnIdleHookOfItsOwnRunsOnEveryPollWhileTheKeyIsAwaited) {
    // The default hook lets an idle program sleep until the key comes; a hook
    // of the program's own keeps the poll at the key test's pace.
    Console_Machine m;
    m.Backend.Key(pc::Char_Key('x'), 1000);
    Idle_Calls = 0;
    Set_Idle_Hook(Count_Idle);
    EXPECT_EQ(Read_Key(), 'x');
    EXPECT_GE(Idle_Calls, 1000 / 25) << "one call per 25 ms key test while nothing comes";
    Reset_Idle_Hook();
}

std::uint8_t Filtered_From = 0;
void Shift_Filter(std::uint8_t& code) {
    Filtered_From = code;
    code = static_cast<std::uint8_t>(code + 1);
}

TEST(Read_Key, TheKeyFilterSeesEveryFinishedCodeAndDefaultsPutItBack) {
    Console_Machine m(pc::Adapter::VGA, true);
    m.Backend.Key(pc::Char_Key('a')).Key(pc::Extended_Key(0x44)).Mouse_Move(0, -1).Key(pc::Char_Key('a'), 50);
    Set_Key_Filter(Shift_Filter);
    EXPECT_EQ(Read_Key(), 'b');
    EXPECT_EQ(Filtered_From, 'a');
    EXPECT_EQ(Read_Key(), Key::F10 + 1);
    EXPECT_EQ(Read_Key(), Key::Mouse_Up + 1) << "mouse codes pass the filter too";
    Set_Key_Defaults();
    EXPECT_EQ(Read_Key(), 'a');
}

TEST(Read_Key, WithoutAMouseDriverNoMouseServiceIsCalled) {
    Console_Machine m(pc::Adapter::VGA, false);
    EXPECT_FALSE(State().Mouse_Present);
    EXPECT_EQ(pc::MemW(0, pc::Mouse_Vector_Offset), 0);
    // The hand on the (absent) mouse changes nothing.
    m.Backend.Mouse_Move(0, -5).Mouse_Press(1).Key(pc::Char_Key('k'), 300);
    const auto before = Console_Machine::Counters();
    EXPECT_FALSE(Probe_Mouse());
    EXPECT_EQ(Read_Key(), 'k');
    EXPECT_EQ(Since(before).Int33, 0u);
    EXPECT_EQ(Console_Machine::Counters().Int33_Calls, 0u) << "not even at start-up";
}

TEST(Mouse, AVectorWithoutADriverBehindItAnswersTheResetWithNoMouse) {
    // Something has set the vector, but no driver answers: the reset leaves
    // AX at 0, so there is no mouse and Read_Key asks no more.
    Console_Machine m(pc::Adapter::VGA, false);
    pc::Set_MemW(0, pc::Mouse_Vector_Offset, 0x1234);
    const auto before = Console_Machine::Counters();
    Init_Key_Input();
    EXPECT_FALSE(State().Mouse_Present);
    EXPECT_EQ(Since(before).Int33, 1u);
    m.Backend.Key(pc::Char_Key('k'));
    EXPECT_EQ(Read_Key(), 'k');
    EXPECT_EQ(Since(before).Int33, 1u);
}

TEST(Mouse, StartUpFindsTheDriverAndThePointerParksAtCell40_13) {
    Console_Machine m(pc::Adapter::VGA, true);
    EXPECT_TRUE(State().Mouse_Present);
    EXPECT_EQ(State().Mouse_Sensitivity, 1);

    Set_Mouse_Cell(40, 13);
    pc::Registers regs;
    regs.AX = 0x0003;
    pc::Intr(0x33, regs);
    EXPECT_EQ(regs.CX, 319);
    EXPECT_EQ(regs.DX, 103);
    std::uint8_t buttons = 9;
    std::uint16_t column = 0, row = 0;
    Read_Mouse(buttons, column, row);
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(column, 39);
    EXPECT_EQ(row, 12);

    // Read_Key parks the pointer first: left in the corner, it gives no code.
    Set_Mouse_Cell(1, 1);
    m.Backend.Key(pc::Char_Key('k'));
    EXPECT_EQ(Read_Key(), 'k');
    Read_Mouse(buttons, column, row);
    EXPECT_EQ(column, 39);
    EXPECT_EQ(row, 12);
}

TEST(Mouse, ButtonStatesAndPressCounts) {
    Console_Machine m(pc::Adapter::VGA, true);
    const struct {
        std::uint8_t Held;
        std::uint8_t Buttons;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {5, 1}, {7, 3}};
    for (const auto& c : cases) {
        pc::Mouse_Buttons(c.Held);
        std::uint8_t buttons = 9;
        std::uint16_t column = 0, row = 0;
        Read_Mouse(buttons, column, row);
        EXPECT_EQ(buttons, c.Buttons) << "held bits " << int{c.Held};
    }
    pc::Mouse_Buttons(0);
    Button_Pressed_Since(0);
    Button_Pressed_Since(1);
    pc::Mouse_Buttons(1);
    EXPECT_TRUE(Button_Pressed_Since(0));
    EXPECT_FALSE(Button_Pressed_Since(0)) << "the query resets the count";
    EXPECT_FALSE(Button_Pressed_Since(1));
}

// One mouse gesture and then, 50 ms later, the key 'k'. A gesture that gives
// no code lets the key through.
TEST(Read_Key, MouseMovementsFromTheParkedPointer) {
    const struct {
        const char* What;
        int Columns, Rows, Sensitivity, Expected;
    } cases[] = {
        {"one cell up", 0, -1, 1, Key::Mouse_Up},
        {"one cell left", -1, 0, 1, Key::Mouse_Left},
        {"one cell down", 0, 1, 1, None},
        {"two cells down", 0, 2, 1, None},
        {"three cells down", 0, 3, 1, Key::Mouse_Down},
        {"one cell right", 1, 0, 1, None},
        {"two cells right", 2, 0, 1, None},
        {"three cells right", 3, 0, 1, Key::Mouse_Right},
        {"far up", 0, -12, 1, Key::Mouse_Up},
        {"up and left: vertical first", -5, -1, 1, Key::Mouse_Up},
        {"down and right: down first", 5, 3, 1, Key::Mouse_Down},
        {"two left with dead zone 3", -2, 0, 3, None},
        {"three left with dead zone 3", -3, 0, 3, Key::Mouse_Left},
        {"four right with dead zone 3", 4, 0, 3, None},
        {"five right with dead zone 3", 5, 0, 3, Key::Mouse_Right},
    };
    for (const auto& c : cases) {
        Console_Machine m(pc::Adapter::VGA, true);
        Set_Mouse_Sensitivity(static_cast<std::int16_t>(c.Sensitivity));
        m.Backend.Mouse_Move(c.Columns, c.Rows).Key(pc::Char_Key('k'), 50);
        EXPECT_EQ(Read_Key(), c.Expected == None ? 'k' : c.Expected) << c.What;
    }
}

TEST(Read_Key, MouseButtons) {
    const struct {
        const char* What;
        std::uint8_t Held;
        int Expected;
        bool Paused;
    } cases[] = {
        {"left button", 1, Key::Left_Button, true},
        {"right button", 2, Key::Right_Button, true},
        {"both buttons", 3, None, false},
        {"middle button", 4, None, false},
    };
    for (const auto& c : cases) {
        Console_Machine m(pc::Adapter::VGA, true);
        // Pressed at 10 ms, released 100 ms later, then 'k' 50 ms after that.
        m.Backend.Mouse_Press(c.Held, 10).Mouse_Press(0, 100).Key(pc::Char_Key('k'), 50);
        const std::uint64_t start = m.Backend.Now_Ms();
        EXPECT_EQ(Read_Key(), c.Expected == None ? 'k' : c.Expected) << c.What;
        const std::uint64_t took = m.Backend.Now_Ms() - start;
        if (c.Paused) {
            EXPECT_GE(took, 210u) << c.What << ": the click pause";
            EXPECT_LT(took, 260u) << c.What;
            EXPECT_EQ(Read_Key(), 'k') << c.What << ": the press counted during the pause is forgotten";
        } else {
            EXPECT_LT(took, 200u) << c.What << ": no pause";
        }
    }
}

TEST(Read_Key, AHeldButtonRepeatsAfterEachPause) {
    Console_Machine m(pc::Adapter::VGA, true);
    m.Backend.Mouse_Press(1, 10);
    std::vector<std::uint64_t> times;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Read_Key(), Key::Left_Button) << "call " << i;
        times.push_back(m.Backend.Now_Ms());
    }
    EXPECT_GE(times[1] - times[0], 200u);
    EXPECT_GE(times[2] - times[1], 200u);
    EXPECT_LT(times[2] - times[1], 220u);
}

TEST(Read_Key, AMovementReplacesAButtonSeenInTheSamePoll) {
    Console_Machine m(pc::Adapter::VGA, true);
    // Press and move arrive together; the release comes during the pause.
    m.Backend.Mouse_Press(1, 10).Mouse_Move(0, -1, 0).Mouse_Press(0, 50);
    const std::uint64_t start = m.Backend.Now_Ms();
    EXPECT_EQ(Read_Key(), Key::Mouse_Up);
    EXPECT_GE(m.Backend.Now_Ms() - start, 200u) << "the button's pause is still made";
}

// Input that arrives just before a poll looks at the mouse: the idle hook
// stands in for the keyboard and mouse interrupts of the real machine.
bool Arrive_Once = false;
void Key_And_Movement_Arrive() {
    if (!Arrive_Once) return;
    Arrive_Once = false;
    pc::Keyboard_Push('k', 0x25);
    pc::Mouse_Motion(0, -1);
}

TEST(Read_Key, AMouseCodeComesBeforeAKeyWaitingInTheSamePoll) {
    Console_Machine m(pc::Adapter::VGA, true);
    Set_Idle_Hook(Key_And_Movement_Arrive);
    Arrive_Once = true;
    EXPECT_EQ(Read_Key(), Key::Mouse_Up);
    EXPECT_TRUE(pc::Key_Pressed()) << "the key is still queued";
    EXPECT_EQ(Read_Key(), 'k');
    Set_Key_Defaults();
}

// Each wheel step is one move up or down, one per call; a click seen in the
// same poll goes first and the step waits.
TEST(Read_Key, WheelStepsAreMovesOnePerCall) {
    const struct {
        const char* What;
        int Steps;
        bool Click;
        std::vector<int> Codes;  // then 'k'
    } cases[] = {
        {"one down", 1, false, {Key::Mouse_Down}},
        {"one up", -1, false, {Key::Mouse_Up}},
        {"three down in one report", 3, false, {Key::Mouse_Down, Key::Mouse_Down, Key::Mouse_Down}},
        {"a click with a step", -1, true, {Key::Left_Button, Key::Mouse_Up}},
    };
    for (const auto& c : cases) {
        Console_Machine m(pc::Adapter::VGA, true);
        if (c.Click) {
            m.Backend.Mouse_Press(1, 10).Mouse_Wheel(c.Steps, 0).Mouse_Press(0, 50);
        } else {
            m.Backend.Mouse_Wheel(c.Steps, 10);
        }
        m.Backend.Key(pc::Char_Key('k'), 300);
        for (std::size_t i = 0; i < c.Codes.size(); ++i) EXPECT_EQ(Read_Key(), c.Codes[i]) << c.What << ", code " << i;
        EXPECT_EQ(Read_Key(), 'k') << c.What;
    }
}

// Where the click of the last code was: known for a mouse that shows its own
// pointer, and only while the last code is that click.
TEST(Clicked_Cell, TellsWhereTheLastCodesClickWas) {
    Console_Machine m(pc::Adapter::VGA, true);
    m.Backend.Mouse_Press_At(1, 10, 4, 10).Mouse_Press_At(0, 10, 4, 50);
    m.Backend.Mouse_Press_At(2, 79, 24, 300).Mouse_Press_At(0, 79, 24, 50);
    m.Backend.Key(pc::Char_Key('k'), 300);
    m.Backend.Mouse_Press(1, 10).Mouse_Press(0, 50);  // a PC mouse: no cell
    m.Backend.Mouse_Press_At(1, 3, 3, 300).Mouse_Move(0, -1, 0).Mouse_Press_At(0, 3, 3, 50);  // moved in the same poll
    std::uint16_t column = 0, row = 0;
    EXPECT_EQ(Read_Key(), Key::Left_Button);
    ASSERT_TRUE(Clicked_Cell(column, row));
    EXPECT_EQ(column, 11);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(Read_Key(), Key::Right_Button);
    ASSERT_TRUE(Clicked_Cell(column, row));
    EXPECT_EQ(column, 80);
    EXPECT_EQ(row, 25);
    EXPECT_EQ(Read_Key(), 'k');
    EXPECT_FALSE(Clicked_Cell(column, row)) << "a key is no click";
    EXPECT_EQ(Read_Key(), Key::Left_Button);
    EXPECT_FALSE(Clicked_Cell(column, row)) << "a mouse without a pointer of its own";
    EXPECT_EQ(Read_Key(), Key::Mouse_Up);
    EXPECT_FALSE(Clicked_Cell(column, row)) << "the movement replaced the click";
}

}  // namespace
