// Direct screen writer: coloured text straight into text-mode video memory,
// with the retrace wait that CGA adapters need against snow.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/counted_string.h"

extern std::uint16_t Video_Segment;  // B000h in mode 7, else B800h
extern bool Snow_Check;              // wait for a retrace before each video memory access

void Init_Screen_Writer();
std::uint8_t Make_Attribute(std::uint8_t foreground, std::uint8_t background);
void Write_At(std::uint8_t column, std::uint8_t row, std::uint8_t foreground, std::uint8_t background,
              std::string_view text);
void Put_Text(std::uint8_t column, std::uint8_t row, std::uint8_t attribute, const CountedString<80>& text);
std::uint16_t Cell_Address(std::uint8_t column, std::uint8_t row);
void Wait_For_Retrace();
std::uint8_t Current_Video_Mode();
bool Is_Enhanced_Adapter();
