// The machine itself: physical memory (interrupt vector table and the two
// text-mode windows), the CGA status port, the interrupt flag, the heap
// figure, the software-interrupt dispatcher and the start-up that resets it all.
#include "pc/machine.h"

#include <stdexcept>

#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/halt.h"
#include "pc/private/machine_state.h"

namespace pc {

namespace internal {

Machine_State Machine;

std::uint8_t* Displayed_Page() {
    return Machine.Video_Mode == 7 ? Machine.Mono_Memory.data() : Machine.Colour_Memory.data();
}

void Ensure_Screen() {
    if (Machine.Screen_Taken) return;
    Flush_Line_Output();
    Backend& backend = Current_Backend();
    if (!backend.Take_Screen()) {
        const std::string why = backend.Why_No_Screen();
        if (why.empty()) {
            Error_Line("This program needs a terminal for its full-screen display.");
        } else {
            backend.Error_Output(why + '\n');
        }
        Halt(1);
    }
    Machine.Screen_Taken = true;
    Touch_Display();
}

void Present_If_Changed() {
    if (!Machine.Screen_Taken) return;
    if (Machine.Presented_Once && Machine.Presented_Generation == Machine.Generation) return;
    Frame frame;
    frame.Cells = Displayed_Page();
    frame.Cursor_Column = Console_Cursor_Column();
    frame.Cursor_Row = Console_Cursor_Row();
    frame.Cursor_Start = Machine.Cursor_Start;
    frame.Cursor_End = Machine.Cursor_End;
    frame.Video_Mode = Machine.Video_Mode;
    Machine.Presented_Once = true;
    Machine.Presented_Generation = Machine.Generation;
    Current_Backend().Present(frame);
}

}  // namespace internal

using namespace internal;

namespace {

// Heap free at start-up: what a DOS program of this size typically finds
// below 640 KiB.
constexpr std::uint32_t Start_Heap_Free = 400000;

// Where the (emulated) mouse driver's entry lies; only "non-zero" matters to
// the programs, which test the offset word before calling interrupt 33h.
constexpr std::uint16_t Mouse_Driver_Offset = 0x0164;
constexpr std::uint16_t Mouse_Driver_Segment = 0xC7F0;

std::uint32_t Linear(std::uint16_t segment, std::uint16_t offset) {
    // Real-mode addressing wraps at 1 MiB like an 8086.
    return ((static_cast<std::uint32_t>(segment) << 4) + offset) & 0xFFFFF;
}

// The byte of physical memory at an address, or nullptr where the machine has none.
std::uint8_t* Cell(std::uint32_t address) {
    if (address < Vector_Table_Bytes) return &Machine.Vector_Table[address];
    if (address >= Mono_Base && address < Mono_Base + Text_Window_Bytes)
        return &Machine.Mono_Memory[address - Mono_Base];
    if (address >= Colour_Base && address < Colour_Base + Text_Window_Bytes)
        return &Machine.Colour_Memory[address - Colour_Base];
    return nullptr;
}

std::uint8_t Read_Byte(std::uint32_t address) {
    const std::uint8_t* cell = Cell(address & 0xFFFFF);
    return cell ? *cell : 0xFF;
}

void Write_Byte(std::uint32_t address, std::uint8_t value) {
    if (std::uint8_t* cell = Cell(address & 0xFFFFF)) *cell = value;
}

// Whether any byte of the access lies in video memory (a block may start
// below it, or wrap round the top of the address space).
bool Touches_Video(std::uint32_t first, std::size_t bytes) {
    constexpr std::uint64_t Top = 0x100000;
    if (bytes == 0) return false;
    if (bytes >= Top) return true;
    auto overlaps = [](std::uint64_t from, std::uint64_t to) {
        return from < Colour_Base + Text_Window_Bytes && to > Mono_Base;
    };
    const std::uint64_t end = first + static_cast<std::uint64_t>(bytes);
    if (end <= Top) return overlaps(first, end);
    return overlaps(first, Top) || overlaps(0, end - Top);
}

void Count_Video_Access() {
    if (Machine.Interrupts_Enabled)
        ++Machine.Video_Accesses_Enabled;
    else
        ++Machine.Video_Accesses_Disabled;
}

// Before a write: a write to video memory takes the screen and changes what
// the display shows.
void Before_Write(std::uint32_t first, std::size_t bytes) {
    if (!Touches_Video(first, bytes)) return;
    Ensure_Screen();
    Count_Video_Access();
    Touch_Display();
}

void Before_Read(std::uint32_t first, std::size_t bytes) {
    if (Touches_Video(first, bytes)) Count_Video_Access();
}

void Fill_Blank(std::array<std::uint8_t, Text_Window_Bytes>& memory) {
    for (std::size_t i = 0; i < memory.size(); i += 2) {
        memory[i] = ' ';
        memory[i + 1] = 0x07;
    }
}

// The status register's retrace bits over successive reads: display
// enable (bit 0) toggles like the horizontal retrace, and every eighth and
// ninth read fall in a vertical retrace (bits 3 and 0).
constexpr std::uint8_t Status_Cycle[] = {0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x09, 0x09};

}  // namespace

void Start_Machine(Backend& backend, Adapter adapter) {
    Machine = Machine_State{};
    Machine.Attached = &backend;
    Machine.Fitted = adapter;
    Machine.Video_Mode = adapter == Adapter::MDA ? 7 : 3;
    // The BIOS's default cursor for the mode: the bottom two scan lines of
    // the monochrome 14-line cell or the colour 8-line cell.
    Machine.Cursor_Start = adapter == Adapter::MDA ? 11 : 6;
    Machine.Cursor_End = adapter == Adapter::MDA ? 12 : 7;
    Fill_Blank(Machine.Mono_Memory);
    Fill_Blank(Machine.Colour_Memory);
    Machine.Heap_Free = Start_Heap_Free;
    Init_Dos();

    const bool mouse = backend.Mouse_Available();
    if (mouse) {
        const std::uint32_t vector = Mouse_Vector_Offset;
        Machine.Vector_Table[vector] = Mouse_Driver_Offset & 0xFF;
        Machine.Vector_Table[vector + 1] = Mouse_Driver_Offset >> 8;
        Machine.Vector_Table[vector + 2] = Mouse_Driver_Segment & 0xFF;
        Machine.Vector_Table[vector + 3] = Mouse_Driver_Segment >> 8;
    }
    Reset_Mouse(mouse);
    Reset_Keyboard();
    Reset_Console();
}

void Input_Lost() { Machine.Input_Lost = true; }

Backend& Current_Backend() {
    if (!Machine.Attached) throw std::logic_error("the machine has not been started");
    return *Machine.Attached;
}

void Intr(std::uint8_t n, Registers& regs) {
    switch (n) {
        case 0x10:
            ++Machine.Int10_Calls;
            Video_Bios(regs);
            break;
        case 0x33:
            ++Machine.Int33_Calls;
            Mouse_Driver(regs);
            break;
        default:  // no other service is installed: the vector's IRET leaves the registers alone
            break;
    }
}

std::uint8_t Mem(std::uint16_t segment, std::uint16_t offset) {
    const std::uint32_t address = Linear(segment, offset);
    Before_Read(address, 1);
    return Read_Byte(address);
}

void Set_Mem(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    const std::uint32_t address = Linear(segment, offset);
    Before_Write(address, 1);
    Write_Byte(address, value);
}

std::uint16_t MemW(std::uint16_t segment, std::uint16_t offset) {
    const std::uint32_t address = Linear(segment, offset);
    Before_Read(address, 2);
    return static_cast<std::uint16_t>(Read_Byte(address) | (Read_Byte(address + 1) << 8));
}

void Set_MemW(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    const std::uint32_t address = Linear(segment, offset);
    Before_Write(address, 2);
    Write_Byte(address, value & 0xFF);
    Write_Byte(address + 1, value >> 8);
}

void Move_From_Memory(std::uint16_t segment, std::uint16_t offset, void* destination, std::size_t bytes) {
    const std::uint32_t address = Linear(segment, offset);
    Before_Read(address, bytes);
    auto* out = static_cast<std::uint8_t*>(destination);
    for (std::size_t i = 0; i < bytes; ++i) out[i] = Read_Byte(address + static_cast<std::uint32_t>(i));
}

void Move_To_Memory(const void* source, std::uint16_t segment, std::uint16_t offset, std::size_t bytes) {
    const std::uint32_t address = Linear(segment, offset);
    Before_Write(address, bytes);
    const auto* in = static_cast<const std::uint8_t*>(source);
    for (std::size_t i = 0; i < bytes; ++i) Write_Byte(address + static_cast<std::uint32_t>(i), in[i]);
}

std::uint8_t Port_In(std::uint16_t port) {
    if (port != CGA_Status_Port) return 0xFF;  // nothing answers: open bus
    ++Machine.Status_Reads;
    // A monochrome adapter decodes only 3Bxh; 3DAh floats high there.
    if (Machine.Fitted == Adapter::MDA) return 0xFF;
    const std::uint8_t status = Status_Cycle[Machine.Status_Phase];
    Machine.Status_Phase = (Machine.Status_Phase + 1) % std::size(Status_Cycle);
    return status;
}

void Disable_Interrupts() {
    ++Machine.Cli_Count;
    Machine.Interrupts_Enabled = false;
}

void Enable_Interrupts() {
    ++Machine.Sti_Count;
    Machine.Interrupts_Enabled = true;
}

void Reserve_Mem(std::uint32_t bytes) {
    if (bytes > Machine.Heap_Free) {
        // What the PC's run-time library does on a heap overflow: run-time
        // error 203 ends the program.
        Error_Line("Runtime error 203: out of heap memory.");
        Halt(203);
    }
    Machine.Heap_Free -= bytes;
}

void Release_Mem(std::uint32_t bytes) { Machine.Heap_Free += bytes; }

std::uint32_t Max_Avail() { return Machine.Heap_Free; }

void Set_Heap_Free(std::uint32_t bytes) { Machine.Heap_Free = bytes; }

}  // namespace pc
