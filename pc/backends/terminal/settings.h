// The terminal layer's own settings, from the environment. The programs
// themselves read no environment; only this layer does, and only these:
//
//   BRACKWIN_ESC_DELAY   milliseconds to wait after a lone Esc for the rest
//                        of a key sequence (0 to 2000; default 25, or 100
//                        over SSH)
//   BRACKWIN_SEQUENCE_DELAY  milliseconds a sequence already begun waits
//                        for its end before it is dropped (0 to 5000;
//                        default 400, or 1000 over SSH; never less than
//                        the Esc wait)
//   BRACKWIN_COLOURS     8, 16 or truecolour: force the colour mode
//                        (default: from COLORTERM and terminfo; none when
//                        NO_COLOR is set and not empty)
//   BRACKWIN_MOUSE       off or on: the mouse driver (default: on, except on
//                        a dumb terminal and inside GNU screen, which holds
//                        a lone Esc back while any mouse reporting is on)
//   BRACKWIN_CHARSET     utf-8, iso-8859-1, iso-8859-15 or ascii: the
//                        terminal's character set (default: the locale's)
#pragma once

#include <optional>
#include <string>

#include "pc/backends/terminal/charset.h"
#include "pc/backends/terminal/renderer.h"

namespace pc::term {

struct Settings {
    int Esc_Delay_Ms = 25;
    int Sequence_Delay_Ms = 400;
    std::optional<Colour_Mode> Forced_Colours;
    bool No_Colour = false;  // NO_COLOR: no colour sequence, the screen as on a monochrome adapter
    bool Mouse = true;
    bool Remote = false;  // over SSH: answers take a network round trip
    std::optional<Charset> Forced_Charset;
    // What a terminal multiplexer does with REP, whatever TERM (and so
    // terminfo) says: GNU screen ignores it, tmux repeats only ASCII.
    bool Repeat_Never = false;
    bool Repeat_Ascii_Only = false;
};

constexpr int Default_Esc_Delay_Ms = 25;
constexpr int Ssh_Esc_Delay_Ms = 100;
constexpr int Max_Esc_Delay_Ms = 2000;
constexpr int Default_Sequence_Delay_Ms = 400;
constexpr int Ssh_Sequence_Delay_Ms = 1000;
constexpr int Max_Sequence_Delay_Ms = 5000;

// Reads the settings through lookup (getenv in the program; a table in tests).
// Values it cannot read are ignored in favour of the default.
Settings Read_Settings(const char* (*lookup)(const char* name));

// Whether the program runs inside GNU screen: STY set, or a TERM of the
// screen family that tmux (which sets TMUX) did not give.
bool Inside_Gnu_Screen(const char* (*lookup)(const char* name));

// The colour mode with no setting: truecolour when COLORTERM says so, 8
// colours when terminfo knows fewer than 16 (the Linux console), else 16.
Colour_Mode Default_Colour_Mode(const char* colorterm, int terminfo_colours);

}  // namespace pc::term
