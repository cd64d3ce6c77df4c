// Test support: a built program run as a real process, the one way the tests
// start a child. fork and exec (no shell); standard input, output and error
// each on /dev/null, /dev/full, a pipe that the test reads, or closed, or all
// three on a pseudo-terminal of its own (optionally with a shell's job
// control); a file size limit (the disk "fills up" there); and, when the
// tests run as root, another user (nobody), who runs a copy of the program
// placed in a folder of the child's own that the user can reach. Every wait
// has a timeout; a child still running at the end is killed; the child's
// folder is the only one it ever removes.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// What a job-control shell of Launch::Shell_Reads_Ms writes before the bytes it read.
constexpr const char* Shell_Marker = "left for the shell: [";

inline std::uint64_t Now_Ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000 + static_cast<std::uint64_t>(t.tv_nsec) / 1000000;
}

// The account a test runs a program as when it needs one without root's rights.
constexpr uid_t Other_User = 65534;  // nobody
constexpr gid_t Other_Group = 65534;

// A user by number: no account of that name needs to exist.
struct Identity {
    uid_t User = Other_User;
    gid_t Group = Other_Group;
    std::vector<gid_t> Groups;  // supplementary groups
};

// Drops every right of root for good: `who`'s groups, group and user.
// Async-signal-safe: a child calls it between fork and exec.
inline bool Become(const Identity& who) {
    return ::setgroups(who.Groups.size(), who.Groups.data()) == 0 &&
           ::setresgid(who.Group, who.Group, who.Group) == 0 && ::setresuid(who.User, who.User, who.User) == 0;
}

