/*
 * Plays a prepared list of input steps into the machine and records what the program shows, sounds
 * and prints, all against a clock that is just a number. The script calls append steps and return
 * the backend, so a test can chain them. Time moves only in Wait_Input, which jumps the clock to
 * the next due step or to the end of the wait, and Deliver_Due then pushes the due steps through
 * the input functions. Present copies each frame and points the read-back at the newest copy.
 */
#include "pc/backends/headless/headless.h"

#include <algorithm>
#include <cstring>

#include "pc/us_keyboard.h"

namespace pc {

namespace {

// Idle virtual time after the script's last step before the run is given up.
constexpr std::uint64_t Exhausted_After_Ms = 60'000;

// The character/attribute pair at a 1-based screen position of a page.
const std::uint8_t* Page_Cell(const std::uint8_t* page, int column, int row) {
    // Two bytes a cell, so column 80 of row 25 lies at (24 * 80 + 79) * 2 = 3998, the last pair of
    // the page. The position is not checked.
    return page + ((row - 1) * Screen_Columns + (column - 1)) * 2;
}

}  // namespace

Keystroke Char_Key(char c) {
    const auto b = static_cast<std::uint8_t>(c);
    return {b, Scan_For_Ascii(b)};
}

Keystroke Extended_Key(std::uint8_t scan) { return {0, scan}; }

Headless_Backend::Headless_Backend() : Headless_Backend(Options{}) {}

Headless_Backend::Headless_Backend(Options options) : options_(options) {
    // Gives the read-back zero cells to point at, so that it works before the first Present.
    last_frame_.Cells = no_frame_cells_.data();
}

Headless_Backend& Headless_Backend::Add(const Step& step) {
    steps_.push_back(step);
    return *this;
}

Headless_Backend& Headless_Backend::Key(Keystroke k, unsigned after_ms) {
    return Add({Step_Kind::Key, k, 0, 0, 0, after_ms});
}

Headless_Backend& Headless_Backend::Type(std::string_view cp437_text, unsigned after_ms) {
    for (char c : cp437_text) Key(Char_Key(c), after_ms);
    return *this;
}

Headless_Backend& Headless_Backend::Mouse_Move(int columns, int rows, unsigned after_ms) {
    return Add({Step_Kind::Move, {0, 0}, columns, rows, 0, after_ms});
}

Headless_Backend& Headless_Backend::Mouse_Press(std::uint8_t bits, unsigned after_ms) {
    return Add({Step_Kind::Buttons, {0, 0}, 0, 0, bits, after_ms});
}

Headless_Backend& Headless_Backend::Mouse_Press_At(std::uint8_t bits, int column, int row, unsigned after_ms) {
    return Add({Step_Kind::Buttons_At, {0, 0}, column, row, bits, after_ms});
}

Headless_Backend& Headless_Backend::Mouse_Wheel(int steps, unsigned after_ms) {
    // The step count travels in Rows, where Deliver_Due reads it back.
    return Add({Step_Kind::Wheel, {0, 0}, 0, steps, 0, after_ms});
}

std::string Headless_Backend::Row_Text(int row) const {
    std::string text(Screen_Columns, ' ');
    for (int column = 1; column <= Screen_Columns; ++column)
        text[static_cast<std::size_t>(column - 1)] = static_cast<char>(Character(column, row));
    return text;
}

std::uint8_t Headless_Backend::Character(int column, int row) const {
    return Page_Cell(last_frame_.Cells, column, row)[0];
}
std::uint8_t Headless_Backend::Attribute(int column, int row) const {
    return Page_Cell(last_frame_.Cells, column, row)[1];
}

bool Headless_Backend::Take_Screen() {
    if (!options_.Screen) return false;
    screen_taken_ = true;
    return true;
}

void Headless_Backend::Present(const Frame& frame) {
    Shown_Frame& shown = shown_.emplace_back();
    std::memcpy(shown.Cells.data(), frame.Cells, Page_Bytes);
    shown.Cursor_Column = frame.Cursor_Column;
    shown.Cursor_Row = frame.Cursor_Row;
    shown.Cursor_Start = frame.Cursor_Start;
    shown.Cursor_End = frame.Cursor_End;
    shown.Video_Mode = frame.Video_Mode;
    // This also copies the caller's cell pointer, which the next line must replace, or later reads
    // would follow the program's own memory.
    last_frame_ = frame;
    last_frame_.Cells = shown.Cells.data();  // the newest copy; older ones may move as the list grows
}

bool Headless_Backend::Deliver_Due() {
    bool delivered = false;
    // Script_Done is tested first because Due_Ms indexes the next step.
    while (!Script_Done() && Due_Ms() <= now_ms_) {
        const Step& step = steps_[next_step_];
        switch (step.Kind) {
            case Step_Kind::Key:
                key_blocked_ = !Keyboard_Push(step.Key_Stroke.Character, step.Key_Stroke.Scan);
                if (key_blocked_) return delivered;  // stays queued until the program makes room
                break;
            case Step_Kind::Move: Mouse_Motion(step.Columns, step.Rows); break;
            case Step_Kind::Buttons: Mouse_Buttons(step.Bits); break;
            case Step_Kind::Buttons_At: Mouse_Buttons_At(step.Bits, step.Columns, step.Rows); break;
            // Qualified because the member Mouse_Wheel hides the function of the same name.
            case Step_Kind::Wheel: ::pc::Mouse_Wheel(step.Rows); break;
        }
        delivered = true;
        // The next delay counts from the actual delivery, so a key held up by a full buffer pushes
        // back all steps after it.
        last_delivery_ms_ = now_ms_;
        ++next_step_;
    }
    return delivered;
}

void Headless_Backend::Wait_Input(int timeout_ms) {
    if (Deliver_Due()) return;
    // A negative timeout counts as 0.
    const std::uint64_t limit = now_ms_ + static_cast<std::uint64_t>(std::max(timeout_ms, 0));
    if (!Script_Done() && !key_blocked_ && Due_Ms() <= limit) {
        // With the clock at 100, a step due at 110 and a timeout of 50, the wait ends at 110, not
        // 150.
        now_ms_ = std::max(now_ms_, Due_Ms());
        Deliver_Due();
        return;
    }
    now_ms_ = limit;
    if (key_blocked_) {
        Deliver_Due();
        return;
    }
    // A wait of 0 does not move the clock, so looking alone never reaches this limit.
    if (Script_Done() && now_ms_ - last_delivery_ms_ >= Exhausted_After_Ms) throw Script_Exhausted();
}

void Headless_Backend::Tone(unsigned hz) { tones_.push_back({now_ms_, hz}); }
void Headless_Backend::Silence() { tones_.push_back({now_ms_, 0}); }
int Headless_Backend::Line_Output(std::string_view utf8) {
    ++line_output_calls_;
    if (line_error_ == 0 || line_output_.size() + utf8.size() <= line_error_after_) {
        line_output_ += utf8;
        return 0;
    }
    // Keeps the part that still fits: with a limit of 10 and 8 bytes held, a piece of 5 leaves 2
    // bytes and returns the error.
    if (line_output_.size() < line_error_after_) line_output_ += utf8.substr(0, line_error_after_ - line_output_.size());
    return line_error_;
}

Headless_Backend& Headless_Backend::Fail_Line_Output(int error, std::size_t after_bytes) {
    line_error_ = error;
    line_error_after_ = after_bytes;
    return *this;
}

Headless_Backend& Headless_Backend::Fail_Line_Output_At_Close(int error) {
    close_error_ = error;
    return *this;
}

void Headless_Backend::Error_Output(std::string_view utf8) { error_output_ += utf8; }

}  // namespace pc
