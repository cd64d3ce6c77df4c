#include "pc/backends/terminal/renderer.h"

#include <algorithm>

#include "pc/cp437.h"

namespace pc::term {

namespace {

// clang-format off
// PC colour number → ANSI colour number: the PC counts blue as 1 and red as
// 4, ANSI the other way round (the red and blue bits swapped).
constexpr std::array<int, 8> Ansi_Of_Pc = {
//  black blue green cyan red magenta brown white
    0,    4,   2,    6,   1,  5,      3,    7,
};

// The VGA's text palette, for terminals that take 24-bit colour.
struct Rgb { int R, G, B; };
constexpr std::array<Rgb, 16> Vga_Palette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},  // 0-3
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},  // 4-7 (brown)
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},  // 8-11
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},  // 12-15
}};
// clang-format on

// Code page 437 glyphs that some terminals draw two cells wide (as emoji):
// after one of them the cursor is placed explicitly again.
bool Width_Uncertain(std::uint8_t b) {
    switch (b) {
        case 0x01: case 0x03: case 0x04: case 0x05: case 0x06:
        case 0x0B: case 0x0C: case 0x12: case 0x13: case 0x1D:
            return true;
        default:
            return false;
    }
}

// For a terminal that takes ASCII only: each code page 437 glyph's VT100
// line-drawing character (a space: none), and the ASCII character that
// stands in for it where the terminal has no line-drawing character for it.
// Double lines are drawn with the single ones.
// clang-format off
constexpr std::string_view Line_Names =
//   0123456789ABCDEF
    "    `  ~        "   // 0x   diamond, bullet
    "++      -.+,  -."   // 1x   arrows
    "                "   // 2x
    "                "   // 3x
    "                "   // 4x
    "                "   // 5x
    "                "   // 6x
    "                "   // 7x
    "                "   // 8x
    "            }   "   // 9x   pound sign
    "                "   // Ax
    "haaxuuukkuxkjjjk"   // Bx   shades, lines
    "mvwtqnttmlvwtqnv"   // Cx
    "vwwmmllnnjl0    "   // Dx   lines, block
    "   {            "   // Ex   pi
    " gzy    f~~     ";  // Fx   plus-minus, greater/less-equal, degree, dots
constexpr std::string_view Ascii_Stand_Ins =
//   0123456789ABCDEF
    " oo****o#o#oodd*"   // 0x
    "><|!PS_|^v><L-^v"   // 1x
    " !\"#$%&'()*+,-./"  // 2x
    "0123456789:;<=>?"   // 3x
    "@ABCDEFGHIJKLMNO"   // 4x
    "PQRSTUVWXYZ[\\]^_"  // 5x
    "`abcdefghijklmno"   // 6x
    "pqrstuvwxyz{|}~^"   // 7x
    "CueaaaaceeeiiiAA"   // 8x
    "EaAooouuyOUcLYPf"   // 9x
    "aiounNao?--%%!<>"   // Ax
    "###|++++++|+++++"   // Bx
    "++++-++++++++-++"   // Cx
    "+++++++++++#####"   // Dx
    "aBGpSsutFOOd8fen"   // Ex
    "=+><()/~o..vn2# ";  // Fx
// clang-format on
static_assert(Line_Names.size() == 256 && Ascii_Stand_Ins.size() == 256);

// What one cell sends: a character, in the line-drawing set or not.
struct Glyph {
    char32_t Code = ' ';
    bool Line = false;
};

// A rendition: what the terminal is asked to show for an attribute.
// bits 0-3 foreground (PC colour 0-15), 4-6 background (0-7), 7 blink, 8 underline.
constexpr int Blink_Bit = 0x80;
constexpr int Underline_Bit = 0x100;

