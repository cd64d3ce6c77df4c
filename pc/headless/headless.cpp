#include "pc/headless/headless.h"

#include <algorithm>
#include <cstring>


namespace pc {

namespace {

// Idle virtual time after the script's last step before the run is given up.
constexpr std::uint64_t Exhausted_After_Ms = 60'000;

// Scan codes of the US keyboard for the printable ASCII characters, from 20h.
// clang-format off
constexpr std::uint8_t Ascii_Scan[95] = {
//  sp    !     "     #     $     %     &     '     (     )     *     +     ,     -     .     /
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
//  0     1     2     3     4     5     6     7     8     9     :     ;     <     =     >     ?
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
//  @     A     B     C     D     E     F     G     H     I     J     K     L     M     N     O
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
//  P     Q     R     S     T     U     V     W     X     Y     Z     [     \     ]     ^     _
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
//  `     a     b     c     d     e     f     g     h     i     j     k     l     m     n     o
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
//  p     q     r     s     t     u     v     w     x     y     z     {     |     }     ~
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,
};
// clang-format on

// The character/attribute pair at a 1-based screen position of a page.
const std::uint8_t* Page_Cell(const std::uint8_t* page, int column, int row) {
    // Two bytes per cell, character first: column 3 of row 2 is at (80 + 2) * 2 = 164. Nothing is
    // range-checked, so both must lie on the page.
    return page + ((row - 1) * Screen_Columns + (column - 1)) * 2;
}

}  // namespace

Keystroke Char_Key(char c) {
    const auto b = static_cast<std::uint8_t>(c);
    switch (b) {
        case 0x08: return {b, 0x0E};  // Backspace
        case 0x09: return {b, 0x0F};  // Tab
        case 0x0D: return {b, 0x1C};  // Enter
        case 0x1B: return {b, 0x01};  // Escape
        default: break;
    }
    if (b >= 0x20 && b < 0x7F) return {b, Ascii_Scan[b - 0x20]};
    if (b >= 0x01 && b <= 0x1A) return {b, Ascii_Scan['a' + b - 1 - 0x20]};  // Ctrl-letter
    return {b, 0};
}

Keystroke Extended_Key(std::uint8_t scan) { return {0, scan}; }

Headless_Backend::Headless_Backend() : Headless_Backend(Options{}) {}

Headless_Backend::Headless_Backend(Options options) : options_(options) {
    // Lets the read-back calls work before the first Present, on zero cells.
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
    // The delay applies to each character: "ab" with 10 comes due at 10 and 20 ms.
    for (char c : cp437_text) Key(Char_Key(c), after_ms);
    return *this;
}

Headless_Backend& Headless_Backend::Mouse_Move(int columns, int rows, unsigned after_ms) {
    return Add({Step_Kind::Move, {0, 0}, columns, rows, 0, after_ms});
}

Headless_Backend& Headless_Backend::Mouse_Press(std::uint8_t bits, unsigned after_ms) {
    return Add({Step_Kind::Buttons, {0, 0}, 0, 0, bits, after_ms});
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
    // The frame's cells are the machine's live video memory, which the program goes on changing,
    // so they must be copied.
    std::memcpy(shown.Cells.data(), frame.Cells, Page_Bytes);
    shown.Cursor_Column = frame.Cursor_Column;
    shown.Cursor_Row = frame.Cursor_Row;
    shown.Cursor_Start = frame.Cursor_Start;
    shown.Cursor_End = frame.Cursor_End;
    shown.Video_Mode = frame.Video_Mode;
    last_frame_ = frame;
    last_frame_.Cells = shown.Cells.data();  // the newest copy; older ones may move as the list grows
}

bool Headless_Backend::Deliver_Due() {
    bool delivered = false;
    while (!Script_Done() && Due_Ms() <= now_ms_) {
        const Step& step = steps_[next_step_];
        switch (step.Kind) {
            case Step_Kind::Key:
                key_blocked_ = !Keyboard_Push(step.Key_Stroke.Character, step.Key_Stroke.Scan);
                if (key_blocked_) return delivered;  // stays queued until the program makes room
                break;
            case Step_Kind::Move: Mouse_Motion(step.Columns, step.Rows); break;
            case Step_Kind::Buttons: Mouse_Buttons(step.Bits); break;
        }
        delivered = true;
        last_delivery_ms_ = now_ms_;
        ++next_step_;
    }
    return delivered;
}

void Headless_Backend::Wait_Input(int timeout_ms) {
    if (Deliver_Due()) return;
    const std::uint64_t limit = now_ms_ + static_cast<std::uint64_t>(std::max(timeout_ms, 0));
    // With the last delivery at 100 ms, a delay of 10 and a timeout of 50, the clock stops at 110,
    // not 150.
    if (!Script_Done() && !key_blocked_ && Due_Ms() <= limit) {
        now_ms_ = std::max(now_ms_, Due_Ms());
        Deliver_Due();
        return;
    }
    now_ms_ = limit;
    // A refused key is tried again after the full timeout; the script is not done, so this wait
    // cannot end in Script_Exhausted.
    if (key_blocked_) {
        Deliver_Due();
        return;
    }
    if (Script_Done() && now_ms_ - last_delivery_ms_ >= Exhausted_After_Ms) throw Script_Exhausted();
}

void Headless_Backend::Tone(unsigned hz) { tones_.push_back({now_ms_, hz}); }
void Headless_Backend::Silence() { tones_.push_back({now_ms_, 0}); }
void Headless_Backend::Line_Output(std::string_view utf8) { line_output_ += utf8; }
void Headless_Backend::Error_Output(std::string_view utf8) { error_output_ += utf8; }

}  // namespace pc
