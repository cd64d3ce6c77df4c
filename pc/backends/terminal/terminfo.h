// What the terminal's terminfo entry tells the backend: its key sequences for
// the unmodified keys, its number of colours, whether erasing fills with the
// current background, whether it repeats a character, its line-drawing set. Read with libtinfo alone; curses is never started.
#pragma once

#include <string>
#include <vector>

#include "pc/backends/terminal/input_decoder.h"

namespace pc::term {

struct Terminfo_Facts {
    bool Found = false;      // the entry exists
    int Colours = -1;        // colors#, -1 when not given
    bool Erase_Fills_Background = false;  // bce
    bool Cursor_Addressing = false;       // cup: the full screen can be shown
    bool Repeat = false;  // rep in the form CSI n b
    // The line-drawing set: acsc, smacs, rmacs, enacs (empty when not given).
    std::string Line_Pairs, Line_Enter, Line_Leave, Line_Enable;
    std::vector<Extra_Sequence> Keys;
};

// The entry of `term` (the TERM value); Found false when there is none.
Terminfo_Facts Read_Terminfo(const std::string& term);

}  // namespace pc::term
