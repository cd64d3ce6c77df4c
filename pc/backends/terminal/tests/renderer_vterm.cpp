// The renderer's output read back by a real terminal emulator: after every
// frame of a long sequence of random edits, each of the 2000 cells shows the
// right glyph in the right colours, and the cursor stands where the PC's does.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "pc/cp437.h"
#include "pc/backends/terminal/renderer.h"
#include "testing/vterm_screen.h"

namespace pc::term {
namespace {

constexpr std::array<int, 8> Ansi = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::array<unsigned, 16> Vga = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                          0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                          0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

struct Lcg {
    std::uint32_t X;
    unsigned Next(unsigned n) {
        X = X * 1664525u + 1013904223u;
        return (X >> 8) % n;
    }
};

void Expect_Screen(const testing_support::Vterm_Screen& vt, const std::array<std::uint8_t, Page_Bytes>& cells,
                   Colour_Mode mode, int frame_no, int rows = 25) {
    int mismatches = 0;
    for (int row = 1; row <= rows; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const std::size_t i = static_cast<std::size_t>(((row - 1) * 80 + col - 1) * 2);
            const std::uint8_t ch = cells[i], attr = cells[i + 1];
            const auto cell = vt.At(col, row);
            const int fg = attr & 15, bg = (attr >> 4) & 7;
            bool ok = cell.Glyph == Cp437_To_Unicode[ch] || (ch == 0 && cell.Glyph == U' ');
            ok = ok && cell.Blink == ((attr & 0x80) != 0);
            switch (mode) {
                case Colour_Mode::Sixteen:
                    ok = ok && cell.Fg == (fg < 8 ? Ansi[fg] : 8 + Ansi[fg - 8]) && cell.Bg == Ansi[bg];
                    break;
                case Colour_Mode::Eight:
                    ok = ok && cell.Fg == Ansi[fg & 7] && cell.Bg == Ansi[bg] && cell.Bold == (fg >= 8);
                    break;
                case Colour_Mode::Truecolour:
                    ok = ok && cell.Fg == -2 && cell.Fg_Rgb == Vga[fg] && cell.Bg == -2 && cell.Bg_Rgb == Vga[bg];
                    break;
                case Colour_Mode::Monochrome:
                    ok = ok && cell.Fg == -1 && cell.Bg == -1 && cell.Bold == (fg >= 8) && cell.Reverse == (bg != 0);
                    break;
            }
            if (!ok && ++mismatches <= 5)
                ADD_FAILURE() << "frame " << frame_no << " cell " << col << "," << row << ": byte " << int(ch)
                              << " attr " << int(attr) << " shows U+" << std::hex << unsigned(cell.Glyph)
                              << " fg " << std::dec << cell.Fg << " bg " << cell.Bg << " blink " << cell.Blink
                              << " bold " << cell.Bold << " reverse " << cell.Reverse;
        }
    }
}

// The terminal is larger than the PC screen, as terminals usually are, or
// (wide = false) just as large, where the last column's wrap rules count.
void Run_Random_Frames(Colour_Mode mode, bool ech, std::uint32_t seed, bool repeat = false, bool wide = true) {
    testing_support::Vterm_Screen vt(wide ? 30 : 25, wide ? 100 : 80);
    Render_Options o;
    o.Colours = mode;
    o.Erase_Fills_Background = ech;
    o.Repeat = repeat;
    Renderer r;
    Render_Start(r, o);
    Lcg rng{seed};
    std::array<std::uint8_t, Page_Bytes> cells{};
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = static_cast<std::uint8_t>(rng.Next(256));
        cells[i + 1] = static_cast<std::uint8_t>(rng.Next(256));
    }
    for (int frame_no = 0; frame_no < 60; ++frame_no) {
        // Edits like a program's: a few cells, a text run, a blank run, a
        // repaint, a line of one glyph.
        const unsigned kind = rng.Next(5);
        const unsigned count = kind == 0 ? 1 + rng.Next(5) : kind == 1 ? 1 + rng.Next(120) : 1 + rng.Next(200);
        std::size_t at = rng.Next(2000) * 2;
        const std::uint8_t run_attr = static_cast<std::uint8_t>(rng.Next(256));
        const std::uint8_t line_glyph = static_cast<std::uint8_t>(rng.Next(256));
        for (unsigned k = 0; k < count && at < cells.size(); ++k) {
            if (kind == 0) at = rng.Next(2000) * 2;
            cells[at] = kind == 2 ? ' ' : kind == 4 ? line_glyph : static_cast<std::uint8_t>(rng.Next(256));
            cells[at + 1] = kind == 0 ? static_cast<std::uint8_t>(rng.Next(256)) : run_attr;
            at += 2;
        }
        if (kind == 3 && rng.Next(4) == 0) Render_Invalidate(r);
        Frame f;
        f.Cells = cells.data();
        f.Cursor_Column = 1 + static_cast<int>(rng.Next(80));
        f.Cursor_Row = 1 + static_cast<int>(rng.Next(25));
        f.Cursor_Start = rng.Next(3) == 0 ? 0x20 : rng.Next(2) ? 0 : 6;
        f.Cursor_End = 7;
        vt.Feed(Render_Frame(r, f));
        Expect_Screen(vt, cells, mode, frame_no);
        if (!(f.Cursor_Start & 0x20)) {
            EXPECT_EQ(vt.Cursor_Column(), f.Cursor_Column) << "frame " << frame_no;
            EXPECT_EQ(vt.Cursor_Row(), f.Cursor_Row) << "frame " << frame_no;
            EXPECT_TRUE(vt.Cursor_Visible());
            EXPECT_EQ(vt.Cursor_Shape(), f.Cursor_Start == 0 ? VTERM_PROP_CURSORSHAPE_BLOCK
                                                             : VTERM_PROP_CURSORSHAPE_UNDERLINE);
            EXPECT_TRUE(vt.Cursor_Blink());
        } else {
            EXPECT_FALSE(vt.Cursor_Visible());
        }
        if (::testing::Test::HasFailure()) return;
    }
    // Beyond the PC's 80x25 the terminal stays blank.
    for (int row = 1; row <= vt.Rows(); ++row)
        for (int col = row > 25 ? 1 : 81; col <= vt.Columns(); ++col) EXPECT_EQ(vt.At(col, row).Glyph, U' ');
}

