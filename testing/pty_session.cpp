/*
 * Runs a program on a pseudo-terminal and plays the user sitting at it. Pump_Until drives the
 * exchange: it reads from child_, whose callback feeds screen_, and the screen's replies go back
 * to child_ at once or through the answers_ queue. The other waits are that loop with a condition
 * of their own, except Hang_Up_And_Wait, which polls. Row_Has looks at the screen as it stands and
 * reads nothing.
 */
#include "testing/pty_session.h"

#include <unistd.h>

#include "pc/cp437.h"
#include "testing/job_shell.h"

namespace testing_support {
namespace {

Launch On_Terminal(const std::string& program, int columns, int rows, std::vector<std::string> env, bool job_control,
                   std::vector<std::string> args, int shell_reads_ms, bool controlling, bool as_other_user) {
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
    how.As_Other_User = as_other_user;
    how.Columns = columns;
    how.Rows = rows;
    how.Job_Control = job_control;
    how.Shell_Reads_Ms = shell_reads_ms;
    // The test's own dispositions: a test starts a program as under nohup
    // by ignoring SIGHUP around the start.
    how.Default_Signals = false;
    return how;
}

}  // namespace

Pty_Run::Pty_Run(const std::string& program, int columns, int rows, std::vector<std::string> env, bool job_control,
                 std::vector<std::string> args, int shell_reads_ms, bool controlling, bool as_other_user)
    : screen_(rows, columns),
      child_(On_Terminal(program, columns, rows, std::move(env), job_control, std::move(args), shell_reads_ms,
                         controlling, as_other_user)) {
    // Both callbacks keep a pointer to this object, so it must stay at one address while they can
    // be called.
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

std::string Pty_Run::Left_For_Shell() const {
    const std::string& output = child_.Out();
    // The last marker in the output counts. With "abc]" after it the result is "abc"; until the
    // bracket has arrived it is "?".
    const std::size_t at = output.rfind(Shell_Marker);
    if (at == std::string::npos) return "?";
    const std::size_t from = at + std::string_view(Shell_Marker).size();
    const std::size_t end = output.find(']', from);
    return end == std::string::npos ? "?" : output.substr(from, end - from);
}

bool Pty_Run::Pump_Until(const std::function<bool()>& done, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        Release_Answers();
        // Tested before the deadline, so the condition is checked at least once even when ms is 0.
        if (done()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        // Waits come in slices of at most 20 ms so that queued answers leave near their time: with
        // 50 ms left it asks for 20, with 7 left for 7.
        if (!child_.Read_Some(static_cast<int>(left < 20 ? left : 20))) {
            if (done()) return true;
            ::usleep(5000);
        }
    }
}

void Pty_Run::Pump(int ms) {
    Pump_Until([] { return false; }, ms);
}

bool Pty_Run::Row_Has(int row, const std::string& text) const {
    return screen_.Row_Text(row).find(text) != std::string::npos;
}

bool Pty_Run::Wait_Row(int row, const std::string& text, int ms) {
    return Pump_Until([&] { return Row_Has(row, text); }, ms);
}

bool Pty_Run::Wait_Row_Without(int row, const std::string& text, int ms) {
    return Pump_Until([&] { return !Row_Has(row, text); }, ms);
}

// The text should be one the row does not show yet: if it is already there, the wait succeeds at
// once, before any reply to the key is read.
bool Pty_Run::Key(std::string_view bytes, int row, const std::string& text, int ms) {
    Send(bytes);
    return Wait_Row(row, text, ms);
}

std::string Pty_Run::Row_Utf8(int row) const {
    std::string s;
    for (int c = 1; c <= screen_.Columns(); ++c) pc::Append_Utf8(s, screen_.At(c, row).Glyph);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
    // goes.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

bool Pty_Run::Wait_Exit(int ms) {
    return Pump_Until([&] { return child_.Has_Ended(); }, ms);
}

int Pty_Run::Wait_Exit_Code(int ms) {
    if (!Wait_Exit(ms)) return -1;
    Pump(50);
    return Exit_Code(child_.Status());
}

int Pty_Run::Hang_Up_And_Wait(int ms) {
    child_.Close_Terminal();
    // Nothing is pumped here, so answers still queued stay unsent.
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!child_.Has_Ended() && Clock::now() < until) ::usleep(10000);
    return child_.Has_Ended() ? Exit_Code(child_.Status()) : -1;
}

void Pty_Run::Resize(int columns, int rows) {
    screen_.Resize(rows, columns);
    child_.Resize(columns, rows);  // the kernel sends the program SIGWINCH
}

void Pty_Run::Release_Answers() {
    // Only the front is tested, which keeps queued answers in order even if a shorter delay made a
    // later one due first.
    while (!answers_.empty() && answers_.front().Due <= Clock::now()) {
        child_.Write_Terminal(answers_.front().Bytes);
        answers_.pop_front();
    }
}

std::string Pty_Run::What_Was_Not_Given_Back() const {
    const termios now = Now();
    std::string left;
    if (now.c_lflag != Before().c_lflag) left += "local modes; ";
    if (now.c_iflag != Before().c_iflag) left += "input modes; ";
    if (now.c_oflag != Before().c_oflag) left += "output modes; ";
    if (now.c_cflag != Before().c_cflag) left += "control modes; ";
    if (!screen_.Cursor_Visible()) left += "the cursor hidden; ";
    if (screen_.Mouse_Mode() != 0) left += "mouse reporting; ";
    const std::string& out = Output();
    // The shorter pattern matches both the "h" (on) and "l" (off) forms, so the positions agree
    // only when the last switch was off, or when neither occurs and both are npos.
    if (out.rfind("\x1b[?2004l") != out.rfind("\x1b[?2004")) left += "bracketed paste; ";
    return left;
}

}  // namespace testing_support
