#include "protedit/protedit.h"

#include "config/config.h"
#include "console/keys.h"
#include "console/regions.h"
#include "console/screen_writer.h"
#include "forms/forms.h"
#include "pc/crt.h"
#include "pc/halt.h"

void Protedit_Main() {
    pc::Crt_Init();
    Init_Screen_Writer();
    Init_Key_Input();
    Init_Regions();
    Init_Forms();
    // The configuration ends the program (exit 5 or 100) before the screen is
    // touched when CONFIG.BBS is missing or was written for another version.
    Init_Config(Protedit_Config_Size);
    Load_Config();
    Table_Menu();
    pc::Halt(0);
}
