// Which screen rows a smaller window shows, what counts as an empty row, how
// window rows and screen rows map onto each other, and the notice's text.
#include "pc/window_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using pc::Frame;

// A screen of blanks in light grey on black, the cursor hidden unless a test shows it.
struct Screen {
    std::array<std::uint8_t, pc::Page_Bytes> Cells{};
    Frame F;
    // F.Cells points into this object's own Cells, so a copy of a Screen would still read the
    // original's bytes; each test builds its Screen in place.
    Screen() {
        for (std::size_t i = 0; i < Cells.size(); i += 2) {
            Cells[i] = ' ';
            Cells[i + 1] = 0x07;
        }
        F.Cells = Cells.data();
        // Bit 0x20 of the start line hides the cursor, so a fresh Screen has no row that counts as
        // used.
        F.Cursor_Start = 0x20;
    }
    // Columns and rows count from 1 and a cell is two bytes, character then attribute: column 15
    // of row 24 is byte (23 * 80 + 14) * 2 = 3708. Nothing checks the range.
    void Put(int column, int row, std::uint8_t ch, std::uint8_t attr = 0x07) {
        const std::size_t i = static_cast<std::size_t>(((row - 1) * pc::Screen_Columns + column - 1) * 2);
        Cells[i] = ch;
        Cells[i + 1] = attr;
    }
    void Text_On(std::initializer_list<int> rows) {
        for (int row : rows) Put(1, row, 'x');
    }
    void Cursor_At(int row) {
        F.Cursor_Row = row;
        F.Cursor_Start = 6;
        F.Cursor_End = 7;
    }
};

// Only the first Count entries are read; a Count of 0 gives the empty list that stands for "too
// small" in the table below.
std::vector<int> Rows_Of(const pc::Window_Rows& shown) {
    return std::vector<int>(shown.Screen_Row.begin(), shown.Screen_Row.begin() + shown.Count);
}

std::vector<int> Range(int first, int last) {
    std::vector<int> rows;
    for (int row = first; row <= last; ++row) rows.push_back(row);
    return rows;
}

std::vector<int> Plus(std::vector<int> rows, std::initializer_list<int> more) {
    rows.insert(rows.end(), more);
    return rows;
}

// protedit's screens: the picture on rows 1 to 20, the prompt row 24 with
// a question or notice, or blank as in the menu.
TEST(Window_Rows, Empty_Rows_Are_Left_Out_From_The_Bottom) {
    struct Case {
        const char* Name;
        bool Prompt;   // row 24 holds text
        int Window;    // rows of the window
        std::vector<int> Shown;  // empty: too small
    };
    // With the question up and 23 rows, two of 25 must go: row 25 is empty and goes, row 24 holds
    // text and stays, row 23 goes. That leaves 1 to 22 and 24.
    const std::vector<Case> cases = {
        {"menu, 25 rows", false, 25, Range(1, 25)},
        {"menu, a taller window", false, 40, Range(1, 25)},
        {"menu, 24 rows", false, 24, Range(1, 24)},
        {"menu, tmux's 23", false, 23, Range(1, 23)},
        {"menu, 22", false, 22, Range(1, 22)},
        {"menu, 20: the picture alone", false, 20, Range(1, 20)},
        {"menu, 19", false, 19, {}},
        {"question, 24", true, 24, Range(1, 24)},
        {"question, 23: row 23 goes instead of 24", true, 23, Plus(Range(1, 22), {24})},
        {"question, 22", true, 22, Plus(Range(1, 21), {24})},
        {"question, 21", true, 21, Plus(Range(1, 20), {24})},
        {"question, 20: no empty row left to give", true, 20, {}},
    };
    for (const Case& c : cases) {
        Screen s;
        for (int row = 1; row <= 20; ++row) s.Put(1, row, 0xB3, 0x01);
        // Column 15, not 1: a row counts as used wherever its text stands.
        if (c.Prompt) s.Put(15, 24, 'D', 0x1F);
        const pc::Window_Rows shown = pc::Rows_To_Show(s.F, c.Window);
        EXPECT_EQ(Rows_Of(shown), c.Shown) << c.Name;
        // The need does not depend on the window: 20 picture rows, and one more for the prompt.
        EXPECT_EQ(pc::Rows_Needed(s.F), c.Prompt ? 21 : 20) << c.Name;
    }
}

