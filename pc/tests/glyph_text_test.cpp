// Text format 2, both ways: every byte a character that reads back as that
// byte, the four marks where a glyph cannot carry a byte, the faults refused
// with what to write instead, and messages that never hand a terminal a
// control byte of the user's text.
#include "pc/glyph_text.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/cp437.h"

namespace {

std::string Read_Back(std::string_view utf8) {
    std::string bytes, why;
    EXPECT_TRUE(pc::Read_Glyph_Field(utf8, bytes, why)) << why;
    return bytes;
}

std::string Refusal(std::string_view utf8) {
    std::string bytes, why;
    EXPECT_FALSE(pc::Read_Glyph_Field(utf8, bytes, why)) << "read as " << bytes.size() << " bytes";
    return why;
}

TEST(Glyph_Text, Every_Byte_Is_One_Character_That_Reads_Back_As_It) {
    for (int v = 0; v < 256; ++v) {
        const std::string byte(1, static_cast<char>(v));
        for (bool start : {false, true}) {
            SCOPED_TRACE(testing::Message() << "byte " << v << (start ? " at line start" : ""));
            const std::string text = pc::Glyph_Field(byte, start);
            std::size_t at = 0;
            char32_t c = 0;
            ASSERT_TRUE(pc::Next_Utf8(text, at, c));
            EXPECT_EQ(at, text.size()) << "one character";
            EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c <= 0x9F)) << "no control character is written";
            EXPECT_EQ(Read_Back(text), byte);
        }
        // Within a field, a byte other than the marked ones is its own glyph.
        if (v != 0 && v != ' ') {
            std::string glyph;
            pc::Append_Utf8(glyph, v < 0x7F && v >= 0x20 ? static_cast<char32_t>(v) : pc::Cp437_To_Unicode[v]);
            EXPECT_EQ(pc::Glyph_Field("a" + byte + "b", false), "a" + glyph + "b") << v;
        }
    }
    std::string all;
    for (int v = 0; v < 256; ++v) all += static_cast<char>(v);
    for (bool start : {false, true}) EXPECT_EQ(Read_Back(pc::Glyph_Field(all, start)), all);
    std::string backwards(all.rbegin(), all.rend());
    EXPECT_EQ(Read_Back(pc::Glyph_Field(backwards, true)), backwards);
}

TEST(Glyph_Text, What_A_Sysop_Types_Stands_As_Typed) {
    for (std::string_view typed : {"C:\\tools\\xfer.exe %1 %3", "C:\\BBS\\new\\new.com %1", "D:\\x41\\hex.com %2",
                                   "C:\\BBS\\ x\\", "\\\\", "a\\", "\\t\\x00\\n", "x #y [z"}) {
        EXPECT_EQ(Read_Back(typed), typed);
        EXPECT_EQ(pc::Glyph_Field(typed, true), typed) << "written back as the same characters";
    }
    // A blank at the end, typed as it is, is kept.
    EXPECT_EQ(Read_Back("Name: "), "Name: ");
    EXPECT_EQ(Read_Back(" "), " ");
    // A glyph typed for a control byte is that byte; so is the beta typed for
    // the sharp s.
    EXPECT_EQ(Read_Back("\xE2\x86\x90[2J\xE2\x99\xAA"), "\x1B[2J\x0D");  // ←[2J♪
    EXPECT_EQ(Read_Back("\xCE\xB2"), "\xE1");
}

TEST(Glyph_Text, Marks_Are_Written_Where_A_Glyph_Would_Be_Lost_And_Read_Anywhere) {
    struct Case {
        std::string_view Bytes;
        bool Start;
        std::string_view Written;
    } const cases[] = {
        {std::string_view("\0", 1), false, "\xE2\x90\x80"},              // ␀
        {std::string_view("a\0b", 3), false, "a\xE2\x90\x80" "b"},
        {"Name: ", false, "Name:\xE2\x90\xA0"},                           // ␠
        {"a  ", false, "a \xE2\x90\xA0"},
        {"   ", true, "  \xE2\x90\xA0"},
        {" a", false, " a"},                                              // a leading blank stays
        {"#", true, "\xEF\xBC\x83"},                                      // ＃
        {"#", false, "#"},
        {"[x]", true, "\xEF\xBC\xBBx]"},                                  // ［
        {"[x]", false, "[x]"},
        {"a#[", true, "a#["},
        {"# ", true, "\xEF\xBC\x83\xE2\x90\xA0"},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::Glyph_Field(c.Bytes, c.Start), c.Written) << c.Written;
        EXPECT_EQ(Read_Back(c.Written), c.Bytes) << c.Written;
    }
    // Read in any place, whether the export would write them there or not.
    EXPECT_EQ(Read_Back("\xE2\x90\xA0x\xEF\xBC\x83y\xEF\xBC\xBB\xE2\x90\x80"), std::string(" x#y[\0", 6));
}

