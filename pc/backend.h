// The seam between the emulated PC and the world. The machine (pc/machine.h,
// pc/crt.h) calls a Backend to show its screen, to wait for input, to read the
// clock and to drive the speaker; the backend pushes what the user did into the
// machine's keyboard buffer and mouse driver through the input functions below.
//
// Three backends exist: the terminal of Unix (pc/backends/terminal/), the console
// window of Windows (pc/backends/windows_console/) and the headless one of the tests
// (pc/backends/headless/). A program picks one in exactly one place, its main: the
// real one of the host it is built for is Host_Backend (pc/host_backend.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pc {

constexpr int Screen_Columns = 80;
constexpr int Screen_Lines = 25;
constexpr int Page_Bytes = Screen_Columns * Screen_Lines * 2;  // 4000

// What the display shows at this moment.
struct Frame {
    const std::uint8_t* Cells = nullptr;  // Page_Bytes: character, attribute, row by row
    int Cursor_Column = 1;                // 1..80
    int Cursor_Row = 1;                   // 1..25
    std::uint8_t Cursor_Start = 6;        // cursor scan lines as set by int 10h function 01h;
    std::uint8_t Cursor_End = 7;          // bit 5 of the start line set hides the cursor
    std::uint8_t Video_Mode = 3;          // 7: monochrome text, else colour
};

// A stretch of a coloured line: UTF-8 text and the PC attribute byte
// (background × 16 + foreground) it is shown in.
struct Coloured_Text {
    std::string_view Utf8;
    std::uint8_t Attribute = 0x07;
};

struct Backend {
    virtual ~Backend() = default;

    // Called once, the first time the program needs the full screen (clear
    // screen, cursor positioning, a write to video memory, a cursor shape
    // change, a key read). Returns false when there is no screen to take; the
    // machine then says so on standard error (with Why_No_Screen's line when
    // it is not empty) and ends the program.
    virtual bool Take_Screen() { return true; }
    virtual std::string Why_No_Screen() { return {}; }
    // Shows the frame. Called whenever the program waits (key test, key read,
    // delay) and once more at the end.
    virtual void Present(const Frame& frame) { (void)frame; }
    // Waits up to timeout_ms milliseconds (0: only looks) for input and hands
    // what arrived to the machine with the input functions below.
    virtual void Wait_Input(int timeout_ms) { (void)timeout_ms; }
    // Milliseconds on the backend's clock (the real one, or the tests' virtual one).
    virtual std::uint64_t Now_Ms() = 0;
    // The PC speaker.
    virtual void Tone(unsigned hz) { (void)hz; }
    virtual void Silence() {}
    // Ordinary console output while the screen is not taken, already UTF-8 and
    // with '\n' line ends. Returns 0 when all of it was written, else the
    // host's error number of the failure (the machine then writes no more).
    virtual int Line_Output(std::string_view utf8) {
        (void)utf8;
        return 0;
    }
    // Whether Coloured_Line_Output shows colours: the output is a terminal
    // that has them and the user has not turned them off (NO_COLOR). Asked
    // while the screen is not taken.
    virtual bool Line_Colours() { return false; }
    // One line of ordinary output (no line end in it; the backend ends it),
    // each stretch in its attribute's colours where Line_Colours, else the
    // text alone. Returns as Line_Output.
    virtual int Coloured_Line_Output(std::span<const Coloured_Text> stretches) {
        std::string plain;
        for (const Coloured_Text& s : stretches) plain += s.Utf8;
        plain += '\n';
        return Line_Output(plain);
    }
    // Called once at the program's end, after the last line output: makes the
    // output final (the host's close, whose error counts as a lost write).
    // Returns 0 or the error number, as Line_Output.
    virtual int Finish_Line_Output() { return 0; }
    // The program's own error lines. Their failure has nowhere to be told.
    virtual void Error_Output(std::string_view utf8) { (void)utf8; }
    // Whether a mouse driver is installed on this machine (asked once at start).
    virtual bool Mouse_Available() { return false; }
    // Program end: the last frame has been presented; give the terminal back.
    virtual void Shutdown() {}
};

// Input, pushed by the backend.
// One keystroke as the keyboard BIOS stores it: (character, scan code); an
// extended key has character 0. Returns false when the buffer is full and the
// key was not taken (the backend keeps it and offers it again later).
bool Keyboard_Push(std::uint8_t character, std::uint8_t scan);
bool Keyboard_Full();
// The pointer moved by this many text cells (8 driver units a cell), since the
// last report; the driver keeps the pointer inside its 640x200 range.
void Mouse_Motion(int columns, int rows);
// The buttons now held: bit 0 left, bit 1 right. A press (0 to 1) is counted
// for interrupt 33h function 5.
void Mouse_Buttons(std::uint8_t bits);
// The same from a mouse that shows its own pointer on the screen (a
// terminal's): a press also records the screen cell under that pointer
// (column 0-79, row 0-24), which function 5 reports with the press.
void Mouse_Buttons_At(std::uint8_t bits, int column, int row);
// The wheel turned this many steps (negative: away from the user, up);
// function 3 reports the steps since its last call.
void Mouse_Wheel(int steps);
// The terminal has gone (hung up, a read error): no input will come again.
// The wait returns; the console then tells the user and ends the program.
void Input_Lost();

}  // namespace pc
