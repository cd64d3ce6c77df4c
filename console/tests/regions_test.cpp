/*
 * Exercises saving and restoring screen rectangles, the cursor calls and the one-row prompt on
 * simulated machines. Most screen tests draw a pattern in which no two cells are equal, run the
 * operation, then compare cells with the pattern, so a lost, shifted or stray cell shows. Counter
 * readings taken before and after a call reveal what the screen alone can't: how often video
 * memory was touched and whether interrupts were off. The prompt tests look at the screen from the
 * idle hook, because the text is visible only while the key is awaited. The hook hands its finding
 * back through a shared string, which must be emptied before each prompt.
 */
#include "console/regions.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/text.h"
#include "console_machine.h"

using namespace console;

namespace {

using console_test::Cell_Word;
using console_test::Console_Machine;
using console_test::Since;

// Between them these cover both video segments and both snow settings: MDA uses the monochrome
// page, and CGA is the one that needs the retrace wait.
constexpr pc::Adapter All_Adapters[] = {pc::Adapter::MDA, pc::Adapter::CGA, pc::Adapter::EGA, pc::Adapter::VGA};

// Every cell different: character from the position, attribute from the row.
std::uint16_t Pattern(int column, int row) {
    // Row * 7 reaches only 175, so each row has its own attribute; column * 3 runs from 3 to 240,
    // so characters within a row differ even when adding the row wraps past 255. Column 14, row 5
    // gives attribute 35 and character 47, the word 0x232F.
    return static_cast<std::uint16_t>(((row * 7) & 0xFF) << 8 | ((column * 3 + row) & 0xFF));
}
void Draw_Pattern() {
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) Console_Machine::Set_Cell(column, row, Pattern(column, row));
}

TEST(Regions, SaveAndRestoreGiveBackEveryCellOnEveryAdapter) {
    // The cases are the full screen, part of one row, a small block inside, the single last cell
    // and the two bottom rows.
    const struct {
        int X1, Y1, X2, Y2;
    } rectangles[] = {{1, 1, 80, 25}, {14, 5, 79, 5}, {30, 10, 35, 14}, {80, 25, 80, 25}, {1, 24, 80, 25}};
    for (pc::Adapter adapter : All_Adapters) {
        for (const auto& r : rectangles) {
            SCOPED_TRACE(std::string(console_test::Adapter_Name(adapter)) + " rectangle " + std::to_string(r.X1) +
                         "," + std::to_string(r.Y1) + " to " + std::to_string(r.X2) + "," + std::to_string(r.Y2));
            Console_Machine m(adapter);
            Draw_Pattern();
            // The full screen needs 80 x 25 x 2 = 4000 bytes, the largest of these rectangles.
            std::vector<std::uint8_t> buffer(4000, 0xEE);
            const auto x1 = static_cast<std::uint8_t>(r.X1), y1 = static_cast<std::uint8_t>(r.Y1);
            const auto x2 = static_cast<std::uint8_t>(r.X2), y2 = static_cast<std::uint8_t>(r.Y2);
            Save_Region(x1, y1, x2, y2, buffer.data());
            // Wiping the screen between the two calls makes a restore that does nothing fail.
            // Attribute 0x4E is 78, not a multiple of 7, so the filler can't equal any pattern
            // cell.
            Console_Machine::Fill(Cell_Word('#', 0x4E));
            Restore_Region(x1, y1, x2, y2, buffer.data());
            for (int row = 1; row <= 25; ++row)
                for (int column = 1; column <= 80; ++column) {
                    // Cells outside the rectangle must still hold the filler, so a restore that
                    // writes too much fails as well.
                    const bool inside = column >= r.X1 && column <= r.X2 && row >= r.Y1 && row <= r.Y2;
                    ASSERT_EQ(Console_Machine::Cell(column, row), inside ? Pattern(column, row) : Cell_Word('#', 0x4E))
                        << "column " << column << ", row " << row;
                }
        }
    }
}

TEST(Regions, TheBufferHoldsRowsTopToBottomTwoBytesACell) {
    Console_Machine m(pc::Adapter::VGA);
    Draw_Pattern();

    // One row of columns 14 to 79: 66 cells, 132 bytes, character before attribute.
    std::array<std::uint8_t, 200> buffer;
    // The filler byte marks what the save left alone; byte 132 is the first one past 66 cells of
    // two bytes.
    buffer.fill(0xEE);
    Save_Region(14, 5, 79, 5, buffer.data());
    for (int i = 0; i < 66; ++i) {
        ASSERT_EQ(buffer[i * 2], Pattern(14 + i, 5) & 0xFF) << "character of cell " << i;
        ASSERT_EQ(buffer[i * 2 + 1], Pattern(14 + i, 5) >> 8) << "attribute of cell " << i;
    }
    EXPECT_EQ(buffer[132], 0xEE) << "the byte after the region";

    // Two rows: the whole first row comes before the second.
    buffer.fill(0xEE);
    // Row 3 fills bytes 0 to 7 and row 4 bytes 8 to 15, with no gap for the columns outside the
    // rectangle. Byte 16 must stay untouched.
    Save_Region(10, 3, 13, 4, buffer.data());  // width 4
    EXPECT_EQ(buffer[0], Pattern(10, 3) & 0xFF);
    EXPECT_EQ(buffer[6], Pattern(13, 3) & 0xFF);
    EXPECT_EQ(buffer[8], Pattern(10, 4) & 0xFF) << "cell (x1, y1 + 1) is at byte width x 2";
    EXPECT_EQ(buffer[15], Pattern(13, 4) >> 8);
    EXPECT_EQ(buffer[16], 0xEE);
}

