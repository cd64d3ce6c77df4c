// The stores by which Patch_Records writes a record's few bytes through a
// view of the file, shared by every host's mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pc::internal {

// One store of the word's width at any address, so that a program stopped
// between two stores leaves each record with all of its bytes or none.
template <typename Word>
void Store_Word(volatile char* at, const unsigned char* bytes) {
    using Unaligned [[gnu::aligned(1), gnu::may_alias]] = Word;
    Word value;
    std::memcpy(&value, bytes, sizeof value);
    *reinterpret_cast<volatile Unaligned*>(at) = value;
}

// length is 1, 2, 4 or 8, the widths Patch_Records takes.
inline void Store(volatile char* at, const unsigned char* bytes, std::size_t length) {
    switch (length) {
        case 1: Store_Word<std::uint8_t>(at, bytes); break;
        case 2: Store_Word<std::uint16_t>(at, bytes); break;
        case 4: Store_Word<std::uint32_t>(at, bytes); break;
        default: Store_Word<std::uint64_t>(at, bytes); break;
    }
}

}  // namespace pc::internal
