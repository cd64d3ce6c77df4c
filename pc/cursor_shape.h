// The shape of the PC's cursor as a backend shows it: the rule every real
// backend follows (pc/backends/terminal, pc/backends/windows_console), so that insert and overtype look
// alike on every host.
#pragma once

#include "pc/backend.h"

namespace pc {

enum class Cursor_Shape { Hidden, Block, Underline };

// Hidden when the cursor does not show (Cursor_Shown, pc/window_rows.h); a
// block when its start line is in the upper half of the cell (8 scan lines
// in colour, 14 on the monochrome adapter), else an underline: int 10h
// function 01h's start line 0 is the block of overtype, 6 (12 on the MDA)
// the underline of insert.
Cursor_Shape Cursor_Shape_Of(const Frame& frame);

}  // namespace pc
