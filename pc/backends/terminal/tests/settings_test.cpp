// The terminal layer's settings and their defaults.
#include "pc/backends/terminal/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace pc::term {
namespace {

std::map<std::string, std::string> Environment;

const char* Lookup(const char* name) {
    const auto it = Environment.find(name);
    return it == Environment.end() ? nullptr : it->second.c_str();
}

Settings With(std::map<std::string, std::string> env) {
    Environment = std::move(env);
    return Read_Settings(Lookup);
}

TEST(Settings, Defaults_Need_No_Setting) {
    const Settings s = With({{"TERM", "xterm-256color"}});
    EXPECT_EQ(s.Esc_Delay_Ms, 25);
    EXPECT_FALSE(s.Forced_Colours.has_value());
    EXPECT_TRUE(s.Mouse);
    EXPECT_EQ(With({{"TERM", "xterm"}, {"SSH_CONNECTION", "10.0.0.1 5000 10.0.0.2 22"}}).Esc_Delay_Ms, 100);
    EXPECT_FALSE(With({{"TERM", "dumb"}}).Mouse);
    EXPECT_FALSE(With({}).Mouse);
}

TEST(Settings, Esc_Delay) {
    struct Case {
        const char* Value;
        int Expected;
    };
    const Case cases[] = {{"0", 0}, {"10", 10}, {"2000", 2000}, {"2001", 25}, {"-5", 25}, {"fast", 25}, {"12ms", 25}};
    for (const Case& c : cases)
        EXPECT_EQ(With({{"TERM", "xterm"}, {"BRACKWIN_ESC_DELAY", c.Value}}).Esc_Delay_Ms, c.Expected) << c.Value;
    // A setting wins over the SSH default.
    EXPECT_EQ(With({{"TERM", "xterm"}, {"SSH_TTY", "/dev/pts/3"}, {"BRACKWIN_ESC_DELAY", "40"}}).Esc_Delay_Ms, 40);
}

TEST(Settings, Sequence_Delay) {
    struct Case {
        std::map<std::string, std::string> Env;
        int Expected;
    };
    const std::vector<Case> cases = {
        {{{"TERM", "xterm"}}, 400},
        {{{"TERM", "xterm"}, {"SSH_CLIENT", "10.0.0.1 5000 22"}}, 1000},
        {{{"TERM", "xterm"}, {"BRACKWIN_SEQUENCE_DELAY", "250"}}, 250},
        {{{"TERM", "xterm"}, {"SSH_TTY", "/dev/pts/3"}, {"BRACKWIN_SEQUENCE_DELAY", "3000"}}, 3000},
        {{{"TERM", "xterm"}, {"BRACKWIN_SEQUENCE_DELAY", "5001"}}, 400},  // out of range: the default
        {{{"TERM", "xterm"}, {"BRACKWIN_SEQUENCE_DELAY", "soon"}}, 400},
        // Never shorter than the Esc wait: a begun sequence gets at least what a lone Esc gets.
        {{{"TERM", "xterm"}, {"BRACKWIN_ESC_DELAY", "1500"}}, 1500},
        {{{"TERM", "xterm"}, {"BRACKWIN_ESC_DELAY", "300"}, {"BRACKWIN_SEQUENCE_DELAY", "100"}}, 300},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const auto& [k, v] : c.Env) name += k + "=" + v + " ";
        EXPECT_EQ(With(c.Env).Sequence_Delay_Ms, c.Expected) << name;
    }
}

TEST(Settings, No_Colour_And_Character_Set) {
    EXPECT_FALSE(With({{"TERM", "xterm"}}).No_Colour);
    EXPECT_TRUE(With({{"TERM", "xterm"}, {"NO_COLOR", "1"}}).No_Colour);
    EXPECT_FALSE(With({{"TERM", "xterm"}, {"NO_COLOR", ""}}).No_Colour);  // set but empty: colours
    EXPECT_FALSE(With({{"TERM", "xterm"}}).Forced_Charset.has_value());
    EXPECT_EQ(With({{"BRACKWIN_CHARSET", "utf-8"}}).Forced_Charset, Charset::Utf8);
    EXPECT_EQ(With({{"BRACKWIN_CHARSET", "ISO-8859-15"}}).Forced_Charset, Charset::Latin9);
    EXPECT_FALSE(With({{"BRACKWIN_CHARSET", "klingon"}}).Forced_Charset.has_value());

    // Codeset names as nl_langinfo gives them, and as people write them.
    struct Case {
        const char* Name;
        Charset Expected;
    };
    const Case cases[] = {
        {"UTF-8", Charset::Utf8},          {"utf8", Charset::Utf8},
        {"ISO-8859-1", Charset::Latin1},   {"iso_8859-1", Charset::Latin1},  {"latin1", Charset::Latin1},
        {"ISO-8859-15", Charset::Latin9},  {"LATIN9", Charset::Latin9},
        {"ANSI_X3.4-1968", Charset::Ascii},  // the C locale
        {"KOI8-R", Charset::Ascii},        {"", Charset::Ascii},
    };
    for (const Case& c : cases) EXPECT_EQ(Charset_For_Codeset(c.Name), c.Expected) << c.Name;
}

