// The protocol editor's program: its start-up, the table menu and the record
// editing screen that the menu opens for the chosen table.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/counted_string.h"

namespace protedit {

// The menu's four entries by table number 1..4 (slot 0 unused), each 26
// characters wide so that it fills the space between the picture's brackets.
extern const CountedString<30> MenuTexts[5];

// The first line of the exit banner ("v1.0" followed by the byte E1h).
inline constexpr std::string_view Banner_Title = "Brackwin Protocol Editor v1.0\xE1";

// The whole program: Protedit_Start_Up, the menu, exit code 0.
void Protedit_Main();
// Every unit's start-up in the program's order, ending with the
// configuration, which ends the program (exit 5 or 100) when it is missing or
// was written for another version.
void Protedit_Start_Up();

// The record screen's start-up: nothing said yet of the data folder's share.
void Init_Edit_Table();

// The menu loop over the screen picture, and the exit banner after it.
void Table_Menu();
// Draws the MenuTexts entry of MenuChoice, highlighted or not.
void Show_Menu_Entry(bool highlighted);

// Opens table n (1..4) in the record form; returns when the user saves or
// leaves.
void Edit_Table(std::uint8_t n);

}  // namespace protedit
