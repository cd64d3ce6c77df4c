// Code page 437, the character set of the PC's text screen and of every text
// the board stores, and its mapping to Unicode for the host.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// The glyph the PC's character generator shows for each byte, control range
// included (01h is a smiling face, 7Fh a house). Byte 0 shows as a blank.
extern const char32_t Cp437_To_Unicode[256];

void Append_Utf8(std::string& out, char32_t code_point);
std::string Cp437_To_Utf8(std::string_view cp437_text);
// The code page 437 byte for a Unicode character, or -1 when the code page has
// none. Byte 0 and the control-range glyphs are not produced for input.
int Unicode_To_Cp437(char32_t code_point);

}  // namespace pc
