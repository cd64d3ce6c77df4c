/*
 * Converts between code page 437 bytes and UTF-8, strictly for fields and leniently for messages.
 * Byte_For and Glyph_Of do the two directions of the character mapping, while Next_Utf8 does the
 * decoding for the readers here. When it fails, it leaves the position alone: Read_Glyph_Field
 * then gives up with a reason, whereas Printable and Utf8_To_Cp437 step over one byte and put a
 * substitute. Printable_Lines splits on '\n' and hands each piece to Printable.
 */
#include "pc/glyph_text.h"

#include <algorithm>

#include "pc/cp437.h"

namespace pc {

namespace {

constexpr char32_t Null_Mark = 0x2400;        // ␀
constexpr char32_t Space_Mark = 0x2420;       // ␠
constexpr char32_t Hash_Mark = 0xFF03;        // ＃
constexpr char32_t Bracket_Mark = 0xFF3B;     // ［
constexpr char32_t Replacement = 0xFFFD;      // �
constexpr char Hex_Digits[] = "0123456789ABCDEF";

std::string Hex_Name(unsigned char b) { return {Hex_Digits[b >> 4], Hex_Digits[b & 0xF], 'h'}; }

std::string Code_Point_Name(char32_t c) {
    std::string digits;
    // Takes nibbles from the low end and inserts each in front; the empty test makes 0 still yield
    // a digit. 9Fh gives "F", "9F", then the padding makes "009F".
    for (char32_t v = c; digits.empty() || v != 0; v >>= 4) digits.insert(digits.begin(), Hex_Digits[v & 0xF]);
    while (digits.size() < 4) digits.insert(digits.begin(), '0');
    return "U+" + digits;
}

std::string Glyph_Of(unsigned char b) {
    std::string glyph;
    Append_Utf8(glyph, b == 0 ? Null_Mark : Cp437_To_Unicode[b]);
    return glyph;
}

// The byte a character of a field stands for: a mark's, or the one whose
// glyph it is, control range included; -1 when there is none.
int Byte_For(char32_t c) {
    switch (c) {
        case Null_Mark: return 0x00;
        case Space_Mark: return ' ';
        case Hash_Mark: return '#';
        case Bracket_Mark: return '[';
        default: break;
    }
    const int b = Unicode_To_Cp437(c);
    if (b >= 0) return b;
    // The search starts at 1 because byte 00h is represented by its mark, matched above.
    for (int control = 1; control < 0x20; ++control)
        if (Cp437_To_Unicode[control] == c) return control;
    return -1;
}

}  // namespace

std::string Glyph_Field(std::string_view cp437, bool at_line_start) {
    // The last space of the trailing run of spaces, if the field ends in one.
    const std::size_t last_space = !cp437.empty() && cp437.back() == ' ' ? cp437.size() - 1 : std::string_view::npos;
    std::string out;
    out.reserve(cp437.size());
    for (std::size_t i = 0; i < cp437.size(); ++i) {
        const auto b = static_cast<unsigned char>(cp437[i]);
        // Only the final space becomes the mark, so "a" plus two spaces is written a, plain space,
        // ␠. Without a trailing space last_space is npos, which no index reaches.
        if (i == last_space)
            Append_Utf8(out, Space_Mark);
        else if (i == 0 && at_line_start && b == '#')
            Append_Utf8(out, Hash_Mark);
        else if (i == 0 && at_line_start && b == '[')
            Append_Utf8(out, Bracket_Mark);
        else if (b >= 0x20 && b < 0x7F)
            out += static_cast<char>(b);
        else
            out += Glyph_Of(b);
    }
    return out;
}

bool Read_Glyph_Field(std::string_view utf8, std::string& cp437, std::string& why) {
    // After a failure cp437 holds the bytes converted before the fault; after success `why` is
    // left as it was.
    cp437.clear();
    std::size_t at = 0;
    while (at < utf8.size()) {
        char32_t c = 0;
        if (!Next_Utf8(utf8, at, c)) {
            why = "invalid UTF-8";
            return false;
        }
        // Tested ahead of the general control range, which also covers CR, so that it gets its own
        // message.
        if (c == '\r') {
            why = "a CR that is not part of a CR LF line end (a 0Dh byte is written as its glyph " + Glyph_Of(0x0D) +
                  ")";
            return false;
        }
        if (c < 0x20 || c == 0x7F) {
            why = "control character " + Hex_Name(static_cast<unsigned char>(c)) + ": write its glyph " +
                  Glyph_Of(static_cast<unsigned char>(c));
            return false;
        }
        if (c >= 0x80 && c <= 0x9F) {
            why = "control character " + Code_Point_Name(c) + " has no code page 437 character";
            return false;
        }
        const int b = Byte_For(c);
        if (b < 0) {
            why = Code_Point_Name(c) + " has no code page 437 character";
            return false;
        }
        cp437 += static_cast<char>(b);
    }
    return true;
}

std::string Printable(std::string_view text, std::size_t most_characters) {
    std::string out;
    std::size_t shown = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // Tested only while text remains, so a limit of 3 leaves "abc" whole but turns "abcd" into
        // "abc…".
        if (shown == most_characters) {
            out += "\xE2\x80\xA6";  // …
            break;
        }
        char32_t c = 0;
        if (!Next_Utf8(text, at, c)) {
            // Next_Utf8 did not move, so without this step the loop would never end. A three-byte
            // character cut after two bytes shows as two U+FFFD.
            ++at;
            c = Replacement;
        } else if (c < 0x20 || c == 0x7F) {
            out += Glyph_Of(static_cast<unsigned char>(c));
            ++shown;
            continue;
        } else if (c >= 0x80 && c <= 0x9F) {
            c = Replacement;
        }
        Append_Utf8(out, c);
        ++shown;
    }
    return out;
}

