/*
 * Turns the PC's character and attribute bytes, its row count and its cursor scan lines into what
 * the console calls take; nothing here keeps state or calls the console.
 */
#include "pc/wincon/console_cells.h"

#include "pc/cp437.h"

namespace pc::wincon {

namespace {

constexpr WORD White = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
constexpr WORD White_Background = BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE;
// The console's cursor sizes, in per cent of the cell.
constexpr DWORD Block_Percent = 100;
constexpr DWORD Underline_Percent = 25;

WORD Monochrome_Attribute(std::uint8_t attribute) {
    // Bits 3 and 7 are outside the 0x77 mask, so 0x89 still matches 0x01 and comes out underlined,
    // bright and on an intensified background.
    const WORD bright = (attribute & 0x08) ? FOREGROUND_INTENSITY : 0;
    const WORD background = (attribute & 0x80) ? BACKGROUND_INTENSITY : 0;
    switch (attribute & 0x77) {
        case 0x00: return 0;                                   // invisible
        case 0x70: return White_Background | background;       // reverse: black on white
        case 0x01: return White | bright | COMMON_LVB_UNDERSCORE | background;
        default: return White | bright | background;
    }
}

}  // namespace

CHAR_INFO Console_Cell(std::uint8_t character, std::uint8_t attribute, bool monochrome) {
    CHAR_INFO cell{};
    cell.Char.UnicodeChar = character == 0 ? L' ' : static_cast<WCHAR>(Cp437_To_Unicode[character]);
    // A colour attribute passes unchanged because the console's colour bits lie as the PC's do;
    // bit 7 therefore brightens the background and does not blink.
    cell.Attributes = monochrome ? Monochrome_Attribute(attribute) : attribute;
    return cell;
}

int Rows_To_Show(const Frame& frame, int rows) {
    if (rows >= Screen_Lines) return Screen_Lines;
    // One row short is accepted only if the row left out shows nothing; 0 tells the caller that
    // the frame does not fit.
    if (rows != Screen_Lines - 1) return 0;
    const std::uint8_t* last_row = frame.Cells + (Screen_Lines - 1) * Screen_Columns * 2;
    for (int column = 0; column < Screen_Columns; ++column) {
        const std::uint8_t ch = last_row[column * 2], attr = last_row[column * 2 + 1];
        const bool blank_glyph = ch == 0 || ch == ' ' || ch == 0xFF;
        const bool underlined = frame.Video_Mode == 7 && (attr & 0x07) == 0x01;
        if (!blank_glyph || (attr & 0x70) != 0 || underlined) return 0;
    }
    return Screen_Lines - 1;
}

CONSOLE_CURSOR_INFO Cursor_Info(const Frame& frame) {
    const int start = frame.Cursor_Start & 0x1F, end = frame.Cursor_End & 0x1F;
    // Even a hidden cursor gets a valid size, since the console refuses 0 per cent.
    if ((frame.Cursor_Start & 0x20) || start > end) return {Underline_Percent, FALSE};
    const int height = frame.Video_Mode == 7 ? 14 : 8;
    // In colour, start 6 is past 8 / 2, giving an underline; start 4 gives a block.
    return {start <= height / 2 ? Block_Percent : Underline_Percent, TRUE};
}

}  // namespace pc::wincon
