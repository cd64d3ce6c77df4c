// The console toolkit's state and its one start-up.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace console {

using Idle_Procedure = void (*)();
using Key_Filter_Procedure = void (*)(std::uint8_t& code);

// The default hooks: Idle_Hook does nothing, Key_Filter leaves the code as it is.
inline void No_Idle() {}
inline void No_Filter(std::uint8_t&) {}

// What the toolkit found at start-up and the hooks that Read_Key calls. Each
// unit's start-up sets its part; nothing else changes it but the setters below.
struct Console_State {
    std::uint16_t Video_Segment = pc::Colour_Segment;  // B000h in mode 7, else B800h
    bool Snow_Check = false;               // wait for a retrace before each video memory access
    std::uint8_t Screen_Rows = 25;         // text rows of the screen
    bool Mouse_Present = false;            // a mouse driver answered; else no mouse service is called
    std::int16_t Mouse_Sensitivity = 1;    // horizontal dead zone of Read_Key, in cells
    Idle_Procedure Idle_Hook = No_Idle;    // called on every poll while Read_Key waits
    Key_Filter_Procedure Key_Filter = No_Filter;  // sees every finished code before Read_Key returns it
};

const Console_State& State();

// The toolkit's start-up in its one order: the machine's console (ordinary
// output and key input, the window the whole screen), then
// Init_Screen_Writer, Init_Key_Input, Init_Regions. Every member of the
// state is set anew.
void Init_Console();

void Set_Idle_Hook(Idle_Procedure hook);
void Reset_Idle_Hook();
void Set_Key_Filter(Key_Filter_Procedure filter);
void Reset_Key_Filter();
void Set_Mouse_Sensitivity(std::int16_t cells);

}  // namespace console
