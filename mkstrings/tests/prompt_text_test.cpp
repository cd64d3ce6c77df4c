// The prompts as text on their own: the export, the reader with every fault
// and its line, what an import keeps and writes, and --show's colours.
#include "mkstrings/prompt_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mkstrings/prompt_show.h"
#include "testing/board_files.h"

using namespace mkstrings;
using testing_support::Bytes_Of;
using testing_support::Prompt;

namespace {

// Every byte 00h-FFh in the texts of four records, with a blank that ends a
// prompt, a leading # and [, an empty prompt and one of 80 characters.
std::vector<PromptRecord> Every_Byte() {
    std::vector<PromptRecord> records;
    for (int first = 0; first < 256; first += 64) {
        std::string text;
        for (int b = first; b < first + 64; ++b) text += static_cast<char>(b);
        records.push_back(Prompt(text));
    }
    for (const std::string& text : {std::string("Name: "), std::string("  "), std::string("#1 board"),
                                    std::string("[menu]"), std::string(), std::string("trailing zero\0", 14)})
        records.push_back(Prompt(text));
    records.push_back(Prompt(std::string(80, 'x')));
    return records;
}

TEST(Prompt_Text, EveryByteRoundTripsAndTheExportIsReadable) {
    const std::vector<PromptRecord> records = Every_Byte();
    const std::string text = Export_Prompts(records);
    EXPECT_TRUE(text.starts_with(std::string(Text_Heading) + "\n"));
    // A blank that ends a prompt is marked, and so is a zero byte.
    EXPECT_NE(text.find("\n5\tName:\xE2\x90\xA0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n6\t \xE2\x90\xA0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n7\t#1 board\n"), std::string::npos) << "a # after the TAB starts no comment";
    EXPECT_NE(text.find("\n9\t\n"), std::string::npos) << "an empty prompt";
    EXPECT_NE(text.find("\n10\ttrailing zero\xE2\x90\x80\n"), std::string::npos);
    const Parsed_Prompts parsed = Parse_Prompts(text);
    ASSERT_TRUE(parsed.Valid()) << parsed.Faults[0].What;
    ASSERT_EQ(parsed.Texts.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(parsed.Texts.at(i + 1), records[i].Str()) << i + 1;
    // Nothing of it changes a file that holds it.
    EXPECT_FALSE(Plan_Prompts(records, parsed).Writes());
}

TEST(Prompt_Text, WhatASysopTypesIsTakenAsItStands) {
    // CR LF, a byte-order mark, comments, blank lines, no final line end, a
    // literal blank at the end, a backslash and the PC's glyphs.
    const Parsed_Prompts parsed =
        Parse_Prompts("\xEF\xBB\xBF# my prompts\r\n\r\n   \r\n27\t|15Stroke Me! \r\n0012\tC:\\BBS\\ ■▌\r\n# end\n5\tlast");
    ASSERT_TRUE(parsed.Valid()) << parsed.Faults[0].Line << ": " << parsed.Faults[0].What;
    EXPECT_EQ(parsed.Texts.size(), 3u);
    EXPECT_EQ(parsed.Texts.at(27), "|15Stroke Me! ");
    EXPECT_EQ(parsed.Texts.at(12), "C:\\BBS\\ \xFE\xDD");
    EXPECT_EQ(parsed.Texts.at(5), "last");
}

TEST(Prompt_Text, EveryFaultIsNamedWithItsLine) {
    struct Case {
        std::string text;
        std::size_t line;
        std::string what;
    };
    const Case cases[] = {
        {"1\tok\n0\tzero\n", 2, "prompt number 0 is out of range (1 to 4000)"},
        {"4001\ttoo far\n", 1, "prompt number 4001 is out of range (1 to 4000)"},
        {"99999999999999999999999\tx\n", 1, "prompt number 999999999999 is out of range (1 to 4000)"},
        {"1\ta\n\n1\tb\n", 3, "prompt 1 is given twice (first on line 1)"},
        {"2\t" + std::string(81, 'y') + "\n", 1, "prompt 2 has 81 characters; a prompt holds 80"},
        {"3\tprice 5 \xE2\x82\xAC\n", 1, "prompt 3: U+20AC has no code page 437 character"},
        {"4\tan\x1b[1mescape\n", 1, "prompt 4: control character 1Bh: write its glyph \xE2\x86\x90"},
        {"5\ttab\there\n", 1, "prompt 5: control character 09h: write its glyph \xE2\x97\x8B"},
        {"6\tbad \xC3\n", 1, "prompt 6: invalid UTF-8"},
        {"7 text without a tab\n", 1, "expected a prompt number, a TAB and the prompt's text, not \"7 text without a tab\""},
        {"[PROT_R.DAT]\n", 1, "expected a prompt number, a TAB and the prompt's text, not \"[PROT_R.DAT]\""},
        {"-1\tminus\n", 1, "expected a prompt number, a TAB and the prompt's text, not \"-1○minus\""},
        {"# only comments\n\n", 0, "no prompt in the text"},
        {"\xFF\xFE" "1\0\t\0", 1, "UTF-16: save the text as UTF-8"},
    };
    for (const Case& c : cases) {
        const Parsed_Prompts parsed = Parse_Prompts(c.text);
        ASSERT_EQ(parsed.Faults.size(), 1u) << c.text;
        EXPECT_EQ(parsed.Faults[0].Line, c.line) << c.text;
        EXPECT_EQ(parsed.Faults[0].What, c.what) << c.text;
    }
    // Twenty listed, the rest counted.
    std::string many;
    for (int i = 0; i < 25; ++i) many += "0\tx\n";
    const Parsed_Prompts parsed = Parse_Prompts(many);
    EXPECT_EQ(parsed.Faults.size(), Max_Listed_Faults);
    EXPECT_EQ(parsed.Unlisted_Faults, 5u);
}

TEST(Prompt_Text, AnImportKeepsWhatDoesNotChangeAndAddsUpToTheHighestNumber) {
    // Old records with bytes after their texts: an unchanged one keeps them.
    std::vector<PromptRecord> old(5);
    for (std::size_t i = 0; i < old.size(); ++i) {
        old[i] = Prompt("prompt " + std::to_string(i + 1));
        old[i].Chars[79] = 'Z';
    }
    const Parsed_Prompts text = Parse_Prompts("1\tprompt 1\n3\tnew three\n8\teight\n");
    ASSERT_TRUE(text.Valid());
    const Prompt_Change change = Plan_Prompts(old, text);
    EXPECT_TRUE(change.Writes());
    EXPECT_EQ(change.Changed, (std::vector<std::size_t>{3}));
    EXPECT_EQ(change.Old_Count, 5u);
    EXPECT_EQ(change.New_Count, 8u);
    ASSERT_EQ(change.New.size(), 8u);
    for (const std::size_t kept : {0u, 1u, 3u, 4u}) EXPECT_EQ(Bytes_Of(change.New[kept]), Bytes_Of(old[kept])) << kept;
    EXPECT_EQ(Bytes_Of(change.New[2]), Bytes_Of(Prompt("new three"))) << "zero after the text";
    EXPECT_EQ(Bytes_Of(change.New[5]), Bytes_Of(PromptRecord{})) << "an empty prompt between";
    EXPECT_EQ(Bytes_Of(change.New[6]), Bytes_Of(PromptRecord{}));
    EXPECT_EQ(Bytes_Of(change.New[7]), Bytes_Of(Prompt("eight")));
    EXPECT_EQ(Change_Summary(change, false), "1 prompt changed (3), 3 added (6-8)");

    // A text of fewer prompts than the file neither cuts nor moves a record.
    const Prompt_Change none = Plan_Prompts(old, Parse_Prompts("2\tprompt 2\n"));
    EXPECT_FALSE(none.Writes());
    EXPECT_EQ(none.New_Count, 5u);
    EXPECT_EQ(Change_Summary(none, false), "unchanged");
    // Into no file at all.
    const Prompt_Change made = Plan_Prompts({}, Parse_Prompts("2\ttwo\n"));
    EXPECT_EQ(Change_Summary(made, true), "2 prompts added (1, 2) (a new file)");
}

TEST(Prompt_Text, NumberListsAreShort) {
    EXPECT_EQ(Number_List(std::vector<std::size_t>{12, 27, 100, 101, 102, 181}), "12, 27, 100-102, 181");
    EXPECT_EQ(Number_List(std::vector<std::size_t>{4, 5}), "4, 5");
    EXPECT_EQ(Number_List(std::vector<std::size_t>{}), "");
}

// The stretches that --show colours; the pseudo-terminal test shows them
// on a terminal.
TEST(Prompt_Show, CodesAndTheTextBetweenThem) {
    struct Case {
        std::string prompt;
        std::vector<std::pair<std::string, int>> stretches;
    };
    const Case cases[] = {
        {"plain", {{"plain", 7}}},
        {"|00black|15white", {{"black", 0}, {"white", 15}}},
        {"|16no|99colour", {{"|16", 8}, {"no", 7}, {"|99", 8}, {"colour", 7}}},
        {"|12Name|CR$A: ^N? @", {{"Name", 12}, {"|CR", 8}, {"$A", 8}, {": ", 12}, {"^N", 8}, {"? ", 12}, {"@", 8}}},
        {"|@ 25|13x", {{"|@", 8}, {" 25", 7}, {"x", 13}}},
        // Not codes: a lone bar, lower case after one, a code cut off at the
        // end, an @ that does not end the prompt, a $ before no letter.
        {"a|b |cr |1", {{"a|b |cr |1", 7}}},
        {"@home $5 ^", {{"@home $5 ^", 7}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const std::vector<pc::Coloured_Stretch> got = Prompt_Stretches(c.prompt);
        std::vector<std::pair<std::string, int>> seen;
        for (const pc::Coloured_Stretch& s : got) seen.emplace_back(std::string(s.Cp437), s.Attribute);
        EXPECT_EQ(seen, c.stretches) << c.prompt;
    }
}

}  // namespace
