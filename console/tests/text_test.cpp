/*
 * Checks the two text helpers by comparing whole result strings with literal or computed
 * expectations. Center_Text is tried with padding, cutting and over-long input, Format_Real with
 * plain digits and with a value too large for fixed point. Neither helper keeps state between
 * calls, so the tests can run in any order.
 */
#include "console/text.h"

#include <gtest/gtest.h>

#include <string>

using namespace console;

namespace {

struct Center_Case {
    std::string Text;
    int Width;
    std::string Expected;
};

TEST(Center_Text, PadsAndCutsAsTheTableSays) {
    // The left share is half the difference, rounded down. "abc" in 8 has a surplus of 5, so 2
    // pads go left and 3 right; "1234567" in 4 has 3 too many, so 1 character is skipped and
    // "2345" remains.
    const Center_Case cases[] = {
        {"abc", 8, "..abc..."},       // odd surplus: the extra pad goes right
        {"abcd", 8, "..abcd.."},
        {"12345678", 4, "3456"},      // cut evenly from both ends
        {"1234567", 4, "2345"},       // odd cut: the extra character leaves the right end
        {"", 3, "..."},
        {"abc", 0, ""},
        {"", 0, ""},
        {"abc", 3, "abc"},
        {"x", 255, std::string(127, '.') + "x" + std::string(127, '.')},
    };
    for (const auto& c : cases) {
        const String255 r = Center_Text(c.Text, static_cast<std::uint8_t>(c.Width), '.');
        EXPECT_EQ(r.Str(), c.Expected) << "text \"" << c.Text << "\" in width " << c.Width;
    }
}

TEST(Center_Text, TheFormEnginesTwoQuestionsFillTheRow) {
    struct Question {
        std::string Text;
        int Left, Right;
    };
    // The trailing space of each question counts towards its length: 15 + 50 + 15 and 14 + 52 + 14
    // both make 80.
    const Question questions[] = {
        {"Delete This Protocol Entry!  Are you sure? [y/N]: ", 15, 15},
        {"Insert A [New] Protocol Entry!  Are you sure [y/N]: ", 14, 14},
    };
    for (const auto& q : questions) {
        const std::string r = Center_Text(q.Text, 80, ' ').Str();
        EXPECT_EQ(r, std::string(q.Left, ' ') + q.Text + std::string(q.Right, ' ')) << q.Text;
    }
}

TEST(Center_Text, ATextLongerThanAStringIsCutToItsCapacityFirst) {
    // 300 characters: the string keeps the first 255, of which width 5 takes the middle.
    std::string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
    // The middle is taken from the 255 kept characters, at (255 - 5) / 2 = 125, which gives
    // "vwxyz". Centring on all 300 would start at 147 and give "rstuv".
    const std::string kept = text.substr(0, 255);
    EXPECT_EQ(Center_Text(text, 5, ' ').Str(), kept.substr(125, 5));
}

TEST(Format_Real, WholeNumbersAreTheirDigits) {
    // Short results are first padded to 20 columns and then stripped, so no leading space may
    // remain. That width is only a minimum, which is why the 25 digits of 2^80 come out whole.
    const struct {
        double Value;
        int Decimals;
        const char* Expected;
    } cases[] = {
        {4, 0, "4"},       {342, 0, "342"},  {-5, 0, "-5"},           {0, 0, "0"},
        {-0.0, 0, "0"},    {65535, 0, "65535"}, {-2147483648.0, 0, "-2147483648"},
        {2.5, 2, "2.50"},  {-1.26, 1, "-1.3"},  // fixed point with decimals
        {1208925819614629174706176.0, 0, "1208925819614629174706176"},  // 2^80: longer than 20, not cut
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format_Real(c.Value, static_cast<std::uint8_t>(c.Decimals)).Str(), c.Expected)
            << c.Value << " with " << c.Decimals << " decimals";
}

TEST(Format_Real, AValueTooLongForAStringKeepsItsMagnitude) {
    // Fixed point would need 301 digits, past the 255 limit, so the result switches to scientific
    // notation. It is parsed back and compared as a number, leaving the exact spelling open.
    const std::string r = Format_Real(1e300, 0).Str();
    EXPECT_LE(r.size(), 255u);
    EXPECT_DOUBLE_EQ(std::stod(r), 1e300) << r;
}

}  // namespace
