// What a real backend (pc/backends/terminal, pc/backends/windows_console)
// keeps of the screen it shows in the user's window and of the input it has
// read, and the rules it follows with them, the same on every host: which
// rows of the kept frame the window shows or the too-small notice instead,
// where the mouse pointer is, how a wait with its deadline goes and hands the
// waiting keys to the keyboard buffer, when the bell rings, the words of the
// mouse setting and NO_COLOR. A backend keeps one Window_Screen and adds only what its
// host does: the bytes or calls that paint, and the reading of its input
// (Input_Host).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/backend.h"
#include "pc/pending_keys.h"
#include "pc/window_rows.h"

namespace pc {

// The mouse pointer where the window last placed it: its column and the
// screen row under it (from 1), as the driver was told.
struct Pointer_Place {
    bool Known = false;  // no report since the screen was taken
    int Column = 0;
    int Row = 0;
};

struct Window_Screen {
    bool Taken = false;  // the screen is the program's
    bool Lost = false;   // the input has gone (Input_Lost told): no wait blocks again
    int Columns = Screen_Columns, Rows = Screen_Lines;  // the user's window, in cells
    // The last frame presented, kept for the repaints of a resize or a resume.
    std::array<std::uint8_t, Page_Bytes> Cells{};
    Frame Last;
    bool Have_Frame = false;
    // What the window shows: the screen rows Shown names; or, with Shown
    // empty (Count 0), the too-small notice of the text in Notice (none
    // while rows are shown, or the window was cleared).
    Window_Rows Shown;
    std::optional<std::string> Notice;
    Pending_Keys Keys;  // typed keys waiting for room in the keyboard buffer
    Pointer_Place Pointer;
    bool Tone_On = false;
};

// Keeps the frame (a copy of its cells) for painting, when the screen is
// taken and the frame has cells; whether it did.
bool Keep_Frame(Window_Screen& w, const Frame& frame);

// What a paint of the kept frame puts in the window.
enum class Window_Paint { Rows, Notice, Nothing };
// Decides what the window shows of the kept frame and notes it in w: the
// rows Rows_To_Show gives for the window's height (Rows), when the window is
// 80 columns wide at least and they fit; else the notice that names
// `window` (Too_Small_Notice), Notice when its text is not the one the
// window shows already, else Nothing. A backend that clears its window
// resets w.Notice too, so that the next paint shows the notice again.
Window_Paint Plan_Paint(Window_Screen& w, std::string_view window);

// The screen row (from 1) under a window row (from 1), as the window shows
// the screen now (Screen_Row_At); while the notice is up, the window's row.
int Screen_Row_Under(const Window_Screen& w, int window_row);
// The user's pointer is over window cell (column, window_row), from 1: the
// driver's pointer follows it by the screen cells it moved since the last
// place (Mouse_Motion), none the first time; a move across the place of a row
// left out moves by that row too. The new place is w.Pointer. Whether the
// driver's pointer moved.
bool Follow_Pointer(Window_Screen& w, int column, int window_row);

// A window has one sound, the bell, once at the start of a tone: whether a
// tone of hz (0: silence) starts now, when the screen is taken.
bool Tone_Starts(Window_Screen& w, unsigned hz);

// How a host reads its input, for Wait_For_Host_Input.
enum class Look_Result {
    Go_On,    // input taken (or the host's own wait ended), nothing the program sees yet: look again
    Seen,     // the program got something it sees at once (the pointer moved, a button, the wheel)
    Time_Up,  // the deadline has passed
    Lost,     // the input has gone (a hang-up, a read error)
};
struct Input_Host {
    std::uint64_t (*Now_Ms)();
    void (*Sleep_Ms)(int ms);  // while the screen is not taken
    // Waits for input until the deadline (Now_Ms) at the most and takes
    // what came: typed keys into Window_Screen::Keys, the rest to the
    // machine or held by the backend.
    Look_Result (*Look)(std::uint64_t deadline);
    // What else the backend holds for the machine (the terminal's buttons);
    // whether the program got anything. None: nothing held.
    bool (*Hand_Over_Held)() = nullptr;
};

// Backend::Wait_Input of a real backend: waits up to timeout_ms (0: only
// looks) for input. Before each look what is held goes to the machine, the
// keys while the keyboard buffer has room, and the wait ends once the
// program got anything; what a Seen look took last waits for the next wait,
// so that the program sees what moved the pointer before what came after
// it. Input lost is told once (Input_Lost) and no wait looks again. While
// the screen is not taken, only sleeps.
void Wait_For_Host_Input(Window_Screen& w, const Input_Host& host, int timeout_ms);
// The milliseconds from now to the deadline; 0 once it has passed.
std::uint64_t Ms_Left(std::uint64_t deadline, std::uint64_t now);
// Milliseconds on the monotonic clock: a real backend's Now_Ms.
std::uint64_t Monotonic_Ms();

// The words of a setting that turns something on or off (BRACKWIN_MOUSE),
// in any case: off, 0, no; on, 1, yes. None for any other value, which
// leaves the default.
std::optional<bool> Switch_Setting(std::string_view value);
// Whether NO_COLOR's value (none when it is not set) turns colours off: the
// no-color.org convention, set and not empty.
bool No_Colour(const char* value);

}  // namespace pc
