#include "protedit/protedit.h"

#include "config/config.h"
#include "console/console.h"
#include "forms/forms.h"
#include "pc/crt.h"
#include "pc/halt.h"

namespace protedit {

void Protedit_Start_Up() {
    console::Init_Console();
    forms::Init_Forms();
    Init_Edit_Table();
    // Before the screen is touched, so that a missing or foreign CONFIG.BBS
    // leaves its message as plain lines in the shell.
    Init_Config(Protedit_Config_Size);
    Load_Config();
}

void Protedit_Main() {
    Protedit_Start_Up();
    Table_Menu();
    pc::Halt(0);
}

}  // namespace protedit