// Runs body in a forked child (no exec) that has become `who`, so that the
// host judges its file calls as it judges that user's, and gives back the
// text body returned; the test itself keeps its rights. A child that cannot
// become the user, throws, or does not end within timeout_ms gives a text
// that begins with "child failed:".
inline std::string In_Child_As(const Identity& who, const std::function<std::string()>& body,
                               int timeout_ms = 30000) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "child failed: no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "child failed: no fork";
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string answer;
        if (!Become(who)) {
            answer = "child failed: cannot become the user";
        } else {
            try {
                answer = body();
            } catch (const std::exception& e) {
                answer = std::string("child failed: threw ") + e.what();
            }
        }
        for (std::size_t done = 0; done < answer.size();) {
            const ssize_t n = ::write(fds[1], answer.data() + done, answer.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    const std::uint64_t end = Now_Ms() + static_cast<std::uint64_t>(timeout_ms);
    bool timed_out = false;
    for (;;) {
        const std::uint64_t now = Now_Ms();
        if (now >= end) {
            timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<std::uint64_t>(end - now, 100))) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (timed_out) return "child failed: did not end in time";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: ended abnormally";
    return answer;
}

// Why Other_User cannot enter `folder`, or "" when the user can; judged by
// a child that became the user, as the host judges it (modes, ACLs, every
// folder above).
inline std::string Folder_Closed_To_Other_User(const std::string& folder) {
    const std::string seen = In_Child_As(Identity{}, [&folder] {
        return ::access(folder.c_str(), X_OK) == 0 ? std::string("open") : std::string(std::strerror(errno));
    });
    if (seen == "open") return "";
    return "user " + std::to_string(Other_User) + " cannot enter " + folder + " (" + seen + ")";
}

// Why a test cannot run a program as another user here, or "" when it can:
// that needs root, and a temporary folder the user may enter, since the
// tests' files and the program's reachable copy are made there (a TMPDIR of
// mode 0700, as some log-in set-ups give each user, is closed to it).
inline std::string Other_User_Unavailable() {
    if (::geteuid() != 0) return "the tests do not run as root, so they cannot act as another user";
    static const std::string closed = [] {
        std::error_code ec;
        const std::string folder = std::filesystem::temp_directory_path(ec).string();
        if (ec) return "no temporary folder: " + ec.message();
        const std::string why = Folder_Closed_To_Other_User(folder);
        return why.empty() ? why : why + ": set TMPDIR to a folder that others may enter";
    }();
    return closed;
}

enum class Stream {
    Capture,  // a pipe that the test reads (standard input: a pipe that the test writes)
    Null,     // /dev/null
    Full,     // /dev/full: every write fails with ENOSPC
    Closed,   // no descriptor at all
    Broken,   // a pipe whose reader has quit already: every write fails with EPIPE
};

struct Launch {
    std::string Program;                   // path of the binary
    std::vector<std::string> Args;         // after the program's name
    std::string Directory;                 // its current directory; empty: the test's
    std::vector<std::string> Environment;  // NAME=value entries added to the test's environment
    bool Inherit_Environment = true;       // false: Environment is all the child gets
    Stream In = Stream::Null, Out = Stream::Capture, Err = Stream::Capture;
    bool On_Terminal = false;  // a new session on a pseudo-terminal: 0, 1, 2 and the controlling terminal
    int Columns = 80, Rows = 25;
    bool Job_Control = false;  // on the terminal, in a foreground process group of its own, as under a shell
    // With Job_Control: after the program ended, that shell reads the terminal
    // for so long, as its prompt would, and writes what it got, escaped,
    // between Shell_Marker and ']' (what the program left unread).
    int Shell_Reads_Ms = 0;
    std::int64_t File_Size_Limit = -1;  // bytes; -1 for none
    // The signals a sysop's shell leaves at their defaults (INT, TERM, HUP,
    // QUIT, PIPE, the job control ones) are reset for the child, whatever the
    // test runner was started with; false: the child inherits the test's
    // dispositions (a test ignores SIGHUP around the start for a child
    // started as under nohup).
    bool Default_Signals = true;
    bool As_Other_User = false;         // as Other_User (needs root; see Other_User_Unavailable)
};


inline int Exit_Code(int status) { return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

class Child {
public:
    explicit Child(const Launch& how) { Start(how); }
    ~Child() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int* fd : {&out_, &err_, &in_, &master_, &slave_held_})
            if (*fd >= 0) ::close(*fd);
        if (!own_dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(own_dir_, ec);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Whether the program runs; if not, why (to fail or skip the test with).
    bool Started() const { return pid_ > 0; }
    const std::string& Start_Error() const { return start_error_; }
    pid_t Pid() const { return pid_; }
    // The folder the child made for itself (empty when it needed none).
    const std::filesystem::path& Own_Folder() const { return own_dir_; }

    // What the program wrote so far: standard output (or everything the
    // terminal showed) and standard error.
    const std::string& Out() const { return out_text_; }
    const std::string& Err() const { return err_text_; }
    // Called with every piece read from the terminal (a terminal emulator's feed).
    std::function<void(std::string_view)> On_Terminal_Output;

    // Reads what is there, waiting up to timeout_ms for the first byte.
    // Returns false once no output is left open (the program closed it all).
    bool Read_Some(int timeout_ms) {
        pollfd p[2];
        int* fds[2];
        nfds_t n = 0;
        for (int* fd : {master_ >= 0 ? &master_ : &out_, &err_})
            if (*fd >= 0) {
                p[n] = {*fd, POLLIN, 0};
                fds[n++] = fd;
            }
        if (n == 0) return false;
        if (::poll(p, n, timeout_ms < 0 ? 0 : timeout_ms) <= 0) return true;
        for (nfds_t i = 0; i < n; ++i) {
            if (p[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t got = ::read(*fds[i], buffer, sizeof buffer);
            if (got > 0) {
                const std::string_view piece(buffer, static_cast<std::size_t>(got));
                (fds[i] == &err_ ? err_text_ : out_text_).append(piece);
                if (fds[i] == &master_ && On_Terminal_Output) On_Terminal_Output(piece);
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                // The end of a pipe; on a terminal, the hang-up after the
                // program's session ended.
                if (fds[i] != &master_) {
                    ::close(*fds[i]);
                    *fds[i] = -1;
                } else if (ended_) {
                    return false;
                } else {
                    ::usleep(5000);
                }
            }
        }
        return true;
    }

    // Reads until done() holds (true) or timeout_ms passed (false).
    bool Read_Until(const std::function<bool()>& done, int timeout_ms) {
        const std::uint64_t end = Now_Ms() + static_cast<std::uint64_t>(timeout_ms);
        while (!done()) {
            const std::uint64_t now = Now_Ms();
            if (now >= end) return false;
            if (!Read_Some(static_cast<int>(std::min<std::uint64_t>(end - now, 20)))) {
                if (done()) return true;
                if (Has_Ended()) return done();
                ::usleep(5000);
            }
        }
        return true;
    }
    bool Read_Until_Text(const std::string& text, int timeout_ms, std::size_t from = 0) {
        return Read_Until([&] { return out_text_.find(text, from) != std::string::npos; }, timeout_ms);
    }

    // The reader of standard output quits: later writes of the program fail.
    void Close_Output() {
        if (out_ >= 0) ::close(out_);
        out_ = -1;
    }

    // Writes the bytes to the program's terminal (or its standard input
    // pipe), reading its output meanwhile so that neither side blocks.
    bool Send(std::string_view bytes, int timeout_ms = 10000) {
        const int fd = master_ >= 0 ? master_ : in_;
        if (fd < 0) return false;
        const std::uint64_t end = Now_Ms() + static_cast<std::uint64_t>(timeout_ms);
        std::size_t done = 0;
        while (done < bytes.size()) {
            if (Now_Ms() >= end) return false;
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 20) > 0 && (p.revents & POLLOUT)) {
                const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 4096);
                const ssize_t n = ::write(fd, bytes.data() + done, chunk);
                if (n > 0) done += static_cast<std::size_t>(n);
            } else if (p.revents & (POLLHUP | POLLERR)) {
                return false;
            }
            Read_Some(0);
        }
        return true;
    }
    // Writes at once, without waiting or reading: a terminal emulator's answers.
    void Write_Terminal(std::string_view bytes) {
        if (master_ < 0) return;
        [[maybe_unused]] const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    }
    // The terminal's other side goes away, as when its emulator is closed:
    // the program's terminal hangs up.
    void Close_Terminal() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    // Ends the standard input pipe.
    void Close_Input() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }

    // Whether the program has ended (reaping it once; its status is kept).
    bool Has_Ended() {
        if (ended_) return true;
        if (pid_ <= 0) return false;
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || (r < 0 && errno != EINTR)) {
            ended_ = true;
            status_ = r == pid_ ? status : -1;
            Take_Final_Terminal();
        }
        return ended_;
    }

    // The program's wait status once it ended, reading its output meanwhile
    // and to its end; -1 when it did not end within timeout_ms (it is then
    // killed, so that no test leaves a process behind).
    int Wait(int timeout_ms) {
        if (pid_ <= 0) return -1;
        const std::uint64_t end = Now_Ms() + static_cast<std::uint64_t>(timeout_ms);
        bool timed_out = false;
        while (!Has_Ended()) {
            if (Now_Ms() >= end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                ended_ = true;
                status_ = -1;
                timed_out = true;
                break;
            }
            if (!Read_Some(20)) ::usleep(5000);
        }
        Drain();
        return timed_out ? -1 : status_;
    }
    // Wait's result as an exit code: -1 for a timeout or an end by a signal.
    int Wait_Exit_Code(int timeout_ms) { return Exit_Code(Wait(timeout_ms)); }
    int Status() const { return status_; }

    // The terminal: its master side, the settings before the program started
    // and as the program left them (set when it has ended), the foreground
    // process group, and a new window size (the program gets SIGWINCH).
    int Terminal_Master() const { return master_; }
    const termios& Initial_Terminal() const { return initial_; }
    const termios& Final_Terminal() const { return final_; }
    termios Terminal_Now() const {
        termios t{};
        if (master_ >= 0) ::tcgetattr(master_, &t);
        return t;
    }
    pid_t Foreground() const { return master_ >= 0 ? ::tcgetpgrp(master_) : -1; }
    void Resize(int columns, int rows) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(columns);
        ws.ws_row = static_cast<unsigned short>(rows);
        if (master_ >= 0) ::ioctl(master_, TIOCSWINSZ, &ws);
    }

