/*
 * Reduces a frame's cursor start line and video mode to one of three shapes.
 */
#include "pc/cursor_shape.h"

#include "pc/window_rows.h"

namespace pc {

namespace {

constexpr std::uint8_t Scan_Line_Bits = 0x1F;
constexpr int Colour_Cell_Lines = 8;
constexpr int Monochrome_Cell_Lines = 14;

}  // namespace

Cursor_Shape Cursor_Shape_Of(const Frame& frame) {
    if (!Cursor_Shown(frame)) return Cursor_Shape::Hidden;
    const int height = frame.Video_Mode == 7 ? Monochrome_Cell_Lines : Colour_Cell_Lines;
    // The middle line still gives a block: 4 in colour, 7 in mode 7; bits above the low five are
    // ignored.
    return (frame.Cursor_Start & Scan_Line_Bits) <= height / 2 ? Cursor_Shape::Block : Cursor_Shape::Underline;
}

}  // namespace pc