TEST(Renderer_In_A_Terminal, Sixteen_Colours) { Run_Random_Frames(Colour_Mode::Sixteen, false, 1); }
TEST(Renderer_In_A_Terminal, Sixteen_Colours_With_Erase) { Run_Random_Frames(Colour_Mode::Sixteen, true, 2); }
TEST(Renderer_In_A_Terminal, Eight_Colours) { Run_Random_Frames(Colour_Mode::Eight, true, 3); }
TEST(Renderer_In_A_Terminal, Truecolour) { Run_Random_Frames(Colour_Mode::Truecolour, false, 4); }
TEST(Renderer_In_A_Terminal, Monochrome) { Run_Random_Frames(Colour_Mode::Monochrome, true, 5); }
TEST(Renderer_In_A_Terminal, Repeated_Characters) {
    Run_Random_Frames(Colour_Mode::Sixteen, false, 6, true);
    Run_Random_Frames(Colour_Mode::Eight, true, 7, true, false);
    Run_Random_Frames(Colour_Mode::Sixteen, false, 8, true, false);
}

// A window of 22 rows, as GNU screen leaves with a caption and a hard status
// line: the picture's rows 1 to 18 always hold something, rows 19 to 25 get
// text and lose it from frame to frame. After every frame each terminal row
// shows the screen row it is to show, whichever rows are left out, and the
// cursor stands on its row's place.
TEST(Renderer_In_A_Terminal, A_Smaller_Window_Shows_The_Rows_That_Hold_Something) {
    constexpr int Window = 22;
    testing_support::Vterm_Screen vt(Window, 80);
    Render_Options o;
    o.Erase_Fills_Background = true;
    o.Repeat = true;
    Renderer r;
    Render_Start(r, o);
    Lcg rng{10};
    std::array<std::uint8_t, Page_Bytes> cells{};
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = ' ';
        cells[i + 1] = 0x07;
    }
    auto put_row = [&](int row, bool text) {
        for (int col = 1; col <= 80; ++col) {
            const std::size_t i = static_cast<std::size_t>(((row - 1) * 80 + col - 1) * 2);
            cells[i] = text ? static_cast<std::uint8_t>('A' + rng.Next(26)) : ' ';
            cells[i + 1] = text ? static_cast<std::uint8_t>(1 + rng.Next(127)) : 0x07;
        }
    };
    for (int row = 1; row <= 18; ++row) put_row(row, true);
    int frames_with_rows_left_out_in_the_middle = 0;
    for (int frame_no = 0; frame_no < 80; ++frame_no) {
        // Three of the seven lower rows hold text at most, so the frame fits.
        for (int row = 19; row <= 25; ++row) put_row(row, false);
        for (unsigned k = rng.Next(4); k > 0; --k) put_row(19 + static_cast<int>(rng.Next(7)), true);
        put_row(1 + static_cast<int>(rng.Next(18)), true);
        Frame f;
        f.Cells = cells.data();
        f.Cursor_Column = 1 + static_cast<int>(rng.Next(80));
        f.Cursor_Row = 1 + static_cast<int>(rng.Next(18));
        const Window_Rows shown = Rows_To_Show(f, Window);
        ASSERT_EQ(shown.Count, Window) << "frame " << frame_no;
        if (shown.Screen_Row[Window - 1] != Window) ++frames_with_rows_left_out_in_the_middle;
        r.Rows = shown;
        vt.Feed(Render_Frame(r, f));
        std::array<std::uint8_t, Page_Bytes> expected{};
        for (int row = 1; row <= Window; ++row)
            std::copy_n(cells.begin() + (shown.Screen_Row[static_cast<std::size_t>(row - 1)] - 1) * 160, 160,
                        expected.begin() + (row - 1) * 160);
        Expect_Screen(vt, expected, Colour_Mode::Sixteen, frame_no, Window);
        EXPECT_EQ(vt.Cursor_Row(), Window_Row_Of(shown, f.Cursor_Row)) << "frame " << frame_no;
        EXPECT_EQ(vt.Cursor_Column(), f.Cursor_Column) << "frame " << frame_no;
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(frames_with_rows_left_out_in_the_middle, 10);
}

