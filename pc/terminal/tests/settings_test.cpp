// The terminal layer's settings and their defaults.
#include "pc/terminal/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace pc::term {
namespace {

// Stands at namespace scope because Lookup is a plain function with no state of its own.
std::map<std::string, std::string> Environment;

// Answers as getenv does: a missing name gives null, not an empty string. The pointer leads into
// Environment and holds only until With replaces the map.
const char* Lookup(const char* name) {
    const auto it = Environment.find(name);
    return it == Environment.end() ? nullptr : it->second.c_str();
}

// Replaces the whole map before reading, so that no variable of an earlier call lingers in this
// one.
Settings With(std::map<std::string, std::string> env) {
    Environment = std::move(env);
    return Read_Settings(Lookup);
}

TEST(Settings, Defaults_Need_No_Setting) {
    const Settings s = With({{"TERM", "xterm-256color"}});
    EXPECT_EQ(s.Esc_Delay_Ms, 25);
    EXPECT_FALSE(s.Forced_Colours.has_value());
    EXPECT_TRUE(s.Mouse);
    // Over SSH the default wait is 100 ms instead of 25.
    EXPECT_EQ(With({{"TERM", "xterm"}, {"SSH_CONNECTION", "10.0.0.1 5000 10.0.0.2 22"}}).Esc_Delay_Ms, 100);
    EXPECT_FALSE(With({{"TERM", "dumb"}}).Mouse);
    EXPECT_FALSE(With({}).Mouse);
}

TEST(Settings, Esc_Delay) {
    struct Case {
        const char* Value;
        int Expected;
    };
    // Both ends of the range 0 to 2000 are accepted. Outside it, or with trailing text as in 12ms,
    // the result is the default of 25 and not the nearest limit.
    const Case cases[] = {{"0", 0}, {"10", 10}, {"2000", 2000}, {"2001", 25}, {"-5", 25}, {"fast", 25}, {"12ms", 25}};
    for (const Case& c : cases)
        EXPECT_EQ(With({{"TERM", "xterm"}, {"BRACKWIN_ESC_DELAY", c.Value}}).Esc_Delay_Ms, c.Expected) << c.Value;
    // A setting wins over the SSH default.
    EXPECT_EQ(With({{"TERM", "xterm"}, {"SSH_TTY", "/dev/pts/3"}, {"BRACKWIN_ESC_DELAY", "40"}}).Esc_Delay_Ms, 40);
}

TEST(Settings, Colours_And_Mouse) {
    EXPECT_EQ(With({{"BRACKWIN_COLOURS", "8"}}).Forced_Colours, Colour_Mode::Eight);
    EXPECT_EQ(With({{"BRACKWIN_COLOURS", "16"}}).Forced_Colours, Colour_Mode::Sixteen);
    EXPECT_EQ(With({{"BRACKWIN_COLOURS", "TrueColour"}}).Forced_Colours, Colour_Mode::Truecolour);
    EXPECT_EQ(With({{"BRACKWIN_COLOURS", "truecolor"}}).Forced_Colours, Colour_Mode::Truecolour);
    // A value that is not accepted forces nothing, just like an absent one.
    EXPECT_FALSE(With({{"BRACKWIN_COLOURS", "256"}}).Forced_Colours.has_value());
    EXPECT_FALSE(With({{"TERM", "xterm"}, {"BRACKWIN_MOUSE", "off"}}).Mouse);
    EXPECT_TRUE(With({{"TERM", "xterm"}, {"BRACKWIN_MOUSE", "on"}}).Mouse);

    EXPECT_EQ(Default_Colour_Mode("truecolor", 256), Colour_Mode::Truecolour);
    // The named colour depth wins over the number: 8 alone would give Eight.
    EXPECT_EQ(Default_Colour_Mode("24bit", 8), Colour_Mode::Truecolour);
    EXPECT_EQ(Default_Colour_Mode(nullptr, 8), Colour_Mode::Eight);  // the Linux console
    EXPECT_EQ(Default_Colour_Mode(nullptr, 256), Colour_Mode::Sixteen);
    EXPECT_EQ(Default_Colour_Mode("", -1), Colour_Mode::Sixteen);
}

}  // namespace
}  // namespace pc::term
