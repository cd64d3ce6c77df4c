/*
 * Puts a small shell between the harness and the program under test. The fork splits the roles:
 * the job takes the foreground and returns to its caller, while the parent waits, optionally reads
 * leftover terminal input, and copies the job's exit status or signal to its own end.
 */
#include "testing/job_shell.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "testing/clock.h"

namespace testing_support {
namespace {

// The shell after its job: takes the terminal back, reads it for ms as raw
// bytes, and writes them escaped between the markers.
void Read_As_Shell(int ms) {
    ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(0, ::getpgrp());
    termios saved{};
    ::tcgetattr(0, &saved);
    termios raw = saved;
    // Without line mode, input lacking a newline can be read too; without echo it does not appear
    // a second time in the output.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSANOW, &raw);
    std::string got;
    const std::uint64_t until = Now_Ms() + static_cast<std::uint64_t>(ms);
    for (std::uint64_t now = Now_Ms(); now < until; now = Now_Ms()) {
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(until - now)) <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    }
    ::tcsetattr(0, TCSANOW, &saved);
    std::string line = std::string("\r\n") + Shell_Marker;
    for (unsigned char c : got) {
        static const char hex[] = "0123456789abcdef";
        // A ']' in the input is escaped so that the first one after the marker is the end: "a]"
        // followed by a newline becomes a\x5d\x0a.
        if (c >= 0x20 && c < 0x7F && c != ']') {
            line += static_cast<char>(c);
        } else {
            line += "\\x";
            line += hex[c >> 4];
            line += hex[c & 15];
        }
    }
    line += "]\r\n";
    [[maybe_unused]] const ssize_t w = ::write(1, line.data(), line.size());
}

}  // namespace

bool Become_Job(int report, int shell_reads_ms) {
    const pid_t job = ::fork();
    if (job < 0) return false;
    if (job == 0) {
        ::setpgid(0, 0);
        ::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(0, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
        // SIGTTOU was ignored only so that taking the terminal from the background would not stop
        // the job; it is back at its default because an ignored signal stays ignored across exec.
        return true;  // goes on to exec the program
    }
    ::close(report);
    ::setpgid(job, job);
    // Both processes call setpgid, so the group exists whichever runs first. The wait is repeated
    // when a signal interrupts it.
    int st = 0;
    while (::waitpid(job, &st, 0) != job) {
    }
    if (shell_reads_ms > 0) Read_As_Shell(shell_reads_ms);
    // Raising the same signal at its default action lets the harness see the job's death by
    // signal, not an ordinary exit code.
    if (WIFSIGNALED(st)) {
        ::signal(WTERMSIG(st), SIG_DFL);
        ::kill(::getpid(), WTERMSIG(st));
    }
    ::_exit(WIFEXITED(st) ? WEXITSTATUS(st) : 1);
}

}  // namespace testing_support