// Boxes as the editor's picture draws them, on a terminal exactly 80 columns
// wide: lines that end at every column near the right edge, a corner after
// them, and the rows below still in place.
TEST(Renderer_In_A_Terminal, Repeated_Lines_Up_To_The_Last_Column) {
    testing_support::Vterm_Screen vt(25, 80);
    Render_Options o;
    o.Repeat = true;
    Renderer r;
    Render_Start(r, o);
    std::array<std::uint8_t, Page_Bytes> cells{};
    for (std::size_t i = 0; i < cells.size(); i += 2) cells[i + 1] = 0x07;
    for (int row = 1; row <= 25; ++row) {
        const int end = 80 - row % 4;  // the corner at column 80, 79, 78 or 77
        for (int col = 20; col <= end; ++col) {
            const std::size_t i = static_cast<std::size_t>(((row - 1) * 80 + col - 1) * 2);
            cells[i] = col == 20 ? 0xDA : col == end ? 0xBF : 0xC4;  // ┌───┐
        }
    }
    Frame f;
    f.Cells = cells.data();
    f.Cursor_Column = 1;
    f.Cursor_Row = 25;
    const std::string out = Render_Frame(r, f);
    EXPECT_NE(out.find("\x1b[57b"), std::string::npos);  // row 4: ─ at 21, 57 repeats, ─ at 79, ┐ at 80
    vt.Feed(out);
    Expect_Screen(vt, cells, Colour_Mode::Sixteen, 0);
}