private:
    // Where a child that failed before its exec stopped; sent to the parent.
    enum Stage : int { Stage_Directory = 1, Stage_Limit, Stage_User, Stage_Exec, Stage_Terminal };
    struct Failure {
        int Where = 0;
        int Error = 0;
    };

    static std::string Stage_Text(int stage) {
        switch (stage) {
            case Stage_Directory: return "cannot enter the program's directory";
            case Stage_Limit: return "cannot set the file size limit";
            case Stage_User: return "cannot become the other user";
            case Stage_Exec: return "cannot start the program";
            case Stage_Terminal: return "cannot open the terminal";
            default: return "cannot start";
        }
    }

    // A copy of the program that the other user can reach: in a folder of
    // the child's own, open to everyone for reading and searching.
    bool Place_Reachable_Copy(std::string& program) {
        if (const std::string why = Other_User_Unavailable(); !why.empty()) {
            start_error_ = why;
            return false;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "brackwin-child-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            start_error_ = "cannot make a folder for the program: " + std::string(std::strerror(errno));
            return false;
        }
        own_dir_ = pattern;
        const std::filesystem::path copy = own_dir_ / std::filesystem::path(program).filename();
        std::error_code ec;
        std::filesystem::copy_file(program, copy, ec);
        if (ec || ::chmod(own_dir_.c_str(), 0755) != 0 || ::chmod(copy.c_str(), 0755) != 0) {
            start_error_ = "cannot place a copy of " + program + " for the other user: " + ec.message();
            return false;
        }
        program = copy.string();
        return true;
    }

    static int Open_Stream(Stream s, int pipe_end) {
        switch (s) {
            case Stream::Capture:
            case Stream::Broken: return pipe_end;
            case Stream::Null: return ::open("/dev/null", O_RDWR | O_CLOEXEC);
            case Stream::Full: return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            case Stream::Closed: return -1;
        }
        return -1;
    }

    void Start(const Launch& how) {
        std::string program = how.Program;
        if (how.As_Other_User && !Place_Reachable_Copy(program)) return;

        // Everything the child needs is made before the fork: after it, the
        // child makes only async-signal-safe calls.
        int child_fd[3] = {-1, -1, -1};
        std::vector<int> to_close;  // the parent's copies of the child's ends
        if (how.On_Terminal) {
            master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
                start_error_ = "cannot make a pseudo-terminal";
                return;
            }
            terminal_path_ = ::ptsname(master_);
            // Held open by the test so that the master reads no hang-up
            // before the program has opened the terminal.
            slave_held_ = ::open(terminal_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (slave_held_ < 0) {
                start_error_ = "cannot open the pseudo-terminal";
                return;
            }
            Resize(how.Columns, how.Rows);
            ::tcgetattr(slave_held_, &initial_);
        } else {
            const Stream streams[3] = {how.In, how.Out, how.Err};
            for (int n = 0; n < 3; ++n) {
                int pipe_end = -1;
                if (streams[n] == Stream::Capture || streams[n] == Stream::Broken) {
                    int fds[2];
                    if (::pipe2(fds, O_CLOEXEC) != 0) {
                        start_error_ = "cannot make a pipe";
                        return;
                    }
                    pipe_end = n == 0 ? fds[0] : fds[1];
                    int& ours = n == 0 ? in_ : n == 1 ? out_ : err_;
                    ours = n == 0 ? fds[1] : fds[0];
                    if (streams[n] == Stream::Broken) {
                        ::close(ours);
                        ours = -1;
                    }
                }
                child_fd[n] = Open_Stream(streams[n], pipe_end);
                if (child_fd[n] >= 0) to_close.push_back(child_fd[n]);
            }
        }
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) {
            start_error_ = "cannot make a pipe";
            return;
        }

        std::vector<std::string> env_text = how.Environment;
        std::vector<char*> env;
        if (how.Inherit_Environment)
            for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
        for (std::string& e : env_text) env.push_back(e.data());
        env.push_back(nullptr);
        std::vector<std::string> arg_text = how.Args;
        std::vector<char*> argv{program.data()};
        for (std::string& a : arg_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string directory = how.Directory;
        const std::string terminal = terminal_path_;
        const Identity other_user;

        const pid_t pid = ::fork();
        if (pid < 0) {
            start_error_ = "cannot fork";
            ::close(report[0]);
            ::close(report[1]);
            return;
        }
        if (pid == 0) Child_Side(how, child_fd, report[1], directory, terminal, argv.data(), env.data(), other_user);
        ::close(report[1]);
        for (int fd : to_close) ::close(fd);
        Failure failure;
        ssize_t got;
        do got = ::read(report[0], &failure, sizeof failure);
        while (got < 0 && errno == EINTR);
        ::close(report[0]);
        if (got == static_cast<ssize_t>(sizeof failure)) {
            // The exec did not happen.
            ::waitpid(pid, nullptr, 0);
            start_error_ = Stage_Text(failure.Where) + ": " + std::strerror(failure.Error);
            return;
        }
        pid_ = pid;
    }

    [[noreturn]] static void Fail_In_Child(int report, int stage) {
        const Failure f{stage, errno};
        [[maybe_unused]] const ssize_t n = ::write(report, &f, sizeof f);
        ::_exit(127);
    }

    [[noreturn]] static void Child_Side(const Launch& how, const int child_fd[3], int report,
                                        const std::string& directory, const std::string& terminal, char** argv,
                                        char** env, const Identity& other_user) {
        if (how.Default_Signals)
            for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGTSTP, SIGTTOU, SIGTTIN})
                ::signal(s, SIG_DFL);
        if (how.File_Size_Limit >= 0) ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::setsid();  // no controlling terminal, unless the one below
        if (how.On_Terminal) {
            const int slave = ::open(terminal.c_str(), O_RDWR);  // becomes the controlling terminal
            if (slave < 0) Fail_In_Child(report, Stage_Terminal);
            for (int n = 0; n < 3; ++n) ::dup2(slave, n);
            if (slave > 2) ::close(slave);
        } else {
            for (int n = 0; n < 3; ++n)
                if (child_fd[n] >= 0) ::dup2(child_fd[n], n);
            for (int n = 0; n < 3; ++n)
                if (child_fd[n] < 0) ::close(n);
        }
        if (!directory.empty() && ::chdir(directory.c_str()) != 0) Fail_In_Child(report, Stage_Directory);
        if (how.File_Size_Limit >= 0) {
            const rlimit limit{static_cast<rlim_t>(how.File_Size_Limit), static_cast<rlim_t>(how.File_Size_Limit)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) Fail_In_Child(report, Stage_Limit);
        }
        if (how.As_Other_User && !Become(other_user)) Fail_In_Child(report, Stage_User);
        if (how.On_Terminal && how.Job_Control) Become_Job(report, how.Shell_Reads_Ms);
        ::execve(argv[0], argv, env);
        Fail_In_Child(report, Stage_Exec);
    }

    // On the terminal, as a shell with job control runs a program: the
    // program in a process group of its own in the foreground (a stop signal
    // is void in a process group without one). The process in between waits
    // and passes the program's end on.
    static void Become_Job(int report, int shell_reads_ms) {
        const pid_t job = ::fork();
        if (job < 0) Fail_In_Child(report, Stage_Exec);
        if (job == 0) {
            ::setpgid(0, 0);
            ::signal(SIGTTOU, SIG_IGN);
            ::tcsetpgrp(0, ::getpid());
            ::signal(SIGTTOU, SIG_DFL);
            return;  // goes on to exec the program
        }
        // Only the program's exec may close the report: the test waits on it.
        ::close(report);
        ::setpgid(job, job);
        int st = 0;
        while (::waitpid(job, &st, 0) != job) {
        }
        if (shell_reads_ms > 0) Read_As_Shell(shell_reads_ms);
        if (WIFSIGNALED(st)) {
            ::signal(WTERMSIG(st), SIG_DFL);
            ::kill(::getpid(), WTERMSIG(st));
        }
        ::_exit(WIFEXITED(st) ? WEXITSTATUS(st) : 1);
    }

    // The shell after its job: takes the terminal back, reads it for ms as
    // raw bytes, and writes them escaped between the markers.
    static void Read_As_Shell(int ms) {
        ::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(0, ::getpgrp());
        termios saved{};
        ::tcgetattr(0, &saved);
        termios raw = saved;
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

    void Take_Final_Terminal() {
        // The slave side hung up when the program's session ended; asked on
        // the master, Linux answers for the slave. The test's own hold on
        // the terminal goes too, so that the master sees the hang-up.
        if (master_ >= 0) ::tcgetattr(master_, &final_);
        if (slave_held_ >= 0) ::close(slave_held_);
        slave_held_ = -1;
    }

    // What the program wrote before it ended.
    void Drain() {
        for (int* fd : {&out_, &err_, &master_}) {
            if (*fd < 0) continue;
            ::fcntl(*fd, F_SETFL, ::fcntl(*fd, F_GETFL) | O_NONBLOCK);
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(*fd, buffer, sizeof buffer)) > 0) {
                const std::string_view piece(buffer, static_cast<std::size_t>(n));
                (fd == &err_ ? err_text_ : out_text_).append(piece);
                if (fd == &master_ && On_Terminal_Output) On_Terminal_Output(piece);
            }
        }
    }

    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = -1;
    std::string start_error_;
    std::filesystem::path own_dir_;  // made by this child, removed with it
    int in_ = -1, out_ = -1, err_ = -1;
    int master_ = -1, slave_held_ = -1;
    std::string terminal_path_;
    termios initial_{}, final_{};
    std::string out_text_, err_text_;
};

