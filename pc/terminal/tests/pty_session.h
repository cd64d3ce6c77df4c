// Test and benchmark support: a program run in a pseudo-terminal whose
// output a terminal emulator (libvterm) reads, as a user's terminal would;
// the emulator's answers (cursor reports and the like) go back to the program.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/cp437.h"
#include "pc/terminal/tests/vterm_screen.h"

namespace testing_support {

using Clock = std::chrono::steady_clock;

class Pty_Run {
public:
    // With job_control, a shell stands between: the program runs in a
    // process group of its own in the foreground, as under a shell with job
    // control (a stop signal is void in a process group without one). With
    // shell_reads_ms as well, that shell then reads the terminal for so long,
    // as a shell's prompt would, and writes what it got (Left_For_Shell).
    Pty_Run(const std::string& program, int columns, int rows, std::vector<std::string> env, bool job_control = false,
            std::vector<std::string> args = {}, int shell_reads_ms = 0)
        : screen_(rows, columns) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(columns);
        ws.ws_row = static_cast<unsigned short>(rows);
        env.push_back("PATH=/usr/bin:/bin");
        // A UTF-8 terminal, as the emulator is; a test's own LC_ALL wins.
        env.push_back("LANG=C.UTF-8");
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            std::vector<char*> envp;
            for (std::string& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            if (job_control) Run_As_Job(shell_reads_ms);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        tcgetattr(master_, &before_);
        screen_.Set_Output(
            [](const char* bytes, std::size_t n, void* user) {
                auto* self = static_cast<Pty_Run*>(user);
                if (self->answer_delay_ms_ > 0) {
                    self->answers_.push_back(
                        {Clock::now() + std::chrono::milliseconds(self->answer_delay_ms_), std::string(bytes, n)});
                    return;
                }
                [[maybe_unused]] const ssize_t w = ::write(self->master_, bytes, n);
            },
            this);
    }
    // In the child: fork the program into its own foreground process group
    // and wait for it, passing its end on.
    static void Run_As_Job(int shell_reads_ms) {
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(0, getpid());
            signal(SIGTTOU, SIG_DFL);
            return;  // goes on to exec the program
        }
        setpgid(job, job);
        int st = 0;
        while (waitpid(job, &st, 0) != job) {
        }
        if (shell_reads_ms > 0) Read_As_Shell(shell_reads_ms);
        if (WIFSIGNALED(st)) {
            signal(WTERMSIG(st), SIG_DFL);
            kill(getpid(), WTERMSIG(st));
        }
        _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 1);
    }

    // The shell after its job: takes the terminal back, reads it for ms as
    // raw bytes, and writes them escaped between the markers.
    static void Read_As_Shell(int ms) {
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(0, getpgrp());
        termios saved{};
        tcgetattr(0, &saved);
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        tcsetattr(0, TCSANOW, &raw);
        std::string got;
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        for (auto now = Clock::now(); now < until; now = Clock::now()) {
            pollfd p{0, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(0, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        }
        tcsetattr(0, TCSANOW, &saved);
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
    static constexpr const char* Shell_Marker = "left for the shell: [";
    // What the shell read after the program ended (escaped); "?" when it
    // has not said yet.
    std::string Left_For_Shell() const {
        const std::size_t at = output_.rfind(Shell_Marker);
        if (at == std::string::npos) return "?";
        const std::size_t from = at + std::string_view(Shell_Marker).size();
        const std::size_t end = output_.find(']', from);
        return end == std::string::npos ? "?" : output_.substr(from, end - from);
    }

    // The emulator's answers reach the program this much later, as over a
    // slow link.
    void Set_Answer_Delay(int ms) { answer_delay_ms_ = ms; }

    // The terminal's foreground process group: the program's own.
    pid_t Foreground() const { return tcgetpgrp(master_); }

    ~Pty_Run() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }

    // Reads the program's output into the emulator for up to ms, or until
    // done() holds. Returns whether done() held.
    bool Pump_Until(const std::function<bool()>& done, int ms = 3000) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            Release_Answers();
            if (done()) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left < 20 ? left : 20)) > 0) {
                char buf[8192];
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n > 0) {
                    output_.append(buf, static_cast<std::size_t>(n));
                    screen_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
                } else if (n <= 0 && (p.revents & POLLHUP)) {
                    if (done()) return true;
                    ::usleep(5000);
                }
            }
        }
    }
    void Pump(int ms) {
        Pump_Until([] { return false; }, ms);
    }

    void Send(std::string_view bytes) {
        [[maybe_unused]] const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    }

    bool Row_Has(int row, const std::string& text) const { return screen_.Row_Text(row).find(text) != std::string::npos; }
    bool Wait_Row(int row, const std::string& text, int ms = 3000) {
        return Pump_Until([&] { return Row_Has(row, text); }, ms);
    }

    bool Wait_Row_Without(int row, const std::string& text, int ms = 5000) {
        return Pump_Until([&] { return !Row_Has(row, text); }, ms);
    }
    // Sends a key (the bytes a terminal sends for it) and waits until the row
    // shows the text: the program has taken the key and drawn its answer.
    bool Key(std::string_view bytes, int row, const std::string& text, int ms = 5000) {
        Send(bytes);
        return Wait_Row(row, text, ms);
    }

    // The row as the user reads it: UTF-8, trailing blanks cut.
    std::string Row_Utf8(int row) const {
        std::string s;
        for (int c = 1; c <= screen_.Columns(); ++c) pc::Append_Utf8(s, screen_.At(c, row).Glyph);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }

    // Waits for the program to end; true when it did in time.
    bool Wait_Exit(int ms = 3000) {
        return Pump_Until(
            [&] {
                if (ended_) return true;
                if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
                return ended_;
            },
            ms);
    }

    // Waits for the program to end and reads what it wrote last; its exit
    // code, or -1 when it did not end in time or ended by a signal.
    int Wait_Exit_Code(int ms = 5000) {
        if (!Wait_Exit(ms)) return -1;
        Pump(50);
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

    // The terminal goes away (its emulator closed): the program is left
    // alone with a hung-up terminal. Returns its exit code, -1 when it did
    // not end within ms or ended by a signal.
    int Hang_Up_And_Wait(int ms = 5000) {
        ::close(master_);
        master_ = -1;
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (!ended_ && Clock::now() < until) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                ended_ = true;
            } else {
                ::usleep(10000);
            }
        }
        return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

    void Resize(int columns, int rows) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(columns);
        ws.ws_row = static_cast<unsigned short>(rows);
        screen_.Resize(rows, columns);
        ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends the program SIGWINCH
    }

    termios Now() const {
        termios t{};
        tcgetattr(master_, &t);
        return t;
    }
    // The terminal's settings before the program started.
    const termios& Before() const { return before_; }

    Vterm_Screen& Screen() { return screen_; }
    const Vterm_Screen& Screen() const { return screen_; }
    const std::string& Output() const { return output_; }
    pid_t Pid() const { return pid_; }
    int Status() const { return status_; }

private:
    void Release_Answers() {
        while (!answers_.empty() && answers_.front().Due <= Clock::now()) {
            const std::string& a = answers_.front().Bytes;
            [[maybe_unused]] const ssize_t w = ::write(master_, a.data(), a.size());
            answers_.pop_front();
        }
    }
    struct Delayed_Answer {
        Clock::time_point Due;
        std::string Bytes;
    };
    int answer_delay_ms_ = 0;
    std::deque<Delayed_Answer> answers_;
    Vterm_Screen screen_;
    int master_ = -1;
    pid_t pid_ = -1;
    termios before_{};
    bool ended_ = false;
    int status_ = 0;
    std::string output_;
};

}  // namespace testing_support
