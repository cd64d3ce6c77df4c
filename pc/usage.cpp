// Answers --help, -h and --version on standard output, and refuses options
// that a program does not know.
#include "pc/usage.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "pc/program.h"
#include "pc/version.h"

namespace pc {

namespace {

// Writes all of text to the descriptor; false with errno set when it could
// not (a full disk, a closed descriptor, a reader gone).
bool Write_All(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

int Usage_Error(const Program_Info& info, std::string_view what) {
    const std::string line = std::string(info.Name) + ": " + std::string(what) + " (see " +
                             std::string(info.Name) + " --help)\n";
    // The exit code tells even when standard error takes nothing.
    [[maybe_unused]] const bool told = Write_All(STDERR_FILENO, line);
    return Exit_Usage;
}

std::optional<int> Answer_Info_Request(int argc, const char* const* argv, const Program_Info& info) {
    const auto is_command = [&info](std::string_view argument) {
        for (const std::string_view command : info.Commands)
            if (argument == command) return true;
        return false;
    };
    if (argc >= 2 && argv[1] != nullptr && is_command(argv[1])) return std::nullopt;
    std::string_view request;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") break;
        if (argument.empty() || argument[0] != '-') continue;
        if (argument == "--help" || argument == "-h" || argument == "--version") {
            if (request.empty()) request = argument;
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
        answer = info.Usage;
    // A reader that quit is a failed write, told and ended with the code of
    // lost output, as the programs' other output is, rather than a silent
    // death by SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    if (Write_All(STDOUT_FILENO, answer)) return 0;
    const std::string error = std::string(info.Name) + ": cannot write standard output: " +
                              std::strerror(errno) + "\n";
    // Whether standard error takes the line or not, the exit code tells: there
    // is nowhere else to say it.
    [[maybe_unused]] const bool told = Write_All(STDERR_FILENO, error);
    return Exit_Output_Lost;
}

}  // namespace pc
