/*
 * Starts a program with fork and exec, feeds and reads it through pipes or a pseudo-terminal, and
 * collects its wait status. Child's constructor makes the descriptors, argument and environment
 * arrays first, forks, and then waits on a close-on-exec report pipe that tells a successful exec
 * from a failure before it. Afterwards Read_Some is the pump: Read_Until, Send and Wait call it
 * repeatedly, so the program is not left stuck on a full output pipe while the test waits for
 * something else. The reaped state, kept in ended_ and status_, decides whether the pid may still
 * be signalled or waited for. Run_To_End and Run_Binary wrap a whole run into one Program_Run.
 */
#include "testing/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "testing/host_tools.h"
#include "testing/identity.h"
#include "testing/job_shell.h"

namespace testing_support {
namespace {

// Where a child that failed before its exec stopped; sent to the parent.
enum Stage : int { Stage_Directory = 1, Stage_Limit, Stage_User, Stage_Exec, Stage_Terminal };
// Travels through the report pipe as raw bytes, which works because both ends are the same program
// image. It is small enough for a pipe to take it in one piece, and the parent accepts only a read
// of its full size.
struct Failure {
    int Where = 0;
    int Error = 0;
};

std::string Stage_Text(int stage) {
    switch (stage) {
        case Stage_Directory: return "cannot enter the program's directory";
        case Stage_Limit: return "cannot set the file size limit";
        case Stage_User: return "cannot become the other user";
        case Stage_Exec: return "cannot start the program";
        case Stage_Terminal: return "cannot open the terminal";
        default: return "cannot start";
    }
}

// A result of -1 makes Child_Side close that descriptor number in the program. The two devices are
// opened close-on-exec, since only the copies on 0, 1 and 2 should reach the program.
int Open_Stream(Stream s, int pipe_end) {
    switch (s) {
        case Stream::Capture:
        case Stream::Broken:
        case Stream::Full_Nonblocking: return pipe_end;
        case Stream::Null: return ::open("/dev/null", O_RDWR | O_CLOEXEC);
        case Stream::Full: return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        case Stream::Closed: return -1;
    }
    return -1;
}

// Makes the pipe's write end non-blocking (its flag is the open file's, so
// the program's descriptor has it too) and writes until it is full.
bool Fill_Nonblocking(int write_end, std::size_t& filled) {
    if (::fcntl(write_end, F_SETFL, ::fcntl(write_end, F_GETFL) | O_NONBLOCK) != 0) return false;
    const std::string filler(4096, 'F');
    filled = 0;
    for (;;) {
        const ssize_t n = ::write(write_end, filler.data(), filler.size());
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
            continue;
        }
        // Only "would block" after at least one written byte counts as full; another error fails
        // the launch. With Linux's usual 64 KiB pipe, 16 writes of 4096 succeed, the 17th gets
        // EAGAIN, and filled is 65536.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && filled > 0;
    }
}

[[noreturn]] void Fail_In_Child(int report, int stage) {
    // errno is copied before the write, which could change it. The exit below is _exit, so the
    // test runner's exit handlers and buffered output, duplicated by the fork, are not run or
    // flushed a second time.
    const Failure f{stage, errno};
    [[maybe_unused]] const ssize_t n = ::write(report, &f, sizeof f);
    ::_exit(127);
}

// Between fork and exec: only async-signal-safe calls.
[[noreturn]] void Child_Side(const Launch& how, const int child_fd[3], int report, const std::string& directory,
                             const std::string& terminal, char** argv, char** env, const Identity& other_user) {
    if (how.Default_Signals)
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGTSTP, SIGTTOU, SIGTTIN})
            ::signal(s, SIG_DFL);
    // A blocked-signal mask survives exec, so it is emptied here whatever Default_Signals says;
    // otherwise the program could start deaf to signals that the test's thread had blocked.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();  // no controlling terminal, unless the one below
    if (how.On_Terminal) {
        // Becomes the controlling terminal, unless asked not to.
        const int slave = ::open(terminal.c_str(), how.Controlling_Terminal ? O_RDWR : O_RDWR | O_NOCTTY);
        if (slave < 0) Fail_In_Child(report, Stage_Terminal);
        // The copies made by dup2 stay open across the exec. The slave was opened without
        // close-on-exec, so the extra descriptor is closed by hand, unless its number is itself
        // one of the three.
        for (int n = 0; n < 3; ++n) ::dup2(slave, n);
        if (slave > 2) ::close(slave);
    } else {
        for (int n = 0; n < 3; ++n)
            if (child_fd[n] >= 0) ::dup2(child_fd[n], n);
        // Without this, a stream asked to be closed would still be the test runner's own
        // descriptor of that number.
        for (int n = 0; n < 3; ++n)
            if (child_fd[n] < 0) ::close(n);
    }
    // Entered before the change of user, so with the test's rights. A relative program path is
    // resolved by execve only after this, hence against the new directory.
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) Fail_In_Child(report, Stage_Directory);
    if (how.File_Size_Limit >= 0) {
        // Sets the soft and the hard limit alike, so an unprivileged program cannot raise it
        // again. A write beyond it raises SIGXFSZ, or fails with EFBIG where that signal is
        // ignored or handled.
        const rlimit limit{static_cast<rlim_t>(how.File_Size_Limit), static_cast<rlim_t>(how.File_Size_Limit)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) Fail_In_Child(report, Stage_Limit);
    }
    if (how.As_Other_User && !Become(other_user)) Fail_In_Child(report, Stage_User);
    if (how.On_Terminal && how.Job_Control && !Become_Job(report, how.Shell_Reads_Ms))
        Fail_In_Child(report, Stage_Exec);
    ::execve(argv[0], argv, env);
    // Reached only if execve failed, since a successful one does not return. Success instead
    // closes the report pipe through its close-on-exec flag, and the parent reads the end of file.
    Fail_In_Child(report, Stage_Exec);
}

}  // namespace

