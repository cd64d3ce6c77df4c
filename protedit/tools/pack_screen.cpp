// pack_screen: turns the readable screen picture (main_screen.txt) into the
// packed form that Unpack_Screen draws, as a C++ source defining ScreenImage.
//
//   pack_screen <picture.txt> <output.cpp>
//
// Packed codes: 0-15 set the foreground, 16-23 set the background, 24 new
// line, 25 n a run of n+1 spaces, 26 n c a run of n+1 characters c, and every
// byte from 27 up is itself a character. Runs are used where they are shorter
// than the characters; characters below 27 can only be drawn as runs.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/cp437.h"

namespace {

constexpr int Columns = 80;
constexpr int Rows = 25;
constexpr std::uint8_t Code_Background = 16;
constexpr std::uint8_t Code_New_Line = 24;
constexpr std::uint8_t Code_Spaces = 25;
constexpr std::uint8_t Code_Run = 26;
constexpr std::uint8_t First_Literal = 27;

struct Cell {
    std::uint8_t Character;
    std::uint8_t Attribute;
};

struct Picture_Row {
    int Line = 0;  // where the row starts in the picture file, for messages
    std::string Text;
    std::string Colours;
    std::string Backgrounds;
};

struct Failure {
    std::string Message;
};

[[noreturn]] void Fail(int line, const std::string& message) {
    throw Failure{"line " + std::to_string(line) + ": " + message};
}

// UTF-8 to code points; a malformed sequence is an error, not a guess.
std::vector<char32_t> Decode_Utf8(const std::string& s, int line) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size())
            Fail(line, "malformed UTF-8");
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(s[i + k]);
            if ((n & 0xC0) != 0x80) Fail(line, "malformed UTF-8");
            c = (c << 6) | (n & 0x3F);
        }
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::uint8_t To_Cp437(char32_t c, int line) {
    const int byte = pc::Unicode_To_Cp437(c);
    if (byte > 0) return static_cast<std::uint8_t>(byte);
    // The glyphs of the control range (arrows, faces, ...) are characters of
    // the screen too; a run can draw them.
    for (int b = 1; b < 256; ++b)
        if (pc::Cp437_To_Unicode[b] == c) return static_cast<std::uint8_t>(b);
    char name[16];
    std::snprintf(name, sizeof name, "U+%04lX", static_cast<unsigned long>(c));
    Fail(line, std::string("character ") + name + " is not in code page 437");
}

int Hex_Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::vector<Picture_Row> Read_Picture(std::istream& in) {
    std::vector<Picture_Row> rows;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const char kind = line[0];
        const std::string rest = line.substr(1);
        if (kind == '|') {
            rows.push_back(Picture_Row{number, rest, {}, {}});
            continue;
        }
        if (kind != ':' && kind != '~') Fail(number, "a line must start with |, :, ~ or #");
        if (rows.empty()) Fail(number, "colours before the first row's text");
        if (kind == ':')
            rows.back().Colours = rest;
        else
            rows.back().Backgrounds = rest;
    }
    return rows;
}

std::vector<Cell> Row_Cells(const Picture_Row& row) {
    const std::vector<char32_t> text = Decode_Utf8(row.Text, row.Line);
    const std::size_t width = row.Colours.size();
    if (width > Columns) Fail(row.Line, "a row has at most 80 cells");
    if (text.size() > width) Fail(row.Line, "text reaches past its colours");
    if (row.Backgrounds.size() > width) Fail(row.Line, "backgrounds reach past the colours");
    std::vector<Cell> cells;
    for (std::size_t i = 0; i < width; ++i) {
        const int fg = Hex_Digit(row.Colours[i]);
        if (fg < 0) Fail(row.Line, "colours are hex digits");
        int bg = 0;
        if (i < row.Backgrounds.size()) {
            bg = Hex_Digit(row.Backgrounds[i]);
            // Bit 7 is the blink bit, which the packed form cannot set.
            if (bg < 0 || bg > 7) Fail(row.Line, "backgrounds are digits 0 to 7");
        }
        const std::uint8_t ch = i < text.size() ? To_Cp437(text[i], row.Line) : ' ';
        cells.push_back(Cell{ch, static_cast<std::uint8_t>(bg << 4 | fg)});
    }
    return cells;
}

