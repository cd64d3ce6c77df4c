// The PC's text screen as the Windows console's cells. Pure.
#pragma once

#include <windows.h>

#include <cstdint>

#include "pc/backend.h"

namespace pc::windows_console {

// A cell of video memory as WriteConsoleOutputW takes it: the code page 437
// glyph as Unicode (byte 0 blank) and the attribute. In colour the console's
// attribute bits are the PC's: colours in the same order, bit 7 background
// intensity (blink is not shown). In mode 7 the monochrome adapter's
// meanings: underline, bright, reverse, invisible.
CHAR_INFO Console_Cell(std::uint8_t character, std::uint8_t attribute, bool monochrome);

// The cursor as SetConsoleCursorInfo takes it, in the shape of
// pc::Cursor_Shape_Of: the underline is the console's small cursor.
CONSOLE_CURSOR_INFO Cursor_Info(const Frame& frame);

}  // namespace pc::windows_console