// A program run to its end: its exit code (-1 for a timeout, a signal or a
// failed start), standard output and error.
struct Program_Run {
    int Exit_Code = -1;
    int Status = -1;
    std::string Out;
    std::string Err;
    std::string Start_Error;
};

inline Program_Run Run_To_End(const Launch& how, int timeout_ms = 30000) {
    Child child(how);
    Program_Run r;
    r.Start_Error = child.Start_Error();
    if (!child.Started()) return r;
    r.Status = child.Wait(timeout_ms);
    r.Exit_Code = Exit_Code(r.Status);
    r.Out = child.Out();
    r.Err = child.Err();
    return r;
}

// Runs a built program (Program_Path) to its end in the current directory,
// standard input on /dev/null; args are passed as they are; out is where
// standard output goes (captured, or Stream::Full for a failing output, ...).
inline Program_Run Run_Binary(const std::string& path, const std::vector<std::string>& args = {},
                              Stream out = Stream::Capture) {
    Launch how;
    how.Program = path;
    how.Args = args;
    how.Out = out;
    return Run_To_End(how);
}

// The path of a host tool (setfacl, ...) found on PATH, or "" when it is
// not installed.
inline std::string Host_Tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t from = 0; from <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', from), dirs.size());
        const std::string candidate = dirs.substr(from, end - from) + "/" + name;
        if (end > from && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        from = end + 1;
    }
    return "";
}

// Runs a host tool with its arguments to its end in the current directory;
// its exit code (-1 when it is missing or did not end as it should).
inline int Run_Tool(const std::string& name, const std::vector<std::string>& args) {
    const std::string tool = Host_Tool(name);
    if (tool.empty()) return -1;
    Launch how;
    how.Program = tool;
    how.Args = args;
    return Run_To_End(how).Exit_Code;
}

}  // namespace testing_support
