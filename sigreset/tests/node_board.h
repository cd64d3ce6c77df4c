// The board of the tests in which a node of the board writes users' records
// while sigreset runs (live_board_test.cpp on a local disk, share_test.cpp
// through a network share): record n, what sigreset makes of it, and what a
// node writes into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

// The user file after a pass during which a node wrote records: `last[n]`
// is the node's last version of record n (0: it never wrote it). A record
// the node wrote keeps all of the node's bytes but the words (sigreset's
// later store of them may stand); any other is as the pass leaves it.
struct Node_Check {
    std::size_t Lost = 0;   // records whose node update was undone
    std::size_t Wrong = 0;  // records no node wrote, not as the pass leaves them
    std::size_t First_Bad = 0;
};
inline Node_Check Check_After_Node(const std::string& after, const std::vector<std::uint32_t>& last) {
    Node_Check c;
    for (std::size_t n = 1; n < last.size(); ++n) {
        const std::size_t at = n * Record;
        if (last[n] != 0) {
            if (after.compare(at, Words, Node_Record(n, last[n]), 0, Words) != 0 && c.Lost++ == 0) c.First_Bad = n;
        } else if (after.compare(at, Record, Reset_Record(n)) != 0 && c.Wrong++ == 0) {
            c.First_Bad = n;
        }
    }
    return c;
}

}  // namespace node_board