// The width is x2 - x1 + 1, so columns 5 to 4 give 0 and columns 10 to 5 give -4. Both must count
// as empty rather than wrap round to a large unsigned width.
TEST(Regions, EmptyRectanglesCopyNothing) {
    const struct {
        const char* What;
        int X1, Y1, X2, Y2;
    } cases[] = {
        {"y1 above y2", 5, 10, 20, 9},
        {"width 0", 5, 3, 4, 3},
        {"x2 left of x1: not a width of 251", 10, 3, 5, 3},
    };
    for (pc::Adapter adapter : {pc::Adapter::CGA, pc::Adapter::VGA}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.What) + " on " + console_test::Adapter_Name(adapter));
            Console_Machine m(adapter);
            Draw_Pattern();
            std::array<std::uint8_t, 64> buffer;
            buffer.fill(0xEE);
            const auto before = Console_Machine::Counters();
            Save_Region(static_cast<std::uint8_t>(c.X1), static_cast<std::uint8_t>(c.Y1),
                        static_cast<std::uint8_t>(c.X2), static_cast<std::uint8_t>(c.Y2), buffer.data());
            for (std::uint8_t b : buffer) ASSERT_EQ(b, 0xEE);
            // A zero cell can't occur in the pattern, whose attributes start at 7, so a single
            // cell restored from here would show.
            const std::array<std::uint8_t, 64> junk{};
            Restore_Region(static_cast<std::uint8_t>(c.X1), static_cast<std::uint8_t>(c.Y1),
                           static_cast<std::uint8_t>(c.X2), static_cast<std::uint8_t>(c.Y2), junk.data());
            for (int row = 1; row <= 25; ++row)
                for (int column = 1; column <= 80; ++column)
                    ASSERT_EQ(Console_Machine::Cell(column, row), Pattern(column, row));
            // On CGA a cell access reads the status port at least once, so zero reads means the
            // copy loop never started. The test's own cell readers bypass that wait and add
            // nothing.
            EXPECT_EQ(Since(before).Status_Reads, 0u);
        }
    }
}

TEST(Regions, OnCgaEveryCellIsCopiedInsideItsOwnRetraceWait) {
    Console_Machine m(pc::Adapter::CGA);
    Draw_Pattern();
    std::array<std::uint8_t, 2 * 12> buffer{};
    auto before = Console_Machine::Counters();
    Save_Region(1, 1, 4, 3, buffer.data());  // 12 cells
    auto d = Since(before);
    EXPECT_EQ(d.Cli, 12u);
    EXPECT_EQ(d.Sti, 12u);
    EXPECT_EQ(d.Disabled_Accesses, 12u);
    EXPECT_EQ(d.Enabled_Accesses, 0u);
    EXPECT_GE(d.Status_Reads, 12u);

    // The counters only grow, so a new starting point is needed to measure the restore by itself.
    before = Console_Machine::Counters();
    Restore_Region(1, 1, 4, 3, buffer.data());
    d = Since(before);
    EXPECT_EQ(d.Cli, 12u);
    EXPECT_EQ(d.Sti, 12u);
    EXPECT_EQ(d.Disabled_Accesses, 12u);
    EXPECT_EQ(d.Enabled_Accesses, 0u);
    // Equal counts of disabling and enabling don't tell which came last; this checks the final
    // state.
    EXPECT_TRUE(pc::peek::Interrupts_Enabled());

    // Without snow check a region is a block copy per row, with interrupts on.
    Console_Machine vga(pc::Adapter::VGA);
    // Read after the second machine has started, so its start-up work isn't counted.
    before = Console_Machine::Counters();
    Save_Region(1, 1, 4, 3, buffer.data());
    d = Since(before);
    EXPECT_EQ(d.Cli, 0u);
    EXPECT_EQ(d.Status_Reads, 0u);
    // The three rows count as one access each, not one per cell.
    EXPECT_EQ(d.Enabled_Accesses, 3u);
}