void Emit_Run(std::vector<std::uint8_t>& out, std::uint8_t ch, std::size_t count) {
    while (count > 0) {
        const std::size_t n = count > 256 ? 256 : count;
        if (ch == ' ' && n >= 2) {
            out.insert(out.end(), {Code_Spaces, static_cast<std::uint8_t>(n - 1)});
        } else if (ch < First_Literal || n >= 4) {
            out.insert(out.end(), {Code_Run, static_cast<std::uint8_t>(n - 1), ch});
        } else {
            out.insert(out.end(), n, ch);
        }
        count -= n;
    }
}

std::vector<std::uint8_t> Pack(const std::vector<Picture_Row>& rows) {
    if (rows.size() > Rows) Fail(rows[Rows].Line, "the screen has 25 rows");
    std::vector<std::uint8_t> out;
    bool started = false;
    std::uint8_t attribute = 0;
    for (const Picture_Row& row : rows) {
        const std::vector<Cell> cells = Row_Cells(row);
        for (std::size_t i = 0; i < cells.size();) {
            const Cell c = cells[i];
            if (!started) {
                // Set both halves first, so that nothing is drawn in the start attribute.
                out.push_back(c.Attribute & 0x0F);
                out.push_back(static_cast<std::uint8_t>(Code_Background + (c.Attribute >> 4)));
                attribute = c.Attribute;
                started = true;
            }
            if ((c.Attribute & 0xF0) != (attribute & 0xF0)) {
                out.push_back(static_cast<std::uint8_t>(Code_Background + (c.Attribute >> 4)));
                attribute = static_cast<std::uint8_t>((attribute & 0x0F) | (c.Attribute & 0xF0));
            }
            if ((c.Attribute & 0x0F) != (attribute & 0x0F)) {
                out.push_back(c.Attribute & 0x0F);
                attribute = c.Attribute;
            }
            std::size_t n = 1;
            while (i + n < cells.size() && cells[i + n].Character == c.Character &&
                   cells[i + n].Attribute == c.Attribute)
                ++n;
            Emit_Run(out, c.Character, n);
            i += n;
        }
        out.push_back(Code_New_Line);
    }
    if (out.size() > 0xFFFF) throw Failure{"the packed picture is longer than 65535 bytes"};
    return out;
}

std::string Source_Text(const std::vector<std::uint8_t>& image, const std::string& input_name) {
    std::ostringstream s;
    s << "// Generated by pack_screen from " << input_name << ". Do not edit: edit the picture.\n"
      << "#include \"protedit/screen_image.h\"\n\n"
      << "namespace protedit {\n\n"
      << "const std::uint8_t ScreenImage[] = {\n";
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (i % 16 == 0) s << "   ";
        char hex[8];
        std::snprintf(hex, sizeof hex, " 0x%02X,", image[i]);
        s << hex;
        if (i % 16 == 15 || i + 1 == image.size()) s << '\n';
    }
    s << "};\n"
      << "const std::uint16_t ScreenImage_Length = " << image.size() << ";\n"
      << "static_assert(sizeof ScreenImage == " << image.size() << ");\n\n"
      << "}  // namespace protedit\n";
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: pack_screen <picture.txt> <output.cpp>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "pack_screen: cannot open " << argv[1] << '\n';
        return 1;
    }
    try {
        const std::vector<std::uint8_t> image = Pack(Read_Picture(in));
        std::string name = argv[1];
        const std::size_t slash = name.find_last_of('/');
        if (slash != std::string::npos) name.erase(0, slash + 1);
        const std::string text = Source_Text(image, name);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::cerr << "pack_screen: cannot write " << argv[2] << '\n';
            return 1;
        }
    } catch (const Failure& f) {
        std::cerr << argv[1] << ": " << f.Message << '\n';
        return 1;
    }
    return 0;
}
