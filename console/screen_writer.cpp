// Direct screen writer: one 16-bit store per cell into the text page, with a
// wait for the display's retrace before each store on CGA-class adapters.
#include "console/screen_writer.h"

#include "console/private/state.h"

#include "pc/machine.h"

namespace console {

namespace {

constexpr std::uint8_t Video_Interrupt = 0x10;
constexpr std::uint8_t Monochrome_Text_Mode = 7;
constexpr std::size_t Text_Capacity = 80;

// CGA status register bits.
constexpr std::uint8_t Status_Not_Drawing = 0x01;       // horizontal or vertical retrace
constexpr std::uint8_t Status_Vertical_Retrace = 0x08;

}  // namespace

std::uint8_t Current_Video_Mode() {
    pc::Registers regs;
    regs.AX = 0x0F00;  // function 0Fh: get current video mode
    pc::Intr(Video_Interrupt, regs);
    return regs.AL();
}

bool Is_Enhanced_Adapter() {
    // One register set for all three probes: each probe loads only the
    // registers it names and inherits whatever the previous one returned.
    pc::Registers regs;

    regs.AX = 0x1C00;  // function 1Ch subfunction 00h: size of the video state buffer (VGA)
    regs.CX = 0x0007;
    pc::Intr(Video_Interrupt, regs);
    if (regs.AL() == 0x1C) return true;

    regs.AX = 0x1200;  // function 12h, BL = 32h: enable video addressing (VGA, some EGA)
    regs.Set_BL(0x32);
    pc::Intr(Video_Interrupt, regs);
    if (regs.AL() == 0x12) return true;

    regs.Set_AH(0x12);  // function 12h, BL = 10h: return EGA information; AL as left above
    regs.Set_BL(0x10);
    regs.CX = 0xFFFF;
    pc::Intr(Video_Interrupt, regs);
    return regs.CX != 0xFFFF;
}

void Init_Screen_Writer() {
    Console_State& state = internal::Mutable_State();
    if (Current_Video_Mode() == Monochrome_Text_Mode) {
        state.Video_Segment = pc::Mono_Segment;
        state.Snow_Check = false;
    } else {
        // Every other mode counts as colour, graphics modes included.
        state.Video_Segment = pc::Colour_Segment;
        state.Snow_Check = !Is_Enhanced_Adapter();
    }
}

std::uint8_t Make_Attribute(std::uint8_t foreground, std::uint8_t background) {
    // Deliberately no clamping: a foreground of 16 or more reaches into the
    // background bits, a background of 8 or more sets the blink bit.
    return static_cast<std::uint8_t>((background << 4) | foreground);
}

std::uint16_t Cell_Address(std::uint8_t column, std::uint8_t row) {
    return static_cast<std::uint16_t>((row - 1) * Row_Bytes + (column - 1) * 2);
}

void Wait_For_Retrace() {
    // Entered with interrupts disabled; the caller's access follows at once.
    // Inside a vertical retrace there is time enough. Inside a horizontal
    // retrace that is already under way there may not be, so let it pass and
    // catch the start of the next one.
    for (;;) {
        const std::uint8_t status = pc::Port_In(pc::CGA_Status_Port);
        if (status & Status_Vertical_Retrace) return;
        if (!(status & Status_Not_Drawing)) break;
    }
    while (!(pc::Port_In(pc::CGA_Status_Port) & Status_Not_Drawing)) {
    }
}

void Store_Cell(std::uint16_t segment, std::uint16_t offset, std::uint16_t cell) {
    if (!State().Snow_Check) {
        pc::Set_MemW(segment, offset, cell);
        return;
    }
    pc::Disable_Interrupts();
    Wait_For_Retrace();
    pc::Set_MemW(segment, offset, cell);
    pc::Enable_Interrupts();
}

std::uint16_t Fetch_Cell(std::uint16_t segment, std::uint16_t offset) {
    if (!State().Snow_Check) return pc::MemW(segment, offset);
    pc::Disable_Interrupts();
    Wait_For_Retrace();
    const std::uint16_t cell = pc::MemW(segment, offset);
    pc::Enable_Interrupts();
    return cell;
}

void Put_Text(std::uint8_t column, std::uint8_t row, std::uint8_t attribute, const CountedString<80>& text) {
    std::uint16_t offset = Cell_Address(column, row);
    const std::uint16_t high = static_cast<std::uint16_t>(attribute << 8);
    for (char c : text.View()) {
        Store_Cell(State().Video_Segment, offset, static_cast<std::uint16_t>(high | static_cast<std::uint8_t>(c)));
        offset = static_cast<std::uint16_t>(offset + 2);  // past column 80 is column 1 of the next row
    }
}

void Write_At(std::uint8_t column, std::uint8_t row, std::uint8_t foreground, std::uint8_t background,
              std::string_view text) {
    const CountedString<Text_Capacity> cut(text);  // at most the first 80 characters
    Put_Text(column, row, Make_Attribute(foreground, background), cut);
}

}  // namespace console
