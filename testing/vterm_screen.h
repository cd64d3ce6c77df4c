// Test support: a terminal emulator (libvterm) to read back what the terminal
// backend sent — characters, colours, attributes, cursor — as a user's
// terminal would show it.
#pragma once

#include <vterm.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace testing_support {

class Vterm_Screen {
public:
    Vterm_Screen(int rows, int columns) : rows_(rows), columns_(columns) {
        vt_ = vterm_new(rows, columns);
        if (!vt_) throw std::runtime_error("vterm_new failed");
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        static const VTermScreenCallbacks callbacks = [] {
            VTermScreenCallbacks c{};
            c.settermprop = &Vterm_Screen::Set_Prop;
            return c;
        }();
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Vterm_Screen() { vterm_free(vt_); }
    Vterm_Screen(const Vterm_Screen&) = delete;
    Vterm_Screen& operator=(const Vterm_Screen&) = delete;

    void Feed(std::string_view bytes) {
        vterm_input_write(vt_, bytes.data(), bytes.size());
        vterm_screen_flush_damage(screen_);
    }

    struct Cell {
        char32_t Glyph = ' ';  // an erased cell reads as a space
        int Fg = -1, Bg = -1;  // palette index 0-15; -1 default; -2 24-bit (see Fg_Rgb)
        unsigned Fg_Rgb = 0, Bg_Rgb = 0;
        bool Bold = false, Blink = false, Underline = false, Reverse = false;
        int Width = 1;
    };

    // column and row from 1.
    Cell At(int column, int row) const {
        VTermScreenCell c{};
        VTermPos pos{row - 1, column - 1};
        vterm_screen_get_cell(screen_, pos, &c);
        Cell out;
        out.Glyph = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
        out.Fg = Colour_Index(c.fg, out.Fg_Rgb, true);
        out.Bg = Colour_Index(c.bg, out.Bg_Rgb, false);
        out.Bold = c.attrs.bold;
        out.Blink = c.attrs.blink;
        out.Underline = c.attrs.underline != 0;
        out.Reverse = c.attrs.reverse != 0;
        out.Width = c.width;
        return out;
    }

    // Where the emulator's answers (cursor reports, mode reports) go.
    void Set_Output(void (*write)(const char* bytes, std::size_t length, void* user), void* user) {
        vterm_output_set_callback(vt_, write, user);
    }
    void Resize(int rows, int columns) {
        rows_ = rows;
        columns_ = columns;
        vterm_set_size(vt_, rows, columns);
    }

    // The row as text: ASCII as it is, anything else as '?'.
    std::string Row_Text(int row) const {
        std::string s;
        for (int c = 1; c <= columns_; ++c) {
            const char32_t g = At(c, row).Glyph;
            s += g < 0x80 ? static_cast<char>(g) : '?';
        }
        return s;
    }

    int Cursor_Row() const { return Cursor().row + 1; }
    int Cursor_Column() const { return Cursor().col + 1; }
    bool Cursor_Visible() const { return cursor_visible_; }
    bool Cursor_Blink() const { return cursor_blink_; }
    int Cursor_Shape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_*
    int Mouse_Mode() const { return mouse_mode_; }      // VTERM_PROP_MOUSE_*: 0 none
    int Rows() const { return rows_; }
    int Columns() const { return columns_; }

private:
    VTermPos Cursor() const {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return p;
    }

    static int Colour_Index(const VTermColor& c, unsigned& rgb, bool fg) {
        if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
        if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
        rgb = (static_cast<unsigned>(c.rgb.red) << 16) | (static_cast<unsigned>(c.rgb.green) << 8) | c.rgb.blue;
        return -2;
    }

    static int Set_Prop(VTermProp prop, VTermValue* val, void* user) {
        auto* self = static_cast<Vterm_Screen*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean;
        if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blink_ = val->boolean;
        if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = val->number;
        if (prop == VTERM_PROP_MOUSE) self->mouse_mode_ = val->number;
        return 1;
    }

    int rows_, columns_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool cursor_visible_ = true;
    bool cursor_blink_ = false;
    int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
    int mouse_mode_ = 0;
};

}  // namespace testing_support
