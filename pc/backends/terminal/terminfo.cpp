#include "pc/backends/terminal/terminfo.h"

#include <curses.h>
#include <term.h>

#include <string_view>

namespace pc::term {

namespace {

struct Key_Capability {
    const char* Name;
    Named_Key Key;
    unsigned Modifiers;
};

// clang-format off
constexpr Key_Capability Key_Capabilities[] = {
//    capability  key                    modifiers
    { "kcuu1",    Named_Key::Up,         0 },
    { "kcud1",    Named_Key::Down,       0 },
    { "kcub1",    Named_Key::Left,       0 },
    { "kcuf1",    Named_Key::Right,      0 },
    { "khome",    Named_Key::Home,       0 },
    { "kend",     Named_Key::End,        0 },
    { "kpp",      Named_Key::Page_Up,    0 },
    { "knp",      Named_Key::Page_Down,  0 },
    { "kich1",    Named_Key::Insert,     0 },
    { "kdch1",    Named_Key::Delete,     0 },
    { "kcbt",     Named_Key::Tab,        Mod_Shift },
    { "kf1",      Named_Key::F1,         0 },
    { "kf2",      Named_Key::F2,         0 },
    { "kf3",      Named_Key::F3,         0 },
    { "kf4",      Named_Key::F4,         0 },
    { "kf5",      Named_Key::F5,         0 },
    { "kf6",      Named_Key::F6,         0 },
    { "kf7",      Named_Key::F7,         0 },
    { "kf8",      Named_Key::F8,         0 },
    { "kf9",      Named_Key::F9,         0 },
    { "kf10",     Named_Key::F10,        0 },
    { "kf11",     Named_Key::F11,        0 },
    { "kf12",     Named_Key::F12,        0 },
};
// clang-format on

// tigetstr answers (char*)-1 for a name that is not a string capability.
const char* String_Capability(const char* name) {
    const char* v = tigetstr(const_cast<char*>(name));
    if (v == nullptr || v == reinterpret_cast<const char*>(-1)) return nullptr;
    return v;
}

}  // namespace

Terminfo_Facts Read_Terminfo(const std::string& term) {
    Terminfo_Facts facts;
    if (term.empty()) return facts;
    int error = 0;
    // With an error pointer, setupterm reports instead of ending the program;
    // the descriptor is only used for the window size, which is not asked here.
    if (setupterm(term.c_str(), -1, &error) != OK) return facts;
    facts.Found = true;
    facts.Colours = tigetnum(const_cast<char*>("colors"));
    facts.Erase_Fills_Background = tigetflag(const_cast<char*>("bce")) > 0;
    facts.Cursor_Addressing = String_Capability("cup") != nullptr;
    // rep names the character and the count; the form this backend sends is
    // xterm's (the character, then CSI count-1 b), so only that form counts.
    if (const char* rep = String_Capability("rep"))
        facts.Repeat = std::string_view(rep).find("\x1b[%p2%{1}%-%db") != std::string_view::npos;
    // A capability as bytes to send, without its padding ("$<2>"), which
    // is for terminals slower than any in use.
    auto text = [](const char* name) {
        const char* v = String_Capability(name);
        std::string out(v ? v : "");
        for (std::size_t at; (at = out.find("$<")) != std::string::npos;) {
            const std::size_t end = out.find('>', at);
            out.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
        }
        return out;
    };
    facts.Line_Pairs = text("acsc");
    facts.Line_Enter = text("smacs");
    facts.Line_Leave = text("rmacs");
    facts.Line_Enable = text("enacs");
    for (const Key_Capability& k : Key_Capabilities) {
        const char* seq = String_Capability(k.Name);
        if (seq && seq[0] == '\x1b' && seq[1] != '\0') facts.Keys.push_back({seq, k.Key, k.Modifiers});
    }
    del_curterm(cur_term);
    cur_term = nullptr;
    return facts;
}

}  // namespace pc::term
