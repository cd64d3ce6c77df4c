// The console toolkit's state and start-up.
#include "console/console.h"

#include "console/keys.h"
#include "console/private/state.h"
#include "console/regions.h"
#include "console/screen_writer.h"
#include "pc/crt.h"

namespace console {

namespace {
Console_State Console;
}  // namespace

namespace internal {
Console_State& Mutable_State() { return Console; }
}  // namespace internal

const Console_State& State() { return Console; }

void Init_Console() {
    Console = Console_State{};
    pc::Crt_Init();
    Init_Screen_Writer();
    Init_Key_Input();
    Init_Regions();
}

// An idle hook of the program's own is called on every poll while Read_Key
// waits, so the console's key test must not sleep until input with one
// installed; the default hook does nothing and lets an idle program sleep.
void Set_Idle_Hook(Idle_Procedure hook) {
    Console.Idle_Hook = hook != nullptr ? hook : No_Idle;
    pc::Set_Idle_Sleep(Console.Idle_Hook == No_Idle);
}
void Reset_Idle_Hook() { Set_Idle_Hook(No_Idle); }
void Set_Key_Filter(Key_Filter_Procedure filter) { Console.Key_Filter = filter != nullptr ? filter : No_Filter; }
void Reset_Key_Filter() { Console.Key_Filter = No_Filter; }
void Set_Mouse_Sensitivity(std::int16_t cells) { Console.Mouse_Sensitivity = cells; }

}  // namespace console
