// Full-screen console: what takes the screen, writing at the cursor with
// wrapping and scrolling, clearing, cursor positioning, and when frames are
// presented.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "pc/crt.h"
#include "pc/backends/headless/headless.h"
#include "pc/peek.h"
#include "pc/machine.h"
#include "pc/program.h"

namespace {

using pc::Adapter;

// These tests drive the text console through its public calls and check it from two sides: the
// machine's own state and what a headless backend recorded. A test starts the machine on a fresh
// backend, usually through Start_Taken, which clears the screen so that later writes land in cells
// instead of line output. Drawing changes video memory at once, but the backend's rows, cells and
// attributes come from the last presented frame, so Show or another wait has to come before they
// are read. Cursor positions from Where_X and Where_Y come from the machine and need no frame.
struct Take_Case {
    const char* Name;
    void (*Action)();
    bool Takes;
};

TEST(Screen, Is_Taken_By_The_First_Full_Screen_Use_Only) {
    // Static, because the actions are plain function pointers: a lambda that captured a local
    // buffer would not convert to one.
    static std::array<std::uint8_t, 4> buffer{};
    const Take_Case cases[] = {
        {"Clr_Scr", [] { pc::Clr_Scr(); }, true},
        {"Goto_XY", [] { pc::Goto_XY(5, 5); }, true},
        {"Goto_XY outside the window", [] { pc::Goto_XY(0, 0); }, true},
        {"Set_Mem on the colour page", [] { pc::Set_Mem(0xB800, 10, 'x'); }, true},
        {"Set_MemW on the mono page", [] { pc::Set_MemW(0xB000, 0, 0x0741); }, true},
        {"Move_To_Memory on the colour page", [] { pc::Move_To_Memory(buffer.data(), 0xB800, 0, 4); }, true},
        {"cursor shape", [] { pc::Registers r; r.AX = 0x0100; r.CX = 0x0007; pc::Intr(0x10, r); }, true},
        {"Key_Pressed", [] { (void)pc::Key_Pressed(); }, true},
        {"Read_Char", [] { (void)pc::Read_Char(); }, true},
        {"Write", [] { pc::Write("text"); }, false},
        {"Write_Ln", [] { pc::Write_Ln("text"); }, false},
        {"reading video memory", [] { (void)pc::MemW(0xB800, 0); pc::Move_From_Memory(0xB800, 0, buffer.data(), 4); }, false},
        {"writing the vector table", [] { pc::Set_MemW(0, 0x0100, 1); }, false},
        {"video mode query", [] { pc::Registers r; r.AX = 0x0F00; pc::Intr(0x10, r); }, false},
        {"status port", [] { (void)pc::Port_In(pc::CGA_Status_Port); }, false},
        {"mouse reset", [] { pc::Registers r; pc::Intr(0x33, r); }, false},
        {"Delay", [] { pc::Delay(10); }, false},
        {"Sound", [] { pc::Sound(440); pc::No_Sound(); }, false},
        {"colour and error line", [] { pc::Set_Text_Attr(0x1F); pc::Error_Line("oops"); }, false},
    };
    for (const Take_Case& c : cases) {
        // A new backend and machine for each case, since a screen taken by one action would hide
        // whether the next one takes it.
        pc::Headless_Backend backend;
        // Queued before the start so that Read_Char finds a key to return.
        backend.Key(pc::Char_Key('k'));
        pc::Start_Machine(backend, Adapter::VGA);
        c.Action();
        // The machine's flag and the backend's own record must agree; a case that fails on one
        // side alone points to the hand-over between them.
        EXPECT_EQ(pc::peek::Screen_Taken(), c.Takes) << c.Name;
        EXPECT_EQ(backend.Screen_Was_Taken(), c.Takes) << c.Name;
    }
}

// The backend reads back what was presented, and the machine presents when
// the program waits: a wait of no time shows what the test drew.
void Show() { pc::Delay(0); }

TEST(Screen, Output_Before_The_Take_Stays_Line_Output_And_After_It_Goes_On_Screen) {
    pc::Headless_Backend backend;
    pc::Start_Machine(backend, Adapter::VGA);
    pc::Write_Ln("Loading");
    EXPECT_EQ(backend.Line_Output(), "");  // still collected
    pc::Clr_Scr();
    EXPECT_EQ(backend.Line_Output(), "Loading\n");  // sent before the screen was taken
    pc::Write("Menu");
    Show();
    EXPECT_EQ(backend.Row_Text(1).substr(0, 6), "Menu  ");
    // Unchanged: text written after the take must not reach line output as well.
    EXPECT_EQ(backend.Line_Output(), "Loading\n");
}

// Clearing takes the screen without presenting a frame, so frame counts still start at 0. It also
// leaves blank cells in colour 0x07, which later checks use as the mark of an untouched cell.
void Start_Taken(pc::Headless_Backend& backend, Adapter adapter = Adapter::VGA) {
    pc::Start_Machine(backend, adapter);
    pc::Clr_Scr();
}

TEST(Screen, Write_Wraps_At_Column_80_In_The_Current_Colour) {
    pc::Headless_Backend backend;
    Start_Taken(backend);
    pc::Set_Text_Attr(0x1F);
    pc::Goto_XY(75, 3);
    pc::Write("0123456789");
    Show();
    // Columns count from 1 and string positions from 0, so 74 is column 75. Six characters fit in
    // columns 75 to 80, and "6789" goes on in columns 1 to 4 of row 4.
    EXPECT_EQ(backend.Row_Text(3).substr(74), "012345");
    EXPECT_EQ(backend.Row_Text(4).substr(0, 5), "6789 ");
    EXPECT_EQ(backend.Attribute(75, 3), 0x1F);
    EXPECT_EQ(backend.Attribute(4, 4), 0x1F);
    // The first cell after the text keeps the colour of the earlier clear: setting a colour does
    // not repaint.
    EXPECT_EQ(backend.Attribute(5, 4), 0x07);
    EXPECT_EQ(pc::Where_X(), 5);
    EXPECT_EQ(pc::Where_Y(), 4);
}

TEST(Screen, Writing_Past_The_Bottom_Scrolls_The_Window) {
    // The wrap happens as soon as column 80 is filled, not at the next character: 80 characters on
    // row 25 scroll at once, while 79 leave the cursor waiting in column 80. In the last case
    // "abc" fills columns 78 to 80, the window scrolls, and "de" leaves the cursor in column 3.
    const struct {
        const char* Name;
        int Column, Row;
        std::string Text;
        bool Ln;
        bool Scrolled;
        int End_Column, End_Row;
    } cases[] = {
        {"Write_Ln on the bottom row", 1, 25, "bottom", true, true, 1, 25},
        {"Write_Ln on row 24", 1, 24, "row 24", true, false, 1, 25},
        {"a full bottom row", 1, 25, std::string(80, '='), false, true, 1, 25},
        {"79 characters on the bottom row", 1, 25, std::string(79, '='), false, false, 80, 25},
        {"wrapping off the bottom row", 78, 25, "abcde", false, true, 3, 25},
    };
    for (const auto& c : cases) {
        pc::Headless_Backend backend;
        Start_Taken(backend);
        // Two markers on rows 1 and 2: after exactly one scroll row 1 reads "second", and after a
        // further one it would not.
        pc::Write_Ln("top");
        pc::Write("second");
        // Set after the markers, so that a bottom row filled with this colour can be told from one
        // still in 0x07.
        pc::Set_Text_Attr(0x4E);
        pc::Goto_XY(c.Column, c.Row);
        if (c.Ln)
            pc::Write_Ln(c.Text);
        else
            pc::Write(c.Text);
        Show();
        EXPECT_EQ(pc::Where_X(), c.End_Column) << c.Name;
        EXPECT_EQ(pc::Where_Y(), c.End_Row) << c.Name;
        EXPECT_EQ(backend.Row_Text(1).substr(0, 6), c.Scrolled ? "second" : "top   ") << c.Name;
        // Column 80 is looked at because the text carried over in the wrapping case covers just
        // columns 1 and 2.
        if (c.Scrolled) {
            // The new bottom row is blank in the current colour.
            EXPECT_EQ(backend.Attribute(80, 25), 0x4E) << c.Name;
            EXPECT_EQ(backend.Character(80, 25), ' ') << c.Name;
        }
    }
}

TEST(Screen, Wrapped_Text_Continues_On_The_Scrolled_Bottom_Row) {
    pc::Headless_Backend backend;
    Start_Taken(backend);
    pc::Goto_XY(78, 25);
    pc::Write("abcde");
    Show();
    EXPECT_EQ(backend.Row_Text(24).substr(77), "abc");
    EXPECT_EQ(backend.Row_Text(25).substr(0, 3), "de ");
}

TEST(Screen, Carriage_Return_And_Backspace_Move_The_Cursor) {
    pc::Headless_Backend backend;
    Start_Taken(backend);
    pc::Goto_XY(10, 5);
    // The carriage return goes to column 1 without erasing "abc" in columns 10 to 12. X moves the
    // cursor to column 2, the first backspace to column 1, the second stays there, and Y replaces
    // X.
    pc::Write("abc\rX\b\bY");  // backspace stops at column 1
    Show();
    EXPECT_EQ(backend.Row_Text(5).substr(0, 12), "Y        abc");
    EXPECT_EQ(pc::Where_X(), 2);
    EXPECT_EQ(pc::Where_Y(), 5);
}

TEST(Screen, Clr_Scr_Fills_With_The_Current_Colour_And_Homes_The_Cursor) {
    // One adapter for each of the two video pages, 0xB000 and 0xB800.
    for (const Adapter a : {Adapter::MDA, Adapter::VGA}) {
        pc::Headless_Backend backend;
        Start_Taken(backend, a);
        // Text, a cursor away from home and a new colour, so that a clear that skipped any of its
        // jobs would show.
        pc::Write("dirt");
        pc::Goto_XY(40, 20);
        pc::Set_Text_Attr(0x1E);
        pc::Clr_Scr();
        Show();
        EXPECT_EQ(pc::Where_X(), 1);
        EXPECT_EQ(pc::Where_Y(), 1);
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) {
                ASSERT_EQ(backend.Character(column, row), ' ') << column << "," << row;
                ASSERT_EQ(backend.Attribute(column, row), 0x1E) << column << "," << row;
            }
        // The console writes to the page the mode displays.
        const std::uint16_t shown = a == Adapter::MDA ? 0xB000 : 0xB800;
        // A cell is a word with the colour in the high byte and the character in the low one: 0x1E
        // and a space, 0x20.
        EXPECT_EQ(pc::MemW(shown, 0), 0x1E20);
    }
}

