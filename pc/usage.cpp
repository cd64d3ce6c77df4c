// Answers --help, -h and --version on standard output.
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

std::optional<int> Answer_Info_Request(int argc, const char* const* argv, const Program_Info& info) {
    if (argc != 2 || argv[1] == nullptr) return std::nullopt;
    const std::string_view argument = argv[1];
    std::string answer;
    if (argument == "--help" || argument == "-h")
        answer = info.Usage;
    else if (argument == "--version")
        answer = std::string(info.Name) + " " + std::string(Tools_Version) + "\n";
    else
        return std::nullopt;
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
