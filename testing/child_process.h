// Test support: a program run as a real process, the one way the tests start
// a child. fork and exec (no shell); standard input, output and error each on
// /dev/null, /dev/full, a pipe that the test reads, or closed, or all three
// on a pseudo-terminal of its own (optionally under a job-control shell,
// testing/job_shell.h); a file size limit (the disk "fills up" there); and,
// when the tests run as root, another user (testing/identity.h), who runs a
// copy of the program placed in a folder of the child's own that the user
// can reach. Every wait has a timeout; a child still running at the end is
// killed; the child's folder is the only one it ever removes.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/clock.h"
#include "testing/identity.h"

namespace testing_support {

enum class Stream {
    Capture,  // a pipe that the test reads (standard input: a pipe that the test writes)
    Null,     // /dev/null
    Full,     // /dev/full: every write fails with ENOSPC
    Closed,   // no descriptor at all
    Broken,   // a pipe whose reader has quit already: every write fails with EPIPE
    // Standard output: a pipe made non-blocking (as by another program that
    // shares it) and full when the program starts; the test begins to read
    // it Full_Pipe_Held_Ms later. What filled it is not part of Out().
    Full_Nonblocking,
};
constexpr int Full_Pipe_Held_Ms = 300;

struct Launch {
    std::string Program;                   // path of the binary
    std::vector<std::string> Args;         // after the program's name
    std::string Directory;                 // its current directory; empty: the test's
    std::vector<std::string> Environment;  // NAME=value entries added to the test's environment
    bool Inherit_Environment = true;       // false: Environment is all the child gets
    Stream In = Stream::Null, Out = Stream::Capture, Err = Stream::Capture;
    bool On_Terminal = false;  // a new session on a pseudo-terminal: 0, 1, 2 and the controlling terminal
    // With On_Terminal, false: the terminal is 0, 1 and 2 but not the
    // controlling terminal (as under setsid, or su without a terminal of its own).
    bool Controlling_Terminal = true;
    int Columns = 80, Rows = 25;
    bool Job_Control = false;  // on the terminal, in a foreground process group of its own, as under a shell
    // With Job_Control: after the program ended, that shell reads the terminal
    // for so long, as its prompt would, and writes what it got, escaped,
    // between Shell_Marker and ']' (what the program left unread).
    int Shell_Reads_Ms = 0;
    std::int64_t File_Size_Limit = -1;  // bytes; -1 for none
    // The signals a sysop's shell leaves at their defaults (INT, TERM, HUP,
    // QUIT, PIPE, XFSZ, the job control ones) are reset for the child, whatever the
    // test runner was started with; false: the child inherits the test's
    // dispositions (a test ignores SIGHUP around the start for a child
    // started as under nohup).
    bool Default_Signals = true;
    bool As_Other_User = false;  // as Other_User (needs root; see Other_User_Unavailable)
    // Who that is: Other_User by default; a test gives it supplementary
    // groups to run the program as a member of the board's group.
    Identity Other_Identity{};
};

// A wait status as an exit code: -1 for an end by a signal or no status.
int Exit_Code(int status);

class Child {
public:
    explicit Child(const Launch& how);
    ~Child();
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
    bool Read_Some(int timeout_ms);
    // Reads until done() holds (true) or timeout_ms passed (false).
    bool Read_Until(const std::function<bool()>& done, int timeout_ms);
    bool Read_Until_Text(const std::string& text, int timeout_ms, std::size_t from = 0);

    // The reader of standard output quits: later writes of the program fail.
    void Close_Output();
    // Writes the bytes to the program's terminal (or its standard input
    // pipe), reading its output meanwhile so that neither side blocks.
    bool Send(std::string_view bytes, int timeout_ms = 10000);
    // Writes at once, without waiting or reading: a terminal emulator's answers.
    void Write_Terminal(std::string_view bytes);
    // The terminal's other side goes away, as when its emulator is closed:
    // the program's terminal hangs up.
    void Close_Terminal();
    // Ends the standard input pipe.
    void Close_Input();

    // Whether the program has ended (reaping it once; its status is kept).
    bool Has_Ended();
    // The program's wait status once it ended, reading its output meanwhile
    // and to its end; -1 when it did not end within timeout_ms (it is then
    // killed, so that no test leaves a process behind).
    int Wait(int timeout_ms);
    // Wait's result as an exit code: -1 for a timeout or an end by a signal.
    int Wait_Exit_Code(int timeout_ms) { return Exit_Code(Wait(timeout_ms)); }
    int Status() const { return status_; }

    // The terminal: its master side, the settings before the program started
    // and as the program left them (set when it has ended), the foreground
    // process group, and a new window size (the program gets SIGWINCH).
    int Terminal_Master() const { return master_; }
    const termios& Initial_Terminal() const { return initial_; }
    const termios& Final_Terminal() const { return final_; }
    termios Terminal_Now() const;
    pid_t Foreground() const;
    void Resize(int columns, int rows);

private:
    bool Place_Reachable_Copy(std::string& program);
    void Start(const Launch& how);
    void Take_Final_Terminal();
    void Drain();
    void Drop_Filler(std::string_view& piece);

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
    std::uint64_t out_held_until_ = 0;  // Full_Nonblocking: not read before then (Now_Ms)
    std::size_t filler_left_ = 0;       // of what filled the pipe, the bytes still to be read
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

Program_Run Run_To_End(const Launch& how, int timeout_ms = 30000);
// The same with `input` as the whole of its standard input (a pipe, closed
// after it).
Program_Run Run_To_End(Launch how, const std::string& input, int timeout_ms = 30000);

// Runs a built program (Program_Path) to its end in the current directory,
// standard input on /dev/null; args are passed as they are; out is where
// standard output goes (captured, or Stream::Full for a failing output, ...).
Program_Run Run_Binary(const std::string& path, const std::vector<std::string>& args = {},
                       Stream out = Stream::Capture);

}  // namespace testing_support