int Rendition_For(std::uint8_t attr, bool mono) {
    const int blink = attr & 0x80;
    if (!mono) return (attr & 0x7F) | blink;
    // The MDA: 00h (and 08h, 80h, 88h) invisible, 70h reverse, x1h underlined,
    // bit 3 bright, everything else normal light grey on black.
    const int fg = attr & 7, bg = (attr >> 4) & 7;
    if ((attr & 0x77) == 0) return 0x00 | blink;
    if (bg == 7 && fg == 0) return 0x70 | blink;
    return 7 | (attr & 8) | blink | (fg == 1 ? Underline_Bit : 0);
}

void Append_Number(std::string& out, int n) { out += std::to_string(n); }

void Append_Foreground(std::string& out, int fg, Colour_Mode mode) {
    switch (mode) {
        case Colour_Mode::Truecolour: {
            const Rgb c = Vga_Palette[static_cast<std::size_t>(fg)];
            out += "38;2;" + std::to_string(c.R) + ';' + std::to_string(c.G) + ';' + std::to_string(c.B);
            return;
        }
        case Colour_Mode::Sixteen:
            Append_Number(out, (fg >= 8 ? 90 : 30) + Ansi_Of_Pc[static_cast<std::size_t>(fg & 7)]);
            return;
        case Colour_Mode::Eight:
            Append_Number(out, 30 + Ansi_Of_Pc[static_cast<std::size_t>(fg & 7)]);
            return;
        case Colour_Mode::Monochrome: return;
    }
}

void Append_Background(std::string& out, int bg, Colour_Mode mode) {
    if (mode == Colour_Mode::Monochrome) return;
    if (mode == Colour_Mode::Truecolour) {
        const Rgb c = Vga_Palette[static_cast<std::size_t>(bg)];
        out += "48;2;" + std::to_string(c.R) + ';' + std::to_string(c.G) + ';' + std::to_string(c.B);
        return;
    }
    Append_Number(out, 40 + Ansi_Of_Pc[static_cast<std::size_t>(bg & 7)]);
}

bool Bold(int rendition, Colour_Mode mode) {
    return (mode == Colour_Mode::Eight || mode == Colour_Mode::Monochrome) && (rendition & 8);
}

// Without colours, a background other than black shows as reverse video.
bool Reverse(int rendition, Colour_Mode mode) { return mode == Colour_Mode::Monochrome && ((rendition >> 4) & 7) != 0; }

std::string Full_Parameters(int rendition, Colour_Mode mode) {
    std::string p;
    if (Bold(rendition, mode)) p += "1;";
    if (rendition & Underline_Bit) p += "4;";
    if (rendition & Blink_Bit) p += "5;";
    if (Reverse(rendition, mode)) p += "7;";
    if (mode == Colour_Mode::Monochrome) {
        if (!p.empty()) p.pop_back();
        return p;
    }
    Append_Foreground(p, rendition & 15, mode);
    p += ';';
    Append_Background(p, (rendition >> 4) & 7, mode);
    return p;
}

// The SGR sequence from one rendition to another: the changed parts alone or
// a reset and the whole rendition, whichever is shorter.
std::string Sgr_Change(int from, int to, Colour_Mode mode) {
    const std::string to_parameters = Full_Parameters(to, mode);
    std::string full = to_parameters.empty() ? "\x1b[0m" : "\x1b[0;" + to_parameters + 'm';
    if (from < 0) return full;
    std::string p;
    auto add = [&p](const std::string& part) {
        if (!p.empty()) p += ';';
        p += part;
    };
    if (Bold(from, mode) != Bold(to, mode)) add(Bold(to, mode) ? "1" : "22");
    if ((from & Underline_Bit) != (to & Underline_Bit)) add((to & Underline_Bit) ? "4" : "24");
    if ((from & Blink_Bit) != (to & Blink_Bit)) add((to & Blink_Bit) ? "5" : "25");
    if (Reverse(from, mode) != Reverse(to, mode)) add(Reverse(to, mode) ? "7" : "27");
    const bool fg_changed = mode == Colour_Mode::Monochrome ? false
                            : mode == Colour_Mode::Eight    ? (from & 7) != (to & 7)
                                                            : (from & 15) != (to & 15);
    if (fg_changed) {
        std::string f;
        Append_Foreground(f, to & 15, mode);
        add(f);
    }
    if (mode != Colour_Mode::Monochrome && ((from >> 4) & 7) != ((to >> 4) & 7)) {
        std::string b;
        Append_Background(b, (to >> 4) & 7, mode);
        add(b);
    }
    if (p.empty()) return {};  // the two look the same on this terminal
    std::string delta = "\x1b[" + p + 'm';
    return delta.size() < full.size() ? delta : full;
}

