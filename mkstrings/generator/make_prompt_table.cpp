// Build step: turns mkstrings/prompts.txt (UTF-8, one numbered, quoted prompt a
// line) into a C++ source holding the 181 texts as code page 437 bytes.
// Fails the build on a line out of order, a character code page 437 lacks, an
// unknown escape or a text longer than 80 bytes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "mkstrings/mkstrings.h"
#include "pc/cp437.h"

namespace {

constexpr std::size_t Max_Text = PromptRecord::Capacity;

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    std::cerr << where << ": " << what << '\n';
    std::exit(1);
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The code page 437 bytes of one quoted text.
std::string To_Cp437(const std::string& utf8, const std::string& where) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '\\') {
            if (i + 3 >= utf8.size()) Fail(where, "escape cut short");
            if (utf8[i + 1] != 'x' || Hex(utf8[i + 2]) < 0 || Hex(utf8[i + 3]) < 0) Fail(where, "only \\xNN escapes");
            out += static_cast<char>(Hex(utf8[i + 2]) * 16 + Hex(utf8[i + 3]));
            i += 4;
            continue;
        }
        char32_t cp = 0;
        int extra = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            Fail(where, "invalid UTF-8");
        }
        if (i + static_cast<std::size_t>(extra) >= utf8.size()) Fail(where, "UTF-8 sequence cut short");
        for (int k = 1; k <= extra; ++k) {
            const unsigned char t = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((t & 0xC0) != 0x80) Fail(where, "invalid UTF-8");
            cp = (cp << 6) | (t & 0x3F);
        }
        i += 1 + static_cast<std::size_t>(extra);
        if (cp == '"') Fail(where, "a double quote inside a text is written \\x22");
        const int b = pc::Unicode_To_Cp437(cp);
        if (b < 0) Fail(where, "character not in code page 437");
        out += static_cast<char>(b);
    }
    if (out.size() > Max_Text) Fail(where, "text longer than " + std::to_string(Max_Text) + " bytes");
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) Fail("make_prompt_table", "usage: make_prompt_table prompts.txt out.cpp");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) Fail(argv[1], "cannot read");
    std::vector<std::string> texts;
    std::string line;
    int line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        const std::string where = std::string(argv[1]) + ":" + std::to_string(line_number);
        if (line.empty() || line[0] == '#') continue;
        const std::size_t open = line.find(" \"");
        if (open == std::string::npos || line.size() < open + 3 || line.back() != '"')
            Fail(where, "expected: number \"text\"");
        if (std::stoi(line.substr(0, open)) != static_cast<int>(texts.size()) + 1)
            Fail(where, "prompt number out of order");
        texts.push_back(To_Cp437(line.substr(open + 2, line.size() - open - 3), where));
    }
    if (texts.size() != Prompt_Count) Fail(argv[1], "expected " + std::to_string(Prompt_Count) + " prompts");

    std::ostringstream out;
    out << "// Generated from mkstrings/prompts.txt by make_prompt_table. Do not edit.\n"
           "#include \"mkstrings/prompt_texts.h\"\n\n"
           "const std::string_view Default_Prompt_Texts[Prompt_Count] = {\n";
    for (std::size_t k = 0; k < texts.size(); ++k) {
        out << "    std::string_view(\"";
        for (unsigned char c : texts[k]) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out << octal;
        }
        out << "\", " << texts[k].size() << "),  // " << k + 1 << '\n';
    }
    out << "};\n";
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file) Fail(argv[2], "cannot write");
    return 0;
}
