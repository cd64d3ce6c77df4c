/*
 * Feeds bytes to a libvterm emulator and reads back the resulting screen. Input goes in through
 * Feed, after which At, Row_Text and Cursor query the emulator's current state directly. Cursor
 * visibility, blink, shape and mouse mode instead arrive through the Set_Prop callback and are
 * cached in the object.
 */
#include "testing/vterm_screen.h"

#include <stdexcept>

namespace testing_support {
namespace {

int Colour_Index(const VTermColor& c, unsigned& rgb, bool fg) {
    // Default is tested first because libvterm marks it with a flag beside the colour's indexed or
    // RGB type.
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    // Packed as 0xRRGGBB: red 0x12, green 0x34, blue 0x56 gives 0x123456. The other two returns
    // leave rgb untouched.
    rgb = (static_cast<unsigned>(c.rgb.red) << 16) | (static_cast<unsigned>(c.rgb.green) << 8) | c.rgb.blue;
    return -2;
}

}  // namespace

Vterm_Screen::Vterm_Screen(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    if (!vt_) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // Static because libvterm keeps the pointer, not a copy of the table.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.settermprop = &Vterm_Screen::Set_Prop;
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // Runs after the callbacks are set, so properties announced by the hard reset reach Set_Prop.
    vterm_screen_reset(screen_, 1);
}

Vterm_Screen::~Vterm_Screen() { vterm_free(vt_); }

void Vterm_Screen::Feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

Vterm_Screen::Cell Vterm_Screen::At(int column, int row) const {
    VTermScreenCell c{};
    // VTermPos is zero-based with row first, so column 5, row 2 becomes {1, 4}.
    VTermPos pos{row - 1, column - 1};
    vterm_screen_get_cell(screen_, pos, &c);
    Cell out;
    // Only the first code point is kept; combining marks are dropped.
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

void Vterm_Screen::Set_Output(void (*write)(const char* bytes, std::size_t length, void* user), void* user) {
    vterm_output_set_callback(vt_, write, user);
}

void Vterm_Screen::Resize(int rows, int columns) {
    // Row_Text takes its loop bound from columns_, so these must match the emulator's size.
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
}

std::string Vterm_Screen::Row_Text(int row) const {
    std::string s;
    for (int c = 1; c <= columns_; ++c) {
        const char32_t g = At(c, row).Glyph;
        s += g < 0x80 ? static_cast<char>(g) : '?';
    }
    return s;
}

VTermPos Vterm_Screen::Cursor() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p;
}

int Vterm_Screen::Set_Prop(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<Vterm_Screen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean;
    if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blink_ = val->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = val->number;
    if (prop == VTERM_PROP_MOUSE) self->mouse_mode_ = val->number;
    // Nonzero accepts the change, including properties not cached here.
    return 1;
}

}  // namespace testing_support
