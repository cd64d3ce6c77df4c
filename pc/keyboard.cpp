// The keyboard BIOS's type-ahead buffer: keystrokes as (character, scan code)
// pairs, first in first out, 16 of them at most. The backend fills it; the
// console's key test and key read empty it.
#include <array>

#include "pc/backend.h"
#include "pc/private/machine_state.h"

namespace pc {

namespace {

constexpr std::size_t Buffer_Keys = 16;

struct Keystroke_Pair {
    std::uint8_t Character = 0;
    std::uint8_t Scan = 0;
};

struct Keyboard_State {
    std::array<Keystroke_Pair, Buffer_Keys> Buffer{};
    std::size_t Head = 0;   // oldest keystroke
    std::size_t Count = 0;  // keystrokes waiting
};

Keyboard_State Keyboard;

}  // namespace

bool Keyboard_Push(std::uint8_t character, std::uint8_t scan) {
    if (Keyboard.Count == Buffer_Keys) return false;
    Keyboard.Buffer[(Keyboard.Head + Keyboard.Count) % Buffer_Keys] = {character, scan};
    ++Keyboard.Count;
    return true;
}

bool Keyboard_Full() { return Keyboard.Count == Buffer_Keys; }

namespace internal {

void Reset_Keyboard() { Keyboard = Keyboard_State{}; }

bool Keyboard_Has_Key() { return Keyboard.Count > 0; }

bool Keyboard_Pop(std::uint8_t& character, std::uint8_t& scan) {
    if (Keyboard.Count == 0) return false;
    const Keystroke_Pair key = Keyboard.Buffer[Keyboard.Head];
    Keyboard.Head = (Keyboard.Head + 1) % Buffer_Keys;
    --Keyboard.Count;
    character = key.Character;
    scan = key.Scan;
    return true;
}

}  // namespace internal

}  // namespace pc
