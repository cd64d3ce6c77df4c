// Test support: the monotonic clock every wait of the harness measures with.
#pragma once

#include <cstdint>

namespace testing_support {

// Milliseconds of the monotonic clock (not the time of day).
std::uint64_t Now_Ms();

}  // namespace testing_support