// For example, status 0x0300 gives 3, while 9, an end by SIGKILL, gives -1.
int Exit_Code(int status) { return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

Child::Child(const Launch& how) { Start(how); }

Child::~Child() {
    // Once reaped, the pid may belong to another process, so the kill is limited to a child not
    // yet waited for. The wait after it leaves no zombie and ensures the program is gone before
    // its folder is removed.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int* fd : {&out_, &err_, &in_, &master_, &slave_held_})
        if (*fd >= 0) ::close(*fd);
    if (!own_dir_.empty()) {
        std::error_code ec;
        // The error_code overload is used because an exception leaving a destructor would end the
        // whole test runner.
        std::filesystem::remove_all(own_dir_, ec);
    }
}

// One round of polling: the terminal's master, or else the output pipe, together with the error
// pipe. True does not mean that bytes arrived, only that reading may go on; callers check the text
// and their own deadline.
bool Child::Read_Some(int timeout_ms) {
    pollfd p[2];
    int* fds[2];
    nfds_t n = 0;
    const bool out_held = Now_Ms() < out_held_until_;
    for (int* fd : {master_ >= 0 ? &master_ : &out_, &err_})
        if (*fd >= 0 && !(fd == &out_ && out_held)) {
            p[n] = {*fd, POLLIN, 0};
            fds[n++] = fd;
        }
    // Only the held output pipe is left, so there is nothing to poll. Sleeping at most 20 ms at a
    // time lets callers recheck their condition, and the cap also bounds the unsigned difference
    // should it wrap because the hold has just run out.
    if (n == 0 && out_held) {
        ::usleep(static_cast<useconds_t>(std::min<std::uint64_t>(out_held_until_ - Now_Ms(), 20) * 1000));
        return true;
    }
    if (n == 0) return false;
    if (out_held) timeout_ms = std::min<int>(timeout_ms, static_cast<int>(out_held_until_ - Now_Ms()));
    // poll takes a negative timeout as "wait for ever". The line above can produce one: if the
    // hold ends 1 ms before its second clock reading, the unsigned difference wraps and casts to
    // -1. It is then treated as 0.
    if (::poll(p, n, timeout_ms < 0 ? 0 : timeout_ms) <= 0) return true;
    for (nfds_t i = 0; i < n; ++i) {
        if (p[i].revents == 0) continue;
        char buffer[65536];
        const ssize_t got = ::read(*fds[i], buffer, sizeof buffer);
        if (got > 0) {
            std::string_view piece(buffer, static_cast<std::size_t>(got));
            if (fds[i] == &out_) Drop_Filler(piece);
            (fds[i] == &err_ ? err_text_ : out_text_).append(piece);
            if (fds[i] == &master_ && On_Terminal_Output) On_Terminal_Output(piece);
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            // The end of a pipe; on a terminal, the hang-up after the
            // program's session ended.
            if (fds[i] != &master_) {
                ::close(*fds[i]);
                *fds[i] = -1;
            } else if (ended_) {
                // The master is kept open on a hang-up, unlike a pipe, because the terminal's
                // settings are still asked through it. Until the program has been reaped the
                // hang-up is not taken as final, and the read is tried again after a short sleep.
                return false;
            } else {
                ::usleep(5000);
            }
        }
    }
    return true;
}

bool Child::Read_Until(const std::function<bool()>& done, int timeout_ms) {
    const std::uint64_t end = Now_Ms() + static_cast<std::uint64_t>(timeout_ms);
    while (!done()) {
        const std::uint64_t now = Now_Ms();
        if (now >= end) return false;
        // Waits in slices of 20 ms at most, so a condition that does not depend on output, such as
        // a file appearing, is noticed soon too.
        if (!Read_Some(static_cast<int>(std::min<std::uint64_t>(end - now, 20)))) {
            if (done()) return true;
            // A program may close its outputs and work on, so closed outputs alone do not end the
            // wait; only its end or the deadline does. done() is asked once more because the end
            // itself may have made it true.
            if (Has_Ended()) return done();
            ::usleep(5000);
        }
    }
    return true;
}

bool Child::Read_Until_Text(const std::string& text, int timeout_ms, std::size_t from) {
    // Searches the collected text and not the latest piece, so a text split over two reads is
    // found. Text shown earlier matches as well; to wait for a new occurrence, pass the present
    // size of Out() as from.
    return Read_Until([&] { return out_text_.find(text, from) != std::string::npos; }, timeout_ms);
}

void Child::Close_Output() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
}

