// The cursor's shape from its scan lines, as both real backends show it:
// block in the upper half of the cell, underline below, hidden as on the PC.
#include "pc/cursor_shape.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using pc::Cursor_Shape;

TEST(Cursor_Shape_Of, TheScanLinesGiveTheShape) {
    // One blank page serves all cases, because the shape must come from the mode and the two
    // cursor lines alone.
    const std::array<std::uint8_t, pc::Page_Bytes> cells{};
    struct Case {
        const char* Name;
        std::uint8_t Mode, Start, End;
        Cursor_Shape Shape;
    } const cases[] = {
        {"colour block (overtype)", 3, 0, 7, Cursor_Shape::Block},
        {"colour underline (insert)", 3, 6, 7, Cursor_Shape::Underline},
        {"colour, the last line of the upper half", 3, 4, 7, Cursor_Shape::Block},
        {"colour, the first line of the lower half", 3, 5, 7, Cursor_Shape::Underline},
        {"monochrome block", 7, 0, 13, Cursor_Shape::Block},
        {"monochrome underline", 7, 12, 13, Cursor_Shape::Underline},
        {"monochrome, the last line of the upper half", 7, 7, 13, Cursor_Shape::Block},
        {"monochrome, the colour underline's lines", 7, 6, 7, Cursor_Shape::Block},
        {"colour, the monochrome underline's lines", 3, 12, 13, Cursor_Shape::Underline},
        {"bit 5 hides it", 3, 0x20 | 6, 7, Cursor_Shape::Hidden},
        {"a start below the end hides it", 3, 7, 6, Cursor_Shape::Hidden},
        {"bits 6 and 7 are not lines", 3, 0xC0 | 6, 7, Cursor_Shape::Underline},
    };
    for (const Case& c : cases) {
        pc::Frame f;
        f.Cells = cells.data();
        f.Video_Mode = c.Mode;
        f.Cursor_Start = c.Start;
        f.Cursor_End = c.End;
        EXPECT_EQ(pc::Cursor_Shape_Of(f), c.Shape) << c.Name;
    }
}

}  // namespace
