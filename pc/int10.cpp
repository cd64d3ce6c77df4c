// Interrupt 10h, the video BIOS, as the fitted adapter answers it. Only the
// services the programs use exist; any other function returns with the
// registers untouched, as an adapter's BIOS does for a function it lacks.
#include "pc/private/machine_state.h"

namespace pc::internal {

namespace {

bool Is_VGA() { return Machine.Fitted == Adapter::VGA; }
bool Is_EGA_Class() { return Machine.Fitted == Adapter::EGA || Machine.Fitted == Adapter::VGA; }

// Function 01h, set cursor type: CH = start scan line (bit 5 hides the
// cursor), CL = end scan line; the BIOS keeps five bits of each line number.
void Set_Cursor_Type(Registers& regs) {
    Ensure_Screen();
    Machine.Cursor_Start = regs.CH() & 0x3F;
    Machine.Cursor_End = regs.CL() & 0x1F;
    Touch_Display();
}

// Function 0Fh, get current video mode: AL = mode, AH = columns, BH = page.
void Get_Video_Mode(Registers& regs) {
    regs.Set_AL(Machine.Video_Mode);
    regs.Set_AH(Screen_Columns);
    regs.Set_BH(0);
}

// Function 12h, BL = 10h, return EGA information: BH = 0 colour / 1 mono,
// BL = memory (3: 256 KiB), CH = feature bits, CL = switch settings.
// A CGA or MDA BIOS has no function 12h and leaves every register alone.
void Get_EGA_Information(Registers& regs) {
    if (!Is_EGA_Class()) return;
    regs.Set_BH(Machine.Video_Mode == 7 ? 1 : 0);
    regs.Set_BL(3);
    regs.Set_CH(0);
    regs.Set_CL(Machine.Video_Mode == 7 ? 0x0B : 0x09);
}

// Function 12h, BL = 32h, enable/disable video addressing (AL = 0 enable):
// a VGA answers AL = 12h; an EGA does not know the subfunction.
void Video_Addressing(Registers& regs) {
    if (!Is_VGA()) return;
    regs.Set_AL(0x12);
}

// Function 1Ch, AL = 00h, video state buffer size for the states in CX:
// a VGA answers AL = 1Ch and BX = the size in 64-byte blocks.
void Video_State_Size(Registers& regs) {
    if (!Is_VGA() || regs.AL() != 0x00) return;
    std::uint16_t blocks = 0;
    if (regs.CX & 0x01) blocks += 2;   // video hardware state
    if (regs.CX & 0x02) blocks += 2;   // BIOS data area
    if (regs.CX & 0x04) blocks += 13;  // colour registers and DAC state
    regs.Set_AL(0x1C);
    regs.BX = blocks;
}

}  // namespace

void Video_Bios(Registers& regs) {
    switch (regs.AH()) {
        case 0x01:  // set cursor type
            Set_Cursor_Type(regs);
            break;
        case 0x0F:  // get current video mode
            Get_Video_Mode(regs);
            break;
        case 0x12:  // alternate select
            if (regs.BL() == 0x10) Get_EGA_Information(regs);
            else if (regs.BL() == 0x32) Video_Addressing(regs);
            break;
        case 0x1C:  // save/restore video state
            Video_State_Size(regs);
            break;
        default:
            break;
    }
}

}  // namespace pc::internal
