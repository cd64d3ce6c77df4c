// The screen picture decoder.
#include "protedit/screen_image.h"

#include "console/screen_writer.h"
#include "pc/machine.h"

namespace protedit {

namespace {

constexpr std::uint8_t Code_Background = 16;  // 16..23
constexpr std::uint8_t Code_New_Line = 24;
constexpr std::uint8_t Code_Spaces = 25;
constexpr std::uint8_t Code_Run = 26;

}  // namespace

void Unpack_Screen(const std::uint8_t* source, std::uint16_t dest_segment, std::uint16_t dest_offset,
                   std::uint16_t length) {
    std::uint8_t attribute = 0;
    std::uint16_t row_start = dest_offset;
    std::uint16_t position = dest_offset;
    // Offsets wrap within the segment like the real machine's 16-bit
    // registers; cells the machine has no memory for are dropped by it. Each
    // cell goes through the screen writer's store, so a CGA adapter waits for
    // its retrace here as for any other output.
    auto put = [&](std::uint8_t character) {
        console::Store_Cell(dest_segment, position, static_cast<std::uint16_t>(attribute << 8 | character));
        position = static_cast<std::uint16_t>(position + 2);
    };

    std::uint16_t i = 0;
    while (i < length) {
        const std::uint8_t b = source[i++];
        if (b < Code_Background) {
            attribute = static_cast<std::uint8_t>((attribute & 0xF0) | b);
        } else if (b < Code_New_Line) {
            attribute = static_cast<std::uint8_t>((attribute & 0x0F) | ((b - Code_Background) << 4));
        } else if (b == Code_New_Line) {
            row_start = static_cast<std::uint16_t>(row_start + console::Row_Bytes);
            position = row_start;
        } else if (b == Code_Spaces) {
            if (i >= length) break;  // a run cut off by the length draws nothing
            const int count = source[i++] + 1;
            for (int k = 0; k < count; ++k) put(' ');
        } else if (b == Code_Run) {
            if (length - i < 2) break;
            const int count = source[i] + 1;
            const std::uint8_t character = source[i + 1];
            i = static_cast<std::uint16_t>(i + 2);
            for (int k = 0; k < count; ++k) put(character);
        } else {
            put(b);  // 27 and up, 27 included, are characters
        }
    }
}

void Draw_Main_Screen() {
    Unpack_Screen(ScreenImage, pc::Colour_Segment, 0, ScreenImage_Length);
}

}  // namespace protedit
