// Running a program on the emulated PC: main() picks the backend and hands the
// program's body to Run_Program, which starts the machine, runs the body,
// catches Halt, shows the last screen, gives the terminal back and returns the
// exit code.
#pragma once

#include "pc/backend.h"
#include "pc/machine.h"

namespace pc {

int Run_Program(Backend& backend, void (*body)(), Adapter adapter = Adapter::VGA);

}  // namespace pc
