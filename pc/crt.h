// The console services in the style of the board's own console unit: current
// colour, clear screen, cursor position, write text and end lines, key test,
// key read, delay, sound, and the window's bottom row.
//
// Until the program first needs the full screen, written text goes out as
// plain lines, so that a program that never draws a screen prints ordinary,
// pipeable output: each byte as its code page 437 glyph in UTF-8, control
// bytes included (a CR as ♪, Esc as ←), and each Write_Ln ended by '\n'.
// What a line shows is the board's data (a user's name, a table's field),
// which must not drive the terminal, nor break or overprint the line: only
// Write_Ln ends one, and the same holds for a file or a pipe, whose text a
// sysop reads on a terminal later. Clear screen, cursor positioning, a write to video memory,
// a cursor shape change or a key read take the screen; from then on text is
// written into the text page at the cursor, wrapping and scrolling within the
// window, and the screen is shown through the backend.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pc {

// The console's own start-up: output and key input usable, the window the
// whole screen, colour 07h, cursor at 1,1.
void Crt_Init();

std::uint8_t Text_Attr();
void Set_Text_Attr(std::uint8_t attribute);
void Clr_Scr();
void Goto_XY(int column, int row);  // 1-based; a position outside the window is ignored
int Where_X();
int Where_Y();
void Write(std::string_view cp437_text);
void Write_Ln(std::string_view cp437_text = {});
bool Key_Pressed();
// Whether a key test that straight follows an empty one may sleep until input
// comes (the default, set again by Crt_Init). A program with an idle routine
// that must keep running while it waits for a key turns it off.
void Set_Idle_Sleep(bool allowed);
// Drops every key typed and not yet read: those in the keyboard buffer and
// those the backend has waiting now (one look, no wait).
void Drop_Typed_Keys();
// One byte from the keyboard; an extended key gives 0 and, on the next call, its scan code.
std::uint8_t Read_Char();
void Delay(unsigned milliseconds);
void Sound(unsigned hz);
void No_Sound();
// The bottom row of the console's window, counted from 1 (25 on an 80x25 screen).
int Wind_Max_Row();

// Line output to standard error instead of standard output, for a command
// whose standard output carries a file's text (an export): the board's
// dialogue (CONFIG.BBS missing, of another version) never lands in it.
// Crt_Init sets it back.
void Set_Lines_To_Error_Output(bool to_errors);
// A message of this system's own is UTF-8, whatever its pieces: board text
// enters it through Cp437_To_Utf8 (its glyphs), host text (a host path, a
// user's or group's name, the host's reason) as the host has it, and a
// reason of the file layer (Dos_Status_Reason) is message text already. The
// writers below show every control character of it as its glyph and a byte
// that is no UTF-8 as U+FFFD (Printable_Lines), so that no piece of it
// reaches a terminal raw; a '\n' in it parts lines.
//
// A line that is UTF-8 already, for line mode (the text commands, which never
// take the screen); on a taken screen it goes out through Utf8_To_Cp437.
void Write_Ln_Utf8(std::string_view utf8_text);

// Coloured lines, while the screen is not taken (a program that shows text as
// the board would, on standard output): whether they show their colours (a
// terminal with colours, not turned off by NO_COLOR), and one such line, each
// stretch of code page 437 text in its PC attribute, every byte as its glyph
// (no control byte reaches the terminal raw), plain where colours are not shown.
struct Coloured_Stretch {
    std::string_view Cp437;
    std::uint8_t Attribute = 0x07;
};
bool Line_Colours();
void Write_Coloured_Ln(std::span<const Coloured_Stretch> stretches);

// A line on standard error (the host's own error channel: messages of this
// system's own that are not part of the board's dialogue), from code page
// 437 text: the board's own words, DOS paths.
void Error_Line(std::string_view cp437_text);
// The same for a message that is UTF-8 (see above).
void Error_Line_Utf8(std::string_view utf8_text);

}  // namespace pc
