// Screen regions and cursor: save and restore rectangles of cells, the
// one-row prompt, cursor position and shape, and the screen's row count.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

void Init_Regions();
void Save_Region(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, void* buffer);
void Restore_Region(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, const void* buffer);
void Screen_To_Buffer(std::uint16_t source_offset, void* destination, std::uint16_t cells);
void Buffer_To_Screen(const void* source, std::uint16_t destination_offset, std::uint16_t cells);
void Place_Cursor(std::uint8_t column, std::uint8_t row);
void Set_Cursor_Lines(std::uint8_t start_line, std::uint8_t end_line);
void Block_Cursor();
void Underline_Cursor();
void Prompt_Key(std::uint8_t column, std::uint8_t row, std::uint8_t foreground, std::uint8_t background,
                std::string_view text, std::uint8_t& key);

}  // namespace console
