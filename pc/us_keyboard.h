// The US keyboard layout, shared by both backends: which key types each ASCII
// character, by the scan code the keyboard BIOS stores with it.
#pragma once

#include <cstdint>

namespace pc {

// The scan code of the key that types this character (shifted characters
// share their key's code; a control character is its letter's key, as Ctrl
// types it). 0: no key types it, or it is not ASCII.
std::uint8_t Scan_For_Ascii(std::uint8_t ascii);

}  // namespace pc
