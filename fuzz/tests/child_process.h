// Test support for running a built program as a real process: in a given
// directory, with its standard output and error on a pipe (or on a
// pseudo-terminal), optionally with a file size limit (the disk "fills up"
// there: writes beyond it fail) and, when the tests run as root, as an
// unprivileged user so that directory permissions bind it. Every wait has a
// timeout, so a program that hangs fails the test instead of stalling it.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace fault_testing {

constexpr uid_t Nobody = 65534;

struct Launch {
    std::string Program;              // path of the binary
    std::string Directory;            // its current directory
    std::vector<std::string> Environment;  // extra NAME=value entries
    std::int64_t File_Size_Limit = -1;  // bytes; -1 for none
    bool As_Nobody = false;            // drop root before the program starts
    bool On_Terminal = false;          // a new session on a pseudo-terminal
    bool Discard_Output = false;       // stdout and stderr to /dev/null: the program never waits on a reader
};

struct Child {
    pid_t Pid = -1;
    int Output = -1;        // read end: the program's stdout and stderr, or the terminal's master
    std::string Terminal;   // the slave's path when On_Terminal
    termios Initial{};      // the terminal's settings before the program started
    termios Final{};        // ... and after it ended (set by Wait_For_End)
    int Slave_Held = -1;    // kept open so that the master reads no hang-up before the program opens it
    bool Ended = false;     // reaped; Status is its wait status
    int Status = 0;
};

inline std::uint64_t Now_Ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000 + static_cast<std::uint64_t>(t.tv_nsec) / 1000000;
}

// Starts the program; returns a Child with Pid -1 when that failed.
inline Child Start(const Launch& how) {
    Child c;
    int read_end = -1, write_end = -1;
    if (how.On_Terminal) {
        read_end = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (read_end < 0 || grantpt(read_end) != 0 || unlockpt(read_end) != 0) return c;
        c.Terminal = ptsname(read_end);
        // 80x25, as the board's screen.
        const int slave = open(c.Terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0) return c;
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ioctl(slave, TIOCSWINSZ, &size);
        tcgetattr(slave, &c.Initial);
        c.Slave_Held = slave;
    } else {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return c;
        read_end = fds[0];
        write_end = fds[1];
    }
    std::vector<std::string> env_text = how.Environment;
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::string program = how.Program;
    char* argv[] = {program.data(), nullptr};

    const pid_t pid = fork();
    if (pid < 0) return c;
    if (pid == 0) {
        // The child: only async-signal-safe calls from here to exec.
        signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG instead of killing
        // The signals a sysop's shell leaves at their defaults, whatever the
        // test runner was started with (nohup, CI).
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (how.On_Terminal) {
            setsid();
            const int slave = open(c.Terminal.c_str(), O_RDWR);  // becomes the controlling terminal
            if (slave < 0) _exit(120);
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
        } else {
            const int null_in = open("/dev/null", O_RDONLY);
            dup2(null_in, 0);
            const int out = how.Discard_Output ? open("/dev/null", O_WRONLY) : write_end;
            dup2(out, 1);
            dup2(out, 2);
            setsid();  // no controlling terminal: the program must not find one
        }
        if (chdir(how.Directory.c_str()) != 0) _exit(121);
        if (how.File_Size_Limit >= 0) {
            rlimit limit{static_cast<rlim_t>(how.File_Size_Limit), static_cast<rlim_t>(how.File_Size_Limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(122);
        }
        if (how.As_Nobody && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0) _exit(123);
        }
        execve(argv[0], argv, env.data());
        _exit(127);
    }
    if (write_end >= 0) close(write_end);
    c.Pid = pid;
    c.Output = read_end;
    return c;
}

// Reads what is there, waiting up to timeout_ms for the first byte. Returns
// false at end of output (the program closed it or the terminal hung up).
inline bool Read_Some(Child& c, std::string& into, int timeout_ms) {
    pollfd p{c.Output, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return true;
    char buffer[65536];
    const ssize_t n = read(c.Output, buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

// Reads until `text` has appeared in the output (true) or timeout_ms passed.
inline bool Read_Until(Child& c, std::string& into, const std::string& text, int timeout_ms,
                       std::size_t from = 0) {
    const std::uint64_t end = Now_Ms() + static_cast<std::uint64_t>(timeout_ms);
    while (into.find(text, from) == std::string::npos) {
        const std::uint64_t now = Now_Ms();
        if (now >= end) return false;
        if (!Read_Some(c, into, static_cast<int>(end - now))) return into.find(text, from) != std::string::npos;
    }
    return true;
}

// Whether the program has ended (reaping it once; its status is kept).
inline bool Has_Ended(Child& c) {
    if (c.Ended) return true;
    if (c.Pid <= 0) return false;
    int status = 0;
    const pid_t r = waitpid(c.Pid, &status, WNOHANG);
    if (r == c.Pid || (r < 0 && errno != EINTR)) {
        c.Ended = true;
        c.Status = r == c.Pid ? status : -1;
    }
    return c.Ended;
}

// The wait status of the program once it ended, reading (and keeping) its
// output meanwhile; -1 when it did not end within timeout_ms (it is then
// killed, so that no test leaves a process behind).
inline int Wait_For_End(Child& c, std::string& output, int timeout_ms) {
    if (c.Pid <= 0) return -1;
    const std::uint64_t end = Now_Ms() + static_cast<std::uint64_t>(timeout_ms);
    bool timed_out = false;
    while (!Has_Ended(c)) {
        if (Now_Ms() >= end) {
            kill(c.Pid, SIGKILL);
            int status = 0;
            waitpid(c.Pid, &status, 0);
            c.Ended = true;
            timed_out = true;
            break;
        }
        if (!Read_Some(c, output, 20)) usleep(5000);
    }
    // The terminal's settings as the program left them. The slave side hung
    // up when the program's session ended; asked on the master, Linux answers
    // for the slave.
    if (!c.Terminal.empty() && c.Output >= 0) tcgetattr(c.Output, &c.Final);
    // What the program wrote before it ended.
    if (c.Output >= 0) {
        fcntl(c.Output, F_SETFL, O_NONBLOCK);
        char buffer[65536];
        ssize_t n;
        while ((n = read(c.Output, buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
        close(c.Output);
        c.Output = -1;
    }
    if (c.Slave_Held >= 0) {
        close(c.Slave_Held);
        c.Slave_Held = -1;
    }
    return timed_out ? -1 : c.Status;
}

inline int Exit_Code(int status) { return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Writes all bytes to the program's terminal, reading its output meanwhile
// so that neither side blocks on a full buffer.
inline bool Send(Child& c, const std::string& bytes, std::string& output, int timeout_ms = 10000) {
    const std::uint64_t end = Now_Ms() + static_cast<std::uint64_t>(timeout_ms);
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (Now_Ms() >= end) return false;
        pollfd p{c.Output, POLLIN | POLLOUT, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        if (p.revents & POLLIN) {
            char buffer[65536];
            const ssize_t n = read(c.Output, buffer, sizeof buffer);
            if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
        }
        if (p.revents & POLLOUT) {
            const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 4096);
            const ssize_t n = write(c.Output, bytes.data() + done, chunk);
            if (n > 0) done += static_cast<std::size_t>(n);
        }
        if (p.revents & (POLLHUP | POLLERR)) return false;
    }
    return true;
}

}  // namespace fault_testing
