// Screen regions and cursor: rectangles of cells copied between video memory
// and callers' buffers, the one-row prompt, and the cursor's place and shape.
#include "console/regions.h"

#include <cstddef>

#include "console/keys.h"
#include "console/private/state.h"
#include "console/screen_writer.h"
#include "pc/counted_string.h"
#include "pc/crt.h"
#include "pc/machine.h"

namespace console {

namespace {

constexpr std::uint8_t Video_Interrupt = 0x10;

// Cursor scan lines: a colour cell is 8 lines high, a monochrome one 14.
struct Cursor_Shape {
    std::uint8_t Start, End;
};
constexpr Cursor_Shape Colour_Block{0, 7}, Colour_Underline{6, 7};
constexpr Cursor_Shape Mono_Block{0, 13}, Mono_Underline{12, 13};

}  // namespace

void Init_Regions() {
    // No window is ever set, so the window's bottom row is the screen's last.
    internal::Mutable_State().Screen_Rows = static_cast<std::uint8_t>(pc::Wind_Max_Row());
}

void Screen_To_Buffer(std::uint16_t source_offset, void* destination, std::uint16_t cells) {
    auto* out = static_cast<std::uint8_t*>(destination);
    if (!State().Snow_Check) {
        pc::Move_From_Memory(State().Video_Segment, source_offset, out, std::size_t{cells} * 2);
        return;
    }
    for (std::uint16_t i = 0; i < cells; ++i) {
        const std::uint16_t cell = Fetch_Cell(State().Video_Segment, source_offset);
        out[0] = static_cast<std::uint8_t>(cell & 0xFF);  // character
        out[1] = static_cast<std::uint8_t>(cell >> 8);    // attribute
        out += 2;
        source_offset = static_cast<std::uint16_t>(source_offset + 2);
    }
}

void Buffer_To_Screen(const void* source, std::uint16_t destination_offset, std::uint16_t cells) {
    const auto* in = static_cast<const std::uint8_t*>(source);
    if (!State().Snow_Check) {
        pc::Move_To_Memory(in, State().Video_Segment, destination_offset, std::size_t{cells} * 2);
        return;
    }
    for (std::uint16_t i = 0; i < cells; ++i) {
        Store_Cell(State().Video_Segment, destination_offset, static_cast<std::uint16_t>(in[0] | (in[1] << 8)));
        in += 2;
        destination_offset = static_cast<std::uint16_t>(destination_offset + 2);
    }
}

namespace {

// Cells per row of a rectangle: x2 - x1 + 1 as one byte. A right edge left
// of the left one gives 0 rather than a width wrapped round to some 250
// cells, which would run far past the caller's buffer.
std::uint8_t Region_Width(std::uint8_t x1, std::uint8_t x2) {
    return x2 < x1 ? 0 : static_cast<std::uint8_t>(x2 - x1 + 1);
}

}  // namespace

void Save_Region(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, void* buffer) {
    const std::uint8_t width = Region_Width(x1, x2);
    auto* base = static_cast<std::uint8_t*>(buffer);
    for (int row = y1; row <= y2; ++row)
        Screen_To_Buffer(Cell_Address(x1, static_cast<std::uint8_t>(row)), base + std::size_t(row - y1) * width * 2, width);
}

void Restore_Region(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, const void* buffer) {
    const std::uint8_t width = Region_Width(x1, x2);
    const auto* base = static_cast<const std::uint8_t*>(buffer);
    for (int row = y1; row <= y2; ++row)
        Buffer_To_Screen(base + std::size_t(row - y1) * width * 2, Cell_Address(x1, static_cast<std::uint8_t>(row)), width);
}

void Place_Cursor(std::uint8_t column, std::uint8_t row) {
    // The console ignores a position outside its window, so the cursor stays put.
    pc::Goto_XY(column, row);
}

void Set_Cursor_Lines(std::uint8_t start_line, std::uint8_t end_line) {
    pc::Registers regs;
    regs.AX = 0x0100;  // function 01h: set cursor type
    regs.Set_CH(start_line);
    regs.Set_CL(end_line);
    pc::Intr(Video_Interrupt, regs);
}

void Block_Cursor() {
    const Cursor_Shape s = State().Video_Segment == pc::Mono_Segment ? Mono_Block : Colour_Block;
    Set_Cursor_Lines(s.Start, s.End);
}

void Underline_Cursor() {
    const Cursor_Shape s = State().Video_Segment == pc::Mono_Segment ? Mono_Underline : Colour_Underline;
    Set_Cursor_Lines(s.Start, s.End);
}

void Prompt_Key(std::uint8_t column, std::uint8_t row, std::uint8_t foreground, std::uint8_t background,
                std::string_view text, std::uint8_t& key) {
    const CountedString<80> prompt(text);
    const auto last = static_cast<std::uint8_t>(column + prompt.Length - 1);
    std::uint8_t covered[80 * 2];  // at most one row of 80 cells
    Save_Region(column, row, last, row, covered);
    Write_At(column, row, foreground, background, prompt.View());
    key = Read_Key();
    Restore_Region(column, row, last, row, covered);
}

}  // namespace console
