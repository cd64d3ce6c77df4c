// protedit's fixed screen picture, stored packed and drawn straight into the
// colour text page.
//
// Packed codes, read from the first byte on: 0-15 set the foreground (the
// background stays), 16-23 set the background to code - 16 (the foreground
// stays, the blink bit is cleared), 24 moves to the start of the next row,
// 25 n writes n + 1 spaces, 26 n c writes n + 1 copies of c, and every byte
// from 27 up is written as itself. Characters go in the current attribute,
// which is 0 at the start.
#pragma once

#include <cstdint>
#include <string_view>

namespace protedit {

// The picture (made at build time from main_screen.txt) and its exact length.
extern const std::uint8_t ScreenImage[];
extern const std::uint16_t ScreenImage_Length;

// The maker's line: row 6 of the picture, and the exit banner's second line.
constexpr std::string_view Maker_Notice = "(c) 2026 Brackwin tools authors";
static_assert(Maker_Notice.size() <= 34, "the notice has 34 columns in the picture");

// Decodes length bytes of packed picture into video memory from
// dest_segment:dest_offset on. Reads nothing past length, whatever the bytes
// say, and touches only the cells the picture reaches. Cells are stored as
// the screen writer stores them, with its retrace wait on CGA adapters.
void Unpack_Screen(const std::uint8_t* source, std::uint16_t dest_segment, std::uint16_t dest_offset,
                   std::uint16_t length);

// Draws ScreenImage at row 1, column 1 of the colour text page (B800h:0000),
// whatever adapter was detected.
void Draw_Main_Screen();

}  // namespace protedit
