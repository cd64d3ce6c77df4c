// Answers --help, -h and --version (and the DOS way of asking for help) on
// standard output, and refuses options that a program does not know.
#include "pc/usage.h"

#include <cstring>
#include <string>

#include "pc/glyph_text.h"
#include "pc/private/host_process.h"
#include "pc/program.h"
#include "pc/standard_streams.h"
#include "pc/version.h"

namespace pc {

namespace {

// What DOS and Windows users type to ask a program for help: /? and /h in
// either case, and -?. Any other argument that begins with '/' stays one
// that a batch file passes and the program ignores.
bool Dos_Help_Request(std::string_view argument) {
    return argument == "/?" || argument == "-?" || argument == "/h" || argument == "/H";
}

}  // namespace

int Usage_Error(const Program_Info& info, std::string_view what) {
    // What the user typed is quoted with its control characters as glyphs:
    // an argument cannot drive the terminal through the message.
    const std::string line = std::string(info.Name) + ": " + Printable(what) + " (see " +
                             std::string(info.Name) + " --help)\n";
    // The exit code tells even when standard error takes nothing.
    [[maybe_unused]] const int told = Write_Standard_Error(line);
    return Exit_Usage;
}

bool Has_Option(int argc, const char* const* argv, std::string_view option) {
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") break;
        if (argument == option) return true;
    }
    return false;
}

std::optional<int> Answer_Info_Request(int argc, const char* const* argv, const Program_Info& info,
                                       const Host_Help& host) {
    const auto is_command = [&info](std::string_view argument) {
        for (const std::string_view command : info.Commands)
            if (argument == command) return true;
        return false;
    };
    const auto is_option = [&info](std::string_view argument) {
        for (const std::string_view option : info.Options)
            if (argument == option) return true;
        return false;
    };
    if (argc >= 2 && argv[1] != nullptr && is_command(argv[1])) return std::nullopt;
    std::string_view request;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") break;
        if (Dos_Help_Request(argument)) {
            if (request.empty()) request = "--help";
            continue;
        }
        if (argument.empty() || argument[0] != '-') continue;
        if (argument == "--help" || argument == "-h" || argument == "--version") {
            if (request.empty()) request = argument;
        } else if (is_option(argument)) {
            continue;
        } else if (is_command(argument)) {
            return Usage_Error(info, std::string(argument) + " must be the first argument");
        } else {
            return Usage_Error(info, "unknown option " + std::string(argument));
        }
    }
    std::string answer;
    if (request.empty()) return std::nullopt;
    if (request == "--version")
        answer = std::string(info.Name) + " " + std::string(Tools_Version) + "\n";
    else
        answer = std::string(info.Usage) + std::string(info.Backend_Settings ? host.Backend_Settings : "") + "\n" +
                 std::string(info.Exit_Status) + "\n" + host.Manual;
    // A reader that quit is a failed write, told and ended with the code of
    // lost output, as the programs' other output is, rather than a silent
    // death by SIGPIPE.
    internal::Ignore_Broken_Pipe();
    const int error = Write_Standard_Output(answer);
    if (error == 0) return 0;
    const std::string line =
        std::string(info.Name) + ": cannot write standard output: " + std::strerror(error) + "\n";
    // Whether standard error takes the line or not, the exit code tells: there
    // is nowhere else to say it.
    [[maybe_unused]] const int told = Write_Standard_Error(line);
    return Exit_Output_Lost;
}

}  // namespace pc
