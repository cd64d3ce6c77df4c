// Counted strings: one length byte followed by a fixed number of character
// bytes, exactly as the board stores texts in its records and files. The same
// type is used for record fields, file names and form field targets, so a form
// can write straight into a record.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

template <std::size_t N>
struct CountedString {
    static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 characters");
    static constexpr std::size_t Capacity = N;

    std::uint8_t Length = 0;
    char Chars[N] = {};

    CountedString() = default;
    CountedString(std::string_view text) { Assign(text); }  // NOLINT: texts convert like the board's strings

    // Takes the text, cut to the capacity. The bytes after the new end keep
    // whatever they held: only the length byte says where the text ends.
    void Assign(std::string_view text) {
        const std::size_t n = std::min(text.size(), N);
        std::copy_n(text.data(), n, Chars);
        Length = static_cast<std::uint8_t>(n);
    }
    // The significant characters. A length byte above the capacity (a damaged
    // record) is read as the capacity.
    std::string_view View() const { return {Chars, std::min<std::size_t>(Length, N)}; }
    std::string Str() const { return std::string(View()); }
    std::size_t Size() const { return std::min<std::size_t>(Length, N); }
    bool Empty() const { return Length == 0; }
};

static_assert(sizeof(CountedString<1>) == 2);
static_assert(sizeof(CountedString<30>) == 31);
static_assert(sizeof(CountedString<80>) == 81);
static_assert(sizeof(CountedString<255>) == 256);

using String255 = CountedString<255>;

// A reference to some caller's counted string together with its capacity: the
// form engine's field target. Made from any CountedString<N>.
struct StringRef {
    std::uint8_t* LengthByte = nullptr;
    char* Chars = nullptr;
    std::uint8_t Capacity = 0;

    StringRef() = default;
    template <std::size_t N>
    StringRef(CountedString<N>& s)  // NOLINT: binding a target is meant to read plainly
        : LengthByte(&s.Length), Chars(s.Chars), Capacity(static_cast<std::uint8_t>(N)) {}

    bool Bound() const { return LengthByte != nullptr; }
    std::string_view View() const {
        return {Chars, std::min<std::size_t>(*LengthByte, Capacity)};
    }
    // Stores the text, cut to the target's capacity.
    void Assign(std::string_view text) const {
        const std::size_t n = std::min<std::size_t>(text.size(), Capacity);
        std::copy_n(text.data(), n, Chars);
        *LengthByte = static_cast<std::uint8_t>(n);
    }
};
