/*
 * Carries a backend's window state from call to call in the Window_Screen it passes in. Keep_Frame
 * has to come before Plan_Paint, which reads the kept cells and records the rows shown;
 * Follow_Pointer then uses those rows to turn window positions into screen positions.
 * Wait_For_Host_Input alternates between handing over waiting input and asking the host's Look for
 * more, until something arrives, time runs out or the input is lost.
 */
#include "pc/window_screen.h"

#include <algorithm>
#include <chrono>

namespace pc {

namespace {

// What waits goes to the machine: what the backend holds, and the keys.
bool Hand_Over(Window_Screen& w, const Input_Host& host) {
    // Both calls are made before the results are joined: a direct || would skip the keys whenever
    // held input went through.
    const bool held = host.Hand_Over_Held != nullptr && host.Hand_Over_Held();
    const bool keys = w.Keys.Hand_Over();
    return held || keys;
}

}  // namespace

bool Keep_Frame(Window_Screen& w, const Frame& frame) {
    if (!w.Taken || frame.Cells == nullptr) return false;
    std::copy(frame.Cells, frame.Cells + Page_Bytes, w.Cells.begin());
    w.Last = frame;
    // Last must point at the copy, not at the caller's cells. It points into w itself, so a copied
    // Window_Screen would still refer to the original's array.
    w.Last.Cells = w.Cells.data();
    w.Have_Frame = true;
    return true;
}

Window_Paint Plan_Paint(Window_Screen& w, std::string_view window) {
    const Window_Rows rows = w.Columns < Screen_Columns ? Window_Rows{} : Rows_To_Show(w.Last, w.Rows);
    w.Shown = rows;
    if (rows.Count > 0) {
        w.Notice.reset();
        return Window_Paint::Rows;
    }
    std::string notice = Too_Small_Notice(window, w.Last, w.Columns, w.Rows);
    if (w.Notice == notice) return Window_Paint::Nothing;
    w.Notice = std::move(notice);
    return Window_Paint::Notice;
}

int Screen_Row_Under(const Window_Screen& w, int window_row) { return Screen_Row_At(w.Shown, window_row); }

bool Follow_Pointer(Window_Screen& w, int column, int window_row) {
    const int row = Screen_Row_Under(w, window_row);
    bool moved = false;
    if (w.Pointer.Known) {
        // With row 24 left out, a step from screen row 23 to 25 gives dy 2, though the window row
        // changed by 1.
        const int dx = column - w.Pointer.Column, dy = row - w.Pointer.Row;
        if (dx != 0 || dy != 0) {
            Mouse_Motion(dx, dy);
            moved = true;
        }
    }
    w.Pointer = {true, column, row};
    return moved;
}

bool Tone_Starts(Window_Screen& w, unsigned hz) {
    const bool starts = hz > 0 && !w.Tone_On && w.Taken;
    // Noted even while the screen is not taken, so a tone already sounding does not ring once it
    // is. A change from 440 to 880 without a 0 between does not ring either.
    w.Tone_On = hz > 0;
    return starts;
}

std::uint64_t Ms_Left(std::uint64_t deadline, std::uint64_t now) { return deadline > now ? deadline - now : 0; }

std::uint64_t Monotonic_Ms() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::optional<bool> Switch_Setting(std::string_view value) {
    std::string word(value);
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (word == "off" || word == "0" || word == "no") return false;
    if (word == "on" || word == "1" || word == "yes") return true;
    return std::nullopt;
}

bool No_Colour(const char* value) { return value != nullptr && *value != '\0'; }

void Wait_For_Host_Input(Window_Screen& w, const Input_Host& host, int timeout_ms) {
    if (w.Lost) return;
    if (!w.Taken) {
        if (timeout_ms > 0) host.Sleep_Ms(timeout_ms);
        return;
    }
    // Fixed once, so repeated Go_On results cannot lengthen the wait. A negative timeout counts as
    // 0; cast unclamped, it would become a huge number.
    const std::uint64_t deadline = host.Now_Ms() + static_cast<std::uint64_t>(std::max(timeout_ms, 0));
    for (;;) {
        if (Hand_Over(w, host)) return;
        switch (host.Look(deadline)) {
            case Look_Result::Go_On: break;
            case Look_Result::Seen: return;
            case Look_Result::Time_Up:
                // The last Look may have taken keys before time ran out; they go over now instead
                // of at the next wait.
                Hand_Over(w, host);
                return;
            case Look_Result::Lost:
                w.Lost = true;
                Input_Lost();
                return;
        }
    }
}

}  // namespace pc
