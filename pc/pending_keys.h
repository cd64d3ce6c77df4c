// Typed keys that a real backend has read and that wait for room in the
// keyboard BIOS's buffer of 16: the rule every real backend follows
// (pc/backends/terminal, pc/backends/windows_console), so that a paste or a flood of keys ends alike
// on every host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace pc {

// Far more than any field takes, so a paste arrives whole; beyond it keys
// are dropped, as the PC's keyboard dropped what its buffer could not hold,
// so that a flood of input costs no more than this many keys of work and
// the program stays responsive.
constexpr std::size_t Max_Pending_Keys = 4096;

class Pending_Keys {
public:
    // Queues a key behind the others; false, the key dropped, when
    // Max_Pending_Keys wait already.
    bool Add(std::uint8_t character, std::uint8_t scan);
    // Hands the waiting keys, oldest first, to the keyboard buffer
    // (Keyboard_Push) while it has room; whether it took any.
    bool Hand_Over();
    void Clear() { keys_.clear(); }
    std::size_t Size() const { return keys_.size(); }

private:
    struct Key {
        std::uint8_t Character, Scan;
    };
    std::deque<Key> keys_;
};

}  // namespace pc
