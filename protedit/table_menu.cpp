// The table menu: the four tables in the picture's menu box, one highlighted,
// moved with the cursor keys or the mouse, opened with Enter or the left
// button; Esc or the right button leaves the program through the exit banner.
// A left click on an entry opens that entry, where the mouse says where it
// clicked (a terminal's does); anywhere else it opens the highlighted one.
#include <cstdint>

#include "console/keys.h"
#include "pc/crt.h"
#include "protedit/protedit.h"
#include "protedit/screen_image.h"

namespace protedit {

const CountedString<30> MenuTexts[5] = {
    CountedString<30>(""),
    CountedString<30>(" Upload Protocols         "),
    CountedString<30>(" Download Protocols       "),
    CountedString<30>(" Batch Upload Protocols   "),
    CountedString<30>(" Batch Download Protocols "),
};

namespace {

// The entry under the highlight, 1..4. Kept while a table is edited, so the
// user comes back to the table they left.
std::uint8_t MenuChoice = 1;

constexpr std::uint8_t Menu_Entries = 4;

// Console colours of the menu and the banner.
constexpr std::uint8_t Picture_Background_Attr = 0x01;  // blue on black, before the picture is drawn
constexpr std::uint8_t Highlight_Attr = 0x1F;           // white on blue
constexpr std::uint8_t Entry_Attr = 0x09;               // light blue on black
constexpr std::uint8_t Banner_Attr = 0x09;

// The menu entries stand at column 4 of rows 3 to 6, between the picture's brackets.
constexpr int Menu_Column = 4;
constexpr int Menu_First_Row = 3;

namespace Key = console::Key;

enum class Menu_Action : std::uint8_t { Previous, Next, Open, Leave };

struct Menu_Key {
    std::uint8_t Code;
    Menu_Action Action;
};
// Every other key means nothing here and makes no sound.
constexpr Menu_Key Menu_Keys[] = {
    {Key::Up, Menu_Action::Previous},   {Key::Mouse_Up, Menu_Action::Previous},
    {Key::Down, Menu_Action::Next},     {Key::Mouse_Down, Menu_Action::Next},
    {Key::Enter, Menu_Action::Open},    {Key::Left_Button, Menu_Action::Open},
    {Key::Esc, Menu_Action::Leave},     {Key::Right_Button, Menu_Action::Leave},
};
constexpr console::Key_Set Menu_Codes = console::Codes_Of(Menu_Keys);

// The entry (1..4) whose row of the menu box holds the cell: its bar and the
// picture's brackets around it; 0 for none.
std::uint8_t Entry_At(std::uint16_t column, std::uint16_t row) {
    for (std::uint8_t entry = 1; entry <= Menu_Entries; ++entry) {
        const int first = Menu_Column - 1, last = Menu_Column + static_cast<int>(MenuTexts[entry].Size());
        if (row == Menu_First_Row - 1 + entry && column >= first && column <= last) return entry;
    }
    return 0;
}

// A left click on an entry moves the highlight there first.
void Follow_Click() {
    std::uint16_t column = 0, row = 0;
    if (!console::Clicked_Cell(column, row)) return;
    const std::uint8_t entry = Entry_At(column, row);
    if (entry == 0 || entry == MenuChoice) return;
    Show_Menu_Entry(false);
    MenuChoice = entry;
    Show_Menu_Entry(true);
}

void Show_Exit_Banner() {
    pc::Set_Text_Attr(Banner_Attr);
    pc::Clr_Scr();
    pc::Write_Ln(Banner_Title);
    pc::Write_Ln(Maker_Notice);
}

}  // namespace

void Show_Menu_Entry(bool highlighted) {
    pc::Set_Text_Attr(highlighted ? Highlight_Attr : Entry_Attr);
    pc::Goto_XY(Menu_Column, Menu_First_Row - 1 + MenuChoice);
    pc::Write(MenuTexts[MenuChoice].View());
}

void Table_Menu() {
    pc::Set_Text_Attr(Picture_Background_Attr);
    pc::Clr_Scr();
    Draw_Main_Screen();
    MenuChoice = 1;
    Show_Menu_Entry(true);

    bool leave = false;
    while (!leave) {
        const std::uint8_t code = console::Read_Key(Menu_Codes);
        for (const Menu_Key& key : Menu_Keys) {
            if (key.Code != code) continue;
            switch (key.Action) {
                case Menu_Action::Previous:
                    Show_Menu_Entry(false);
                    MenuChoice = MenuChoice == 1 ? Menu_Entries : static_cast<std::uint8_t>(MenuChoice - 1);
                    Show_Menu_Entry(true);
                    break;
                case Menu_Action::Next:
                    Show_Menu_Entry(false);
                    MenuChoice = MenuChoice == Menu_Entries ? 1 : static_cast<std::uint8_t>(MenuChoice + 1);
                    Show_Menu_Entry(true);
                    break;
                case Menu_Action::Open:
                    if (code == Key::Left_Button) Follow_Click();
                    Edit_Table(MenuChoice);
                    Draw_Main_Screen();
                    Show_Menu_Entry(true);
                    break;
                case Menu_Action::Leave:
                    leave = true;
                    break;
            }
        }
    }
    Show_Exit_Banner();
}

}  // namespace protedit
