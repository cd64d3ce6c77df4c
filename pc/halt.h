// Ending a program with an exit code. Every program, and the form engine's
// error report, ends through Halt: it unwinds to Run_Program (pc/program.h),
// which puts the console back in order and returns the code to main, so a
// test can run a whole program in-process and look at its exit code.
#pragma once

namespace pc {

struct Program_Exit {
    int Code;
};

[[noreturn]] void Halt(int code);

}  // namespace pc