std::string Csi(int n, char final) {
    std::string s = "\x1b[";
    if (n != 1) Append_Number(s, n);
    s += final;
    return s;
}

std::string Cup(int row, int column) {
    if (row == 1 && column == 1) return "\x1b[H";
    std::string s = "\x1b[";
    Append_Number(s, row);
    if (column != 1) {
        s += ';';
        Append_Number(s, column);
    }
    s += 'H';
    return s;
}

struct Painter {
    Renderer& R;
    const Frame& F;
    bool Mono;
    std::string Out;
    bool Line_On = false;  // the line-drawing set is on (only ever inside a frame)
    // Whether cells between the cursor and a target may be rewritten to move
    // there: not where cells are left in the terminal's own colours.
    bool Fill_Gaps = true;

    // Rows here are the terminal's; the frame's row under each is R.Rows'.
    // The index of a cell's character in the shadow, or in the frame (its attribute follows).
    static int Index(int row, int column) { return ((row - 1) * Screen_Columns + (column - 1)) * 2; }
    int Frame_Index(int row, int column) const {
        return Index(R.Rows.Screen_Row[static_cast<std::size_t>(row - 1)], column);
    }
    std::uint8_t Char_At(int row, int column) const { return F.Cells[Frame_Index(row, column)]; }
    std::uint8_t Attr_At(int row, int column) const { return F.Cells[Frame_Index(row, column) + 1]; }
    // Whether the terminal shows the frame's cell already.
    bool Shown(int row, int column) const {
        const int index = Index(row, column);
        return R.Shadow_Valid && R.Shadow[index] == Char_At(row, column) && R.Shadow[index + 1] == Attr_At(row, column);
    }

    // Whether the terminal may draw the glyph two cells wide.
    bool Uncertain(std::uint8_t ch) const { return !R.Options.Ascii && Width_Uncertain(ch); }

    Glyph Glyph_Of(std::uint8_t ch) const {
        if (!R.Options.Ascii) return {Cp437_To_Unicode[ch], false};
        const char line = Line_Names[ch];
        const char drawn = line != ' ' ? R.Options.Lines.Map[static_cast<std::size_t>(line)] : 0;
        if (drawn != 0) return {static_cast<char32_t>(static_cast<unsigned char>(drawn)), true};
        return {static_cast<char32_t>(static_cast<unsigned char>(Ascii_Stand_Ins[ch])), false};
    }

    // Whether the glyph goes out as it is in the line-drawing state in force
    // (a space is a space in and out of the set).
    bool Fits_Line_State(Glyph g) const { return g.Line == Line_On || g.Code == ' '; }

    void Put(Glyph g) {
        if (!Fits_Line_State(g)) {
            Out += g.Line ? R.Options.Lines.Enter : R.Options.Lines.Leave;
            Line_On = g.Line;
        }
        Append_Utf8(Out, g.Code);
    }

    // Rewriting the cells between the cursor and the target, when they are
    // in the rendition in force: often shorter than any cursor move.
    bool Gap_Fill(int row, int from, int to, std::string& s) const {
        if (R.Rendition < 0 || !Fill_Gaps) return false;
        for (int c = from; c < to; ++c) {
            const std::uint8_t ch = Char_At(row, c);
            const Glyph g = Glyph_Of(ch);
            if (Rendition_For(Attr_At(row, c), Mono) != R.Rendition || Uncertain(ch) || !Fits_Line_State(g))
                return false;
            Append_Utf8(s, g.Code);
            if (s.size() > 8) return false;
        }
        return true;
    }

