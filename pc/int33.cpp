// Interrupt 33h, the mouse driver: functions 0 (reset), 3 (position and
// buttons), 4 (set position) and 5 (button press data). Positions are in the
// driver's virtual 640x200 screen, 8 units to a text cell. With no driver
// installed the interrupt vector is an IRET and nothing changes.
//
// Two things a PC driver of wheel mice and a terminal's mouse add: function
// 3 reports the wheel's steps since its last call in BH (signed; negative
// is up), as wheel drivers do; and function 5 reports, in SI and DI, the
// screen cell (from 0) that the user's own pointer was over at the press,
// when the mouse shows one (a terminal does; the driver's own pointer is
// parked by the program and is not where the user sees it), else FFFFh.
#include <algorithm>
#include <array>

#include "pc/backend.h"
#include "pc/private/machine_state.h"

namespace pc {

namespace {

constexpr int Max_X = 639;
constexpr int Max_Y = 199;
constexpr int Units_Per_Cell = 8;
constexpr int Buttons = 3;

constexpr std::uint16_t No_Cell = 0xFFFF;

struct Press_Record {
    std::uint16_t Count = 0;  // presses since the last function 5 for this button
    std::uint16_t X = 0, Y = 0;  // where the last press happened
    std::uint16_t Cell_Column = No_Cell, Cell_Row = No_Cell;  // the user's pointer at the last press
};

struct Mouse_State {
    bool Installed = false;
    int X = 320, Y = 100;
    bool Visible = false;
    std::uint8_t Held = 0;  // bit 0 left, bit 1 right, bit 2 middle
    std::array<Press_Record, Buttons> Presses{};
    int Wheel = 0;  // steps since the last function 3
};

Mouse_State Mouse;

void Clamp_Pointer() {
    Mouse.X = std::clamp(Mouse.X, 0, Max_X);
    Mouse.Y = std::clamp(Mouse.Y, 0, Max_Y);
}

// Function 0: reset driver and read status.
void Reset_Driver(Registers& regs) {
    Mouse.X = 320;
    Mouse.Y = 100;
    Mouse.Visible = false;
    Mouse.Presses = {};
    regs.AX = 0xFFFF;
    regs.BX = 2;  // two buttons
}

// Function 3: BL = buttons held, BH = wheel steps since the last call,
// CX/DX = pointer position.
void Get_Position_And_Buttons(Registers& regs) {
    const int wheel = std::clamp(Mouse.Wheel, -128, 127);
    Mouse.Wheel -= wheel;
    regs.BX = static_cast<std::uint16_t>(Mouse.Held | (static_cast<std::uint8_t>(wheel) << 8));
    regs.CX = static_cast<std::uint16_t>(Mouse.X);
    regs.DX = static_cast<std::uint16_t>(Mouse.Y);
}

// Function 4: set pointer position to CX/DX, kept inside the virtual screen.
void Set_Position(const Registers& regs) {
    Mouse.X = static_cast<std::int16_t>(regs.CX);
    Mouse.Y = static_cast<std::int16_t>(regs.DX);
    Clamp_Pointer();
}

// Function 5: for button BX, AX = buttons held, BX = presses since the last
// call for that button (then cleared), CX/DX = position of the last press,
// SI/DI = the screen cell of the user's pointer then (FFFFh: not known).
void Get_Button_Press(Registers& regs) {
    const std::uint16_t button = regs.BX;
    regs.AX = Mouse.Held;
    if (button >= Buttons) {
        regs.BX = regs.CX = regs.DX = 0;
        regs.SI = regs.DI = No_Cell;
        return;
    }
    Press_Record& press = Mouse.Presses[button];
    regs.BX = press.Count;
    regs.CX = press.X;
    regs.DX = press.Y;
    regs.SI = press.Cell_Column;
    regs.DI = press.Cell_Row;
    press.Count = 0;
}

// A change of the buttons held; a press records the cell given.
void Set_Buttons(std::uint8_t bits, std::uint16_t cell_column, std::uint16_t cell_row) {
    bits &= 0x07;
    for (int b = 0; b < Buttons; ++b) {
        const std::uint8_t mask = static_cast<std::uint8_t>(1u << b);
        if ((bits & mask) && !(Mouse.Held & mask)) {
            Press_Record& press = Mouse.Presses[static_cast<std::size_t>(b)];
            ++press.Count;
            press.X = static_cast<std::uint16_t>(Mouse.X);
            press.Y = static_cast<std::uint16_t>(Mouse.Y);
            press.Cell_Column = cell_column;
            press.Cell_Row = cell_row;
        }
    }
    Mouse.Held = bits;
}

}  // namespace

void Mouse_Motion(int columns, int rows) {
    Mouse.X += columns * Units_Per_Cell;
    Mouse.Y += rows * Units_Per_Cell;
    Clamp_Pointer();
}

void Mouse_Buttons(std::uint8_t bits) { Set_Buttons(bits, No_Cell, No_Cell); }

void Mouse_Buttons_At(std::uint8_t bits, int column, int row) {
    const bool on_screen = column >= 0 && column < Screen_Columns && row >= 0 && row < Screen_Lines;
    Set_Buttons(bits, on_screen ? static_cast<std::uint16_t>(column) : No_Cell,
                on_screen ? static_cast<std::uint16_t>(row) : No_Cell);
}

void Mouse_Wheel(int steps) {
    // Bounded: a flood of wheel reports costs nothing once the program has read them.
    Mouse.Wheel = std::clamp(Mouse.Wheel + steps, -1000, 1000);
}

namespace internal {

void Reset_Mouse(bool installed) {
    Mouse = Mouse_State{};
    Mouse.Installed = installed;
}

void Mouse_Driver(Registers& regs) {
    if (!Mouse.Installed) return;
    switch (regs.AX) {
        case 0x0000:  // reset driver and read status
            Reset_Driver(regs);
            break;
        case 0x0003:  // get position and button status
            Get_Position_And_Buttons(regs);
            break;
        case 0x0004:  // set pointer position
            Set_Position(regs);
            break;
        case 0x0005:  // get button press information
            Get_Button_Press(regs);
            break;
        default:
            break;
    }
}

}  // namespace internal

}  // namespace pc
