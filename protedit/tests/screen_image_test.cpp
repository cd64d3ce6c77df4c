/*
 * Checks how packed screen bytes unpack into character-and-attribute cells on a simulated PC, and
 * what the finished main screen looks like. The tests first fill a video page with one canary
 * word, then decode or draw, then read cells back, so a write outside the expected area shows up
 * as a lost canary. Short inputs pin down the codes, the new-line rule and the cut at the length,
 * and a picture table gives the expected characters and colours of the main screen. That table
 * also supplies the cell count for the adapter test. A machine must be started and the screen
 * writer initialised before anything is filled or drawn.
 */
#include "protedit/screen_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/screen_writer.h"
#include "pc/cp437.h"
#include "pc/crt.h"
#include "pc/backends/headless/headless.h"
#include "pc/machine.h"
#include "pc/peek.h"

using namespace protedit;

namespace {

constexpr std::uint16_t Canary = 0x7E2E;  // '.' in yellow on grey: no picture cell looks like it

// The helpers are static and public so that Row_Text and the plain tests, which start a machine
// with another adapter, can use them without the fixture.
struct Machine : ::testing::Test {
    pc::Headless_Backend backend{{.Mouse = false, .Screen = true}};
    void SetUp() override {
        pc::Start_Machine(backend, pc::Adapter::VGA);
        console::Init_Screen_Writer();
        // Filling comes last, so that whatever start-up left on the page is replaced before a test
        // looks at it.
        Fill(pc::Colour_Segment);
    }
    static void Fill(std::uint16_t segment) {
        // 2000 cells are 80 columns by 25 rows; at two bytes a cell the offsets run from 0 to
        // 3998.
        for (std::uint16_t cell = 0; cell < 2000; ++cell) pc::Set_MemW(segment, cell * 2, Canary);
    }
    static std::uint16_t Cell(int column, int row) {
        // Columns and rows count from 1 and a row takes 160 bytes: column 5, row 3 is at 2 * 160 +
        // 4 * 2 = 328. The low byte of the word is the character, the high byte the attribute.
        return pc::MemW(pc::Colour_Segment, static_cast<std::uint16_t>((row - 1) * 160 + (column - 1) * 2));
    }
    // Decodes from a buffer exactly as long as the length, so that the
    // sanitizer build catches any read past it.
    static void Unpack(const std::vector<std::uint8_t>& bytes, std::size_t length, std::uint16_t offset = 0) {
        // The length must not exceed the size of bytes. At length 0 the vector is empty and data()
        // may be null, so the decoder must not read through the pointer then.
        std::vector<std::uint8_t> exact(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        Unpack_Screen(exact.data(), pc::Colour_Segment, offset, static_cast<std::uint16_t>(length));
    }
};

std::uint16_t Cell_Word(std::uint8_t character, std::uint8_t attribute) {
    // The attribute is promoted to int before the shift, so no bits are lost: 'A' with 0x09 gives
    // 0x0941.
    return static_cast<std::uint16_t>(attribute << 8 | character);
}

// Cells expected from column 1, row 1 on, in reading order; the cell after
// them must still hold the canary.
struct Code_Case {
    const char* What;
    std::vector<std::uint8_t> Input;
    std::vector<std::uint16_t> Cells;
};

// The parentheses pick the constructor that takes a count and a value; braces would mean a list of
// two elements.
std::vector<std::uint16_t> Repeat(std::uint16_t cell, int n) { return std::vector<std::uint16_t>(n, cell); }

TEST_F(Machine, EveryPackedCode) {
    // Codes 0 to 15 set the foreground, 16 to 23 the background, and the run codes 25 and 26 carry
    // a count one less than the cells drawn. So 20 then 14 gives background 4 and foreground 14,
    // attribute 0x4E, and a count byte of 255 draws 256 cells.
    const Code_Case cases[] = {
        {"foreground, background, character", {9, 16, 'A'}, {Cell_Word('A', 0x09)}},
        {"space run of one", {9, 25, 0}, {Cell_Word(' ', 0x09)}},
        {"space run of five", {9, 25, 4}, Repeat(Cell_Word(' ', 0x09), 5)},
        {"character run of three", {9, 26, 2, 0xC4}, Repeat(Cell_Word(0xC4, 0x09), 3)},
        {"foreground keeps the background", {20, 14, 'x'}, {Cell_Word('x', 0x4E)}},
        {"background keeps the foreground", {15, 17, 'x'}, {Cell_Word('x', 0x1F)}},
        {"highest colours stay clear of bit 7", {23, 15, 'a', 16, 'b'}, {Cell_Word('a', 0x7F), Cell_Word('b', 0x0F)}},
        {"the start attribute is 0", {'q'}, {Cell_Word('q', 0x00)}},
        {"byte 27 is a character", {12, 27}, {Cell_Word(27, 0x0C)}},
        {"runs draw code bytes as characters", {9, 26, 0, 24, 26, 1, 0, 26, 0, 26},
         {Cell_Word(24, 0x09), Cell_Word(0, 0x09), Cell_Word(0, 0x09), Cell_Word(26, 0x09)}},
        {"run of 256 characters", {9, 26, 255, 'z'}, Repeat(Cell_Word('z', 0x09), 256)},
        {"run of 256 spaces", {9, 25, 255}, Repeat(Cell_Word(' ', 0x09), 256)},
        {"text past column 80 goes on in the next row", {9, 26, 79, '-', 'a', 'b'},
         [] {
             // The run of 80 fills row 1, so 'a' is expected at index 80, which is column 1 of row
             // 2.
             auto v = Repeat(Cell_Word('-', 0x09), 80);
             v.push_back(Cell_Word('a', 0x09));
             v.push_back(Cell_Word('b', 0x09));
             return v;
         }()},
    };
    for (const auto& c : cases) {
        // Without a fresh fill, the five spaces of one case would still lie behind the three
        // characters of the next and break its check for the canary.
        Fill(pc::Colour_Segment);
        Unpack(c.Input, c.Input.size());
        for (std::size_t i = 0; i < c.Cells.size(); ++i) {
            const int column = static_cast<int>(i % 80) + 1, row = static_cast<int>(i / 80) + 1;
            // An assertion rather than an expectation: one wrong cell ends the test instead of
            // reporting up to 256 shifted ones.
            ASSERT_EQ(Cell(column, row), c.Cells[i]) << c.What << ": cell " << i;
        }
        // The count of cells is also the index of the first cell that must be untouched: after 256
        // cells that is column 17, row 4.
        const std::size_t after = c.Cells.size();
        EXPECT_EQ(Cell(static_cast<int>(after % 80) + 1, static_cast<int>(after / 80) + 1), Canary)
            << c.What << ": the cell after the last one written";
    }
}

TEST_F(Machine, NewLineStartsFromTheRowStartNotFromThePosition) {
    // 'a' to 'c' take columns 1 to 3, and the new line then adds a row to the start of the row, so
    // 'd' lands in column 1 and not in column 4. The new line itself writes nothing, which is why
    // column 4 of row 1 keeps the canary.
    Unpack({9, 'a', 'b', 'c', 24, 'd', 24, 24, 'e'}, 9);
    EXPECT_EQ(Cell(1, 2), Cell_Word('d', 0x09));
    EXPECT_EQ(Cell(4, 1), Canary);
    EXPECT_EQ(Cell(2, 2), Canary);
    EXPECT_EQ(Cell(1, 3), Canary);  // two new lines in a row skip a row untouched
    EXPECT_EQ(Cell(1, 4), Cell_Word('e', 0x09));

    // A destination inside a row: new lines come back to that column.
    Fill(pc::Colour_Segment);
    Unpack({9, 'a', 24, 'b'}, 4, (3 - 1) * 160 + (5 - 1) * 2);
    EXPECT_EQ(Cell(5, 3), Cell_Word('a', 0x09));
    EXPECT_EQ(Cell(5, 4), Cell_Word('b', 0x09));
    EXPECT_EQ(Cell(1, 4), Canary);
}

TEST_F(Machine, DecodingStopsAtTheLength) {
    // The same bytes are cut at different lengths. A run whose operands are cut off draws nothing;
    // once complete, the first adds 3 + 1 = 4 cells to the two letters, making 6, and the second 2
    // + 1 = 3 spaces, making 9.
    const std::vector<std::uint8_t> data{9, 'a', 'b', 26, 3, 'c', 25, 2};
    struct {
        std::size_t Length;
        int Cells_Written;
    } cases[] = {
        {0, 0}, {2, 1}, {3, 2},
        {4, 2},  // the run has lost both operands
        {5, 2},  // and here its character
        {6, 6}, {7, 6},
        {8, 9},
    };
    for (const auto& c : cases) {
        Fill(pc::Colour_Segment);
        Unpack(data, c.Length);
        for (int i = 0; i < c.Cells_Written; ++i)
            EXPECT_NE(Cell(i + 1, 1), Canary) << "length " << c.Length << ", cell " << i;
        // The cell after the expected ones shows that an incomplete run was not drawn with a
        // made-up count or character.
        EXPECT_EQ(Cell(c.Cells_Written + 1, 1), Canary) << "length " << c.Length;
    }
}

TEST_F(Machine, ArbitraryBytesStayInTheColourPageSegment) {
    // Long runs and new lines push the position far past the page; the
    // monochrome page and the vector table must not see any of it.
    Fill(pc::Mono_Segment);
    // Segment 0 holds the interrupt vectors. One word of it is remembered here and compared after
    // all rounds.
    const std::uint16_t vector_before = pc::MemW(0, pc::Mouse_Vector_Offset);
    // The seed is fixed and the standard defines the generator's output, so a failing round comes
    // back with the same bytes. Taking remainders instead of using a library distribution keeps
    // that true across standard libraries.
    std::mt19937 random(20261222);
    for (int round = 0; round < 100; ++round) {
        std::vector<std::uint8_t> bytes(1 + random() % 3000);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % 28);  // mostly codes
        // The cast keeps the low 16 bits, so the start may be any offset in the segment, odd ones
        // and those close to its end included.
        Unpack(bytes, bytes.size(), static_cast<std::uint16_t>(random()));
    }
    for (std::uint16_t cell = 0; cell < 2000; ++cell)
        ASSERT_EQ(pc::MemW(pc::Mono_Segment, cell * 2), Canary) << "monochrome cell " << cell;
    EXPECT_EQ(pc::MemW(0, pc::Mouse_Vector_Offset), vector_before);
}

// The picture as it must look, row by row: every written cell's character
// (as UTF-8 text from column 1 on) and its colour runs. Row 6 is the maker's
// notice row, built below.
struct Colour_Run {
    // Columns count from 1 and both ends are included, so a single cell has First equal to Last.
    int First, Last;
    std::uint8_t Attribute;
};
// Text must be as long as the Last of the final run, since that column tells the tests how much of
// the row to read. Colours must therefore not be empty. A null Text means the row is built at run
// time.
struct Picture_Row {
    int Row;
    const char* Text;
    std::vector<Colour_Run> Colours;
};

// clang-format off
const Picture_Row Expected_Picture[] = {
    {1, "┌──────────────────────────────┐",
     {{1, 2, 0x09}, {3, 32, 0x01}}},
    {2, "│                              │",
     {{1, 31, 0x09}, {32, 32, 0x01}}},
    {3, "│ [ Upload Protocols         ] │",
     {{1, 2, 0x01}, {3, 4, 0x08}, {5, 29, 0x09}, {30, 31, 0x08}, {32, 32, 0x01}}},
    {4, "│ [ Download Protocols       ] │──────────────────────────────────────┐",
     {{1, 2, 0x01}, {3, 4, 0x08}, {5, 29, 0x09}, {30, 31, 0x08}, {32, 71, 0x01}}},
    {5, "│ [ Batch Upload Protocols   ] │    Brackwin Protocol Editor v1.0     │",
     {{1, 2, 0x01}, {3, 4, 0x08}, {5, 29, 0x09}, {30, 31, 0x08}, {32, 36, 0x01}, {37, 70, 0x0F}, {71, 71, 0x01}}},
    {6, nullptr,
     {{1, 2, 0x01}, {3, 4, 0x08}, {5, 29, 0x09}, {30, 31, 0x08}, {32, 36, 0x01}, {37, 70, 0x07}, {71, 71, 0x01}}},
    {7, "│                              │ ┌──[Alt-A] Add [Alt-D] Delete        │",
     {{1, 31, 0x01}, {32, 33, 0x09}, {34, 36, 0x01}, {37, 37, 0x08}, {38, 42, 0x0F}, {43, 44, 0x08}, {45, 48, 0x09}, {49, 49, 0x08}, {50, 54, 0x0F}, {55, 56, 0x08}, {57, 70, 0x09}, {71, 71, 0x01}}},
    {8, "└──────────────────────────────┘ │  [PgDown] Next [PgUp] Last──┐      │",
     {{1, 30, 0x01}, {31, 33, 0x09}, {34, 36, 0x01}, {37, 37, 0x08}, {38, 43, 0x0F}, {44, 45, 0x08}, {46, 50, 0x09}, {51, 51, 0x08}, {52, 55, 0x0F}, {56, 57, 0x08}, {58, 61, 0x09}, {62, 71, 0x01}}},
    {9, "          │                      │  [ESC] Abort [F10] Save     │      │",
     {{1, 33, 0x01}, {34, 36, 0x09}, {37, 37, 0x08}, {38, 40, 0x0F}, {41, 42, 0x08}, {43, 48, 0x09}, {49, 49, 0x08}, {50, 52, 0x0F}, {53, 54, 0x08}, {55, 70, 0x09}, {71, 71, 0x01}}},
    {10, "          │        ┌───────────────────────────────────────────────────────────┐",
     {{1, 19, 0x01}, {20, 22, 0x09}, {23, 80, 0x01}}},
    {11, "          │        │ Currently Editing:                                        │",
     {{1, 19, 0x01}, {20, 21, 0x09}, {22, 38, 0x0E}, {39, 79, 0x06}, {80, 80, 0x01}}},
    {12, "          │        │                                                           │",
     {{1, 19, 0x01}, {20, 79, 0x09}, {80, 80, 0x01}}},
    {13, "          │        │ Key:                                                      │",
     {{1, 21, 0x01}, {22, 24, 0x09}, {25, 79, 0x06}, {80, 80, 0x01}}},
    {14, "          │        │ File Name:                                                │",
     {{1, 21, 0x01}, {22, 30, 0x09}, {31, 79, 0x06}, {80, 80, 0x01}}},
    {15, "          └────────│ Description:                                              │",
     {{1, 21, 0x01}, {22, 32, 0x09}, {33, 79, 0x06}, {80, 80, 0x01}}},
    {16, "                   │ Command Line:                                             │",
     {{1, 21, 0x01}, {22, 33, 0x09}, {34, 79, 0x06}, {80, 80, 0x01}}},
    {17, "                   │                                                           │",
     {{1, 80, 0x01}}},
    {18, "                   │     [%1] Com Port  [%2] Locked Baud  [%3] File Name       │",
     {{1, 26, 0x01}, {27, 28, 0x09}, {29, 30, 0x01}, {31, 40, 0x0E}, {41, 41, 0x01}, {42, 43, 0x09}, {44, 45, 0x01}, {46, 58, 0x0E}, {59, 59, 0x01}, {60, 61, 0x09}, {62, 63, 0x01}, {64, 79, 0x0E}, {80, 80, 0x01}}},
    {19, "                   │     [%4] DSZ Log Setting  [%5] Actual Connect Speed       │",
     {{1, 26, 0x01}, {27, 28, 0x09}, {29, 30, 0x01}, {31, 47, 0x0E}, {48, 48, 0x01}, {49, 50, 0x09}, {51, 52, 0x01}, {53, 79, 0x0E}, {80, 80, 0x09}}},
    {20, "                   └───────────────────────────────────────────────────────────┘",
     {{1, 19, 0x09}, {20, 75, 0x01}, {76, 80, 0x09}}},
};
// clang-format on

std::string Row_Text(int row, int columns) {
    // Comparing as UTF-8 lets the table show the line-drawing characters themselves, where the
    // screen holds single bytes such as 0xDA for the top left corner.
    std::string cp437;
    for (int c = 1; c <= columns; ++c) cp437 += static_cast<char>(Machine::Cell(c, row) & 0xFF);
    return pc::Cp437_To_Utf8(cp437);
}

TEST_F(Machine, TheMainScreenIsThePictureCellForCell) {
    // Neither this colour nor this position, which is below the picture, is something the picture
    // would leave behind, so a change made by drawing shows in the checks at the end.
    pc::Set_Text_Attr(0x1E);
    pc::Goto_XY(7, 22);
    Draw_Main_Screen();

    // The text before the notice takes 36 columns, so the notice field is columns 37 to 70, 34
    // wide, and the bar is in column 71. The padding count is unsigned: a notice longer than 34
    // would wrap it to a huge number, and another test holds the notice to that limit.
    const std::string row6 = "│ [ Batch Download Protocols ] │    " + std::string(Maker_Notice) +
                             std::string(34 - Maker_Notice.size(), ' ') + "│";
    for (const Picture_Row& p : Expected_Picture) {
        const std::string text = p.Text ? p.Text : row6;
        const int last = p.Colours.back().Last;
        EXPECT_EQ(Row_Text(p.Row, last), text) << "row " << p.Row;
        int column = 1;
        for (const Colour_Run& run : p.Colours) {
            // This checks the table, not the screen: a gap or overlap between runs would leave
            // cells unchecked or compare them with the wrong colour.
            ASSERT_EQ(run.First, column) << "row " << p.Row << ": the runs must cover every written cell";
            for (; column <= run.Last; ++column)
                EXPECT_EQ(Cell(column, p.Row) >> 8, run.Attribute) << "row " << p.Row << ", column " << column;
        }
        // The column carries on from the end of the last run, so row 1 is checked from 33 to 80,
        // while rows that reach column 80 have nothing left to check.
        for (; column <= 80; ++column)
            EXPECT_EQ(Cell(column, p.Row), Canary) << "row " << p.Row << ", column " << column << " is not the picture's";
    }
    // The new lines at the end of the image move the position down but must not write into these
    // rows.
    for (int row = 21; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(Cell(column, row), Canary) << "row " << row << ", column " << column;

    // The console's colour and cursor are the console's business.
    EXPECT_EQ(pc::Text_Attr(), 0x1E);
    EXPECT_EQ(pc::Where_X(), 7);
    EXPECT_EQ(pc::Where_Y(), 22);
}

TEST_F(Machine, ThePackedImageSetsItsColoursFirstAndEndsWithSixNewLines) {
    // Two colour codes and six new lines make 8 bytes. The assertion also keeps the indexes below
    // inside the image.
    ASSERT_GE(ScreenImage_Length, 8);
    // Foreground 9 on background 0 gives 0x09, the attribute of the picture's top left cell,
    // without leaning on the decoder's start attribute.
    EXPECT_EQ(ScreenImage[0], 9);
    EXPECT_EQ(ScreenImage[1], 16);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(ScreenImage[ScreenImage_Length - i], 24) << i;
    EXPECT_LE(Maker_Notice.size(), 34u);
}

// The picture is output like any other: on a CGA adapter every cell waits
// for a retrace with interrupts off, elsewhere cells are stored directly.
TEST(Main_Screen, EachCellWaitsForARetraceOnlyOnCga) {
    int picture_cells = 0;
    // The runs start at column 1 without gaps, so the last column of a row is also its number of
    // written cells. The sum is 3 * 32 + 6 * 71 + 11 * 80 = 1402.
    for (const Picture_Row& p : Expected_Picture) picture_cells += p.Colours.back().Last;
    const auto cells = static_cast<std::uint64_t>(picture_cells);
    for (pc::Adapter adapter : {pc::Adapter::CGA, pc::Adapter::EGA, pc::Adapter::VGA, pc::Adapter::MDA}) {
        const bool snow = adapter == pc::Adapter::CGA;
        SCOPED_TRACE(snow ? "CGA" : "no snow");
        pc::Headless_Backend backend{{.Mouse = false, .Screen = true}};
        pc::Start_Machine(backend, adapter);
        console::Init_Screen_Writer();
        Machine::Fill(pc::Colour_Segment);
        // The counters are read after the fill and again before the cells are read back, so the
        // difference belongs to the drawing alone.
        const pc::peek::Counters before = pc::peek::Machine_Counters();
        Draw_Main_Screen();
        const pc::peek::Counters after = pc::peek::Machine_Counters();

        // On CGA this means one disable and one enable for each cell, 1402 of both, and exactly
        // one video access in between.
        EXPECT_EQ(after.Cli - before.Cli, snow ? cells : 0);
        EXPECT_EQ(after.Sti - before.Sti, snow ? cells : 0);
        EXPECT_EQ(after.Video_Accesses_Disabled - before.Video_Accesses_Disabled, snow ? cells : 0);
        EXPECT_EQ(after.Video_Accesses_Enabled - before.Video_Accesses_Enabled, snow ? 0 : cells);
        // The number of polls for a retrace varies, so CGA has just a lower bound of one read a
        // cell. On the other adapters the status port must not be read at all.
        if (snow)
            EXPECT_GE(after.Status_Port_Reads - before.Status_Port_Reads, cells);
        else
            EXPECT_EQ(after.Status_Port_Reads, before.Status_Port_Reads);
        EXPECT_TRUE(pc::peek::Interrupts_Enabled());
        // Waiting changes nothing of what is drawn.
        EXPECT_EQ(Machine::Cell(1, 1), Cell_Word(0xDA, 0x09));
        // The last cell of the picture, its bottom right corner, shows that drawing ran to the
        // end.
        EXPECT_EQ(Machine::Cell(80, 20), Cell_Word(0xD9, 0x09));
        EXPECT_EQ(Machine::Cell(1, 21), Canary);
    }
}

TEST(Main_Screen, OnAMonochromeMachineTheMonochromePageIsNotTouched) {
    pc::Headless_Backend backend{{.Mouse = false, .Screen = true}};
    pc::Start_Machine(backend, pc::Adapter::MDA);
    console::Init_Screen_Writer();
    // Here the canary goes on the monochrome page, because the picture is drawn on the colour page
    // even when the adapter is an MDA.
    Machine::Fill(pc::Mono_Segment);
    Draw_Main_Screen();
    for (std::uint16_t cell = 0; cell < 2000; ++cell)
        ASSERT_EQ(pc::MemW(pc::Mono_Segment, cell * 2), Canary) << "monochrome cell " << cell;
}

}  // namespace