// A terminal in a locale other than UTF-8, with xterm's line-drawing set:
// through frames of random cells, not one byte of 80h or more is sent, every
// line and box glyph shows as a box-drawing character, ASCII as itself, and
// every other glyph as ASCII or one of the set's symbols.
TEST(Renderer_In_A_Terminal, Ascii_With_The_Line_Drawing_Set) {
    testing_support::Vterm_Screen vt(25, 80);
    Render_Options o;
    o.Ascii = true;
    o.Lines = Line_Drawing_From("``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0", "\x1b(B", "");
    o.Repeat = true;
    Renderer r;
    Render_Start(r, o);
    Lcg rng{9};
    std::array<std::uint8_t, Page_Bytes> cells{};
    for (int frame_no = 0; frame_no < 20; ++frame_no) {
        const unsigned changes = frame_no == 0 ? 2000 : 1 + rng.Next(300);
        for (unsigned k = 0; k < changes; ++k) {
            const std::size_t at = (frame_no == 0 ? k : rng.Next(2000)) * 2;
            cells[at] = static_cast<std::uint8_t>(rng.Next(256));
            cells[at + 1] = static_cast<std::uint8_t>(rng.Next(128));
        }
        Frame f;
        f.Cells = cells.data();
        const std::string out = Render_Frame(r, f);
        for (unsigned char c : out) ASSERT_LT(c, 0x80) << "frame " << frame_no;
        vt.Feed(out);
        for (int i = 0; i < 2000; ++i) {
            const std::uint8_t ch = cells[static_cast<std::size_t>(i) * 2];
            const char32_t shown = vt.At(i % 80 + 1, i / 80 + 1).Glyph;
            if (ch >= 0xB3 && ch <= 0xDA) {
                EXPECT_TRUE(shown >= 0x2500 && shown <= 0x257F) << "byte " << int(ch) << " shows U+" << std::hex
                                                                  << unsigned(shown);
            } else if (ch >= 0x20 && ch < 0x7F) {
                EXPECT_EQ(shown, ch);
            } else {
                // (libvterm draws the set's less-equal and greater-equal as U+2A7D, U+2A7E)
                const std::u32string symbols = U"\u25C6\u2592\u00B0\u00B1\u00B7\u2264\u2265\u2A7D\u2A7E\u03C0\u00A3";
                EXPECT_TRUE(shown < 0x80 || symbols.find(shown) != std::u32string::npos)
                    << "byte " << int(ch) << " shows U+" << std::hex << unsigned(shown);
            }
        }
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(Renderer_In_A_Terminal, Leaving_Puts_The_Cursor_At_The_Console_Position) {
    testing_support::Vterm_Screen vt(25, 80);
    Renderer r;
    Render_Start(r, {});
    std::array<std::uint8_t, Page_Bytes> cells{};
    for (std::size_t i = 0; i < cells.size(); i += 2) cells[i + 1] = 0x09;
    Frame f;
    f.Cells = cells.data();
    f.Cursor_Start = 0x20;
    vt.Feed(Render_Frame(r, f));
    vt.Feed(Render_Leave(r, 1, 3));
    EXPECT_EQ(vt.Cursor_Row(), 3);
    EXPECT_EQ(vt.Cursor_Column(), 1);
    EXPECT_TRUE(vt.Cursor_Visible());
}

// The last frame as the program leaves it: a banner over a screen of
// blanks, some of it in the colours of the screen that was there before.
// Each row's span from its first to its last used cell keeps the PC's
// colours (inner spaces included); everything else is the terminal's own.
TEST(Renderer_In_A_Terminal, The_Final_Frame_Leaves_Unused_Cells_In_The_Terminals_Colours) {
    for (const Colour_Mode mode : {Colour_Mode::Sixteen, Colour_Mode::Truecolour, Colour_Mode::Monochrome}) {
        SCOPED_TRACE(static_cast<int>(mode));
        testing_support::Vterm_Screen vt(25, 80);
        Renderer r;
        Render_Options options;
        options.Colours = mode;
        Render_Start(r, options);
        std::array<std::uint8_t, Page_Bytes> cells{};
        auto put = [&](int column, int row, std::uint8_t ch, std::uint8_t attr) {
            const std::size_t i = static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2);
            cells[i] = ch;
            cells[i + 1] = attr;
        };
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) put(column, row, ' ', 0x1F);  // the screen before
        Frame f;
        f.Cells = cells.data();
        f.Cursor_Start = 0x20;
        vt.Feed(Render_Frame(r, f));
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) put(column, row, ' ', 0x07);
        const std::string banner = "Editor v1.0   (c) 1993";
        for (std::size_t k = 0; k < banner.size(); ++k) put(static_cast<int>(k) + 3, 1, banner[k], 0x0E);
        put(5, 2, ' ', 0x47);  // a blank on a red background is used
        vt.Feed(Render_Frame(r, f));
        vt.Feed(Render_Final(r, f));
        vt.Feed(Render_Leave(r, 1, 3));
        const int last = 3 + static_cast<int>(banner.size()) - 1;
        for (int row = 1; row <= 25; ++row) {
            for (int column = 1; column <= 80; ++column) {
                const bool used = (row == 1 && column >= 3 && column <= last) || (row == 2 && column == 5);
                const auto cell = vt.At(column, row);
                const bool default_colours = cell.Fg == -1 && cell.Bg == -1 && !cell.Reverse && !cell.Bold;
                if (mode == Colour_Mode::Monochrome) {
                    EXPECT_EQ(cell.Reverse, row == 2 && column == 5) << column << "," << row;
                } else {
                    EXPECT_EQ(default_colours, !used) << column << "," << row << " fg " << cell.Fg << " bg " << cell.Bg;
                }
                if (used && row == 1) {
                    EXPECT_EQ(cell.Glyph, static_cast<char32_t>(banner[column - 3]));
                }
            }
        }
        if (mode == Colour_Mode::Sixteen) {
            EXPECT_EQ(vt.At(3, 1).Fg, 11);  // yellow: 0Eh
            EXPECT_EQ(vt.At(9, 1).Bg, 0);   // the space inside the banner stays black
        }
    }
}

}  // namespace
}  // namespace pc::term