TEST(Window_Rows, What_Holds_Something) {
    struct Case {
        const char* Name;
        std::uint8_t Character, Attribute, Mode;
        bool Blank;
    };
    // In colour the background bits 0x70 decide for a blank character: 0x17 leaves 0x10, which
    // shows, while 0x87 leaves 0. A letter counts even when its colours hide it.
    const Case cases[] = {
        {"space", ' ', 0x07, 3, true},
        {"byte 0", 0x00, 0x0E, 3, true},
        {"FFh", 0xFF, 0x0F, 3, true},
        {"a letter", 'a', 0x07, 3, false},
        {"invisible letter, black on black", 'a', 0x00, 3, false},
        {"blank on blue", ' ', 0x17, 3, false},
        {"blank, blink bit", ' ', 0x87, 3, true},
        {"blank on grey: reverse on the MDA", ' ', 0x70, 7, false},
        {"blank, underlined on the MDA", ' ', 0x01, 7, false},
        {"blank, blue in colour", ' ', 0x01, 3, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::Cell_Blank(c.Character, c.Attribute, c.Mode == 7), c.Blank) << c.Name;
        Screen s;
        // Row_Blank gets no mode argument, so the frame must carry it for the mode 7 cases.
        s.F.Video_Mode = c.Mode;
        // The last cell of the last row, so a scan that stops short of column 80 or row 25 fails.
        s.Put(80, 25, c.Character, c.Attribute);
        EXPECT_EQ(pc::Row_Blank(s.F, 25), c.Blank) << c.Name;
        EXPECT_EQ(pc::Rows_Needed(s.F), c.Blank ? 0 : 1) << c.Name;
    }
}

TEST(Window_Rows, A_Visible_Cursor_Keeps_Its_Row) {
    Screen s;
    s.Text_On({1, 2});
    // Row 25 is blank, yet the cursor makes it the third row needed, and rows 3 to 24 are left
    // out.
    s.Cursor_At(25);
    EXPECT_EQ(pc::Rows_Needed(s.F), 3);
    EXPECT_EQ(Rows_Of(pc::Rows_To_Show(s.F, 3)), (std::vector<int>{1, 2, 25}));
    s.F.Cursor_Start = 0x26;  // hidden
    EXPECT_EQ(pc::Rows_Needed(s.F), 2);
    EXPECT_EQ(Rows_Of(pc::Rows_To_Show(s.F, 3)), (std::vector<int>{1, 2, 3}));
}

TEST(Window_Rows, Window_And_Screen_Rows_Map_Both_Ways) {
    Screen s;
    for (int row = 1; row <= 20; ++row) s.Put(1, row, 'x');
    s.Put(1, 24, 'q');
    const pc::Window_Rows shown = pc::Rows_To_Show(s.F, 22);  // 1-21, 24
    ASSERT_EQ(shown.Count, 22);
    struct Case {
        int Window_Row, Screen_Row;
    };
    // Past the last shown row the count goes on from it: window row 23 is 24 + 1 = 25. Rows above
    // the window stay as they are.
    const Case clicks[] = {{1, 1}, {21, 21}, {22, 24}, {23, 25}, {0, 0}, {-2, -2}};
    for (const Case& c : clicks) EXPECT_EQ(pc::Screen_Row_At(shown, c.Window_Row), c.Screen_Row) << c.Window_Row;
    // A cursor on a left-out row goes to the nearest shown row above it: 22 and 23 to window row
    // 21, 25 to window row 22.
    const Case cursors[] = {{1, 1}, {21, 21}, {21, 22}, {21, 23}, {22, 24}, {22, 25}};
    for (const Case& c : cursors) EXPECT_EQ(pc::Window_Row_Of(shown, c.Screen_Row), c.Window_Row) << c.Screen_Row;
    // Nothing shown (the notice is up): rows are the window's.
    EXPECT_EQ(pc::Screen_Row_At(pc::Window_Rows{}, 7), 7);
}

TEST(Window_Rows, The_Notice_Names_The_Size_That_Shows_The_Frame) {
    Screen s;
    for (int row = 1; row <= 20; ++row) s.Put(1, row, 'x');
    EXPECT_EQ(pc::Too_Small_Notice("Terminal", s.F, 80, 19), "Terminal too small: 80x20 needed, this one is 80x19.");
    s.Put(1, 24, 'q');
    // 30 rows would do for the 21 needed; the width of 70 alone brings the notice.
    EXPECT_EQ(pc::Too_Small_Notice("Console window", s.F, 70, 30),
              "Console window too small: 80x21 needed, this one is 70x30.");
    // Cut to one column less than the window, so that it never wraps.
    EXPECT_EQ(pc::Too_Small_Notice("Terminal", s.F, 20, 5), "Terminal too small:");
    // One column less one leaves no characters, so the text is empty.
    EXPECT_EQ(pc::Too_Small_Notice("Terminal", s.F, 1, 5), "");
}

}  // namespace