TEST(Glyph_Text, Faults_Are_Refused_With_What_To_Write) {
    struct Case {
        std::string_view Text;
        std::string_view Why;
    } const cases[] = {
        {"a\x1B[2J", "control character 1Bh: write its glyph \xE2\x86\x90"},
        {"\x01", "control character 01h: write its glyph \xE2\x98\xBA"},
        {"a\tb", "control character 09h: write its glyph \xE2\x97\x8B"},
        {"a\nb", "control character 0Ah: write its glyph \xE2\x97\x99"},
        {std::string_view("\0", 1), "control character 00h: write its glyph \xE2\x90\x80"},
        {"\x7F", "control character 7Fh: write its glyph \xE2\x8C\x82"},
        {"a\rb", "a CR that is not part of a CR LF line end (a 0Dh byte is written as its glyph \xE2\x99\xAA)"},
        {"\xC2\x85", "control character U+0085 has no code page 437 character"},
        {"\xC2\x9B", "control character U+009B has no code page 437 character"},
        {"\xE2\x82\xAC", "U+20AC has no code page 437 character"},             // €
        {"\xF0\x9F\x98\x80", "U+1F600 has no code page 437 character"},
        {"\xEF\xBB\xBF", "U+FEFF has no code page 437 character"},             // a BOM inside
        {"\xE9t\xE9", "invalid UTF-8"},                                       // Latin-1
        {"\xC0\xAF", "invalid UTF-8"},                                        // overlong
        {"\xED\xA0\x80", "invalid UTF-8"},                                    // surrogate
        {"\xF4\x90\x80\x80", "invalid UTF-8"},                                // beyond U+10FFFF
        {"ab\xE2\x98", "invalid UTF-8"},                                      // cut short
        {"\x80", "invalid UTF-8"},
    };
    for (const Case& c : cases) EXPECT_EQ(Refusal(c.Text), c.Why);
}

TEST(Glyph_Text, Printable_Hands_A_Terminal_No_Control_Byte) {
    struct Case {
        std::string_view Text;
        std::string_view Shown;
    } const cases[] = {
        {"[PROT_\x1B]2;PWNED\x07\x1B[2J\x1B[31mR.DAT]",
         "[PROT_\xE2\x86\x90]2;PWNED\xE2\x80\xA2\xE2\x86\x90[2J\xE2\x86\x90[31mR.DAT]"},
        {"[PROT_R.DAT]\r", "[PROT_R.DAT]\xE2\x99\xAA"},
        {std::string_view("a\0b\x7F", 4), "a\xE2\x90\x80" "b\xE2\x8C\x82"},
        {"\xC2\x9B" "31m", "\xEF\xBF\xBD" "31m"},        // C1 CSI, as UTF-8
        {"\x9B" "31m", "\xEF\xBF\xBD" "31m"},            // C1 CSI, a raw byte
        {"caf\xC3\xA9 \xE2\x95\x90", "caf\xC3\xA9 \xE2\x95\x90"},  // ordinary text as it is
        {"C:\\BBS\\", "C:\\BBS\\"},
    };
    for (const Case& c : cases) {
        const std::string shown = pc::Printable(c.Text);
        EXPECT_EQ(shown, c.Shown);
        for (unsigned char b : shown) EXPECT_FALSE(b < 0x20 || b == 0x7F) << "byte " << int(b) << " in " << shown;
    }
    EXPECT_EQ(pc::Printable("\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90", 2), "\xE2\x95\x90\xE2\x95\x90\xE2\x80\xA6");
    EXPECT_EQ(pc::Printable("abc", 3), "abc");
}

// A message's lines as the writers take them: each Printable, each ended by
// one line end; a message's own '\n' parts lines and is kept.
TEST(Glyph_Text, Printable_Lines_Keep_The_Line_Ends_Of_A_Message_Only) {
    EXPECT_EQ(pc::Printable_Lines(""), "\n");
    EXPECT_EQ(pc::Printable_Lines("one"), "one\n");
    EXPECT_EQ(pc::Printable_Lines("one\n"), "one\n");
    EXPECT_EQ(pc::Printable_Lines("one\n\ntwo"), "one\n\ntwo\n");
    EXPECT_EQ(pc::Printable_Lines("/srv/b\xC3\xB6" "ard\x1B[2J\r\nx"), "/srv/b\xC3\xB6" "ard\xE2\x86\x90[2J\xE2\x99\xAA\nx\n");
}

// A message on the PC's screen: every character the glyph of one byte, the
// control range's glyphs included, '?' where code page 437 has none.
TEST(Glyph_Text, Utf8_To_Cp437_Shows_A_Message_On_The_Screen) {
    struct Case {
        std::string_view Utf8;
        std::string_view Cp437;
    } const cases[] = {
        {"/srv/b\xC3\xB6" "ard", "/srv/b\x94" "ard"},
        {"\xE2\x98\xBA\xE2\x86\x90\x1B\xE2\x8C\x82", "\x01\x1B\x1B\x7F"},  // ☺, ←, a raw Esc, ⌂
        {"\xE2\x95\x90\xC2\xA0", "\xCD\xFF"},
        {"\xE6\x97\xA5 \xF0\x9F\x98\x80", "? ?"},  // no such glyph
        {"a\xC3(b", "a?(b"},                          // no UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(pc::Utf8_To_Cp437(c.Utf8), c.Cp437) << c.Utf8;
}

TEST(Glyph_Text, Utf16_Is_Known_By_Its_Byte_Order_Mark) {
    EXPECT_TRUE(pc::Starts_As_Utf16(std::string_view("\xFF\xFE[\0", 4)));
    EXPECT_TRUE(pc::Starts_As_Utf16(std::string_view("\xFE\xFF\0[", 4)));
    EXPECT_FALSE(pc::Starts_As_Utf16("\xEF\xBB\xBF["));
    EXPECT_FALSE(pc::Starts_As_Utf16("\xFF"));
    EXPECT_FALSE(pc::Starts_As_Utf16(""));
}

}  // namespace
