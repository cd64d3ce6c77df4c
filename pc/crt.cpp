// The console: current colour, cursor, window, text output in line mode or
// on the screen, key test and key read over the keyboard BIOS, delay on the
// backend's clock, and the speaker.
#include "pc/crt.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/glyph_text.h"
#include "pc/halt.h"
#include "pc/private/machine_state.h"

namespace pc {

using namespace internal;

namespace {

// Line output is collected and handed to the backend in large pieces.
constexpr std::size_t Line_Flush_Bytes = 64 * 1024;
// How long a key test lets the backend wait for input; every wait ends as
// soon as input arrives, so none of them slows typing. A program that works
// or draws between its key tests waits Key_Test_Wait_Ms and keeps its pace.
// A key test that comes straight after one that found nothing, with nothing
// on the screen changed since, belongs to a program that does nothing but
// wait for input (the busy poll of a key read): it sleeps until input comes,
// or Idle_Wait_Ms at most.
constexpr int Key_Test_Wait_Ms = 25;
constexpr int Idle_Wait_Ms = 60000;
// "Straight after": the program spent no more than this between the two.
constexpr std::uint64_t Idle_Gap_Ms = 2;

constexpr std::uint8_t Default_Attr = 0x07;

// The console of the machine (CRT unit): cursor, colour, window, line output
// and the key test's memory. (console::Console_State is the toolkit's.)
struct Crt_State {
    std::uint8_t Attr = Default_Attr;
    int Column = 1;  // cursor, 1-based, within the window
    int Row = 1;
    int Window_Bottom = Screen_Lines;
    std::string Pending_Lines;  // UTF-8 not yet handed to the backend
    // The host's error number of the first line output that failed (a reader
    // that quit, a full disk): from then on line output is dropped, the
    // program finishes its work and Run_Program tells of the loss once.
    int Line_Error = 0;
    bool Scan_Pending = false;  // Read_Char gave 0; the scan code comes next
    std::uint8_t Pending_Scan = 0;
    // The last key test, when it found nothing: when it ended and what the
    // screen's generation was then.
    bool Last_Test_Empty = false;
    std::uint64_t Last_Test_Ms = 0;
    std::uint64_t Last_Test_Generation = 0;
    bool Idle_Sleep = true;
    bool Lines_To_Errors = false;  // line output goes to standard error
};

Crt_State Console;

bool Printable_Ascii(unsigned char b) { return b >= 0x20 && b < 0x7F; }

// Whether all eight bytes of w are printable ASCII (20h to 7Eh): a byte
// below 20h, or of FFh, has its top bit set once 20h is taken from it, one
// from 7Fh to FEh once 1 is added to it. While every byte is printable
// nothing borrows or carries into the next, and when one is not, the lowest
// such byte is still told right.
bool Printable_Ascii_Word(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101, tops = 0x8080808080808080;
    return (((w - 0x20 * ones) | (w + ones)) & tops) == 0;
}

// Where the run of printable ASCII from `from` on ends, eight bytes at a
// time while they last.
std::size_t Printable_Run_End(std::string_view text, std::size_t from) {
    std::size_t end = from;
    for (std::uint64_t w = 0; end + sizeof w <= text.size(); end += sizeof w) {
        std::memcpy(&w, text.data() + end, sizeof w);
        if (!Printable_Ascii_Word(w)) break;
    }
    while (end < text.size() && Printable_Ascii(static_cast<unsigned char>(text[end]))) ++end;
    return end;
}

// Line mode: every byte written is its glyph, control bytes included (CR,
// LF, BEL, BS, Esc: 0Dh shows as ♪), so that the board's data in a line (a
// user's name, a table's field) can neither drive the terminal nor break or
// overprint the line; only Write_Ln ends one.
void Line_Write(std::string_view text) {
    if (Console.Line_Error != 0) return;
    std::size_t i = 0;
    while (i < text.size()) {
        // Printable ASCII is its own UTF-8: runs of it are copied whole, which
        // is what keeps a million "Re-Setting:" lines cheap.
        const std::size_t run = Printable_Run_End(text, i);
        if (run > i) {
            Console.Pending_Lines.append(text.data() + i, run - i);
            i = run;
        } else {
            Append_Utf8(Console.Pending_Lines, Cp437_To_Unicode[static_cast<unsigned char>(text[i++])]);
        }
    }
    if (Console.Pending_Lines.size() >= Line_Flush_Bytes) Flush_Line_Output();
}

void Line_End() {
    if (Console.Line_Error != 0) return;
    Console.Pending_Lines += '\n';
    if (Console.Pending_Lines.size() >= Line_Flush_Bytes) Flush_Line_Output();
}

std::uint8_t* Screen_Cell(int column, int row) {
    return Displayed_Page() + ((row - 1) * Screen_Columns + (column - 1)) * 2;
}

void Fill_Rows(int first_row, int last_row, std::uint8_t attr) {
    for (int row = first_row; row <= last_row; ++row)
        for (int column = 1; column <= Screen_Columns; ++column) {
            std::uint8_t* cell = Screen_Cell(column, row);
            cell[0] = ' ';
            cell[1] = attr;
        }
}

// Moves the window's rows up by one and blanks its bottom row.
void Scroll_Window_Up() {
    for (int row = 1; row < Console.Window_Bottom; ++row)
        std::copy_n(Screen_Cell(1, row + 1), Screen_Columns * 2, Screen_Cell(1, row));
    Fill_Rows(Console.Window_Bottom, Console.Window_Bottom, Console.Attr);
}

void Next_Row() {
    if (Console.Row < Console.Window_Bottom)
        ++Console.Row;
    else
        Scroll_Window_Up();
}

void Screen_Byte(std::uint8_t b) {
    switch (b) {
        case '\r': Console.Column = 1; break;
        case '\n': Next_Row(); break;
        case 0x07: break;  // bell: the console's beep is not modelled
        case 0x08:
            if (Console.Column > 1) --Console.Column;
            break;
        default: {
            std::uint8_t* cell = Screen_Cell(Console.Column, Console.Row);
            cell[0] = b;
            cell[1] = Console.Attr;
            if (++Console.Column > Screen_Columns) {
                Console.Column = 1;
                Next_Row();
            }
        }
    }
}

void Screen_Write(std::string_view text) {
    for (unsigned char b : text) Screen_Byte(b);
    Touch_Display();
}

// Every wait for input goes through here: a backend that has lost its
// terminal says so, and the program ends as it always has, with code 1.
void Wait_For_Input(int timeout_ms) {
    Current_Backend().Wait_Input(timeout_ms);
    if (Machine.Input_Lost) {
        Machine.Input_Lost = false;  // said once; the shutdown may wait again
        Error_Line("The terminal has gone away.");
        Halt(1);
    }
}

}  // namespace

namespace internal {

void Reset_Console() { Console = Crt_State{}; }

int Console_Cursor_Column() { return Console.Column; }
int Console_Cursor_Row() { return Console.Row; }

void Flush_Line_Output() {
    if (Console.Pending_Lines.empty()) return;
    if (Console.Lines_To_Errors)
        Current_Backend().Error_Output(Console.Pending_Lines);
    else if (Console.Line_Error == 0)
        Console.Line_Error = Current_Backend().Line_Output(Console.Pending_Lines);
    Console.Pending_Lines.clear();
}

int Finish_Line_Output() {
    if (Console.Line_Error == 0) Console.Line_Error = Current_Backend().Finish_Line_Output();
    return Console.Line_Error;
}

void Finish_Console() {
    Flush_Line_Output();
    Present_If_Changed();
}

}  // namespace internal

void Crt_Init() {
    Console.Attr = Default_Attr;
    Console.Column = 1;
    Console.Row = 1;
    Console.Window_Bottom = Screen_Lines;
    Console.Idle_Sleep = true;
    Console.Lines_To_Errors = false;
    if (Machine.Screen_Taken) Touch_Display();
}

std::uint8_t Text_Attr() { return Console.Attr; }
void Set_Text_Attr(std::uint8_t attribute) { Console.Attr = attribute; }

void Clr_Scr() {
    Ensure_Screen();
    Fill_Rows(1, Console.Window_Bottom, Console.Attr);
    Console.Column = 1;
    Console.Row = 1;
    Touch_Display();
}

void Goto_XY(int column, int row) {
    Ensure_Screen();
    if (column < 1 || column > Screen_Columns || row < 1 || row > Console.Window_Bottom) return;
    Console.Column = column;
    Console.Row = row;
    Touch_Display();
}

int Where_X() { return Console.Column; }
int Where_Y() { return Console.Row; }

void Write(std::string_view cp437_text) {
    if (Machine.Screen_Taken)
        Screen_Write(cp437_text);
    else
        Line_Write(cp437_text);
}

void Write_Ln(std::string_view cp437_text) {
    if (Machine.Screen_Taken) {
        Screen_Write(cp437_text);
        Screen_Write("\r\n");
    } else {
        Line_Write(cp437_text);
        Line_End();
    }
}

bool Key_Pressed() {
    Ensure_Screen();
    if (Console.Scan_Pending || Keyboard_Has_Key()) return true;
    // Here the screen reaches the terminal: a program shows what it drew by
    // waiting for a key (Read_Key's poll asks this), so the frame goes to
    // the backend before the wait, and only when video memory changed.
    Present_If_Changed();
    Backend& backend = Current_Backend();
    const bool idle = Console.Idle_Sleep && Console.Last_Test_Empty &&
                      Console.Last_Test_Generation == Machine.Generation &&
                      backend.Now_Ms() - Console.Last_Test_Ms <= Idle_Gap_Ms;
    Wait_For_Input(idle ? Idle_Wait_Ms : Key_Test_Wait_Ms);
    const bool waiting = Keyboard_Has_Key();
    Console.Last_Test_Empty = !waiting;
    Console.Last_Test_Ms = backend.Now_Ms();
    Console.Last_Test_Generation = Machine.Generation;
    return waiting;
}

void Set_Idle_Sleep(bool allowed) { Console.Idle_Sleep = allowed; }

std::uint8_t Read_Char() {
    Ensure_Screen();
    if (Console.Scan_Pending) {
        Console.Scan_Pending = false;
        return Console.Pending_Scan;
    }
    std::uint8_t character = 0, scan = 0;
    while (!Keyboard_Pop(character, scan)) {
        Present_If_Changed();
        Wait_For_Input(Idle_Wait_Ms);
    }
    if (character == 0) {
        Console.Scan_Pending = true;
        Console.Pending_Scan = scan;
    }
    return character;
}

void Drop_Typed_Keys() {
    std::uint8_t character = 0, scan = 0;
    do {
        while (Keyboard_Pop(character, scan)) {
        }
        Wait_For_Input(0);
    } while (Keyboard_Has_Key());
}

void Delay(unsigned milliseconds) {
    Backend& backend = Current_Backend();
    Flush_Line_Output();
    Present_If_Changed();
    const std::uint64_t deadline = backend.Now_Ms() + milliseconds;
    for (std::uint64_t now = backend.Now_Ms(); now < deadline; now = backend.Now_Ms())
        Wait_For_Input(static_cast<int>(std::min<std::uint64_t>(deadline - now, Idle_Wait_Ms)));
}

void Sound(unsigned hz) { Current_Backend().Tone(hz); }
void No_Sound() { Current_Backend().Silence(); }

int Wind_Max_Row() { return Console.Window_Bottom; }

void Set_Lines_To_Error_Output(bool to_errors) {
    Flush_Line_Output();
    Console.Lines_To_Errors = to_errors;
}

void Write_Ln_Utf8(std::string_view utf8_text) {
    if (Machine.Screen_Taken) {
        Write_Ln(Utf8_To_Cp437(utf8_text));
        return;
    }
    if (Console.Line_Error != 0 && !Console.Lines_To_Errors) return;
    Console.Pending_Lines += Printable_Lines(utf8_text);
    if (Console.Pending_Lines.size() >= Line_Flush_Bytes) Flush_Line_Output();
}

bool Line_Colours() { return !Machine.Screen_Taken && Current_Backend().Line_Colours(); }

void Write_Coloured_Ln(std::span<const Coloured_Stretch> stretches) {
    if (Machine.Screen_Taken) {
        const std::uint8_t attr = Console.Attr;
        for (const Coloured_Stretch& s : stretches) {
            Console.Attr = s.Attribute;
            Screen_Write(s.Cp437);
        }
        Console.Attr = attr;
        Screen_Write("\r\n");
        return;
    }
    // After the plain lines before it, in their order.
    Flush_Line_Output();
    if (Console.Line_Error != 0) return;
    std::vector<std::string> texts;
    texts.reserve(stretches.size());
    for (const Coloured_Stretch& s : stretches) {
        std::string& utf8 = texts.emplace_back();
        for (const unsigned char b : s.Cp437) Append_Utf8(utf8, Cp437_To_Unicode[b]);
    }
    std::vector<Coloured_Text> line;
    line.reserve(stretches.size());
    for (std::size_t i = 0; i < stretches.size(); ++i) line.push_back({texts[i], stretches[i].Attribute});
    Console.Line_Error = Current_Backend().Coloured_Line_Output(line);
}

void Error_Line(std::string_view cp437_text) { Error_Line_Utf8(Cp437_To_Utf8(cp437_text)); }

void Error_Line_Utf8(std::string_view utf8_text) {
    Flush_Line_Output();
    Current_Backend().Error_Output(Printable_Lines(utf8_text));
}

}  // namespace pc
