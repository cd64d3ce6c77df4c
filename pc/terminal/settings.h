// The terminal layer's own settings, from the environment. The programs
// themselves read no environment; only this layer does, and only these:
//
//   BRACKWIN_ESC_DELAY   milliseconds to wait after a lone Esc for the rest
//                        of a key sequence (0 to 2000; default 25, or 100
//                        over SSH)
//   BRACKWIN_COLOURS     8, 16 or truecolour: force the colour mode
//                        (default: from COLORTERM and terminfo)
//   BRACKWIN_MOUSE       off: no mouse driver (default: on, except on a dumb terminal)
#pragma once

#include <optional>
#include <string>

#include "pc/terminal/renderer.h"

namespace pc::term {

struct Settings {
    int Esc_Delay_Ms = 25;
    std::optional<Colour_Mode> Forced_Colours;
    bool Mouse = true;
    bool Remote = false;  // over SSH: answers take a network round trip
};

constexpr int Default_Esc_Delay_Ms = 25;
constexpr int Ssh_Esc_Delay_Ms = 100;
constexpr int Max_Esc_Delay_Ms = 2000;

// Reads the settings through lookup (getenv in the program; a table in tests).
// Values it cannot read are ignored in favour of the default.
Settings Read_Settings(const char* (*lookup)(const char* name));

// The colour mode with no setting: truecolour when COLORTERM says so, 8
// colours when terminfo knows fewer than 16 (the Linux console), else 16.
Colour_Mode Default_Colour_Mode(const char* colorterm, int terminfo_colours);

}  // namespace pc::term
