// The emulated PC's internal state, shared by the files of pc/ that implement
// the machine (memory, video BIOS, mouse driver, keyboard BIOS, console,
// program run). Nothing outside pc/ includes this header; tests look at the
// machine through pc/peek.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pc/backend.h"
#include "pc/machine.h"

namespace pc::internal {

// Physical memory the machine has: the interrupt vector table at the bottom
// and the two 32 KiB text-mode windows. Every other address is open bus.
constexpr std::uint32_t Vector_Table_Bytes = 0x400;
constexpr std::uint32_t Mono_Base = 0xB0000;
constexpr std::uint32_t Colour_Base = 0xB8000;
constexpr std::uint32_t Text_Window_Bytes = 0x8000;

struct Machine_State {
    Backend* Attached = nullptr;
    Adapter Fitted = Adapter::VGA;
    std::array<std::uint8_t, Vector_Table_Bytes> Vector_Table{};
    std::array<std::uint8_t, Text_Window_Bytes> Mono_Memory{};
    std::array<std::uint8_t, Text_Window_Bytes> Colour_Memory{};
    std::uint8_t Video_Mode = 3;
    std::uint8_t Cursor_Start = 6;
    std::uint8_t Cursor_End = 7;
    bool Interrupts_Enabled = true;
    bool Screen_Taken = false;
    bool Input_Lost = false;  // the backend's terminal has gone (Input_Lost)
    // Bumped by everything that changes what a Frame shows, so that a wait
    // presents only when there is something new.
    std::uint64_t Generation = 0;
    std::uint64_t Presented_Generation = 0;
    bool Presented_Once = false;
    unsigned Status_Phase = 0;  // position in the 3DAh status cycle
    std::uint32_t Heap_Free = 0;

    // Introspection counters (pc/peek.h).
    std::uint64_t Status_Reads = 0;
    std::uint64_t Cli_Count = 0;
    std::uint64_t Sti_Count = 0;
    std::uint64_t Video_Accesses_Disabled = 0;
    std::uint64_t Video_Accesses_Enabled = 0;
    std::uint64_t Int10_Calls = 0;
    std::uint64_t Int33_Calls = 0;
};

extern Machine_State Machine;

// The displayed page: 4000 bytes of character/attribute pairs.
std::uint8_t* Displayed_Page();

// Takes the screen from the backend the first time the program needs it. If
// the backend has none, says so on standard error and ends the program with
// exit code 1.
void Ensure_Screen();
// Something a Frame shows has changed.
inline void Touch_Display() { ++Machine.Generation; }
// Presents the current frame if the screen is taken and anything changed
// since the last presentation.
void Present_If_Changed();

// Start-up routines of the parts of the machine, called by Start_Machine.
void Reset_Keyboard();
void Reset_Mouse(bool installed);
void Reset_Console();

// Console internals used by the machine and the program run.
int Console_Cursor_Column();
int Console_Cursor_Row();
// Sends buffered line output to the backend.
void Flush_Line_Output();
// End of run: pending line output goes out, and a taken screen is presented.
void Finish_Console();
// After Finish_Console and the backend's shutdown: makes the line output
// final and returns the error number of the first line output that failed
// during the run (0: none).
int Finish_Line_Output();

// Keyboard BIOS internals used by the console.
bool Keyboard_Has_Key();
// Removes the oldest keystroke; returns false when the buffer is empty.
bool Keyboard_Pop(std::uint8_t& character, std::uint8_t& scan);

// Interrupt services.
void Video_Bios(Registers& regs);
void Mouse_Driver(Registers& regs);

}  // namespace pc::internal
