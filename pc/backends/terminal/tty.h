// The controlling terminal (/dev/tty): raw mode with the old settings kept,
// signal handlers that always give the terminal back, the window size and a
// wait for input that sleeps in the kernel.
//
// Module state: one terminal per process. Everything a signal handler uses
// is prepared before the handlers are installed, and the handlers call only
// async-signal-safe functions (write, tcsetattr, sigaction, sigprocmask, kill).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pc::term {

// Opens /dev/tty; when the process has no controlling terminal, takes
// standard input and output instead if they are one terminal. False when
// there is no terminal, or with errno EMFILE or ENFILE when no descriptor
// was left for it.
bool Tty_Open();
// Whether the terminal is the process's controlling terminal. If not, its
// interrupt, quit and suspend keys reach the program as characters, no
// signal is sent to it for a resize or a hang-up, and no shell can resume
// it after a stop.
bool Tty_Controlling();
bool Tty_Is_Open();
// The erase character of the terminal's settings (DEL on most, BS on some).
std::uint8_t Tty_Erase_Character();

// The signal a key stands for by the terminal's settings (its interrupt, quit
// and suspend characters), 0 for none. The tty turns those bytes into signals
// itself; a terminal speaking the progressive keyboard protocol sends them as
// sequences instead, and a terminal that is not the controlling one sends
// them as they are: then the backend raises the signal.
int Tty_Signal_For_Character(std::uint8_t character);

// The bytes written when the terminal is given back (on leaving, on a fatal
// signal, on suspend) and when it is taken again after a resume. Set before
// Tty_Enter_Raw, and again whenever they change (at most 1 KiB each).
void Tty_Set_Sequences(std::string_view enter, std::string_view leave);

// Raw mode and the signal handlers; writes the enter bytes.
bool Tty_Enter_Raw();
// Writes the leave bytes, drains (below), restores the saved settings and
// the signal handlers. Safe to call twice.
void Tty_Leave();

// The terminal's answers to the program's questions must not outlive the
// program: every hand-over (leaving, a fatal signal, a suspend) ends with a
// drain, one last question every terminal answers (primary device
// attributes, CSI c) and input read until it and every earlier such question
// are answered, or a bound has passed that follows the round trip measured
// with the question Tty_Ask_Round_Trip sends after the start-up queries.
// Input the drain before a suspend read comes back from Tty_Read after the
// resume. The bound is at least floor_ms (longer over a remote link).
void Tty_Ask_Round_Trip();
void Tty_Set_Drain_Floor(int floor_ms);
// Closes /dev/tty (after Tty_Leave).
void Tty_Close();

void Tty_Write(std::string_view bytes);

// Waits up to timeout_ms for input (or a resize or resume; without a
// controlling terminal at most a quarter of a second, as the size is then
// looked at rather than signalled) and reads what there is into buffer. Returns the bytes read, 0 on timeout or a signal,
// -1 when the terminal is gone (hung up, read error).
long Tty_Read(char* buffer, std::size_t size, int timeout_ms);

// The window size; false when the terminal does not say.
bool Tty_Size(int& columns, int& rows);
// Whether the window was resized / the program resumed after a suspend since
// the last call (each flag is cleared by reading it). Without a controlling
// terminal, Tty_Take_Resized is always true: the size may have changed.
bool Tty_Take_Resized();
bool Tty_Take_Resumed();

}  // namespace pc::term
