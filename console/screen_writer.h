// Direct screen writer: coloured text straight into text-mode video memory,
// with the retrace wait that CGA adapters need against snow.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/counted_string.h"

namespace console {

// One screen row: 80 cells of character and attribute, 160 bytes in every mode.
constexpr std::uint16_t Row_Bytes = 160;

void Init_Screen_Writer();
std::uint8_t Make_Attribute(std::uint8_t foreground, std::uint8_t background);
void Write_At(std::uint8_t column, std::uint8_t row, std::uint8_t foreground, std::uint8_t background,
              std::string_view text);
void Put_Text(std::uint8_t column, std::uint8_t row, std::uint8_t attribute, const CountedString<80>& text);
std::uint16_t Cell_Address(std::uint8_t column, std::uint8_t row);
void Wait_For_Retrace();

// The one place a single cell of video memory is read or written: one 16-bit
// access (character low, attribute high), made with interrupts off right
// after a retrace while Snow_Check is set. The segment is the caller's
// because the screen picture always goes to the colour page.
void Store_Cell(std::uint16_t segment, std::uint16_t offset, std::uint16_t cell);
std::uint16_t Fetch_Cell(std::uint16_t segment, std::uint16_t offset);
std::uint8_t Current_Video_Mode();
bool Is_Enhanced_Adapter();

}  // namespace console
