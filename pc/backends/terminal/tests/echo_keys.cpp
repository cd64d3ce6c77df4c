// A small program of the terminal backend's end-to-end tests: draws a screen
// through the console toolkit (colours, the control-range glyphs, a blinking
// cell) and shows every key code that Read_Key returns, newest last, on row
// 12 ("codes: 200 208 ...") and how many there were on row 13 ("count: 2"),
// and the cell of the last left click, as Clicked_Cell says it, on row 14
// ("click: 3,25"); it writes row 25 too, and leaves rows 5 to 11 and 15 to
// 24 empty. Ctrl-X ends it as protedit ends (banner, cursor left at row 3,
// exit code 0); Ctrl-E ends it with exit code 3.
#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "console/regions.h"
#include "console/screen_writer.h"
#include "pc/crt.h"
#include "pc/halt.h"
#include "pc/program.h"
#include "pc/backends/terminal/terminal.h"

namespace {

// The two typed control characters that end the program.
constexpr std::uint8_t Ctrl_E = 5, Ctrl_X = 24;

void Draw() {
    pc::Set_Text_Attr(0x01);
    pc::Clr_Scr();
    console::Write_At(1, 1, 15, 1, "Key echo: every key code Read_Key returns shows below.");
    for (int c = 0; c < 16; ++c)
        console::Write_At(static_cast<std::uint8_t>(1 + c * 3), 2, static_cast<std::uint8_t>(c), 0, "Ab");
    std::string glyphs;
    for (int b = 1; b < 32; ++b) glyphs += static_cast<char>(b);
    glyphs += "\x7f\xb0\xb1\xb2\xdb\xc9\xcd\xbb\xe1";
    console::Write_At(1, 3, 7, 0, glyphs);
    console::Write_At(1, 4, 14, 4 + 8, "blink");  // background 12: bit 7 set
    console::Write_At(1, 12, 10, 0, "codes:");
    console::Write_At(1, 13, 10, 0, "count: 0");
    console::Write_At(1, 14, 10, 0, "click:");
    console::Write_At(1, 25, 7, 0, "row 25");  // below rows that hold nothing
    console::Underline_Cursor();
    console::Place_Cursor(8, 12);
}

}  // namespace

void Echo_Keys_Main() {
    console::Init_Console();
    Draw();
    std::string codes;
    int count = 0;
    for (;;) {
        const std::uint8_t key = console::Read_Key();
        if (key == Ctrl_X) break;
        if (key == Ctrl_E) pc::Halt(3);
        codes += ' ' + std::to_string(key);
        console::Write_At(1, 13, 10, 0, "count: " + std::to_string(++count));
        std::uint16_t column = 0, row = 0;
        if (key == console::Key::Left_Button && console::Clicked_Cell(column, row))
            console::Write_At(8, 14, 10, 0, std::to_string(column) + ',' + std::to_string(row) + "     ");
        if (codes.size() > 70) codes.erase(0, codes.size() - 70);
        console::Write_At(7, 12, 10, 0, codes + std::string(74 - codes.size(), ' '));
        console::Place_Cursor(static_cast<std::uint8_t>(8 + codes.size()), 12);
    }
    pc::Set_Text_Attr(0x09);
    pc::Clr_Scr();
    pc::Write_Ln("Key echo ended.");
    pc::Write_Ln("(test program of the terminal backend)");
}

int main() {
    pc::Terminal_Backend t;
    return pc::Run_Program(t, Echo_Keys_Main);
}
