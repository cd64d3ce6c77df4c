// What a program says about itself when asked on its command line. The
// programs otherwise read no arguments (boards start them from batch files
// with whatever follows), so only a command line that is exactly one of
// --help, -h or --version is answered, and the answer touches nothing: no
// file of the board is opened and no screen is taken.
#pragma once

#include <optional>
#include <string_view>

namespace pc {

struct Program_Info {
    std::string_view Name;   // "protedit"
    std::string_view Usage;  // the text for --help, '\n'-ended lines
};

// With --help or -h as the only argument writes the usage, with --version
// the name and version, on standard output, and returns the exit code: 0, or
// Exit_Output_Lost (74) when the output could not be written (closed, a full
// disk, a reader that quit; standard error says so in the line the programs
// use for lost output). main calls it before
// Start_Process, which would put /dev/null in place of a closed standard
// output. Any other command line gives nullopt: the program runs as always.
std::optional<int> Answer_Info_Request(int argc, const char* const* argv, const Program_Info& info);

}  // namespace pc
