// Keyboard and mouse input as one stream of one-byte key codes.
#pragma once

#include <cstdint>

using Idle_Procedure = void (*)();
using Key_Filter_Procedure = void (*)(std::uint8_t& code);

extern bool Mouse_Present;
extern std::int16_t Mouse_Sensitivity;  // horizontal dead zone in cells
extern Idle_Procedure Idle_Hook;
extern Key_Filter_Procedure Key_Filter;

void Init_Key_Input();
void Set_Key_Defaults();
bool Probe_Mouse();
void Read_Mouse(std::uint8_t& buttons, std::uint16_t& column, std::uint16_t& row);
void Set_Mouse_Cell(std::uint16_t column, std::uint16_t row);
bool Button_Pressed_Since(std::uint16_t button);
std::uint8_t Read_Key();

// The key codes that Read_Key delivers and its callers act on.
namespace Key {
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t Tab = 9;
constexpr std::uint8_t Enter = 13;
constexpr std::uint8_t Esc = 27;
constexpr std::uint8_t Mouse_Up = 128;
constexpr std::uint8_t Mouse_Down = 129;
constexpr std::uint8_t Mouse_Left = 130;
constexpr std::uint8_t Mouse_Right = 131;
constexpr std::uint8_t Right_Button = 132;
constexpr std::uint8_t Left_Button = 133;
constexpr std::uint8_t Shift_Tab = 143;
constexpr std::uint8_t Alt_A = 158;
constexpr std::uint8_t Alt_D = 160;
constexpr std::uint8_t F1 = 187;
constexpr std::uint8_t F10 = 196;
constexpr std::uint8_t Home = 199;
constexpr std::uint8_t Up = 200;
constexpr std::uint8_t PgUp = 201;
constexpr std::uint8_t Left = 203;
constexpr std::uint8_t Right = 205;
constexpr std::uint8_t End = 207;
constexpr std::uint8_t Down = 208;
constexpr std::uint8_t PgDn = 209;
constexpr std::uint8_t Ins = 210;
constexpr std::uint8_t Del = 211;
constexpr std::uint8_t Ctrl_Left = 243;
constexpr std::uint8_t Ctrl_Right = 244;
}  // namespace Key
