// Test fixture of the form engine: runs a small body on a fresh headless
// machine with the toolkit and the engine started as protedit starts them,
// feeds it scripted keys and mouse events, and reads the screen back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "console/regions.h"
#include "console/screen_writer.h"
#include "forms/forms.h"
#include "pc/backends/headless/headless.h"
#include "pc/crt.h"
#include "pc/peek.h"
#include "pc/program.h"

namespace form_test {

// One scripted input: a key code as Read_Key will deliver it.
struct Input {
    enum class Kind { Character, Extended, Mouse_Move, Mouse_Click } What;
    std::uint8_t Value;  // character, scan code, or button bits
    int Columns = 0, Rows = 0;
    unsigned After_Ms = 10;  // virtual time after the previous input
};

inline Input Ch(char c) { return {Input::Kind::Character, static_cast<std::uint8_t>(c)}; }
inline Input Byte(std::uint8_t c) { return {Input::Kind::Character, c}; }
// An extended key by the code Read_Key gives it (scan code + 128).
inline Input Ext(std::uint8_t code) { return {Input::Kind::Extended, static_cast<std::uint8_t>(code - 128)}; }
inline Input Move(int columns, int rows) { return {Input::Kind::Mouse_Move, 0, columns, rows}; }
inline Input Click(std::uint8_t bits) { return {Input::Kind::Mouse_Click, bits}; }

// The input that makes Read_Key deliver a given key code: plain characters
// below 128 as typed, extended keys by scan code, the six mouse codes by
// moving the pointer or clicking.
inline Input Code(std::uint8_t code) {
    switch (code) {
        case console::Key::Mouse_Up: return Move(0, -1);
        case console::Key::Mouse_Down: return Move(0, 3);
        case console::Key::Mouse_Left: return Move(-1, 0);
        case console::Key::Mouse_Right: return Move(3, 0);
        case console::Key::Right_Button: return Click(2);
        case console::Key::Left_Button: return Click(1);
        default: return code < 128 ? Byte(code) : Ext(code);
    }
}

inline std::vector<Input> Text(std::string_view s) {
    std::vector<Input> v;
    for (char c : s) v.push_back(Ch(c));
    return v;
}

inline Input After(unsigned ms, Input in) {
    in.After_Ms = ms;
    return in;
}

inline void Feed(pc::Headless_Backend& backend, const Input& in) {
    switch (in.What) {
        case Input::Kind::Character:
            backend.Key(pc::Char_Key(static_cast<char>(in.Value)), in.After_Ms);
            break;
        case Input::Kind::Extended: backend.Key(pc::Extended_Key(in.Value), in.After_Ms); break;
        case Input::Kind::Mouse_Move: backend.Mouse_Move(in.Columns, in.Rows, in.After_Ms); break;
        case Input::Kind::Mouse_Click:
            backend.Mouse_Press(in.Value, in.After_Ms);
            backend.Mouse_Press(0);
            break;
    }
}

inline void Feed(pc::Headless_Backend& backend, const std::vector<Input>& script) {
    for (const Input& in : script) Feed(backend, in);
}

inline std::function<void()>& Body() {
    static std::function<void()> body;
    return body;
}

// Runs body with the toolkit and the engine started; the exit code (0 when
// the body simply returns).
inline int Run_Body(pc::Headless_Backend& backend, std::function<void()> body) {
    Body() = std::move(body);
    return pc::Run_Program(backend, [] {
        console::Init_Console();
        forms::Init_Forms();
        Body()();
    });
}

// After a run: the keystrokes the program never read, whether they wait in
// the keyboard buffer or the script had not delivered them yet.
inline int Unread_Keys(pc::Headless_Backend& backend) {
    int n = 0;
    for (;;) {
        if (pc::Key_Pressed()) {
            if (pc::Read_Char() == 0) pc::Read_Char();
            ++n;
        } else if (backend.Script_Done()) {
            return n;
        }
    }
}

// The cells of a row as last presented, character and attribute.
inline std::vector<std::uint8_t> Row_Cells(const pc::Headless_Backend& backend, int row) {
    const std::uint8_t* page = backend.Last_Frame().Cells + (row - 1) * 160;
    return {page, page + 160};
}

// The screen as it was shown each time Read_Key delivered a key code: the
// frame presented while it waited, cells and cursor.
struct Key_Moment {
    std::uint8_t Code;
    std::vector<std::uint8_t> Cells;  // the whole page
    int Cursor_Column, Cursor_Row;
    std::string Row_Text(int row) const {
        std::string s;
        for (int c = 0; c < 80; ++c) s += static_cast<char>(Cells[((row - 1) * 80 + c) * 2]);
        return s;
    }
    std::uint8_t Attribute(int column, int row) const { return Cells[((row - 1) * 80 + column - 1) * 2 + 1]; }
};

inline std::vector<Key_Moment>& Key_Moments() {
    static std::vector<Key_Moment> moments;
    return moments;
}

inline pc::Headless_Backend*& Recording_Backend() {
    static pc::Headless_Backend* backend = nullptr;
    return backend;
}

// Installs a key filter that records a Key_Moment for every key code read
// (the filter changes nothing). Call inside the body, after the start-up.
inline void Record_Key_Moments(pc::Headless_Backend& backend) {
    Key_Moments().clear();
    Recording_Backend() = &backend;
    console::Set_Key_Filter([](std::uint8_t& code) {
        const pc::Frame& shown = Recording_Backend()->Last_Frame();
        Key_Moments().push_back({code, {shown.Cells, shown.Cells + pc::Page_Bytes}, shown.Cursor_Column,
                                 shown.Cursor_Row});
    });
}

// The times the speaker sounded at the engine's error pitch.
inline int Beeps(const pc::Headless_Backend& backend) {
    int n = 0;
    for (const auto& t : backend.Tones()) n += t.Hz == 750 ? 1 : 0;
    return n;
}

// The characters of columns from..from+n-1 of a row.
inline std::string Cells(pc::Headless_Backend& backend, int from, int row, int n) {
    std::string s;
    for (int c = from; c < from + n; ++c) s += static_cast<char>(backend.Character(c, row));
    return s;
}

// Whether every cell of columns from..from+n-1 of a row has the attribute.
inline bool All_Attributes(pc::Headless_Backend& backend, int from, int row, int n, std::uint8_t attribute) {
    for (int c = from; c < from + n; ++c)
        if (backend.Attribute(c, row) != attribute) return false;
    return true;
}

inline forms::FormField& Field_Of(std::uint8_t id) { return *forms::Form_Directory.Table->Fields[id]; }

}  // namespace form_test
