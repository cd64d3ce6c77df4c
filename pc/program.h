// Running a program on the emulated PC: main() first calls Start_Process,
// picks the backend and hands the program's body to Run_Program, which starts
// the machine, runs the body, catches Halt, shows the last screen, gives the
// terminal back and returns the exit code.
#pragma once

#include <string_view>

#include "pc/backend.h"
#include "pc/machine.h"

namespace pc {

// The exit code of a run that did its work but whose standard output could
// not be written in full (a reader that quit, a full disk, an I/O error).
// A run that also failed otherwise ends with that failure's own code.
constexpr int Exit_Output_Lost = 74;
// The exit code of a command line the program does not take (an option it
// does not know, an argument missing or one too many): nothing was opened.
constexpr int Exit_Usage = 64;

// Process start, the first thing main does, before anything opens a file:
// descriptors 0, 1 and 2 that are closed are opened on /dev/null (so that no
// board file can become standard output and receive the program's lines),
// and SIGPIPE and SIGXFSZ are ignored (a reader that quits, a file-size
// limit reached: a failed write, not the end of a run half done). `name` prefixes the program's own messages. When
// /dev/null cannot be opened the process ends at once with Exit_Output_Lost,
// having touched nothing.
void Start_Process(std::string_view name);
// Whether standard input was closed when Start_Process found it so (and put
// /dev/null in its place): a program told to read it can say so.
bool Standard_Input_Was_Closed();
// The same for standard output: a program whose output is its result says
// it was not written rather than passing /dev/null's silence for success.
bool Standard_Output_Was_Closed();

// A line for standard error at the end of the run, once the terminal is the
// user's again (a line written over the full screen would be lost): what a
// screen could not show whole. A message, UTF-8 (see pc/crt.h). Only the current run's lines are written.
void Note_At_End(std::string_view line);

// Runs the body. When line output failed during the run, one line on
// standard error says so after the terminal is given back, and a run that
// would have ended with 0 ends with Exit_Output_Lost.
int Run_Program(Backend& backend, void (*body)(), Adapter adapter = Adapter::VGA);

}  // namespace pc
