// Test and benchmark support: a program run in a pseudo-terminal (the
// harness of testing/child_process.h) whose output a terminal emulator
// (libvterm) reads, as a user's terminal would; the emulator's answers
// (cursor reports and the like) go back to the program.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/child_process.h"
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
    // only, not its controlling terminal (as under setsid or su); with
    // as_other_user, the program runs as Other_User (as through su).
    Pty_Run(const std::string& program, int columns, int rows, std::vector<std::string> env, bool job_control = false,
            std::vector<std::string> args = {}, int shell_reads_ms = 0, bool controlling = true,
            bool as_other_user = false);

    // Whether the program runs; if not, why.
    bool Started() const { return child_.Started(); }
    const std::string& Start_Error() const { return child_.Start_Error(); }

    // What the shell read after the program ended (escaped); "?" when it
    // has not said yet.
    std::string Left_For_Shell() const;

    // The emulator's answers reach the program this much later, as over a
    // slow link.
    void Set_Answer_Delay(int ms) { answer_delay_ms_ = ms; }

    // The terminal's foreground process group: the program's own.
    pid_t Foreground() const { return child_.Foreground(); }

    // Reads the program's output into the emulator for up to ms, or until
    // done() holds. Returns whether done() held.
    bool Pump_Until(const std::function<bool()>& done, int ms = 3000);
    void Pump(int ms);

    void Send(std::string_view bytes) { child_.Write_Terminal(bytes); }

    bool Row_Has(int row, const std::string& text) const;
    bool Wait_Row(int row, const std::string& text, int ms = 3000);
    bool Wait_Row_Without(int row, const std::string& text, int ms = 5000);
    // Sends a key (the bytes a terminal sends for it) and waits until the row
    // shows the text: the program has taken the key and drawn its answer.
    bool Key(std::string_view bytes, int row, const std::string& text, int ms = 5000);

    // The row as the user reads it: UTF-8, trailing blanks cut.
    std::string Row_Utf8(int row) const;

    // Waits for the program to end; true when it did in time.
    bool Wait_Exit(int ms = 3000);
    // Waits for the program to end and reads what it wrote last; its exit
    // code, or -1 when it did not end in time or ended by a signal.
    int Wait_Exit_Code(int ms = 5000);
    // The terminal goes away (its emulator closed): the program is left
    // alone with a hung-up terminal. Returns its exit code, -1 when it did
    // not end within ms or ended by a signal.
    int Hang_Up_And_Wait(int ms = 5000);

    void Resize(int columns, int rows);

    termios Now() const { return child_.Terminal_Now(); }
    // The terminal's settings before the program started.
    const termios& Before() const { return child_.Initial_Terminal(); }
    // What the program left changed of the terminal: its settings (termios
    // flags), a hidden cursor, mouse reporting or bracketed paste still on.
    // Empty when it gave the terminal back as it found it.
    std::string What_Was_Not_Given_Back() const;

    Vterm_Screen& Screen() { return screen_; }
    const Vterm_Screen& Screen() const { return screen_; }
    const std::string& Output() const { return child_.Out(); }
    pid_t Pid() const { return child_.Pid(); }
    int Status() const { return child_.Status(); }

private:
    void Release_Answers();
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
