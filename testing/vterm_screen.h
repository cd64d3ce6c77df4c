// Test support: a terminal emulator (libvterm) to read back what the terminal
// backend sent — characters, colours, attributes, cursor — as a user's
// terminal would show it.
#pragma once

#include <vterm.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace testing_support {

class Vterm_Screen {
public:
    Vterm_Screen(int rows, int columns);
    ~Vterm_Screen();
    Vterm_Screen(const Vterm_Screen&) = delete;
    Vterm_Screen& operator=(const Vterm_Screen&) = delete;

    void Feed(std::string_view bytes);

    struct Cell {
        char32_t Glyph = ' ';  // an erased cell reads as a space
        int Fg = -1, Bg = -1;  // palette index 0-15; -1 default; -2 24-bit (see Fg_Rgb)
        unsigned Fg_Rgb = 0, Bg_Rgb = 0;
        bool Bold = false, Blink = false, Underline = false, Reverse = false;
        int Width = 1;
    };

    // column and row from 1.
    Cell At(int column, int row) const;

    // Where the emulator's answers (cursor reports, mode reports) go.
    void Set_Output(void (*write)(const char* bytes, std::size_t length, void* user), void* user);
    void Resize(int rows, int columns);

    // The row as text: ASCII as it is, anything else as '?'.
    std::string Row_Text(int row) const;

    int Cursor_Row() const { return Cursor().row + 1; }
    int Cursor_Column() const { return Cursor().col + 1; }
    bool Cursor_Visible() const { return cursor_visible_; }
    bool Cursor_Blink() const { return cursor_blink_; }
    int Cursor_Shape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_*
    int Mouse_Mode() const { return mouse_mode_; }      // VTERM_PROP_MOUSE_*: 0 none
    int Rows() const { return rows_; }
    int Columns() const { return columns_; }

private:
    VTermPos Cursor() const;
    static int Set_Prop(VTermProp prop, VTermValue* val, void* user);

    int rows_, columns_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool cursor_visible_ = true;
    bool cursor_blink_ = false;
    int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
    int mouse_mode_ = 0;
};

}  // namespace testing_support
