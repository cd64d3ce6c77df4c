// The renderer's bytes: glyphs, colour parameters per colour mode, the diff
// (one changed cell → one small write, no change → nothing), cursor shapes.
#include "pc/backends/terminal/renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "pc/cp437.h"

namespace pc::term {
namespace {

struct Page {
    std::array<std::uint8_t, Page_Bytes> Cells{};
    Page(std::uint8_t ch = ' ', std::uint8_t attr = 0x07) {
        for (int i = 0; i < Page_Bytes; i += 2) {
            Cells[static_cast<std::size_t>(i)] = ch;
            Cells[static_cast<std::size_t>(i) + 1] = attr;
        }
    }
    void Put(int column, int row, std::uint8_t ch, std::uint8_t attr) {
        const std::size_t i = static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2);
        Cells[i] = ch;
        Cells[i + 1] = attr;
    }
    Frame At(int column, int row, std::uint8_t start = 6, std::uint8_t end = 7) const {
        Frame f;
        f.Cells = Cells.data();
        f.Cursor_Column = column;
        f.Cursor_Row = row;
        f.Cursor_Start = start;
        f.Cursor_End = end;
        return f;
    }
};

// The renderer's bytes, escapes shown, for failure messages.
std::string Printable_Glyphs(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) out += c == 0x1B ? std::string("\\e") : std::string(1, static_cast<char>(c));
    return out.substr(0, 400);
}

Renderer Started(Render_Options o = {}) {
    Renderer r;
    Render_Start(r, o);
    return r;
}

