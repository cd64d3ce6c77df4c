/*
 * Queues keys at the back and drains them from the front, so typing order survives.
 */
#include "pc/pending_keys.h"

#include "pc/backend.h"

namespace pc {

bool Pending_Keys::Add(std::uint8_t character, std::uint8_t scan) {
    if (keys_.size() >= Max_Pending_Keys) return false;
    keys_.push_back({character, scan});
    return true;
}

bool Pending_Keys::Hand_Over() {
    bool pushed = false;
    // A key is popped only after Keyboard_Push accepts it, so a refused one stays first for the
    // next call.
    while (!keys_.empty() && Keyboard_Push(keys_.front().Character, keys_.front().Scan)) {
        keys_.pop_front();
        pushed = true;
    }
    return pushed;
}

}  // namespace pc
