#include "pc/backends/terminal/settings.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "pc/window_screen.h"

namespace pc::term {

namespace {

bool Set(const char* value) { return value != nullptr && *value != '\0'; }

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A whole number of milliseconds from 0 to max, or the fallback.
int Milliseconds(const char* value, int max, int fallback) {
    if (!Set(value)) return fallback;
    char* end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    return end && *end == '\0' && ms >= 0 && ms <= max ? static_cast<int>(ms) : fallback;
}

}  // namespace

bool Inside_Gnu_Screen(const char* (*lookup)(const char* name)) {
    if (Set(lookup("STY"))) return true;  // screen's session name, inherited by all it runs
    // tmux also calls its terminals screen*, and says so in TMUX.
    const char* term = lookup("TERM");
    return Set(term) && std::string_view(term).substr(0, 6) == "screen" && !Set(lookup("TMUX"));
}

Settings Read_Settings(const char* (*lookup)(const char* name)) {
    Settings s;
    // Over SSH a sequence's bytes may come in separate packets.
    s.Remote = Set(lookup("SSH_CONNECTION")) || Set(lookup("SSH_TTY")) || Set(lookup("SSH_CLIENT"));
    const bool ssh = s.Remote;
    s.Esc_Delay_Ms = Milliseconds(lookup("BRACKWIN_ESC_DELAY"), Max_Esc_Delay_Ms,
                                  ssh ? Ssh_Esc_Delay_Ms : Default_Esc_Delay_Ms);
    // A begun sequence never gets less time than a lone Esc.
    s.Sequence_Delay_Ms = std::max(s.Esc_Delay_Ms, Milliseconds(lookup("BRACKWIN_SEQUENCE_DELAY"), Max_Sequence_Delay_Ms,
                                                                ssh ? Ssh_Sequence_Delay_Ms : Default_Sequence_Delay_Ms));
    if (const char* v = lookup("BRACKWIN_COLOURS"); Set(v)) {
        const std::string c = Lower(v);
        if (c == "8") s.Forced_Colours = Colour_Mode::Eight;
        if (c == "16") s.Forced_Colours = Colour_Mode::Sixteen;
        if (c == "truecolour" || c == "truecolor" || c == "24bit") s.Forced_Colours = Colour_Mode::Truecolour;
    }
    s.No_Colour = pc::No_Colour(lookup("NO_COLOR"));
    if (const char* v = lookup("BRACKWIN_CHARSET"); Set(v)) s.Forced_Charset = Charset_Named(v);
    const char* term = lookup("TERM");
    s.Mouse = !Inside_Gnu_Screen(lookup);
    // Users often give tmux and screen a TERM of xterm's, whose terminfo has
    // rep; the multiplexer, not that terminal, then draws the picture.
    s.Repeat_Never = Inside_Gnu_Screen(lookup);
    s.Repeat_Ascii_Only = Set(lookup("TMUX"));
    if (const char* v = lookup("BRACKWIN_MOUSE"); Set(v))
        if (const std::optional<bool> on = Switch_Setting(v)) s.Mouse = *on;
    if (!Set(term) || std::string_view(term) == "dumb") s.Mouse = false;
    return s;
}

Colour_Mode Default_Colour_Mode(const char* colorterm, int terminfo_colours) {
    if (Set(colorterm)) {
        const std::string c = Lower(colorterm);
        if (c == "truecolor" || c == "24bit") return Colour_Mode::Truecolour;
    }
    if (terminfo_colours > 0 && terminfo_colours < 16) return Colour_Mode::Eight;
    return Colour_Mode::Sixteen;
}

}  // namespace pc::term
