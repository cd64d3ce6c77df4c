// The character set of the user's terminal, as the locale names it. In a
// UTF-8 locale every code page 437 glyph goes out as its Unicode character and
// typed text arrives as UTF-8. In any other locale, as curses programs do,
// only ASCII goes out (lines and boxes in the terminal's line-drawing set) and
// typed bytes are characters of that set.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pc::term {

enum class Charset : std::uint8_t {
    Utf8,
    Latin1,  // ISO 8859-1
    Latin9,  // ISO 8859-15: Latin-1 with the euro sign and eight letters changed
    Ascii,   // every other set, the C locale's ASCII included
};

// A character set's name as nl_langinfo(CODESET) or a setting gives it
// ("UTF-8", "utf8", "ISO-8859-1", "latin1", "ISO-8859-15", "latin9",
// "ANSI_X3.4-1968", "ascii"); nothing for a name it does not know.
std::optional<Charset> Charset_Named(std::string_view name);

// The set of the locale's codeset name: a set not named above is Ascii.
Charset Charset_For_Codeset(std::string_view codeset);

// The Unicode character of a byte 80h-FFh of an 8-bit set (Latin1, Latin9).
char32_t Latin_Character(Charset set, std::uint8_t byte);

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), read
// without changing the program's own locale. A locale that is not installed
// is the C locale, as for any program.
Charset Locale_Charset();

}  // namespace pc::term
