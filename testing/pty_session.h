// Test and benchmark support: a program run in a pseudo-terminal (the
// harness of testing/child_process.h) whose output a terminal emulator (libvterm)
// reads, as a user's terminal would; the emulator's answers (cursor reports
// and the like) go back to the program.
#pragma once

#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/cp437.h"
#include "testing/child_process.h"
#include "testing/job_shell.h"
#include "testing/vterm_screen.h"

namespace testing_support {

using Clock = std::chrono::steady_clock;

class Pty_Run {
public:
    // With job_control, a shell stands between: the program runs in a
    // process group of its own in the foreground, as under a shell with job
    // control (a stop signal is void in a process group without one). With
    // shell_reads_ms as well, that shell then reads the terminal for so long,
    // as a shell's prompt would, and writes what it got (Left_For_Shell).
    // With controlling false, the terminal is the program's standard streams
    // only, not its controlling terminal (as under setsid or su).
    Pty_Run(const std::string& program, int columns, int rows, std::vector<std::string> env, bool job_control = false,
            std::vector<std::string> args = {}, int shell_reads_ms = 0, bool controlling = true)
        : screen_(rows, columns),
          child_(On_Terminal(program, columns, rows, std::move(env), job_control, std::move(args), shell_reads_ms,
                             controlling)) {
        child_.On_Terminal_Output = [this](std::string_view bytes) { screen_.Feed(bytes); };
        screen_.Set_Output(
            [](const char* bytes, std::size_t n, void* user) {
                auto* self = static_cast<Pty_Run*>(user);
                if (self->answer_delay_ms_ > 0) {
                    self->answers_.push_back(
                        {Clock::now() + std::chrono::milliseconds(self->answer_delay_ms_), std::string(bytes, n)});
                    return;
                }
                self->child_.Write_Terminal(std::string_view(bytes, n));
            },
            this);
    }

    // Whether the program runs; if not, why.
    bool Started() const { return child_.Started(); }
    const std::string& Start_Error() const { return child_.Start_Error(); }

    // What the shell read after the program ended (escaped); "?" when it
    // has not said yet.
    std::string Left_For_Shell() const {
        const std::string& output = child_.Out();
        const std::size_t at = output.rfind(Shell_Marker);
        if (at == std::string::npos) return "?";
        const std::size_t from = at + std::string_view(Shell_Marker).size();
        const std::size_t end = output.find(']', from);
        return end == std::string::npos ? "?" : output.substr(from, end - from);
    }

    // The emulator's answers reach the program this much later, as over a
    // slow link.
    void Set_Answer_Delay(int ms) { answer_delay_ms_ = ms; }

    // The terminal's foreground process group: the program's own.
    pid_t Foreground() const { return child_.Foreground(); }

    // Reads the program's output into the emulator for up to ms, or until
    // done() holds. Returns whether done() held.
    bool Pump_Until(const std::function<bool()>& done, int ms = 3000) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            Release_Answers();
            if (done()) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return false;
            if (!child_.Read_Some(static_cast<int>(left < 20 ? left : 20))) {
                if (done()) return true;
                ::usleep(5000);
            }
        }
    }
    void Pump(int ms) {
        Pump_Until([] { return false; }, ms);
    }

    void Send(std::string_view bytes) { child_.Write_Terminal(bytes); }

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
        return Pump_Until([&] { return child_.Has_Ended(); }, ms);
    }

    // Waits for the program to end and reads what it wrote last; its exit
    // code, or -1 when it did not end in time or ended by a signal.
    int Wait_Exit_Code(int ms = 5000) {
        if (!Wait_Exit(ms)) return -1;
        Pump(50);
        return Exit_Code(child_.Status());
    }

    // The terminal goes away (its emulator closed): the program is left
    // alone with a hung-up terminal. Returns its exit code, -1 when it did
    // not end within ms or ended by a signal.
    int Hang_Up_And_Wait(int ms = 5000) {
        child_.Close_Terminal();
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (!child_.Has_Ended() && Clock::now() < until) ::usleep(10000);
        return child_.Has_Ended() ? Exit_Code(child_.Status()) : -1;
    }

    void Resize(int columns, int rows) {
        screen_.Resize(rows, columns);
        child_.Resize(columns, rows);  // the kernel sends the program SIGWINCH
    }

    termios Now() const { return child_.Terminal_Now(); }
    // The terminal's settings before the program started.
    const termios& Before() const { return child_.Initial_Terminal(); }

    Vterm_Screen& Screen() { return screen_; }
    const Vterm_Screen& Screen() const { return screen_; }
    const std::string& Output() const { return child_.Out(); }
    pid_t Pid() const { return child_.Pid(); }
    int Status() const { return child_.Status(); }

private:
    static Launch On_Terminal(const std::string& program, int columns, int rows, std::vector<std::string> env,
                              bool job_control, std::vector<std::string> args, int shell_reads_ms,
                              bool controlling) {
        Launch how;
        how.Program = program;
        how.Args = std::move(args);
        env.push_back("PATH=/usr/bin:/bin");
        // A UTF-8 terminal, as the emulator is; a test's own LC_ALL wins.
        env.push_back("LANG=C.UTF-8");
        how.Environment = std::move(env);
        how.Inherit_Environment = false;
        how.On_Terminal = true;
        how.Controlling_Terminal = controlling;
        how.Columns = columns;
        how.Rows = rows;
        how.Job_Control = job_control;
        how.Shell_Reads_Ms = shell_reads_ms;
        // The test's own dispositions: a test starts a program as under
        // nohup by ignoring SIGHUP around the start.
        how.Default_Signals = false;
        return how;
    }

    void Release_Answers() {
        while (!answers_.empty() && answers_.front().Due <= Clock::now()) {
            child_.Write_Terminal(answers_.front().Bytes);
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
    Child child_;
};

}  // namespace testing_support