bool Child::Send(std::string_view bytes, int timeout_ms) {
    const int fd = master_ >= 0 ? master_ : in_;
    if (fd < 0) return false;
    const std::uint64_t end = Now_Ms() + static_cast<std::uint64_t>(timeout_ms);
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (Now_Ms() >= end) return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 20) > 0 && (p.revents & POLLOUT)) {
            // The chunk is kept to 4096 bytes, PIPE_BUF on Linux, so that a pipe reported writable
            // takes it without blocking the test. After each round the output is read, since a
            // program stuck writing would not get round to reading its input.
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

void Child::Write_Terminal(std::string_view bytes) {
    if (master_ < 0) return;
    [[maybe_unused]] const ssize_t n = ::write(master_, bytes.data(), bytes.size());
}

void Child::Close_Terminal() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

void Child::Close_Input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

bool Child::Has_Ended() {
    if (ended_) return true;
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    // An error other than EINTR means that there is no such child left to wait for; it counts as
    // ended with the unknown status -1, so that callers do not poll for ever.
    if (r == pid_ || (r < 0 && errno != EINTR)) {
        ended_ = true;
        status_ = r == pid_ ? status : -1;
        Take_Final_Terminal();
    }
    return ended_;
}

int Child::Wait(int timeout_ms) {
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
        // Reading while waiting is needed for the end to come at all: a program blocked on a full
        // pipe would never exit. Once no output is open, the sleep keeps the loop from spinning.
        if (!Read_Some(20)) ::usleep(5000);
    }
    Drain();
    return timed_out ? -1 : status_;
}

termios Child::Terminal_Now() const {
    termios t{};
    if (master_ >= 0) ::tcgetattr(master_, &t);
    return t;
}

pid_t Child::Foreground() const { return master_ >= 0 ? ::tcgetpgrp(master_) : -1; }

void Child::Resize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (master_ >= 0) ::ioctl(master_, TIOCSWINSZ, &ws);
}

