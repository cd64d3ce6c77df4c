// Frame → terminal bytes. Pure: keeps a shadow of what the terminal shows and
// returns the bytes that bring it to the new frame, with the fewest cursor
// moves and colour changes it can find; nothing when nothing changed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/backend.h"
#include "pc/cursor_shape.h"
#include "pc/window_rows.h"

namespace pc::term {

enum class Colour_Mode : std::uint8_t {
    Eight,      // 30-37/40-47, bold for a bright foreground (the Linux console, TERM with colors#8)
    Sixteen,    // bright colours as 90-97
    Truecolour, // the VGA palette exactly (38;2;r;g;b)
    Monochrome  // no colour at all (NO_COLOR), as on a monochrome adapter: a bright
                // foreground bold, a background other than black (the highlighted
                // entry, the edited field, the prompts) reverse video
};

enum class Cursor_Form : std::uint8_t {
    Decscusr,       // CSI n SP q: 1 blinking block, 3 blinking underline
    Linux_Console,  // CSI ? n c: 6 block, 2 underline
    None            // the terminal has no way to set the shape
};

// The terminal's line-drawing set, from terminfo: for each VT100 line-drawing
// character (acsc's names: 'q' horizontal line, 'l' upper left corner, ...)
// the character that draws it while the set is on.
struct Line_Drawing {
    std::string Enable;        // enacs: makes the set available
    std::string Enter, Leave;  // smacs, rmacs
    std::array<char, 128> Map{};  // 0: the terminal has no such character
};

// From terminfo's acsc, smacs, rmacs and enacs; without a way in and out of
// the set, none (lines then drawn with + - |).
Line_Drawing Line_Drawing_From(std::string_view acsc, std::string_view enter, std::string_view leave,
                               std::string_view enable);

struct Render_Options {
    Colour_Mode Colours = Colour_Mode::Sixteen;
    Cursor_Form Cursor = Cursor_Form::Decscusr;
    // The terminal erases with the current background (bce): a run of blank
    // cells may then be sent as one ECH.
    bool Erase_Fills_Background = false;
    // The terminal answered for synchronized output (mode 2026): large
    // frames are bracketed so that they appear at once.
    bool Synchronized = false;
    // The terminal's character set is not UTF-8: only ASCII is sent, lines
    // and boxes from the line-drawing set, other glyphs as the nearest ASCII
    // character.
    bool Ascii = false;
    Line_Drawing Lines;
    // The terminal repeats the character before (REP, CSI n b; terminfo rep):
    // a run of one glyph goes as the glyph and one REP.
    bool Repeat = false;
    // The terminal repeats only an ASCII character (tmux, whatever TERM it
    // was given: a REP after a box-drawing character draws nothing there).
    bool Repeat_Ascii_Only = false;
};

struct Renderer {
    Render_Options Options;

    // What the terminal shows, as far as we know, by the terminal's rows.
    std::array<std::uint8_t, Page_Bytes> Shadow{};
    bool Shadow_Valid = false;    // false: the next frame paints every cell
    bool Screen_Cleared = false;  // false: the next frame clears the terminal first
    int Row = 0, Column = 0;      // the terminal's cursor, 1-based; 0: not known
    int Rendition = -1;           // the SGR state in force (see renderer.cpp); -1: not known
    int Cursor_Visible = -1;      // -1 not known, 0 hidden, 1 shown
    std::optional<pc::Cursor_Shape> Shape_Sent;  // the cursor shape last sent; none: not known
    bool Notice_Shown = false;    // the too-small notice is on the screen
    // The part of the screen painted, from the top-left corner: all of it,
    // or what fits a smaller window (the rows of pc/window_rows.h, the exit
    // banner in a window too small). Cells beyond are never sent; whoever
    // widens it invalidates first. Terminal row k (from 1) shows the frame's
    // row Rows.Screen_Row[k - 1]; the shadow follows the terminal's rows, so
    // a change of which rows are shown repaints only the cells it changes.
    int Columns_Shown = Screen_Columns;
    Window_Rows Rows = All_Rows();

    static Window_Rows All_Rows() { return Identity_Rows(Screen_Lines); }
    static Window_Rows Identity_Rows(int count);
};

void Render_Start(Renderer& r, const Render_Options& options);
// The terminal's contents are no longer known (resize, resume after suspend):
// the next frame clears and paints everything.
void Render_Invalidate(Renderer& r);
// The bytes that make the terminal show the frame.
std::string Render_Frame(Renderer& r, const Frame& frame);
// The one-line notice in place of the screen while the terminal is smaller
// than the frame needs (its text from pc::Plan_Paint), on a cleared screen.
std::string Render_Notice(Renderer& r, std::string_view notice);
// The last frame once more as the program leaves it, on a screen cleared in
// the terminal's own colours: each row from its first to its last cell that
// shows something (the exit banner) in the PC's colours, every other cell
// left as the terminal's default, so that a terminal of dark text on a light
// background is that again once the program has ended.
std::string Render_Final(Renderer& r, const Frame& frame);
// What puts the terminal's rendition and cursor back at the end: default
// colours, cursor visible, the cursor moved to (column, row) of the screen.
std::string Render_Leave(Renderer& r, int column, int row);

// The SGR parameters (without CSI and 'm') of a PC attribute byte, in the
// given mode; for monochrome (video mode 7) the MDA's meanings.
std::string Sgr_For_Attribute(std::uint8_t attribute, Colour_Mode mode, bool monochrome);

}  // namespace pc::term
