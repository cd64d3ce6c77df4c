/*
 * Builds console cells and cursor settings from PC values; colour attributes pass through as they
 * are, while monochrome ones are first mapped case by case.
 */
#include "pc/backends/windows_console/console_cells.h"

#include "pc/cp437.h"
#include "pc/cursor_shape.h"

namespace pc::windows_console {

namespace {

constexpr WORD White = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
constexpr WORD White_Background = BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE;
// The console's cursor sizes, in per cent of the cell.
constexpr DWORD Block_Percent = 100;
constexpr DWORD Underline_Percent = 25;

WORD Monochrome_Attribute(std::uint8_t attribute) {
    const WORD bright = (attribute & 0x08) ? FOREGROUND_INTENSITY : 0;
    const WORD background = (attribute & 0x80) ? BACKGROUND_INTENSITY : 0;
    // The mask drops bits 3 and 7, so 0x89 is matched as 0x01 and becomes bright, underlined, on
    // an intense background, while 0x08, 0x80 and 0x88 stay invisible like 0x00.
    switch (attribute & 0x77) {
        case 0x00: return 0;                                   // invisible
        // Bit 3 has no effect here: 0x78 gives the same cell as 0x70.
        case 0x70: return White_Background | background;       // reverse: black on white
        case 0x01: return White | bright | COMMON_LVB_UNDERSCORE | background;
        default: return White | bright | background;
    }
}

}  // namespace

CHAR_INFO Console_Cell(std::uint8_t character, std::uint8_t attribute, bool monochrome) {
    CHAR_INFO cell{};
    cell.Char.UnicodeChar = character == 0 ? L' ' : static_cast<WCHAR>(Cp437_To_Unicode[character]);
    cell.Attributes = monochrome ? Monochrome_Attribute(attribute) : attribute;
    return cell;
}

CONSOLE_CURSOR_INFO Cursor_Info(const Frame& frame) {
    switch (Cursor_Shape_Of(frame)) {
        // The size must lie within 1 to 100 even for a hidden cursor, or SetConsoleCursorInfo
        // fails.
        case Cursor_Shape::Hidden: return {Underline_Percent, FALSE};
        case Cursor_Shape::Block: return {Block_Percent, TRUE};
        case Cursor_Shape::Underline: break;
    }
    return {Underline_Percent, TRUE};
}

}  // namespace pc::windows_console
