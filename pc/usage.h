// What a program says about itself when asked on its command line, and what
// it says to a command line it does not take. Boards start the programs from
// batch files with whatever follows, so arguments that do not begin with '-'
// (/X, names, numbers) are ignored, and so is everything after a lone "--";
// an option the program does not know is refused instead of running the job
// it was perhaps meant to change. /? (and -?, /h) asks for help, as on DOS.
// The answers touch nothing: no file of the board is opened and no screen
// is taken.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pc {

// What --help says that depends on the build (pc/host_backend.h): the
// settings that the linked backend reads, as lines of the Environment list,
// and the line that says where the program's documents are.
struct Host_Help {
    std::string_view Backend_Settings;
    std::string Manual;  // "Manual: man protedit\n"
};

struct Program_Info {
    std::string_view Name;  // "protedit"
    // The text for --help, '\n'-ended lines, up to the end of its list of
    // settings, which the backend's follow when Backend_Settings is set.
    std::string_view Usage;
    // Options the program reads itself. A command line that begins with one
    // of them is the program's to read; one of them further on is refused.
    std::span<const std::string_view> Commands = {};
    // Options that change how the program runs, taken anywhere before a lone
    // "--" ("--if-idle"); the program looks for them with Has_Option.
    std::span<const std::string_view> Options = {};
    // The rest of --help after a blank line: the exit status list. The
    // line of Host_Help::Manual ends it.
    std::string_view Exit_Status = {};
    bool Backend_Settings = false;  // the program reads the backend's settings
};

// Answers the command line when it is not the program's to run: with --help
// or -h (or /?, -?, /h, /H, as DOS users ask) writes the usage (with what
// `host` says), with --version the name and version, on standard output,
// and returns the exit code: 0, or Exit_Output_Lost (74) when the
// output could not be written (closed, a full disk, a reader that quit;
// standard error says so in the line the programs use for lost output). An
// option that the program does not know (an argument beginning with '-',
// before a lone "--", that is neither one of these nor the first argument
// and one of info.Commands, nor one of info.Options) is refused with
// Usage_Error. main calls it before Start_Process, which would put
// /dev/null in place of a closed standard output. Any other command line
// gives nullopt: the program runs.
std::optional<int> Answer_Info_Request(int argc, const char* const* argv, const Program_Info& info,
                                       const Host_Help& host);

// Whether `option` is among the arguments, before a lone "--".
bool Has_Option(int argc, const char* const* argv, std::string_view option);

// One line on standard error, "<name>: <what> (see <name> --help)", and
// Exit_Usage for the caller to end with.
int Usage_Error(const Program_Info& info, std::string_view what);

}  // namespace pc