TEST(Renderer, Colour_Parameters_Per_Mode) {
    struct Case {
        std::uint8_t Attr;
        Colour_Mode Mode;
        const char* Expected;
    };
    const Case cases[] = {
        {0x07, Colour_Mode::Sixteen, "37;40"},
        {0x1F, Colour_Mode::Sixteen, "97;44"},         // white on blue
        {0x01, Colour_Mode::Sixteen, "34;40"},         // PC 1 blue is ANSI 4
        {0x04, Colour_Mode::Sixteen, "31;40"},         // PC 4 red is ANSI 1
        {0x06, Colour_Mode::Sixteen, "33;40"},         // brown
        {0x4E, Colour_Mode::Sixteen, "93;41"},         // yellow on red
        {0x97, Colour_Mode::Sixteen, "5;37;44"},       // bit 7: blink
        {0x09, Colour_Mode::Eight, "1;34;40"},         // bright foreground as bold
        {0x70, Colour_Mode::Eight, "30;47"},
        {0x06, Colour_Mode::Truecolour, "38;2;170;85;0;48;2;0;0;0"},  // brown is AA5500
        {0x9F, Colour_Mode::Truecolour, "5;38;2;255;255;255;48;2;0;0;170"},
        // No colours: bright as bold, a background other than black reversed.
        {0x07, Colour_Mode::Monochrome, ""},
        {0x09, Colour_Mode::Monochrome, "1"},       // the menu entries
        {0x1F, Colour_Mode::Monochrome, "1;7"},     // the highlighted entry
        {0x4F, Colour_Mode::Monochrome, "1;7"},     // the edited field
        {0x0E, Colour_Mode::Monochrome, "1"},       // the other fields
        {0x70, Colour_Mode::Monochrome, "7"},       // the error line
        {0x81, Colour_Mode::Monochrome, "5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sgr_For_Attribute(c.Attr, c.Mode, false), c.Expected) << std::hex << int(c.Attr);
    // The MDA's attributes in mode 7.
    EXPECT_EQ(Sgr_For_Attribute(0x07, Colour_Mode::Sixteen, true), "37;40");
    EXPECT_EQ(Sgr_For_Attribute(0x0F, Colour_Mode::Sixteen, true), "97;40");
    EXPECT_EQ(Sgr_For_Attribute(0x01, Colour_Mode::Sixteen, true), "4;37;40");  // underline
    EXPECT_EQ(Sgr_For_Attribute(0x70, Colour_Mode::Sixteen, true), "30;47");    // reverse
    EXPECT_EQ(Sgr_For_Attribute(0x00, Colour_Mode::Sixteen, true), "30;40");    // invisible
}

TEST(Renderer, Every_Glyph_As_Utf8) {
    // Row 1 holds bytes 0..79, row 2 80..159, row 3 160..239, row 4 240..255.
    Page page;
    for (int b = 0; b < 256; ++b) page.Put(b % 80 + 1, b / 80 + 1, static_cast<std::uint8_t>(b), 0x07);
    Renderer r = Started();
    const std::string out = Render_Frame(r, page.At(1, 1));
    // Each glyph appears in the output, and no raw control byte but ESC, CR, LF, BS.
    for (int b = 1; b < 256; ++b) {
        std::string glyph;
        Append_Utf8(glyph, Cp437_To_Unicode[b]);
        EXPECT_NE(out.find(glyph), std::string::npos) << "byte " << b;
    }
    for (unsigned char c : out)
        EXPECT_TRUE(c >= 0x20 || c == 0x1B || c == '\r' || c == '\n' || c == '\b') << int(c);
}

// The SGR parameters of every SGR sequence in the bytes.
std::vector<std::string> Sgr_Parameters(const std::string& bytes) {
    std::vector<std::string> out;
    for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
        if (end < bytes.size() && bytes[end] == 'm') out.push_back(bytes.substr(at + 2, end - at - 2));
    }
    return out;
}

TEST(Renderer, No_Colour_Sends_No_Colour_Sequence) {
    Page page;
    for (int b = 0; b < 2000; ++b) page.Put(b % 80 + 1, b / 80 + 1, static_cast<std::uint8_t>('A' + b % 26),
                                            static_cast<std::uint8_t>(b * 7));
    Render_Options o;
    o.Colours = Colour_Mode::Monochrome;
    o.Erase_Fills_Background = true;
    Renderer r = Started(o);
    const std::string out = Render_Frame(r, page.At(1, 1));
    int reverse = 0;
    for (const std::string& p : Sgr_Parameters(out)) {
        std::size_t at = 0;
        while (at <= p.size()) {
            const std::size_t end = std::min(p.find(';', at), p.size());
            const int n = end > at ? std::stoi(p.substr(at, end - at)) : 0;
            EXPECT_TRUE(n == 0 || n == 1 || n == 5 || n == 7 || n == 22 || n == 25 || n == 27) << p;
            reverse += n == 7;
            at = end + 1;
        }
    }
    EXPECT_GT(reverse, 0);
}

// Where the locale's set is not UTF-8: ASCII only, lines and boxes from the
// terminal's line-drawing set, the other glyphs as ASCII stand-ins.
TEST(Renderer, Ascii_Terminal_Gets_No_Byte_Above_7Fh) {
    Page page;
    for (int b = 0; b < 256; ++b) page.Put(b % 80 + 1, b / 80 + 1, static_cast<std::uint8_t>(b), 0x07);
    // xterm's entry.
    const Line_Drawing xterm = Line_Drawing_From("``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0",
                                                 "\x1b(B", "");
    struct Case {
        Line_Drawing Lines;
        const char* Box;  // the bytes of ┌─┐ on row 10
    };
    const Case cases[] = {
        {xterm, "\x1b(0lqk"},
        {Line_Drawing_From("", "\x1b(0", "\x1b(B", ""), "+-+"},  // a set without lines
        {Line_Drawing_From("lqkq", "", "", ""), "+-+"},            // lines, but no way into the set
        {Line_Drawing{}, "+-+"},
    };
    for (const Case& c : cases) {
        Render_Options o;
        o.Ascii = true;
        o.Lines = c.Lines;
        Renderer r = Started(o);
        page.Put(1, 10, 0xDA, 0x07);
        page.Put(2, 10, 0xC4, 0x07);
        page.Put(3, 10, 0xBF, 0x07);
        const std::string out = Render_Frame(r, page.At(1, 1));
        for (unsigned char ch : out) ASSERT_LT(ch, 0x80) << Printable_Glyphs(out);
        EXPECT_NE(out.find(c.Box), std::string::npos) << Printable_Glyphs(out);
        // The set is left at the end of every frame.
        if (!c.Lines.Leave.empty() && out.find(c.Lines.Enter) != std::string::npos) {
            EXPECT_LT(out.rfind(c.Lines.Enter), out.rfind(c.Lines.Leave));
        }
    }
    // Stand-ins: letters without their accents, double lines drawn single.
    Renderer r = Started([&] {
        Render_Options o;
        o.Ascii = true;
        o.Lines = xterm;
        return o;
    }());
    Page words;
    const std::uint8_t text[] = {0x82, 0x84, 0x9A, 0xE1, 0xC9, 0xCD, 0xBB, 0xBA};  // é ä Ü ß ╔ ═ ╗ ║
    for (int i = 0; i < 8; ++i) words.Put(1 + i, 1, text[i], 0x07);
    const std::string out = Render_Frame(r, words.At(1, 2));
    EXPECT_EQ(out.substr(0, 32), "\x1b[0m\x1b[H\x1b[2J\x1b[0;37;40meaUB\x1b(0lqkx");
    // The blanks after them need no change of set; the set is left once, at the end.
    EXPECT_EQ(out.find("\x1b(B"), out.size() - std::string("\x1b(B\x1b[3 q\x1b[2H\x1b[?25h").size());
}

TEST(Renderer, Runs_Of_One_Glyph_Repeat_Where_The_Terminal_Can) {
    struct Case {
        std::uint8_t Glyph;
        bool Ascii;
        const char* Expected;  // row 1 of a page of that glyph
        bool Ascii_Only = false;  // tmux: REP repeats only ASCII
    };
    const Line_Drawing xterm = Line_Drawing_From("qq", "\x1b(0", "\x1b(B", "");
    const Case cases[] = {
        {0xC4, false, "\u2500\x1b[79b"},     // ─ once and 79 more
        {'=', false, "=\x1b[79b"},
        {0xC4, true, "\x1b(0qqqqqq"},          // not in the line-drawing set
        {0x01, false, "\u263A\x1b[2G\u263A"},  // nor after a glyph that may be wide
        {0xC4, false, "\u2500\u2500\u2500\u2500", true},
        {'=', false, "=\x1b[79b", true},
    };
    for (const Case& c : cases) {
        Page page(c.Glyph, 0x07);
        Render_Options o;
        o.Repeat = true;
        o.Ascii = c.Ascii;
        o.Repeat_Ascii_Only = c.Ascii_Only;
        o.Lines = xterm;
        Renderer r = Started(o);
        const std::string out = Render_Frame(r, page.At(1, 1));
        const std::string head = "\x1b[0m\x1b[H\x1b[2J\x1b[0;37;40m";
        EXPECT_EQ(out.substr(head.size(), std::string(c.Expected).size()), c.Expected) << Printable_Glyphs(out);
    }
    // Without rep in terminfo, no REP.
    Page page(0xC4, 0x07);
    Renderer r = Started();
    EXPECT_EQ(Render_Frame(r, page.At(1, 1)).find('b'), std::string::npos);
}

TEST(Renderer, Nothing_Changed_Sends_Nothing) {
    Page page('x', 0x1E);
    Renderer r = Started();
    EXPECT_FALSE(Render_Frame(r, page.At(5, 5)).empty());
    EXPECT_EQ(Render_Frame(r, page.At(5, 5)), "");
}

TEST(Renderer, One_Changed_Cell_Is_One_Small_Write) {
    Page page(' ', 0x1F);
    Renderer r = Started();
    Render_Frame(r, page.At(1, 1));
    // A typed character: the cursor already stands on the cell and moves on by itself.
    page.Put(10, 7, 'a', 0x1F);
    Render_Frame(r, page.At(11, 7));
    page.Put(11, 7, 'b', 0x1F);
    EXPECT_EQ(Render_Frame(r, page.At(12, 7)), "b");
    // A cell elsewhere: a move, the glyph, the move back to the cursor.
    page.Put(70, 20, '#', 0x1F);
    const std::string out = Render_Frame(r, page.At(12, 7));
    EXPECT_EQ(out, "\x1b[20;70H#\x1b[7;12H");
    // A colour change of one cell: SGR for it and back.
    page.Put(12, 7, ' ', 0x4E);
    const std::string recolour = Render_Frame(r, page.At(12, 7));
    EXPECT_LE(recolour.size(), 24u) << recolour;
}

TEST(Renderer, Moves_Take_The_Short_Way) {
    Page page(' ', 0x07);
    Renderer r = Started();
    Render_Frame(r, page.At(1, 1));
    struct Case {
        int From_Col, From_Row, Col, Row;
        const char* Expected;  // bytes of the move alone (the cell changed is a space)
    };
    // Cursor at (From), one cell changed at (Col, Row); the frame leaves the cursor there.
    const Case cases[] = {
        {5, 3, 1, 3, "\r"},
        {5, 3, 5, 4, "\n"},
        {5, 3, 4, 3, "\b"},
        {5, 3, 40, 3, "\x1b[35C"},
        {5, 3, 5, 2, "\x1bM"},
        {5, 3, 1, 4, "\n\r"},
    };
    for (const Case& c : cases) {
        Render_Frame(r, page.At(c.From_Col, c.From_Row));
        page.Put(c.Col, c.Row, '*', 0x07);
        const std::string out = Render_Frame(r, page.At(c.Col + 1, c.Row));
        EXPECT_EQ(out, std::string(c.Expected) + "*") << c.Col << "," << c.Row;
        page.Put(c.Col, c.Row, ' ', 0x07);
        Render_Frame(r, page.At(c.Col, c.Row));
    }
}

TEST(Renderer, Colour_Changes_Send_Only_What_Changed) {
    Page page(' ', 0x07);
    Renderer r = Started();
    Render_Frame(r, page.At(1, 1));
    struct Case {
        std::uint8_t Attr;
        const char* Expected;  // the frame's bytes: one cell at 1,1 in this attribute after one in 07h
    };
    const Case cases[] = {
        {0x04, "\x1b[31mx"},       // foreground only
        {0x47, "\x1b[41mx"},       // background only
        {0x87, "\x1b[5mx"},        // blink on
        {0x1F, "\x1b[97;44mx"},    // both colours
    };
    for (const Case& c : cases) {
        // Back to a cell in 07h first, so that 07h is the rendition in force.
        page.Put(1, 1, 'y', 0x07);
        Render_Frame(r, page.At(2, 1));
        page.Put(1, 1, 'x', c.Attr);
        EXPECT_EQ(Render_Frame(r, page.At(2, 1)), std::string("\r") + c.Expected) << std::hex << int(c.Attr);
    }
}

TEST(Renderer, Glyphs_Of_Uncertain_Width_Are_Followed_By_A_Placed_Cursor) {
    // Some terminals draw the smiley as a wide emoji; the next cell must not
    // depend on how far the terminal moved.
    Page page(' ', 0x07);
    Renderer r = Started();
    Render_Frame(r, page.At(1, 1));
    page.Put(1, 5, 0x01, 0x07);
    page.Put(2, 5, 'A', 0x07);
    EXPECT_EQ(Render_Frame(r, page.At(3, 5)), "\x1b[5H\u263A\x1b[2GA");
}

TEST(Renderer, Cursor_Shapes) {
    Page page;
    struct Case {
        Cursor_Form Form;
        std::uint8_t Start, End;
        const char* Expected;
    };
    const Case cases[] = {
        {Cursor_Form::Decscusr, 0, 7, "\x1b[1 q"},        // block, blinking as on the PC
        {Cursor_Form::Decscusr, 6, 7, "\x1b[3 q"},        // underline
        {Cursor_Form::Linux_Console, 0, 7, "\x1b[?6c"},
        {Cursor_Form::Linux_Console, 6, 7, "\x1b[?2c"},
        {Cursor_Form::Decscusr, 0x20, 0, "\x1b[?25l"},    // bit 5: hidden
    };
    for (const Case& c : cases) {
        Render_Options o;
        o.Cursor = c.Form;
        Renderer r = Started(o);
        const std::string out = Render_Frame(r, page.At(1, 1, c.Start, c.End));
        EXPECT_NE(out.find(c.Expected), std::string::npos) << int(c.Start) << "-" << int(c.End);
    }
    // The shape is sent again only when it changes.
    Renderer r = Started();
    Render_Frame(r, page.At(1, 1, 0, 7));
    EXPECT_EQ(Render_Frame(r, page.At(1, 1, 0, 7)), "");
    EXPECT_EQ(Render_Frame(r, page.At(1, 1, 6, 7)), "\x1b[3 q");
    EXPECT_EQ(Render_Frame(r, page.At(1, 1, 0x20, 0)), "\x1b[?25l");
    EXPECT_EQ(Render_Frame(r, page.At(1, 1, 6, 7)), "\x1b[?25h");
}

TEST(Renderer, Blank_Runs_Are_Erased_Where_The_Terminal_Fills_Them) {
    Page page(' ', 0x17);
    Render_Options o;
    o.Erase_Fills_Background = true;
    Renderer with_ech = Started(o);
    Renderer without = Started();
    const std::string a = Render_Frame(with_ech, page.At(1, 1));
    const std::string b = Render_Frame(without, page.At(1, 1));
    EXPECT_NE(a.find("\x1b[80X"), std::string::npos);
    EXPECT_EQ(b.find('X'), std::string::npos);
    EXPECT_LT(a.size(), b.size() / 4);
}

TEST(Renderer, Synchronized_Brackets_Only_Around_Large_Frames) {
    Page page('#', 0x1F);
    Render_Options o;
    o.Synchronized = true;
    Renderer r = Started(o);
    const std::string big = Render_Frame(r, page.At(1, 1));
    EXPECT_EQ(big.substr(0, 8), "\x1b[?2026h");
    page.Put(3, 3, '.', 0x1F);
    const std::string small = Render_Frame(r, page.At(1, 1));
    EXPECT_EQ(small.find("2026"), std::string::npos);
}

// The notice's text and when it is painted again are pc/window_screen.h's.
TEST(Renderer, Notice_Then_Full_Redraw) {
    Page page('#', 0x1F);
    Renderer r = Started();
    Render_Frame(r, page.At(1, 1));
    EXPECT_EQ(Render_Notice(r, "Terminal too small: 80x25 needed, this one is 60x20."),
              "\x1b[0m\x1b[H\x1b[2JTerminal too small: 80x25 needed, this one is 60x20.");
    // The next frame clears the notice away and paints every cell again.
    const std::string redraw = Render_Frame(r, page.At(1, 1));
    EXPECT_NE(redraw.find("\x1b[2J"), std::string::npos);
    EXPECT_GE(std::count(redraw.begin(), redraw.end(), '#'), 2000);
}

TEST(Renderer, Leave_Resets_Colours_And_Places_The_Cursor) {
    Page page;
    Renderer r = Started();
    Render_Frame(r, page.At(1, 1, 0x20, 0));
    EXPECT_EQ(Render_Leave(r, 1, 3), "\x1b[0m\x1b[3H\x1b[?25h");
}

}  // namespace
}  // namespace pc::term
