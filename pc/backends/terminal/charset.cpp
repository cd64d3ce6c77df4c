/*
 * Reduces a codeset name, the locale's own included, to one of four character sets, falling back
 * to Ascii, and maps single bytes of the two Latin sets to Unicode.
 */
#include "pc/backends/terminal/charset.h"

#include <langinfo.h>
#include <locale.h>

#include <string>

namespace pc::term {

std::optional<Charset> Charset_Named(std::string_view name) {
    // Case, hyphens and underscores do not count: "utf8", "UTF-8", "iso_8859-1".
    std::string n;
    for (char c : name) {
        if (c == '-' || c == '_') continue;
        // Plain arithmetic on a-z keeps the folding independent of the program's locale:
        // "iso_8859-1" becomes "ISO88591".
        n += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (n == "UTF8") return Charset::Utf8;
    if (n == "ISO88591" || n == "LATIN1") return Charset::Latin1;
    if (n == "ISO885915" || n == "LATIN9") return Charset::Latin9;
    // Dots survive the folding, so "ANSI_X3.4-1968" arrives here as "ANSIX3.41968".
    if (n == "ANSIX3.41968" || n == "ASCII" || n == "USASCII") return Charset::Ascii;
    return std::nullopt;
}

Charset Charset_For_Codeset(std::string_view codeset) { return Charset_Named(codeset).value_or(Charset::Ascii); }

char32_t Latin_Character(Charset set, std::uint8_t byte) {
    // Only the eight changed positions need a table: A4h is U+20AC in Latin9 but falls through to
    // U+00A4 in Latin1.
    if (set == Charset::Latin9) {
        switch (byte) {
            case 0xA4: return 0x20AC;  // euro sign
            case 0xA6: return 0x0160;  // S caron
            case 0xA8: return 0x0161;
            case 0xB4: return 0x017D;  // Z caron
            case 0xB8: return 0x017E;
            case 0xBC: return 0x0152;  // OE
            case 0xBD: return 0x0153;
            case 0xBE: return 0x0178;  // Y diaeresis
            default: break;
        }
    }
    return byte;  // Latin-1 is the first 256 code points
}

Charset Locale_Charset() {
    const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return Charset::Ascii;
    // The returned name may live inside the locale object, so it must be reduced to an enum value
    // before freelocale.
    const Charset set = Charset_For_Codeset(nl_langinfo_l(CODESET, locale));
    freelocale(locale);
    return set;
}

}  // namespace pc::term
