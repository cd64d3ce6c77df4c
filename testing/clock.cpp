/*
 * Folds the monotonic clock's seconds and nanoseconds into whole milliseconds: 2 s and 5,999,999
 * ns give 2005.
 */
#include "testing/clock.h"

#include <time.h>

namespace testing_support {

std::uint64_t Now_Ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000 + static_cast<std::uint64_t>(t.tv_nsec) / 1000000;
}

}  // namespace testing_support