TEST(Screen, Goto_XY_Ignores_Positions_Outside_The_Window) {
    const struct {
        int Column, Row;
        bool Moves;
    } cases[] = {{1, 1, true}, {80, 25, true}, {0, 5, false}, {81, 5, false}, {5, 0, false}, {5, 26, false}, {-3, -3, false}};
    for (const auto& c : cases) {
        pc::Headless_Backend backend;
        Start_Taken(backend);
        // A known place to stay at. A refused move must change neither coordinate, even when just
        // one is out of range, as in 0,5.
        pc::Goto_XY(10, 10);
        pc::Goto_XY(c.Column, c.Row);
        EXPECT_EQ(pc::Where_X(), c.Moves ? c.Column : 10) << c.Column << "," << c.Row;
        EXPECT_EQ(pc::Where_Y(), c.Moves ? c.Row : 10) << c.Column << "," << c.Row;
    }
    EXPECT_EQ(pc::Wind_Max_Row(), 25);
}

TEST(Screen, Waits_Present_A_Frame_Only_When_Something_Changed) {
    pc::Headless_Backend backend;
    pc::Start_Machine(backend, Adapter::VGA);
    (void)pc::Key_Pressed();  // takes the screen and shows it
    EXPECT_EQ(backend.Frames(), 1);
    pc::Delay(5);  // time between the tests: not a program that only waits
    (void)pc::Key_Pressed();
    pc::Delay(30);
    EXPECT_EQ(backend.Frames(), 1);  // nothing changed
    pc::Goto_XY(7, 9);
    pc::Write("hi");
    pc::Delay(1);
    // The move and both characters make one frame, because drawing waits for the next Delay or key
    // check to be presented.
    EXPECT_EQ(backend.Frames(), 2);
    const pc::Frame& f = backend.Last_Frame();
    EXPECT_EQ(f.Cursor_Column, 9);
    EXPECT_EQ(f.Cursor_Row, 9);
    // Two bytes a cell, character first: row 9 and column 7 are 8 and 6 from zero, so cell 646,
    // byte 1292.
    EXPECT_EQ(f.Cells[(8 * 80 + 6) * 2], 'h');
    pc::Set_MemW(0xB800, 0, 0x0741);  // a direct store is a change too
    (void)pc::Key_Pressed();
    EXPECT_EQ(backend.Frames(), 3);
    EXPECT_EQ(backend.Last_Frame().Cells[0], 'A');
    pc::Set_Text_Attr(0x70);  // the colour alone shows nothing
    pc::Delay(5);
    (void)pc::Key_Pressed();
    EXPECT_EQ(backend.Frames(), 3);
}

