/*
 * Decides from one frame's cells and cursor which screen rows a window of a given height shows,
 * and converts row numbers between window and screen. Blankness is judged cell by cell, then by
 * row, and Rows_Needed and Rows_To_Show use the same row test, so they agree on what fits. The
 * resulting Window_Rows feeds both conversions. Nothing is kept between calls.
 */
#include "pc/window_rows.h"

#include <algorithm>

namespace pc {

namespace {

constexpr std::uint8_t Blink_And_Background = 0x70;
constexpr std::uint8_t Cursor_Off_Bit = 0x20;
constexpr std::uint8_t Scan_Line_Bits = 0x1F;

// Whether the row must be shown: it holds something, or the cursor shows there.
bool Row_Holds_Something(const Frame& frame, int row) {
    return !Row_Blank(frame, row) || (Cursor_Shown(frame) && frame.Cursor_Row == row);
}

}  // namespace

bool Blank_Glyph(std::uint8_t character) { return character == 0x00 || character == 0x20 || character == 0xFF; }

bool Cell_Blank(std::uint8_t character, std::uint8_t attribute, bool monochrome) {
    // A space with attribute 0x01 is therefore blank in colour but not on monochrome, where it
    // draws a line.
    const bool underlined = monochrome && (attribute & 0x07) == 0x01;
    return Blank_Glyph(character) && (attribute & Blink_And_Background) == 0 && !underlined;
}

bool Row_Blank(const Frame& frame, int row) {
    const bool mono = frame.Video_Mode == 7;
    // Rows count from 1 and a cell is a character byte, then its attribute: row 2 starts at byte
    // 160.
    const std::uint8_t* cells = frame.Cells + (row - 1) * Screen_Columns * 2;
    for (int column = 0; column < Screen_Columns; ++column)
        if (!Cell_Blank(cells[column * 2], cells[column * 2 + 1], mono)) return false;
    return true;
}

bool Cursor_Shown(const Frame& frame) {
    const int start = frame.Cursor_Start & Scan_Line_Bits, end = frame.Cursor_End & Scan_Line_Bits;
    return (frame.Cursor_Start & Cursor_Off_Bit) == 0 && start <= end;
}

int Rows_Needed(const Frame& frame) {
    int needed = 0;
    for (int row = 1; row <= Screen_Lines; ++row)
        if (Row_Holds_Something(frame, row)) ++needed;
    return needed;
}

Window_Rows Rows_To_Show(const Frame& frame, int window_rows) {
    Window_Rows shown;
    if (window_rows < Rows_Needed(frame)) return shown;
    // Empty rows left out, from the bottom up, until the rest fits.
    std::array<bool, Screen_Lines + 1> left_out{};
    // A window of 20 rows leaves out 5; one of 30 is capped at 25 and leaves out none. The check
    // above ensures that enough empty rows exist to reach the number.
    int to_leave_out = Screen_Lines - std::min(window_rows, Screen_Lines);
    for (int row = Screen_Lines; row >= 1 && to_leave_out > 0; --row) {
        if (Row_Holds_Something(frame, row)) continue;
        left_out[static_cast<std::size_t>(row)] = true;
        --to_leave_out;
    }
    for (int row = 1; row <= Screen_Lines; ++row)
        if (!left_out[static_cast<std::size_t>(row)])
            shown.Screen_Row[static_cast<std::size_t>(shown.Count++)] = static_cast<std::uint8_t>(row);
    return shown;
}

int Window_Row_Of(const Window_Rows& shown, int screen_row) {
    int window_row = 1;
    // Screen_Row ascends, so the search can stop early: with rows 1, 2 and 5 shown, screen row 4
    // gives window row 2.
    for (int k = 0; k < shown.Count && shown.Screen_Row[static_cast<std::size_t>(k)] <= screen_row; ++k)
        window_row = k + 1;
    return window_row;
}

int Screen_Row_At(const Window_Rows& shown, int window_row) {
    if (shown.Count == 0) return window_row;
    // If the first row shown is 3, window row 0 gives 2; the result may fall outside 1 to 25.
    if (window_row < 1) return shown.Screen_Row[0] - (1 - window_row);
    if (window_row > shown.Count) return shown.Screen_Row[static_cast<std::size_t>(shown.Count - 1)] + (window_row - shown.Count);
    return shown.Screen_Row[static_cast<std::size_t>(window_row - 1)];
}

std::string Too_Small_Notice(std::string_view window, const Frame& frame, int columns, int rows) {
    std::string notice = std::string(window) + " too small: " + std::to_string(Screen_Columns) + 'x' +
                         std::to_string(Rows_Needed(frame)) + " needed, this one is " + std::to_string(columns) +
                         'x' + std::to_string(rows) + '.';
    // A width of 40 keeps 39 characters, a width of 1 none; a width of 0 or less leaves the text
    // uncut.
    if (columns > 0 && notice.size() > static_cast<std::size_t>(columns - 1))
        notice.resize(static_cast<std::size_t>(columns > 1 ? columns - 1 : 0));
    return notice;
}

}  // namespace pc
