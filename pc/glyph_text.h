// Text format 2: the notation of the board's texts (protocol tables, prompts)
// that a sysop exports, edits in any editor and imports. Pure: no file here.
//
// A field is written character for character, one character a byte, each
// the glyph the PC's screen shows for it, so that what a sysop sees is what
// the byte is and what a sysop types is taken as it stands (a backslash is a
// backslash: C:\tools\xfer.exe stays C:\tools\xfer.exe):
//
//   20h-7Eh            itself
//   01h-1Fh, 7Fh-FFh   its code page 437 glyph (01h ☺, 1Bh ←, 7Fh ⌂, FFh U+00A0)
//   00h                ␀ (U+2400): its glyph is a blank, which reads as a space
//
// Four marks, none of them a code page 437 character, carry what a glyph
// cannot; they are read anywhere in a field, and written:
//
//   ␀ U+2400  00h   always
//   ␠ U+2420  20h   for the last space of a field that ends in spaces, which
//                   an editor that trims blanks, or an eye, would lose
//   ＃ U+FF03  '#'   for a '#' that starts a line (it would start a comment)
//   ［ U+FF3B  '['   for a '[' that starts a line (it would start a section)
//
// Reading refuses a raw control character (C0 other than the caller's field
// separator, DEL, C1), a CR that is not part of a CR LF line end, a
// character with no code page 437 byte and invalid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

// One field as text format 2 writes it, UTF-8; at_line_start: the field
// begins its line, so that a leading '#' or '[' is written as its mark.
std::string Glyph_Field(std::string_view cp437, bool at_line_start);

// One field of a text (UTF-8, line end and separators already taken off)
// into code page 437 bytes; false with `why` for its first fault, in words
// that tell what to write instead ("control character 1Bh: write its glyph ←").
bool Read_Glyph_Field(std::string_view utf8, std::string& cp437, std::string& why);

// The user's text as a message may quote it: every C0 control, DEL and CR
// shown as its glyph (00h as ␀), a C1 control or a byte that is not UTF-8 as
// U+FFFD, so that no byte of the text reaches a terminal raw. At most
// `most_characters` characters, then "…".
std::string Printable(std::string_view text, std::size_t most_characters = std::string_view::npos);

// A message (UTF-8) as the PC's screen shows it: each character as the code
// page 437 byte whose glyph it is (☺ as 01h, é as 82h; a control character
// as its own byte, which the screen shows as its glyph), '?' for one the
// code page has not and for a byte that is no UTF-8.
std::string Utf8_To_Cp437(std::string_view utf8);

// A message (UTF-8, lines parted by '\n') as the host's writers take it:
// each line Printable and ended by '\n' (a final '\n' ends the last line).
// Whatever a piece of the message came from (a host path, a user's name
// turned into glyphs), no control character in it reaches a terminal raw.
std::string Printable_Lines(std::string_view utf8);

// The next UTF-8 character of `text` at `at`, moving past it; false (and
// `at` unmoved) for a byte that begins no valid character: a stray
// continuation, an overlong form, a surrogate, beyond U+10FFFF, cut short.
bool Next_Utf8(std::string_view text, std::size_t& at, char32_t& c);

// A text that begins with a UTF-16 byte-order mark (either order), which a
// text of the board is not read as: Windows editors save "Unicode" so.
bool Starts_As_Utf16(std::string_view text);
// The one line that refuses such a text.
inline constexpr std::string_view Utf16_Refusal = "UTF-16: save the text as UTF-8";

}  // namespace pc
