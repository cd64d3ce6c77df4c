/*
 * Builds the terminal layer's settings from environment strings fetched through the caller's
 * lookup, and picks a colour mode from the terminal's own hints. Read_Settings starts from the
 * struct's defaults and overwrites a field only when a value passes its check. Default_Colour_Mode
 * works apart from it and does not consult Forced_Colours.
 */
#include "pc/terminal/settings.h"

#include <cstdlib>
#include <string_view>

namespace pc::term {

namespace {

bool Set(const char* value) { return value != nullptr && *value != '\0'; }

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

Settings Read_Settings(const char* (*lookup)(const char* name)) {
    Settings s;
    // Over SSH a sequence's bytes may come in separate packets.
    s.Remote = Set(lookup("SSH_CONNECTION")) || Set(lookup("SSH_TTY")) || Set(lookup("SSH_CLIENT"));
    if (s.Remote) s.Esc_Delay_Ms = Ssh_Esc_Delay_Ms;

    // Comes after the SSH check, so an explicit delay wins over the remote one.
    if (const char* v = lookup("BRACKWIN_ESC_DELAY"); Set(v)) {
        char* end = nullptr;
        const long ms = std::strtol(v, &end, 10);
        // The whole string must be a number: "50ms" is refused and leaves 25, or 100 over SSH.
        if (end && *end == '\0' && ms >= 0 && ms <= Max_Esc_Delay_Ms) s.Esc_Delay_Ms = static_cast<int>(ms);
    }
    if (const char* v = lookup("BRACKWIN_COLOURS"); Set(v)) {
        const std::string c = Lower(v);
        if (c == "8") s.Forced_Colours = Colour_Mode::Eight;
        if (c == "16") s.Forced_Colours = Colour_Mode::Sixteen;
        if (c == "truecolour" || c == "truecolor" || c == "24bit") s.Forced_Colours = Colour_Mode::Truecolour;
    }
    if (const char* v = lookup("BRACKWIN_MOUSE"); Set(v)) {
        const std::string m = Lower(v);
        if (m == "off" || m == "0" || m == "no") s.Mouse = false;
    }
    const char* term = lookup("TERM");
    // Tested last, so no BRACKWIN_MOUSE value brings the mouse back here.
    if (!Set(term) || std::string_view(term) == "dumb") s.Mouse = false;
    return s;
}

Colour_Mode Default_Colour_Mode(const char* colorterm, int terminfo_colours) {
    if (Set(colorterm)) {
        const std::string c = Lower(colorterm);
        if (c == "truecolor" || c == "24bit") return Colour_Mode::Truecolour;
    }
    // A count of 8 gives Eight; 0, a negative count or 256 gives Sixteen.
    if (terminfo_colours > 0 && terminfo_colours < 16) return Colour_Mode::Eight;
    return Colour_Mode::Sixteen;
}

}  // namespace pc::term
