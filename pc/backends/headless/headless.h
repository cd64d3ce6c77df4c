// The tests' backend: a scripted keyboard and mouse on a virtual clock, every
// presented frame kept and the last one read back as text and attributes, and
// everything the program wrote or sounded recorded. It never sleeps.
//
// The read-back is what the program presented (the machine presents when it
// waits for input, delays or ends), not the machine's memory: a screen drawn
// but never presented is a screen the user never saw, and reads as the frame
// before it.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/backend.h"

namespace pc {

struct Keystroke {
    std::uint8_t Character;
    std::uint8_t Scan;
};

// A typed character with the scan code of its key on the US keyboard
// (pc/us_keyboard.h; 0 for characters no key gives directly, such as those
// typed with Alt on the keypad).
Keystroke Char_Key(char c);
// An extended key: character 0 and the scan code.
Keystroke Extended_Key(std::uint8_t scan);

// Thrown when the script is used up and the program has gone on waiting for
// input for a minute of virtual time: the test would otherwise never end.
struct Script_Exhausted : std::runtime_error {
    Script_Exhausted() : std::runtime_error("the input script is used up and the program still waits") {}
};

class Headless_Backend final : public Backend {
public:
    struct Options {
        bool Mouse = true;   // a mouse driver is installed
        bool Screen = true;  // Take_Screen succeeds
    };

    Headless_Backend();
    explicit Headless_Backend(Options options);

    // Script: steps are delivered in order; each becomes due after_ms of
    // virtual time after the previous step was delivered (the first:
    // after_ms after the start).
    Headless_Backend& Key(Keystroke k, unsigned after_ms = 10);
    Headless_Backend& Type(std::string_view cp437_text, unsigned after_ms = 10);  // one Char_Key per byte
    Headless_Backend& Mouse_Move(int columns, int rows, unsigned after_ms = 10);
    Headless_Backend& Mouse_Press(std::uint8_t bits, unsigned after_ms = 10);  // buttons now held (0 = released)
    // The same from a mouse that shows its own pointer: over this cell (from 0).
    Headless_Backend& Mouse_Press_At(std::uint8_t bits, int column, int row, unsigned after_ms = 10);
    Headless_Backend& Mouse_Wheel(int steps, unsigned after_ms = 10);  // negative: up

    // Read-back of the last presented frame (all zero before the first).
    std::string Row_Text(int row) const;  // 80 cp437 bytes
    std::uint8_t Character(int column, int row) const;
    std::uint8_t Attribute(int column, int row) const;

    const std::string& Line_Output() const { return line_output_; }  // UTF-8
    // Line output fails with the host error `error` once `after_bytes` of it
    // were taken (the bytes of the failing piece before that point are kept,
    // as a short write keeps them). Or the final close fails.
    Headless_Backend& Fail_Line_Output(int error, std::size_t after_bytes);
    Headless_Backend& Fail_Line_Output_At_Close(int error);
    int Line_Output_Calls() const { return line_output_calls_; }
    const std::string& Error_Output() const { return error_output_; }

    struct Tone_Event {
        std::uint64_t At_Ms;
        unsigned Hz;  // 0: silence
    };
    const std::vector<Tone_Event>& Tones() const { return tones_; }

    // Every presented frame, in order, each with a copy of its cells.
    struct Shown_Frame {
        std::array<std::uint8_t, Page_Bytes> Cells;
        int Cursor_Column, Cursor_Row;
        std::uint8_t Cursor_Start, Cursor_End, Video_Mode;
    };
    const std::vector<Shown_Frame>& Shown_Frames() const { return shown_; }
    int Frames() const { return static_cast<int>(shown_.size()); }
    // The last presented frame (a blank one of zero cells before the first).
    const Frame& Last_Frame() const { return last_frame_; }
    bool Script_Done() const { return next_step_ == steps_.size(); }
    bool Screen_Was_Taken() const { return screen_taken_; }
    bool Was_Shut_Down() const { return shut_down_; }

    bool Take_Screen() override;
    void Present(const Frame& frame) override;
    void Wait_Input(int timeout_ms) override;
    std::uint64_t Now_Ms() override { return now_ms_; }
    void Tone(unsigned hz) override;
    void Silence() override;
    int Line_Output(std::string_view utf8) override;
    int Finish_Line_Output() override { return close_error_; }
    void Error_Output(std::string_view utf8) override;
    bool Mouse_Available() override { return options_.Mouse; }
    void Shutdown() override { shut_down_ = true; }

private:
    enum class Step_Kind { Key, Move, Buttons, Buttons_At, Wheel };
    struct Step {
        Step_Kind Kind;
        Keystroke Key_Stroke;
        int Columns, Rows;
        std::uint8_t Bits;
        unsigned After_Ms;
    };

    Headless_Backend& Add(const Step& step);
    std::uint64_t Due_Ms() const { return last_delivery_ms_ + steps_[next_step_].After_Ms; }
    // Delivers every step that is due; false if none was.
    bool Deliver_Due();

    Options options_;
    std::vector<Step> steps_;
    std::size_t next_step_ = 0;
    std::uint64_t now_ms_ = 0;
    std::uint64_t last_delivery_ms_ = 0;
    bool key_blocked_ = false;  // the next step is a key the full buffer refused

    std::string line_output_;
    int line_output_calls_ = 0;
    int line_error_ = 0;  // 0: line output never fails
    std::size_t line_error_after_ = 0;
    int close_error_ = 0;
    std::string error_output_;
    std::vector<Tone_Event> tones_;
    std::vector<Shown_Frame> shown_;
    std::array<std::uint8_t, Page_Bytes> no_frame_cells_{};
    Frame last_frame_;
    bool screen_taken_ = false;
    bool shut_down_ = false;
};

}  // namespace pc