TEST(Cursor, ShapesFollowTheDisplayedSegment) {
    const struct {
        pc::Adapter Adapter;
        int Block_Start, Block_End, Underline_Start, Underline_End;
    } cases[] = {
        {pc::Adapter::MDA, 0, 13, 12, 13},
        {pc::Adapter::CGA, 0, 7, 6, 7},
        {pc::Adapter::EGA, 0, 7, 6, 7},
        {pc::Adapter::VGA, 0, 7, 6, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(console_test::Adapter_Name(c.Adapter));
        Console_Machine m(c.Adapter);
        Block_Cursor();
        EXPECT_EQ(pc::peek::Cursor_Start_Line(), c.Block_Start);
        EXPECT_EQ(pc::peek::Cursor_End_Line(), c.Block_End);
        Underline_Cursor();
        EXPECT_EQ(pc::peek::Cursor_Start_Line(), c.Underline_Start);
        EXPECT_EQ(pc::peek::Cursor_End_Line(), c.Underline_End);
        // Explicit lines must arrive unchanged on each adapter, unlike the two named shapes, which
        // depend on the segment.
        Set_Cursor_Lines(3, 5);
        EXPECT_EQ(pc::peek::Cursor_Start_Line(), 3);
        EXPECT_EQ(pc::peek::Cursor_End_Line(), 5);
    }
}

TEST(Cursor, PlaceCursorMovesOnlyToCellsOnTheScreen) {
    const struct {
        int Column, Row;
        bool Moves;
    } cases[] = {
        {1, 1, true}, {80, 25, true}, {41, 11, true},
        {81, 5, false}, {0, 5, false}, {10, 0, false}, {10, 26, false}, {255, 255, false},
    };
    for (const auto& c : cases) {
        Console_Machine m(pc::Adapter::VGA);
        // A known starting cell tells an ignored call from a move: after a rejected position the
        // cursor must still be at 7,7, not clamped to the nearest edge.
        Place_Cursor(7, 7);
        Place_Cursor(static_cast<std::uint8_t>(c.Column), static_cast<std::uint8_t>(c.Row));
        EXPECT_EQ(pc::Where_X(), c.Moves ? c.Column : 7) << c.Column << "," << c.Row;
        EXPECT_EQ(pc::Where_Y(), c.Moves ? c.Row : 7) << c.Column << "," << c.Row;
    }
}

TEST(Regions, ScreenRowsIsTheConsoleWindowsBottomRow) {
    Console_Machine m(pc::Adapter::VGA);
    EXPECT_EQ(State().Screen_Rows, 25);
}

// Prompt_Key shows its text while Read_Key waits; the idle hook looks at
// the row at that moment.
std::string Row_While_Waiting;
void Look_At_Row_12() {
    // The hook can run on many polls; only the first look is kept, with the empty string meaning
    // that none has been taken yet.
    if (Row_While_Waiting.empty()) Row_While_Waiting = Console_Machine::Text(12);
}

TEST(Prompt_Key, ShowsTheQuestionReturnsTheKeyAndPutsTheRowBack) {
    const struct {
        const char* What;
        bool Mouse;
        int Expected;
    } cases[] = {
        {"a typed key", false, 'y'},
        {"a mouse code", true, Key::Left_Button},
    };
    for (pc::Adapter adapter : {pc::Adapter::CGA, pc::Adapter::VGA}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.What) + " on " + console_test::Adapter_Name(adapter));
            Console_Machine m(adapter, c.Mouse);
            if (c.Mouse)
                m.Backend.Mouse_Press(1).Mouse_Press(0, 300);
            else
                m.Backend.Key(pc::Char_Key('y'));
            Draw_Pattern();
            Row_While_Waiting.clear();
            Set_Idle_Hook(Look_At_Row_12);
            // Padded to 80 columns, the question covers the whole row, so the recorded row can be
            // compared with it directly.
            const String255 question = Center_Text("Delete This Protocol Entry!  Are you sure? [y/N]: ", 80, ' ');
            std::uint8_t key = 0;
            Prompt_Key(1, 12, 15, 4, question.View(), key);
            EXPECT_EQ(key, c.Expected);
            EXPECT_EQ(Row_While_Waiting, question.Str());
            for (int row = 1; row <= 25; ++row)
                for (int column = 1; column <= 80; ++column)
                    ASSERT_EQ(Console_Machine::Cell(column, row), Pattern(column, row))
                        << "column " << column << ", row " << row;
            Set_Key_Defaults();
        }
    }
}

TEST(Prompt_Key, AShortTextCoversOnlyItsOwnCellsAndItsColours) {
    Console_Machine m(pc::Adapter::VGA);
    m.Backend.Key(pc::Char_Key('n'));
    Draw_Pattern();
    Row_While_Waiting.clear();
    Set_Idle_Hook([] {
        // Records eight characters: the six text cells, the attribute of the first one, and the
        // character just right of the text.
        if (Row_While_Waiting.empty())
            Row_While_Waiting = Console_Machine::Text(12, 20, 25) + static_cast<char>(Console_Machine::Cell(20, 12) >> 8) +
                                static_cast<char>(Console_Machine::Cell(26, 12) & 0xFF);
    });
    std::uint8_t key = 0;
    Prompt_Key(20, 12, 14, 1, "Sure? ", key);
    EXPECT_EQ(key, 'n');
    // Foreground 14 on background 1 is 1 x 16 + 14 = 0x1E. Column 26 must still show its pattern
    // character, 26 x 3 + 12 = 90, while the prompt is up.
    EXPECT_EQ(Row_While_Waiting, std::string("Sure? ") + static_cast<char>(0x1E) +
                                     static_cast<char>(Pattern(26, 12) & 0xFF));
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(Console_Machine::Cell(column, 12), Pattern(column, 12));
    Set_Key_Defaults();
}

}  // namespace