std::string Printable_Lines(std::string_view utf8) {
    std::string out;
    std::size_t from = 0;
    // Runs once even for empty input, which gives a single '\n'. For "a\n" from becomes 2, the
    // size, so no extra empty line follows.
    do {
        const std::size_t end = std::min(utf8.find('\n', from), utf8.size());
        out += Printable(utf8.substr(from, end - from));
        out += '\n';
        from = end + 1;
    } while (from < utf8.size());
    return out;
}

std::string Utf8_To_Cp437(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t c = 0;
        // ASCII bypasses Byte_For, which keeps control characters as their own bytes. The marks do
        // go through it, so ␀ becomes 00h here too.
        const int b = !Next_Utf8(utf8, at, c) ? (++at, -1) : c < 0x80 ? static_cast<int>(c) : Byte_For(c);
        out += b >= 0 ? static_cast<char>(b) : '?';
    }
    return out;
}

bool Next_Utf8(std::string_view text, std::size_t& at, char32_t& c) {
    if (at >= text.size()) return false;
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        c = lead;
        ++at;
        return true;
    }
    std::size_t more = 0;
    char32_t value = 0;
    // C0h and C1h are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        value = lead & 0x07;
    } else {
        return false;
    }
    if (text.size() - at <= more) return false;  // cut short
    for (std::size_t k = 1; k <= more; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 98 BA goes 2h, 98h, 263Ah.
        value = (value << 6) | (next & 0x3F);
    }
    // Smallest value that needs each count of continuation bytes; E0 80 80 decodes to 0, below
    // 800h, and is refused as overlong.
    constexpr char32_t Least[4] = {0, 0x80, 0x800, 0x10000};
    if (value < Least[more] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    at += more + 1;
    c = value;
    return true;
}

bool Starts_As_Utf16(std::string_view text) {
    // substr shortens rather than throws on a text under two bytes, which then matches neither
    // mark.
    return text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF";
}

}  // namespace pc