    std::string Horizontal(int row, int from, int to) const {
        if (from == to) return {};
        if (to == 1) return "\r";
        if (to < from) {
            if (from - to == 1) return "\b";
            std::string back = Csi(from - to, 'D'), abs = Csi(to, 'G');
            return back.size() <= abs.size() ? back : abs;
        }
        std::string best = Csi(to - from, 'C');
        const std::string abs = Csi(to, 'G');
        if (abs.size() < best.size()) best = abs;
        std::string fill;
        if (Gap_Fill(row, from, to, fill) && fill.size() < best.size()) best = fill;
        return best;
    }

    static std::string Vertical(int from, int to) {
        const int d = to - from;
        if (d == 0) return {};
        if (d > 0) return d <= 3 ? std::string(static_cast<std::size_t>(d), '\n') : Csi(d, 'B');
        if (d == -1) return "\x1bM";
        return Csi(-d, 'A');
    }

    // Moves the cursor to (row, column) the shortest way known. A gap fill
    // rewrites cells with the frame's own contents, so it is right wherever it is used.
    void Move_To(int row, int column) {
        if (R.Row == row && R.Column == column) return;
        std::string best = Cup(row, column);
        if (R.Row > 0) {
            const std::string v = Vertical(R.Row, row);
            std::string h;
            if (R.Column > 0) {
                h = Horizontal(row, R.Column, column);
            } else {
                h = column == 1 ? "\r" : Csi(column, 'G');
            }
            if (v.size() + h.size() < best.size()) best = v + h;
        }
        // A gap fill leaves shadow cells as they were: the filled cells are
        // unchanged ones or get painted again with the same contents.
        Out += best;
        R.Row = row;
        R.Column = column;
    }

    void Set_Rendition(int rendition) {
        if (rendition == R.Rendition) return;
        Out += Sgr_Change(R.Rendition, rendition, R.Options.Colours);
        R.Rendition = rendition;
    }

    // Whether a cell from this column to the end of the row is to be painted.
    bool Needs_Paint(int row, int from) const {
        for (int c = from; c <= R.Columns_Shown; ++c)
            if (!Shown(row, c)) return true;
        return false;
    }

    // The cursor after painting up to the given column.
    void Advance_To(int last_column, bool uncertain) {
        if (uncertain || last_column >= R.Columns_Shown) {
            R.Column = 0;  // after the last column the terminal waits to wrap: position unknown
        } else {
            R.Column = last_column + 1;
        }
    }

    // After the glyph at (row, column) was sent: the same cell repeated to
    // the right as one REP, when that is shorter. The run ends at the last
    // cell that needs painting. Not in the line-drawing set (terminals do not
    // agree on what they repeat there) nor after a glyph of uncertain width.
    // Returns the cells repeated.
    int Repeat_Run(int row, int column, std::uint8_t ch, std::uint8_t attr, Glyph g) {
        if (!R.Options.Repeat || Line_On || Uncertain(ch)) return 0;
        if (R.Options.Repeat_Ascii_Only && g.Code >= 0x80) return 0;
        int n = 0, needed = 0;
        while (column + n + 1 <= R.Columns_Shown && Char_At(row, column + n + 1) == ch &&
               Attr_At(row, column + n + 1) == attr) {
            ++n;
            if (!Shown(row, column + n)) needed = n;
        }
        // A repeat that stops one cell short of the last column leaves some
        // terminals (libvterm among them) waiting to wrap, as if it had
        // filled the row: the cell before the last is then sent as itself.
        if (needed > 0 && column + needed == R.Columns_Shown - 1) --needed;
        std::string one;
        Append_Utf8(one, g.Code);
        const std::string rep = Csi(needed, 'b');
        if (needed == 0 || rep.size() >= one.size() * static_cast<std::size_t>(needed)) return 0;
        Out += rep;
        for (int k = 1; k <= needed; ++k) {
            const int index = Index(row, column + k);
            R.Shadow[index] = ch;
            R.Shadow[index + 1] = attr;
        }
        return needed;
    }

