// Which rows of the PC's 25 a smaller window shows: the rule every backend
// that paints into the user's window follows (pc/backends/terminal, pc/backends/windows_console), so
// that a screen fits, or is refused, alike on every host.
//
// A window of fewer than 25 rows leaves out rows that hold nothing, the
// lowest first; a row that holds something is never left out. The choice is
// made anew from each frame, so a row that gets text while it is left out
// is shown at once in the place of another empty row, or, when no empty row
// is left to give, the window is too small for that frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/backend.h"

namespace pc {

// Whether a character draws nothing: 0, the space, FFh.
bool Blank_Glyph(std::uint8_t character);
// Whether a cell shows nothing: a blank glyph on the black background; on
// the monochrome adapter, not underlined either.
bool Cell_Blank(std::uint8_t character, std::uint8_t attribute, bool monochrome);
// Whether a row (1 to 25) of the frame shows nothing.
bool Row_Blank(const Frame& frame, int row);
// Whether the frame's cursor shows: not when bit 5 of its start line is set
// or the start line lies below the end line, as on the PC.
bool Cursor_Shown(const Frame& frame);

// The rows a window shows, top to bottom.
struct Window_Rows {
    int Count = 0;  // rows shown; 0: the window is too small for the frame
    std::array<std::uint8_t, Screen_Lines> Screen_Row{};  // window row k (from 0) shows screen row Screen_Row[k] (from 1)
};

// The rows a window of window_rows lines shows of the frame: rows 1 to 25
// when it has room for all; else every row that holds something (the row
// of a visible cursor counts as such) and as many empty ones as fit, the
// lowest empty ones left out.
Window_Rows Rows_To_Show(const Frame& frame, int window_rows);
// The least number of rows that shows the frame whole.
int Rows_Needed(const Frame& frame);

// The window row (from 1) that shows a screen row (from 1); a row left out
// is shown nowhere and gives the window row of the nearest shown row above
// it (the first when there is none), where a cursor standing there is put.
int Window_Row_Of(const Window_Rows& shown, int screen_row);
// The screen row (from 1) under a window row (from 1): where a click lands.
// Rows above the window or below its last row continue from its ends, so
// that a pointer moved off the window moves by as many rows; with nothing
// shown (Count 0), the window row itself.
int Screen_Row_At(const Window_Rows& shown, int window_row);

// The one line shown instead of the screen in a window too small for it:
// "<window> too small: 80xN needed, this one is WxH.", N from Rows_Needed,
// cut to fit a window of that width (one column left free, so that the
// line never makes the window wrap or scroll).
std::string Too_Small_Notice(std::string_view window, const Frame& frame, int columns, int rows);

}  // namespace pc
