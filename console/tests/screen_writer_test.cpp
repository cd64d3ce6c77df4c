/*
 * Drives the screen writer against a simulated PC and judges it by what reaches text memory and by
 * the machine's counters. The first two tests check plain arithmetic, for attribute bytes and cell
 * offsets. The others build a Console_Machine for one adapter before calling the writer, then read
 * cells, cursor state or counter differences back. The machine must exist first, because the
 * writer's video segment and snow setting follow from the adapter it finds.
 */
#include "console/screen_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "console_machine.h"

using namespace console;

namespace {

using console_test::Cell_Word;
using console_test::Console_Machine;
using console_test::Since;

// The high byte 5E is the attribute and the low byte 2E the character. Text in the wrapping test
// is written with attribute 07, so a written cell can never be mistaken for an untouched one.
constexpr std::uint16_t Canary = 0x5E2E;  // '.' yellow on magenta

TEST(Make_Attribute, OrsTheBackgroundBitsOverTheForegroundWithoutClamping) {
    // The background moves up four bits before the OR: 9 becomes 0x90, and with 7 gives 0x97. For
    // {16, 1} both operands are 0x10, so the OR leaves 0x10 where a sum would give 0x20.
    // Background 16 becomes 0x100, which is lost when cut to a byte.
    const struct {
        int Foreground, Background, Expected;
    } cases[] = {
        {15, 1, 0x1F}, {0, 7, 0x70}, {14, 4, 0x4E},
        {16, 1, 0x10},    // bitwise OR, not a sum
        {7, 9, 0x97},     // background 8 and up sets the blink bit
        {0, 16, 0x00},    // only the low eight bits remain
        {255, 255, 0xFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Make_Attribute(static_cast<std::uint8_t>(c.Foreground), static_cast<std::uint8_t>(c.Background)),
                  c.Expected)
            << c.Foreground << " on " << c.Background;
}

TEST(Cell_Address, RowsAre160BytesAndCellsTwo) {
    // Columns and rows count from 1, so (41, 11) is 10 * 160 + 40 * 2 = 1680, and the last cell of
    // a 25-row page starts at 3998.
    const struct {
        int Column, Row, Offset;
    } cases[] = {{1, 1, 0}, {2, 1, 2}, {80, 1, 158}, {1, 2, 160}, {41, 11, 1680}, {80, 25, 3998}};
    for (const auto& c : cases)
        EXPECT_EQ(Cell_Address(static_cast<std::uint8_t>(c.Column), static_cast<std::uint8_t>(c.Row)), c.Offset)
            << c.Column << "," << c.Row;
}

// What start-up finds on each adapter, and what one Write_At costs there.
TEST(Screen_Writer, EachAdapterGetsItsSegmentAndRetraceWaitsOnlyOnCga) {
    const struct {
        pc::Adapter Adapter;
        int Mode;
        bool Enhanced;
        std::uint16_t Segment;
        bool Snow;
    } cases[] = {
        {pc::Adapter::MDA, 7, false, 0xB000, false},
        {pc::Adapter::CGA, 3, false, 0xB800, true},
        {pc::Adapter::EGA, 3, true, 0xB800, false},
        {pc::Adapter::VGA, 3, true, 0xB800, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(console_test::Adapter_Name(c.Adapter));
        Console_Machine m(c.Adapter);
        EXPECT_EQ(Current_Video_Mode(), c.Mode);
        EXPECT_EQ(Is_Enhanced_Adapter(), c.Enhanced);
        EXPECT_EQ(State().Video_Segment, c.Segment);
        EXPECT_EQ(State().Snow_Check, c.Snow);

        // The segment this adapter does not use. Its first word is compared with its own earlier
        // value, so the test assumes nothing about what that memory holds at start.
        const std::uint16_t other = c.Segment == 0xB000 ? 0xB800 : 0xB000;
        const std::uint16_t other_before = pc::MemW(other, 0);
        const auto before = Console_Machine::Counters();
        Write_At(1, 1, 14, 1, "Hello");
        // The difference is taken before the checks below read the screen, so it covers the write
        // alone.
        const auto d = Since(before);
        EXPECT_EQ(Console_Machine::Text(1, 1, 5), "Hello");
        EXPECT_EQ(Console_Machine::Cell(1, 1), Cell_Word('H', 0x1E));
        EXPECT_EQ(pc::MemW(other, 0), other_before) << "the other text page";
        if (c.Snow) {
            // Every cell: interrupts off, at least one status read, the store, interrupts on.
            EXPECT_GE(d.Status_Reads, 5u);
            // Five characters make five separate interrupt-off windows, one per cell, instead of
            // one window round the whole string.
            EXPECT_EQ(d.Cli, 5u);
            EXPECT_EQ(d.Sti, 5u);
            EXPECT_EQ(d.Disabled_Accesses, 5u);
            EXPECT_EQ(d.Enabled_Accesses, 0u);
        } else {
            EXPECT_EQ(d.Status_Reads, 0u);
            EXPECT_EQ(d.Cli, 0u);
            EXPECT_EQ(d.Sti, 0u);
            EXPECT_EQ(d.Disabled_Accesses, 0u);
            EXPECT_EQ(d.Enabled_Accesses, 5u);
        }
        // Holds for both paths: the writer must not return with interrupts still off.
        EXPECT_TRUE(pc::peek::Interrupts_Enabled());
    }
}

TEST(Screen_Writer, TextIsCutAt80CharactersAndWrapsPastColumn80) {
    struct Case {
        const char* What;
        int Column, Row;
        std::string Text;
        int Written;  // cells from (Column, Row) on that must hold the text
    };
    std::string hundred;
    // Neighbouring letters differ, so text shifted by one cell fails the comparison.
    for (int i = 0; i < 100; ++i) hundred += static_cast<char>('A' + i % 26);
    const Case cases[] = {
        {"100 characters give 80", 1, 2, hundred, 80},
        {"a 10-character text at column 75 wraps to row 4", 75, 3, "0123456789", 10},
        {"an empty text writes nothing", 10, 5, "", 0},
        {"80 characters at column 41 end at column 40 of the next row", 41, 7, hundred.substr(0, 80), 80},
    };
    for (const auto& c : cases) {
        // One adapter with the snow check and one without, so both ways of storing a cell are held
        // to the same cutting and wrapping.
        for (pc::Adapter adapter : {pc::Adapter::CGA, pc::Adapter::VGA}) {
            SCOPED_TRACE(std::string(c.What) + " on " + console_test::Adapter_Name(adapter));
            Console_Machine m(adapter);
            Console_Machine::Fill(Canary);
            Write_At(static_cast<std::uint8_t>(c.Column), static_cast<std::uint8_t>(c.Row), 7, 0, c.Text);
            // Zero-based index of the first cell. Column 75 of row 3 gives 2 * 80 + 74 = 234, so
            // ten characters fill 234 to 243 and cross into row 4 at 240.
            const int first = (c.Row - 1) * 80 + (c.Column - 1);
            // Walks the whole 80 by 25 page, so a stray write anywhere shows up, including the 20
            // characters that must be dropped from the hundred.
            for (int i = 0; i < 2000; ++i) {
                const int column = i % 80 + 1, row = i / 80 + 1;
                if (i >= first && i < first + c.Written)
                    ASSERT_EQ(Console_Machine::Cell(column, row), Cell_Word(c.Text[i - first], 0x07))
                        << "column " << column << ", row " << row;
                else
                    ASSERT_EQ(Console_Machine::Cell(column, row), Canary) << "column " << column << ", row " << row;
            }
        }
    }
}

TEST(Screen_Writer, LeavesTheConsoleCursorAndColourAlone) {
    Console_Machine m(pc::Adapter::VGA);
    pc::Set_Text_Attr(0x4F);
    pc::Goto_XY(12, 9);
    // These 24 characters fill columns 70 to 80 and run on to column 13 of row 21, so the cursor
    // is checked after a wrapping write too.
    Write_At(70, 20, 1, 2, "over the edge of the row");
    Put_Text(1, 1, 0x1F, CountedString<80>("x"));
    EXPECT_EQ(pc::Where_X(), 12);
    EXPECT_EQ(pc::Where_Y(), 9);
    EXPECT_EQ(pc::Text_Attr(), 0x4F);
    EXPECT_EQ(Console_Machine::Cell(1, 1), Cell_Word('x', 0x1F));
}

TEST(Screen_Writer, RetraceWaitEndsOnEveryAdapter) {
    // On a monochrome adapter port 3DAh floats high, which reads as a
    // vertical retrace: the wait must not hang there either.
    for (pc::Adapter adapter : {pc::Adapter::MDA, pc::Adapter::CGA, pc::Adapter::VGA}) {
        Console_Machine m(adapter);
        // Waits with interrupts off, the state in which the writer reads the status port on a CGA.
        pc::Disable_Interrupts();
        const auto before = Console_Machine::Counters();
        for (int i = 0; i < 50; ++i) Wait_For_Retrace();
        // At least one read per call on average, so a wait that returned without looking at the
        // port would fail here.
        EXPECT_GE(Since(before).Status_Reads, 50u) << console_test::Adapter_Name(adapter);
        pc::Enable_Interrupts();
    }
}

}  // namespace