    void Paint_Cells() {
        for (int row = 1; row <= R.Rows.Count; ++row) {
            for (int column = 1; column <= R.Columns_Shown; ++column) {
                const int index = Index(row, column);
                if (Shown(row, column)) continue;
                const std::uint8_t ch = Char_At(row, column), attr = Attr_At(row, column);
                const int rendition = Rendition_For(attr, Mono);
                Move_To(row, column);
                Set_Rendition(rendition);
                // Erasing fills with the background colour, not with underline
                // or reverse video.
                if (Blank_Glyph(ch) && R.Options.Erase_Fills_Background && !(rendition & Underline_Bit) &&
                    !Reverse(rendition, R.Options.Colours)) {
                    int n = 1;
                    while (column + n <= R.Columns_Shown && Blank_Glyph(Char_At(row, column + n)) &&
                           Attr_At(row, column + n) == attr)
                        ++n;
                    const std::string ech = Csi(n, 'X');
                    // ECH leaves the cursor in place: where more of the row
                    // is to be painted, a repeated blank, which moves it past
                    // the run, is shorter.
                    const bool repeat_instead = R.Options.Repeat && Needs_Paint(row, column + n);
                    if (n > static_cast<int>(ech.size()) && !repeat_instead) {
                        Out += ech;  // the cursor stays where it is
                        for (int k = 0; k < n; ++k) {
                            R.Shadow[index + 2 * k] = Char_At(row, column + k);
                            R.Shadow[index + 2 * k + 1] = attr;
                        }
                        column += n - 1;
                        continue;
                    }
                }
                const Glyph g = Glyph_Of(ch);
                Put(g);
                R.Shadow[index] = ch;
                R.Shadow[index + 1] = attr;
                const int repeated = Repeat_Run(row, column, ch, attr, g);
                column += repeated;
                Advance_To(column, Uncertain(ch));
            }
        }
        // Between frames the terminal is in its ordinary set, so that
        // whatever else writes to it (the exit, a signal, the shell) is read right.
        if (Line_On) Out += R.Options.Lines.Leave;
        Line_On = false;
        R.Shadow_Valid = true;
    }
};

// The whole screen cleared in the terminal's own colours, the cursor home.
void Clear_Screen(Renderer& r, std::string& out) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    if (r.Options.Ascii) out += r.Options.Lines.Enable;
    r.Screen_Cleared = true;
    r.Notice_Shown = false;
    r.Row = r.Column = 1;
    r.Rendition = -1;
}

}  // namespace

Line_Drawing Line_Drawing_From(std::string_view acsc, std::string_view enter, std::string_view leave,
                               std::string_view enable) {
    Line_Drawing lines;
    if (enter.empty() || leave.empty()) return lines;
    lines.Enter = enter;
    lines.Leave = leave;
    lines.Enable = enable;
    // acsc: pairs of (VT100 name, the terminal's character for it).
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
        const auto name = static_cast<unsigned char>(acsc[i]), drawn = static_cast<unsigned char>(acsc[i + 1]);
        if (name < 0x80 && drawn > 0x20 && drawn < 0x7F) lines.Map[name] = static_cast<char>(drawn);
    }
    return lines;
}

std::string Sgr_For_Attribute(std::uint8_t attribute, Colour_Mode mode, bool monochrome) {
    return Full_Parameters(Rendition_For(attribute, monochrome), mode);
}

Window_Rows Renderer::Identity_Rows(int count) {
    Window_Rows rows;
    rows.Count = std::clamp(count, 0, Screen_Lines);
    for (int k = 0; k < rows.Count; ++k) rows.Screen_Row[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k + 1);
    return rows;
}

