/*
 * Reads the shared Machine's fields directly, not through Intr or Port_In, so looking adds nothing
 * to the counts.
 */
#include "pc/peek.h"

#include "pc/private/machine_state.h"

namespace pc::peek {

using internal::Machine;

// Returns a copy; to measure one stretch, subtract two: 12 port reads before and 15 after mean 3.
Counters Machine_Counters() {
    Counters c;
    c.Status_Port_Reads = Machine.Status_Reads;
    c.Cli = Machine.Cli_Count;
    c.Sti = Machine.Sti_Count;
    c.Video_Accesses_Disabled = Machine.Video_Accesses_Disabled;
    c.Video_Accesses_Enabled = Machine.Video_Accesses_Enabled;
    c.Int10_Calls = Machine.Int10_Calls;
    c.Int33_Calls = Machine.Int33_Calls;
    return c;
}

// Unlike the counters, these give the state at the moment of the call.
bool Interrupts_Enabled() { return Machine.Interrupts_Enabled; }
std::uint8_t Cursor_Start_Line() { return Machine.Cursor_Start; }
std::uint8_t Cursor_End_Line() { return Machine.Cursor_End; }
std::uint8_t Video_Mode() { return Machine.Video_Mode; }
bool Screen_Taken() { return Machine.Screen_Taken; }

}  // namespace pc::peek