// The headless backend reads back what the user would have seen: a screen
// drawn but not yet presented does not show, and every presented frame stays
// for a test to look at.
TEST(Screen, The_Headless_Read_Back_Is_The_Presented_Frame_And_Every_Frame_Is_Kept) {
    pc::Headless_Backend backend;
    Start_Taken(backend);
    EXPECT_EQ(backend.Frames(), 0);
    // Zero rather than a space: the clear has already put spaces in memory, but no frame carries
    // them yet.
    EXPECT_EQ(backend.Character(1, 1), 0) << "nothing presented yet";

    pc::Write("first");
    pc::Delay(0);
    pc::Goto_XY(1, 1);
    pc::Write("drawn");  // not presented
    EXPECT_EQ(backend.Row_Text(1).substr(0, 5), "first");
    EXPECT_EQ(pc::Mem(0xB800, 0), 'd') << "while memory already holds the new text";

    pc::Set_Text_Attr(0x1E);
    pc::Goto_XY(3, 2);
    pc::Write("x");
    pc::Delay(0);
    EXPECT_EQ(backend.Row_Text(1).substr(0, 5), "drawn");
    EXPECT_EQ(backend.Attribute(3, 2), 0x1E);

    const auto& frames = backend.Shown_Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].Cells[0], 'f');
    EXPECT_EQ(frames[0].Cursor_Column, 6);
    // Row 2, column 3, where the second frame has the "x": the kept first frame must not change
    // with later drawing.
    EXPECT_EQ(frames[0].Cells[(80 + 2) * 2], ' ');
    EXPECT_EQ(frames[1].Cells[0], 'd');
    EXPECT_EQ(frames[1].Cursor_Column, 4);
    EXPECT_EQ(frames[1].Cursor_Row, 2);
    // Compares addresses, not contents: the last frame's cells are the storage of the newest kept
    // frame.
    EXPECT_EQ(backend.Last_Frame().Cells, frames[1].Cells.data());
}

