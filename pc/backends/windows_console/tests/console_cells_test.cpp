// The PC's screen as the console's cells, rows and cursor.
#include "pc/backends/windows_console/console_cells.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace pc::windows_console {
namespace {

TEST(Console_Cells, Glyphs_And_Colours) {
    struct Case {
        std::uint8_t Character, Attribute;
        bool Monochrome;
        wchar_t Glyph;
        WORD Attributes;
    };
    const std::vector<Case> cases = {
        {'A', 0x07, false, L'A', 0x07},
        {0x00, 0x1F, false, L' ', 0x1F},      // byte 0 is a blank
        {0xC4, 0x4F, false, L'\u2500', 0x4F},  // box line, white on red
        {0x01, 0x0E, false, L'\u263A', 0x0E},  // the control range's glyphs
        {0x82, 0x70, false, L'\u00E9', 0x70},
        {'B', 0x9E, false, L'B', 0x9E},        // bit 7: background intensity on the console
        // The monochrome adapter: normal, bright, reverse, underline, invisible.
        {'m', 0x07, true, L'm', 0x07},
        {'m', 0x0F, true, L'm', 0x0F},
        {'m', 0x70, true, L'm', 0x70},
        {'m', 0x01, true, L'm', 0x07 | COMMON_LVB_UNDERSCORE},
        {'m', 0x00, true, L'm', 0x00},
    };
    for (const Case& c : cases) {
        const CHAR_INFO cell = Console_Cell(c.Character, c.Attribute, c.Monochrome);
        EXPECT_EQ(cell.Char.UnicodeChar, c.Glyph) << int(c.Character) << " " << int(c.Attribute);
        EXPECT_EQ(cell.Attributes, c.Attributes) << int(c.Character) << " " << int(c.Attribute);
    }
}

TEST(Console_Cells, Cursor_Shapes) {
    struct Case {
        std::uint8_t Start, End, Mode;
        DWORD Size;
        BOOL Visible;
    };
    const std::vector<Case> cases = {
        {6, 7, 3, 25, TRUE},     // colour underline
        {0, 7, 3, 100, TRUE},    // colour block
        {12, 13, 7, 25, TRUE},   // monochrome underline
        {0, 13, 7, 100, TRUE},   // monochrome block
        {0x26, 7, 3, 25, FALSE}, // bit 5: hidden
        {7, 6, 3, 25, FALSE},    // start below the end: hidden
    };
    for (const Case& c : cases) {
        Frame frame;
        frame.Cursor_Start = c.Start;
        frame.Cursor_End = c.End;
        frame.Video_Mode = c.Mode;
        const CONSOLE_CURSOR_INFO info = Cursor_Info(frame);
        EXPECT_EQ(info.dwSize, c.Size) << int(c.Start) << "-" << int(c.End);
        EXPECT_EQ(info.bVisible, c.Visible) << int(c.Start) << "-" << int(c.End);
    }
}

}  // namespace
}  // namespace pc::windows_console
