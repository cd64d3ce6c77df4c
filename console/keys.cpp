// Keyboard and mouse input merged into one stream of one-byte key codes. The
// mouse works as a pointing stick: the pointer is parked in the middle of the
// screen and small movements from there become direction codes. A wheel's
// step is one movement up or down; a mouse that shows the user its own
// pointer (a terminal's) also says where a click was (Clicked_Cell).
#include "console/keys.h"

#include <algorithm>

#include "console/private/state.h"

#include "pc/crt.h"
#include "pc/machine.h"

namespace console {

namespace {

constexpr std::uint8_t Mouse_Interrupt = 0x33;

// The centre that movements are measured from. The pointer is parked at the
// last driver unit of this cell, which the driver reports back as (39, 12).
constexpr std::int16_t Centre_Column = 40;
constexpr std::int16_t Centre_Row = 13;
constexpr std::int16_t Vertical_Dead_Zone = 1;
constexpr unsigned Click_Pause_Ms = 200;
constexpr std::uint16_t No_Cell = 0xFFFF;

// What the mouse told beyond the codes: wheel steps not yet given as codes,
// and where the click of the last code returned was.
struct Mouse_Reading {
    int Wheel_Steps = 0;  // negative: up
    bool Click_Known = false;
    std::uint16_t Click_Column = 0, Click_Row = 0;  // from 1
};
Mouse_Reading Reading;

// After a button code: forgets the presses counted during the pause,
// keeping where the first one read says the user's pointer was.
void Take_Presses(std::uint16_t button) {
    std::uint16_t column = No_Cell, row = No_Cell;
    if (!Button_Pressed_Since(button, column, row)) return;
    Reading.Click_Known = column != No_Cell && row != No_Cell;
    Reading.Click_Column = static_cast<std::uint16_t>(column + 1);
    Reading.Click_Row = static_cast<std::uint16_t>(row + 1);
    while (Button_Pressed_Since(button)) {
    }
}


// The codes that an extended key or the mouse delivers.
constexpr Key_Set Key_And_Mouse_Codes = [] {
    Key_Set codes;
    for (int scan = 1; scan <= 0xFF; ++scan)
        if (const std::uint8_t code = Extended_Code(static_cast<std::uint8_t>(scan))) codes.Add(code);
    for (std::uint8_t code = Key::Mouse_Up; code <= Key::Left_Button; ++code) codes.Add(code);
    return codes;
}();

// One poll of the mouse: the code it gives, or 0.
std::uint8_t Poll_Mouse() {
    std::uint8_t code = 0;
    std::uint8_t buttons = 0;
    std::uint16_t column = 0, row = 0;
    Read_Mouse(buttons, column, row);
    Reading.Click_Known = false;
    if (buttons == 1) {
        code = Key::Left_Button;
        // Let the click settle, then forget the presses counted meanwhile;
        // a button still held gives its code again on the next call.
        pc::Delay(Click_Pause_Ms);
        Take_Presses(0);
    } else if (buttons == 2) {
        code = Key::Right_Button;
        pc::Delay(Click_Pause_Ms);
        Take_Presses(1);
    }
    // A movement outranks a button seen in the same poll.
    const auto c = static_cast<std::int16_t>(column);
    const auto r = static_cast<std::int16_t>(row);
    if (r - Centre_Row > Vertical_Dead_Zone)
        code = Key::Mouse_Down;
    else if (Centre_Row - r > Vertical_Dead_Zone)
        code = Key::Mouse_Up;
    else if (c - Centre_Column > State().Mouse_Sensitivity)
        code = Key::Mouse_Right;
    else if (Centre_Column - c > State().Mouse_Sensitivity)
        code = Key::Mouse_Left;
    // A wheel step when nothing else came: one per poll, so that each step
    // is a code of its own; a click of the same poll goes first.
    if (code == 0 && Reading.Wheel_Steps != 0) {
        code = Reading.Wheel_Steps < 0 ? Key::Mouse_Up : Key::Mouse_Down;
        Reading.Wheel_Steps += Reading.Wheel_Steps < 0 ? 1 : -1;
    }
    if (code != Key::Left_Button && code != Key::Right_Button) Reading.Click_Known = false;
    return code;
}

// Read_Key's wait and read; a typed character that would act as the key
// sharing its code is dropped, or, with report_refused, ends the wait as
// code 0 with the character in refused.
std::uint8_t Read_Key_Code(const Key_Set& acted_on, bool report_refused, std::uint8_t& refused) {
    refused = 0;
    const Console_State& state = State();
    if (state.Mouse_Present) Set_Mouse_Cell(Centre_Column, Centre_Row);

    for (;;) {
        std::uint8_t code = 0;
        for (;;) {
            state.Idle_Hook();
            if (state.Mouse_Present) code = Poll_Mouse();
            // A mouse code ends the wait at once; only a poll without one asks
            // the console (whose key test lets an idle machine sleep a little).
            if (code != 0 || pc::Key_Pressed()) break;
        }
        if (code != 0) {
            // A mouse code leaves a waiting key queued for the next call.
            state.Key_Filter(code);
            return code;
        }

        bool typed = false;
        for (;;) {
            const std::uint8_t character = pc::Read_Char();
            if (character != 0) {
                code = character;
                typed = true;
                break;
            }
            code = Extended_Code(pc::Read_Char());
            if (code != 0) break;
            // A key outside the table: drop it and read the next one.
        }
        // A typed character that the caller would take for the key sharing
        // its code is not that key: the caller hears of it as refused.
        if (typed && acted_on.Has(code) && Key_Or_Mouse_Code(code)) {
            if (!report_refused) continue;  // dropped; the wait goes on, the mouse included
            refused = code;
            return 0;
        }

        state.Key_Filter(code);
        return code;
    }
}

}  // namespace

void Set_Key_Defaults() {
    Reset_Idle_Hook();
    Reset_Key_Filter();
}

bool Probe_Mouse() {
    // Calling interrupt 33h through an empty vector would jump to address 0.
    if (pc::MemW(0x0000, pc::Mouse_Vector_Offset) == 0) return false;
    pc::Registers regs;
    regs.AX = 0x0000;  // function 0: reset driver and read status (also hides the pointer)
    pc::Intr(Mouse_Interrupt, regs);
    return regs.AX != 0;
}

void Init_Key_Input() {
    Console_State& state = internal::Mutable_State();
    state.Mouse_Present = Probe_Mouse();
    if (state.Mouse_Present) state.Mouse_Sensitivity = 1;
    Reading = Mouse_Reading{};
    Set_Key_Defaults();
}

void Read_Mouse(std::uint8_t& buttons, std::uint16_t& column, std::uint16_t& row) {
    pc::Registers regs;
    regs.AX = 0x0003;  // function 3: get position and button status
    pc::Intr(Mouse_Interrupt, regs);
    const bool left = regs.BX & 0x01;
    const bool right = regs.BX & 0x02;
    buttons = static_cast<std::uint8_t>((left ? 1 : 0) | (right ? 2 : 0));
    // The wheel's steps since the last call, kept until Read_Key gives them.
    Reading.Wheel_Steps = std::clamp(Reading.Wheel_Steps + static_cast<std::int8_t>(regs.BX >> 8), -1000, 1000);
    column = static_cast<std::uint16_t>(regs.CX >> 3);  // 8 driver units a cell, cells from 0
    row = static_cast<std::uint16_t>(regs.DX >> 3);
}

void Set_Mouse_Cell(std::uint16_t column, std::uint16_t row) {
    pc::Registers regs;
    regs.AX = 0x0004;  // function 4: set pointer position
    regs.CX = static_cast<std::uint16_t>(column * 8 - 1);  // last unit of the cell, cells from 1
    regs.DX = static_cast<std::uint16_t>(row * 8 - 1);
    pc::Intr(Mouse_Interrupt, regs);
}

bool Button_Pressed_Since(std::uint16_t button) {
    std::uint16_t column = 0, row = 0;
    return Button_Pressed_Since(button, column, row);
}

bool Button_Pressed_Since(std::uint16_t button, std::uint16_t& column, std::uint16_t& row) {
    pc::Registers regs;
    regs.AX = 0x0005;  // function 5: get button press information (resets the count)
    regs.BX = button;
    regs.SI = regs.DI = No_Cell;  // a driver that does not know the cell leaves them so
    pc::Intr(Mouse_Interrupt, regs);
    column = regs.SI;
    row = regs.DI;
    return regs.BX > 0;
}

bool Clicked_Cell(std::uint16_t& column, std::uint16_t& row) {
    if (!Reading.Click_Known) return false;
    column = Reading.Click_Column;
    row = Reading.Click_Row;
    return true;
}

bool Key_Or_Mouse_Code(std::uint8_t code) { return Key_And_Mouse_Codes.Has(code); }

std::uint8_t Read_Key() { return Read_Key(Key_Set{}); }

void Drop_Pending_Input() {
    pc::Drop_Typed_Keys();
    if (!State().Mouse_Present) return;
    while (Button_Pressed_Since(0) || Button_Pressed_Since(1)) {
    }
    Reading.Wheel_Steps = 0;
    Set_Mouse_Cell(Centre_Column, Centre_Row);
}

std::uint8_t Read_Key(const Key_Set& acted_on) {
    std::uint8_t refused = 0;
    return Read_Key_Code(acted_on, false, refused);
}

std::uint8_t Read_Key(const Key_Set& acted_on, std::uint8_t& refused) {
    return Read_Key_Code(acted_on, true, refused);
}

}  // namespace console
