// The Windows console's input records as the PC's: a key event becomes the
// (character, scan code) pair the keyboard BIOS stores, a mouse event the
// motion and buttons of the mouse driver. Pure: no console call, no clock.
#pragma once

#include <windows.h>

#include <cstdint>

#include "pc/enhanced_keyboard.h"

namespace pc::windows_console {

// What the key events before one tell about it: whether keypad digits went
// down with Alt held since Alt last went down (an Alt-keypad entry).
struct Alt_Entry {
    bool Digits = false;
};

// The pair one press of this key event stores (the backend repeats it
// wRepeatCount times), or none (Exists() false): a release, a modifier key
// alone, a key the PC keyboard does not have, a character code page 437 does
// not have, an Alt-keypad digit while the character is being composed. The
// composed character comes with the release of Alt and is typed then, and
// only then: after Alt with a letter (Alt-D) the console may hand the letter
// over with the release of Alt too, which is no character typed. `entry`
// carries the Alt-keypad entry from one event to the next.
// AltGr (Right Alt with Left Ctrl, as the console reports it) with a
// character types the character. Alt and Ctrl with a character key give the
// enhanced keyboard's Alt and Ctrl codes of the US layout's key, whatever
// character the console made of it.
Bios_Key Bios_For_Key_Event(Alt_Entry& entry, const KEY_EVENT_RECORD& event);

// Where the pointer was at the last mouse event.
struct Pointer {
    bool Known = false;
    short Column = 0;
    short Row = 0;
};

// What one mouse event tells: the buttons now held (bit 0 left, bit 1
// right), the window cell under the console's own pointer (where the driver's
// pointer follows it, pc::Follow_Pointer), and the wheel's steps (negative: up).
struct Mouse_Report {
    std::uint8_t Buttons = 0;
    int Column = 0;  // the cell under the pointer, from 0
    int Row = 0;
    int Wheel_Steps = 0;
};

// A wheel event turns the wheel one step a notch (a fine wheel's part of a
// notch is a step too) and leaves the place alone, the last one (the console
// reports the wheel's position in other units); the horizontal wheel, which
// the PC's mouse has not, does nothing.
Mouse_Report Mouse_For_Event(Pointer& last, const MOUSE_EVENT_RECORD& event);

}  // namespace pc::windows_console
