// Read-only introspection of the emulated PC for tests: what the programs
// did to the hardware (port reads, interrupt flag, video memory accesses,
// BIOS and driver calls) and the display state. Nothing here changes the
// machine or counts as an access.
#pragma once

#include <cstdint>

namespace pc::peek {

struct Counters {
    std::uint64_t Status_Port_Reads = 0;        // reads of port 3DAh
    std::uint64_t Cli = 0;                      // Disable_Interrupts calls
    std::uint64_t Sti = 0;                      // Enable_Interrupts calls
    std::uint64_t Video_Accesses_Disabled = 0;  // video memory accesses with interrupts off
    std::uint64_t Video_Accesses_Enabled = 0;   // ... and with interrupts on
    std::uint64_t Int10_Calls = 0;
    std::uint64_t Int33_Calls = 0;
};

// Since the machine was started.
Counters Machine_Counters();
bool Interrupts_Enabled();
std::uint8_t Cursor_Start_Line();
std::uint8_t Cursor_End_Line();
std::uint8_t Video_Mode();
bool Screen_Taken();
// What the display showed is the backend's to tell (the headless backend
// keeps every presented frame), not video memory's.

}  // namespace pc::peek
