// The benchmark's yardstick: paints a recorded sequence of screens with
// ncurses, so that its bytes can be set beside the terminal backend's for the
// same frames on the same terminal type. Frame file: per frame 2000 cells of
// (code point u32, foreground u8, background u8, blink u8, pad u8), then
// cursor row, column, visible (i32 each). The first frame is painted at once,
// each further one after a byte arrives on standard input.
#include <curses.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Cell {
    std::uint32_t Glyph;
    std::uint8_t Fg, Bg, Blink, Pad;
};

struct Screen {
    std::vector<Cell> Cells = std::vector<Cell>(2000);
    std::int32_t Row = 0, Column = 0, Visible = 1;
};

bool Read_Screen(std::FILE* f, Screen& s) {
    if (std::fread(s.Cells.data(), sizeof(Cell), s.Cells.size(), f) != s.Cells.size()) return false;
    std::int32_t cursor[3];
    if (std::fread(cursor, sizeof cursor, 1, f) != 1) return false;
    s.Row = cursor[0];
    s.Column = cursor[1];
    s.Visible = cursor[2];
    return true;
}

void Paint(const Screen& s) {
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const Cell& c = s.Cells[static_cast<std::size_t>(row * 80 + col)];
            const wchar_t text[2] = {static_cast<wchar_t>(c.Glyph), 0};
            cchar_t cc;
            const short pair = static_cast<short>(1 + (c.Fg & 15) * 8 + (c.Bg & 7));
            setcchar(&cc, text, c.Blink ? A_BLINK : A_NORMAL, pair, nullptr);
            mvadd_wch(row, col, &cc);
        }
    }
    curs_set(s.Visible ? 1 : 0);
    move(s.Row - 1, s.Column - 1);
    refresh();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) return 2;
    std::vector<Screen> screens;
    for (Screen s; Read_Screen(f, s);) screens.push_back(s);
    std::fclose(f);
    std::setlocale(LC_ALL, "C.UTF-8");
    initscr();
    raw();
    noecho();
    start_color();
    for (short fg = 0; fg < 16; ++fg)
        for (short bg = 0; bg < 8; ++bg) init_pair(static_cast<short>(1 + fg * 8 + bg), fg, bg);
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (i > 0) getch();
        Paint(screens[i]);
    }
    getch();
    endwin();
    return 0;
}
