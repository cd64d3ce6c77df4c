// The board of the tests in which a node of the board writes users' records
// while sigreset runs (live_board_test.cpp on a local disk, share_test.cpp
// through a network share): record n, what sigreset makes of it, and what a
// node writes into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "sigreset/sigreset.h"
#include "testing/board_files.h"

namespace node_board {

constexpr std::size_t Record = User_Record_Size;
constexpr std::size_t Words = Record - 4;  // where the two auto-signature words begin

// Every seventh record holds no user.
inline bool Holds_User(std::size_t n) { return n % 7 != 3; }

inline std::string Original_Record(std::size_t n) {
    const std::string name = Holds_User(n) ? "User " + std::to_string(n) : "";
    return testing_support::Bytes_Of(
        testing_support::User(name, static_cast<std::int16_t>(n % 30000), 7, static_cast<std::uint8_t>(n * 13)));
}

// Record n after sigreset: a user's two words -1, nothing else changed.
inline std::string Reset_Record(std::size_t n) {
    std::string r = Original_Record(n);
    if (Holds_User(n)) std::memset(r.data() + Words, 0xFF, 4);
    return r;
}

// The user file of `records` original records.
inline std::string Original_File(std::size_t records) {
    std::string b;
    b.reserve(records * Record);
    for (std::size_t n = 0; n < records; ++n) b += Original_Record(n);
    return b;
}

// Record n as a node writes it for its `version`th update: the user's name
// kept, every other byte of the board's new (and the words its own).
inline std::string Node_Record(std::size_t n, std::uint32_t version) {
    std::string r = Original_Record(n);
    for (std::size_t i = 1 + static_cast<unsigned char>(r[0]); i < Record; ++i)
        r[i] = static_cast<char>((version * 31 + i) | 1);
    return r;
}

}  // namespace node_board