TEST(Screen, Run_Program_Presents_The_Last_Frame_Once_The_Screen_Was_Taken) {
    struct Run_Case {
        const char* Name;
        void (*Body)();
        int Frames;
    };
    // The end of a run presents what no wait has shown yet. In the third case the Delay shows the
    // cleared screen and the end shows "Bye", so two frames; in the fourth the Delay has already
    // shown "Bye" and the end adds none.
    const Run_Case cases[] = {
        {"line output only", [] { pc::Write_Ln("plain"); }, 0},
        {"draws and ends", [] { pc::Clr_Scr(); pc::Write("Bye"); }, 1},
        {"draws, waits, draws again", [] { pc::Clr_Scr(); pc::Delay(5); pc::Write("Bye"); }, 2},
        {"draws, waits, nothing new", [] { pc::Clr_Scr(); pc::Write("Bye"); pc::Delay(5); }, 1},
    };
    for (const Run_Case& c : cases) {
        pc::Headless_Backend backend;
        EXPECT_EQ(pc::Run_Program(backend, c.Body), 0) << c.Name;
        EXPECT_EQ(backend.Frames(), c.Frames) << c.Name;
        // Without a presented frame there are no cells to look at.
        if (c.Frames > 0) {
            EXPECT_EQ(backend.Last_Frame().Cells[0], 'B') << c.Name;
        }
    }
}

}  // namespace
