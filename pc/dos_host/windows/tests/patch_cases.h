// The small file of the Windows Patch_Records tests (windows_patch_test.cpp,
// windows_share_test.cpp): ten records of ten bytes, each its own letter;
// the patch writes "XYZW" at byte 6 of records 1, 4 and 8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace patch_cases {

inline const std::string Before = "aaaaaaaaaabbbbbbbbbbccccccccccddddddddddeeeeeeeeeeffffffffff"
                                  "gggggggggghhhhhhhhhhiiiiiiiiiijjjjjjjjjj";
inline constexpr std::uint64_t Records[] = {1, 4, 8};

// The file after the first `done` of the records were patched, cut to `size`.
inline std::string Patched(std::size_t done, std::size_t size) {
    std::string s = Before;
    for (std::size_t i = 0; i < done; ++i) s.replace(Records[i] * 10 + 6, 4, "XYZW");
    return s.substr(0, size);
}

}  // namespace patch_cases