TEST(Settings, Colours_And_Mouse) {
    EXPECT_EQ(With({{"BRACKWIN_COLOURS", "8"}}).Forced_Colours, Colour_Mode::Eight);
    EXPECT_EQ(With({{"BRACKWIN_COLOURS", "16"}}).Forced_Colours, Colour_Mode::Sixteen);
    EXPECT_EQ(With({{"BRACKWIN_COLOURS", "TrueColour"}}).Forced_Colours, Colour_Mode::Truecolour);
    EXPECT_EQ(With({{"BRACKWIN_COLOURS", "truecolor"}}).Forced_Colours, Colour_Mode::Truecolour);
    EXPECT_FALSE(With({{"BRACKWIN_COLOURS", "256"}}).Forced_Colours.has_value());

    EXPECT_EQ(Default_Colour_Mode("truecolor", 256), Colour_Mode::Truecolour);
    EXPECT_EQ(Default_Colour_Mode("24bit", 8), Colour_Mode::Truecolour);
    EXPECT_EQ(Default_Colour_Mode(nullptr, 8), Colour_Mode::Eight);  // the Linux console
    EXPECT_EQ(Default_Colour_Mode(nullptr, 256), Colour_Mode::Sixteen);
    EXPECT_EQ(Default_Colour_Mode("", -1), Colour_Mode::Sixteen);
}

// Whether the mouse is on: the setting, the terminal and GNU screen, which
// holds a lone Esc back while mouse reporting is on.
TEST(Settings, Mouse_Follows_The_Setting_And_Screen) {
    struct Case {
        std::map<std::string, std::string> Env;
        bool Mouse;
    };
    const std::vector<Case> cases = {
        {{{"TERM", "xterm"}}, true},
        {{{"TERM", "xterm"}, {"BRACKWIN_MOUSE", "off"}}, false},
        {{{"TERM", "xterm"}, {"BRACKWIN_MOUSE", "NO"}}, false},
        {{{"TERM", "xterm"}, {"BRACKWIN_MOUSE", "on"}}, true},
        {{{"TERM", "xterm"}, {"BRACKWIN_MOUSE", "sometimes"}}, true},  // unreadable: the default
        // GNU screen: by its session name, or by its TERM outside tmux.
        {{{"TERM", "screen"}, {"STY", "1234.pts-0.host"}}, false},
        {{{"TERM", "screen.xterm-256color"}}, false},
        {{{"TERM", "screen-256color"}}, false},
        {{{"TERM", "xterm-256color"}, {"STY", "1234.pts-0.host"}}, false},  // TERM changed inside screen
        {{{"TERM", "screen"}, {"STY", "1234.pts-0.host"}, {"BRACKWIN_MOUSE", "on"}}, true},
        {{{"TERM", "screen"}, {"BRACKWIN_MOUSE", "1"}}, true},
        // tmux, which names its terminals after screen too.
        {{{"TERM", "screen-256color"}, {"TMUX", "/tmp/tmux-0/default,77,0"}}, true},
        {{{"TERM", "tmux-256color"}, {"TMUX", "/tmp/tmux-0/default,77,0"}}, true},
        // tmux inside screen: screen still holds the Esc back.
        {{{"TERM", "screen"}, {"TMUX", "/tmp/tmux-0/default,77,0"}, {"STY", "1234.pts-0.host"}}, false},
        {{{"TERM", "screen"}, {"STY", ""}}, false},  // STY empty: the TERM decides
        {{{"TERM", "xterm"}, {"STY", ""}}, true},
        // A dumb or unknown terminal never gets mouse reporting.
        {{{"TERM", "dumb"}, {"BRACKWIN_MOUSE", "on"}}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const auto& [k, v] : c.Env) name += k + "=" + v + " ";
        EXPECT_EQ(With(c.Env).Mouse, c.Mouse) << name;
    }
}

// REP as a multiplexer draws it, whatever TERM says: GNU screen draws
// nothing for it, tmux repeats only an ASCII character.
TEST(Settings, Repeat_As_The_Multiplexer_Draws_It) {
    struct Case {
        std::map<std::string, std::string> Env;
        bool Never, Ascii_Only;
    };
    const std::vector<Case> cases = {
        {{{"TERM", "xterm-256color"}}, false, false},
        {{{"TERM", "xterm-256color"}, {"TMUX", "/tmp/tmux-0/default,77,0"}}, false, true},
        {{{"TERM", "xterm-256color"}, {"STY", "1234.pts-0.host"}}, true, false},
        {{{"TERM", "screen-256color"}}, true, false},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const auto& [k, v] : c.Env) name += k + "=" + v + " ";
        const Settings s = With(c.Env);
        EXPECT_EQ(s.Repeat_Never, c.Never) << name;
        EXPECT_EQ(s.Repeat_Ascii_Only, c.Ascii_Only) << name;
    }
}

}  // namespace
}  // namespace pc::term