// A copy of the program that the other user can reach: in a folder of the
// child's own, open to everyone for reading and searching.
bool Child::Place_Reachable_Copy(std::string& program) {
    if (const std::string why = Other_User_Unavailable(); !why.empty()) {
        start_error_ = why;
        return false;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "brackwin-child-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        start_error_ = "cannot make a folder for the program: " + std::string(std::strerror(errno));
        return false;
    }
    // Recorded as soon as the folder exists, so that the destructor removes it even if the copy
    // below fails.
    own_dir_ = pattern;
    const std::filesystem::path copy = own_dir_ / std::filesystem::path(program).filename();
    std::error_code ec;
    std::filesystem::copy_file(program, copy, ec);
    // mkdtemp makes the folder with mode 0700, which would keep the other user out; both the
    // folder and the copy are opened to 0755.
    if (ec || ::chmod(own_dir_.c_str(), 0755) != 0 || ::chmod(copy.c_str(), 0755) != 0) {
        start_error_ = "cannot place a copy of " + program + " for the other user: " + ec.message();
        return false;
    }
    program = copy.string();
    return true;
}

// Sets pid_ only at the very end, after the exec is known to have happened, so each early return
// leaves Started() false with the reason in start_error_. Descriptors already stored in members
// are then closed by the destructor.
void Child::Start(const Launch& how) {
    // A host program off the list fails the test that starts it, whatever
    // the test does with the start error.
    if (const std::string why = Unlisted_Host_Program(how.Program); !why.empty()) {
        ADD_FAILURE() << why;
        start_error_ = why;
        return;
    }
    std::string program = how.Program;
    if (how.As_Other_User && !Place_Reachable_Copy(program)) return;

    // Everything the child needs is made before the fork: after it, the
    // child makes only async-signal-safe calls.
    int child_fd[3] = {-1, -1, -1};
    std::vector<int> to_close;  // the parent's copies of the child's ends
    if (how.On_Terminal) {
        // O_NOCTTY keeps the test runner from acquiring this terminal as its own. O_CLOEXEC keeps
        // the master out of the program, where an inherited copy would prevent the hang-up that
        // Close_Terminal is meant to cause.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            start_error_ = "cannot make a pseudo-terminal";
            return;
        }
        terminal_path_ = ::ptsname(master_);
        // Held open by the test so that the master reads no hang-up before
        // the program has opened the terminal.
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
            if (streams[n] == Stream::Capture || streams[n] == Stream::Broken ||
                streams[n] == Stream::Full_Nonblocking) {
                int fds[2];
                if (::pipe2(fds, O_CLOEXEC) != 0) {
                    start_error_ = "cannot make a pipe";
                    return;
                }
                // The program reads from standard input and writes to the other two, so for n == 0
                // it gets the read end, fds[0], and the test the write end; for 1 and 2 it is the
                // other way round.
                pipe_end = n == 0 ? fds[0] : fds[1];
                int& ours = n == 0 ? in_ : n == 1 ? out_ : err_;
                ours = n == 0 ? fds[1] : fds[0];
                if (streams[n] == Stream::Broken) {
                    ::close(ours);
                    ours = -1;
                }
                if (streams[n] == Stream::Full_Nonblocking && !Fill_Nonblocking(pipe_end, filler_left_)) {
                    start_error_ = "cannot fill the pipe";
                    return;
                }
                // The hold is counted from here, before the fork, so the program sees the full
                // pipe for somewhat less than Full_Pipe_Held_Ms.
                if (streams[n] == Stream::Full_Nonblocking) out_held_until_ = Now_Ms() + Full_Pipe_Held_Ms;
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
    // An entry of how.Environment replaces the inherited one of its name: the
    // C library reads the first of two, which would be the inherited one.
    const auto set_here = [&](std::string_view entry) {
        // Names are compared whole, up to the '=': an entry PATH=/x replaces the inherited PATH
        // but leaves PATHEXT alone.
        const std::string_view name = entry.substr(0, entry.find('='));
        for (const std::string& e : env_text)
            if (std::string_view(e).substr(0, e.find('=')) == name) return true;
        return false;
    };
    if (how.Inherit_Environment)
        for (char** e = environ; *e != nullptr; ++e)
            if (!set_here(*e)) env.push_back(*e);
    // These pointers lead into the strings of env_text, as those of argv do into program and
    // arg_text, so none of these strings may be changed or moved before the fork.
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> arg_text = how.Args;
    std::vector<char*> argv{program.data()};
    for (std::string& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string directory = how.Directory;
    const std::string terminal = terminal_path_;
    const Identity other_user = how.Other_Identity;

    const pid_t pid = ::fork();
    if (pid < 0) {
        start_error_ = "cannot fork";
        ::close(report[0]);
        ::close(report[1]);
        return;
    }
    if (pid == 0) Child_Side(how, child_fd, report[1], directory, terminal, argv.data(), env.data(), other_user);
    ::close(report[1]);
    // As long as the test itself held the write end of an output pipe, reading it would never
    // reach the end of file.
    for (int fd : to_close) ::close(fd);
    Failure failure;
    ssize_t got;
    // Blocks until the child's end of the report pipe closes. The parent's own copy of the write
    // end had to be closed first, or a successful start would wait here for ever. Reading 0 bytes
    // means the exec succeeded; a whole Failure means it did not.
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

void Child::Take_Final_Terminal() {
    // The slave side hung up when the program's session ended; asked on the
    // master, Linux answers for the slave. The test's own hold on the
    // terminal goes too, so that the master sees the hang-up.
    if (master_ >= 0) ::tcgetattr(master_, &final_);
    if (slave_held_ >= 0) ::close(slave_held_);
    slave_held_ = -1;
}

// What the program wrote before it ended.
void Child::Drop_Filler(std::string_view& piece) {
    // The filler went into the pipe first, so it comes out first. With 100 bytes of it left and a
    // piece of 250, the first 100 are cut, 150 are kept and filler_left_ becomes 0.
    const std::size_t dropped = std::min(filler_left_, piece.size());
    piece.remove_prefix(dropped);
    filler_left_ -= dropped;
}

// Takes what is still buffered once the program is gone, ignoring the hold on a full pipe. The
// descriptors are made non-blocking because a surviving descendant may hold the other end open,
// and a plain read would then wait for it.
void Child::Drain() {
    for (int* fd : {&out_, &err_, &master_}) {
        if (*fd < 0) continue;
        ::fcntl(*fd, F_SETFL, ::fcntl(*fd, F_GETFL) | O_NONBLOCK);
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(*fd, buffer, sizeof buffer)) > 0) {
            std::string_view piece(buffer, static_cast<std::size_t>(n));
            if (fd == &out_) Drop_Filler(piece);
            (fd == &err_ ? err_text_ : out_text_).append(piece);
            if (fd == &master_ && On_Terminal_Output) On_Terminal_Output(piece);
        }
    }
}

namespace {

Program_Run Run_Child_To_End(const Launch& how, const std::string* input, int timeout_ms) {
    Child child(how);
    Program_Run r;
    r.Start_Error = child.Start_Error();
    if (!child.Started()) return r;
    if (input != nullptr) {
        // The result is ignored on purpose of the run's outcome: a program may rightly end without
        // reading all its input. Closing the pipe afterwards gives it the end of file that a
        // read-to-the-end loop waits for.
        child.Send(*input);
        child.Close_Input();
    }
    r.Status = child.Wait(timeout_ms);
    r.Exit_Code = Exit_Code(r.Status);
    r.Out = child.Out();
    r.Err = child.Err();
    return r;
}

}  // namespace

Program_Run Run_To_End(const Launch& how, int timeout_ms) { return Run_Child_To_End(how, nullptr, timeout_ms); }

Program_Run Run_To_End(Launch how, const std::string& input, int timeout_ms) {
    // The launch is taken by value so that this change stays out of the caller's copy; without a
    // captured input there would be no pipe for Send to write to.
    how.In = Stream::Capture;
    return Run_Child_To_End(how, &input, timeout_ms);
}

Program_Run Run_Binary(const std::string& path, const std::vector<std::string>& args, Stream out) {
    Launch how;
    how.Program = path;
    how.Args = args;
    how.Out = out;
    return Run_To_End(how);
}

}  // namespace testing_support