void Render_Start(Renderer& r, const Render_Options& options) {
    r = Renderer{};
    r.Options = options;
}

void Render_Invalidate(Renderer& r) {
    r.Shadow_Valid = false;
    r.Screen_Cleared = false;
    r.Row = r.Column = 0;
    r.Rendition = -1;
    r.Cursor_Visible = -1;
    r.Shape_Sent.reset();
}

std::string Render_Frame(Renderer& r, const Frame& frame) {
    Painter p{r, frame, frame.Video_Mode == 7, {}};
    if (!r.Screen_Cleared || r.Notice_Shown) {
        Clear_Screen(r, p.Out);
        r.Shadow_Valid = false;
    }
    p.Paint_Cells();

    const Cursor_Shape shape = Cursor_Shape_Of(frame);
    if (shape == Cursor_Shape::Hidden) {
        if (r.Cursor_Visible != 0) p.Out += "\x1b[?25l";
        r.Cursor_Visible = 0;
    } else {
        if (r.Shape_Sent != shape) {
            const bool block = shape == Cursor_Shape::Block;
            if (r.Options.Cursor == Cursor_Form::Decscusr) p.Out += block ? "\x1b[1 q" : "\x1b[3 q";
            if (r.Options.Cursor == Cursor_Form::Linux_Console) p.Out += block ? "\x1b[?6c" : "\x1b[?2c";
            r.Shape_Sent = shape;
        }
        p.Move_To(Window_Row_Of(r.Rows, frame.Cursor_Row), std::clamp(frame.Cursor_Column, 1, r.Columns_Shown));
        if (r.Cursor_Visible != 1) p.Out += "\x1b[?25h";
        r.Cursor_Visible = 1;
    }

    // Frames of some size appear at once where the terminal can hold them back.
    if (r.Options.Synchronized && p.Out.size() > 256) p.Out = "\x1b[?2026h" + p.Out + "\x1b[?2026l";
    return p.Out;
}

std::string Render_Final(Renderer& r, const Frame& frame) {
    const bool mono = frame.Video_Mode == 7;
    Painter p{r, frame, mono, {}};
    p.Fill_Gaps = false;
    Clear_Screen(r, p.Out);
    // The shadow says the cleared cells are shown already, the used ones not,
    // so that the painter sends the used span of each row alone.
    for (int row = 1; row <= r.Rows.Count; ++row) {
        int first = 0, last = -1;
        for (int column = 1; column <= r.Columns_Shown; ++column) {
            if (Cell_Blank(p.Char_At(row, column), p.Attr_At(row, column), mono)) continue;
            if (first == 0) first = column;
            last = column;
        }
        for (int column = 1; column <= Screen_Columns; ++column) {
            const int index = Painter::Index(row, column);
            r.Shadow[index] = p.Char_At(row, column);
            r.Shadow[index + 1] = p.Attr_At(row, column);
            if (column >= first && column <= last) r.Shadow[index + 1] ^= 0xFF;
        }
    }
    r.Shadow_Valid = true;
    p.Paint_Cells();
    if (r.Options.Synchronized) p.Out = "\x1b[?2026h" + p.Out + "\x1b[?2026l";
    return p.Out;
}

std::string Render_Notice(Renderer& r, std::string_view notice) {
    Render_Invalidate(r);
    r.Notice_Shown = true;
    r.Screen_Cleared = true;
    return "\x1b[0m\x1b[H\x1b[2J" + std::string(notice);
}

std::string Render_Leave(Renderer& r, int column, int row) {
    std::string out = "\x1b[0m";
    r.Rendition = -1;
    if (!r.Notice_Shown) {
        out += Cup(Window_Row_Of(r.Rows, row), std::clamp(column, 1, r.Columns_Shown));
    } else {
        out += "\r\n";
    }
    out += "\x1b[?25h";
    r.Cursor_Visible = 1;
    return out;
}

}  // namespace pc::term
