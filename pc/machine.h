// The emulated PC as the programs see it: registers and software interrupts,
// memory by segment and offset (the two text pages and the interrupt vector
// table), I/O ports, the interrupt flag and the heap's largest free block.
// Interrupt 10h (video) and 33h (mouse) are the services that exist.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

struct Backend;

// The display adapter fitted to the machine. MDA runs in mode 7 (monochrome
// text), the others in mode 3 (80x25 colour text).
enum class Adapter { MDA, CGA, EGA, VGA };

// Resets the whole machine (memory, video state, keyboard buffer, mouse driver,
// console, heap figure) and connects it to a backend. Run_Program calls it.
void Start_Machine(Backend& backend, Adapter adapter);
Backend& Current_Backend();

// Registers as a program loads them before an interrupt call.
struct Registers {
    std::uint16_t AX = 0, BX = 0, CX = 0, DX = 0;
    std::uint16_t SI = 0, DI = 0;

    std::uint8_t AL() const { return AX & 0xFF; }
    std::uint8_t AH() const { return AX >> 8; }
    std::uint8_t BL() const { return BX & 0xFF; }
    std::uint8_t BH() const { return BX >> 8; }
    std::uint8_t CL() const { return CX & 0xFF; }
    std::uint8_t CH() const { return CX >> 8; }
    std::uint8_t DL() const { return DX & 0xFF; }
    std::uint8_t DH() const { return DX >> 8; }
    void Set_AL(std::uint8_t v) { AX = (AX & 0xFF00) | v; }
    void Set_AH(std::uint8_t v) { AX = static_cast<std::uint16_t>((AX & 0x00FF) | (v << 8)); }
    void Set_BL(std::uint8_t v) { BX = (BX & 0xFF00) | v; }
    void Set_BH(std::uint8_t v) { BX = static_cast<std::uint16_t>((BX & 0x00FF) | (v << 8)); }
    void Set_CL(std::uint8_t v) { CX = (CX & 0xFF00) | v; }
    void Set_CH(std::uint8_t v) { CX = static_cast<std::uint16_t>((CX & 0x00FF) | (v << 8)); }
    void Set_DL(std::uint8_t v) { DX = (DX & 0xFF00) | v; }
    void Set_DH(std::uint8_t v) { DX = static_cast<std::uint16_t>((DX & 0x00FF) | (v << 8)); }
};

// Software interrupt n with the registers (the old Intr(n, regs)).
void Intr(std::uint8_t n, Registers& regs);

// Memory. Segments B000h and B800h are the monochrome and colour text pages;
// 0000h is the interrupt vector table (the word at 0000:00CCh is the offset of
// the interrupt 33h vector, 0 when no mouse driver is installed). Reads of
// memory the machine lacks give FFh bytes; writes there are ignored.
constexpr std::uint16_t Mono_Segment = 0xB000;
constexpr std::uint16_t Colour_Segment = 0xB800;
constexpr std::uint16_t Mouse_Vector_Offset = 0x00CC;

std::uint8_t Mem(std::uint16_t segment, std::uint16_t offset);
void Set_Mem(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
std::uint16_t MemW(std::uint16_t segment, std::uint16_t offset);  // little-endian word
void Set_MemW(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
// Block moves between memory and a program buffer (the old Move on far pointers).
void Move_From_Memory(std::uint16_t segment, std::uint16_t offset, void* destination, std::size_t bytes);
void Move_To_Memory(const void* source, std::uint16_t segment, std::uint16_t offset, std::size_t bytes);

// I/O port input. Port 3DAh is the CGA status register.
constexpr std::uint16_t CGA_Status_Port = 0x3DA;
std::uint8_t Port_In(std::uint16_t port);

// The interrupt flag (CLI / STI).
void Disable_Interrupts();
void Enable_Interrupts();

// The heap, as accounting only: a program keeps its records in storage of
// its own and reserves their size here, so that Max_Avail (the size in bytes
// of the largest free block) shrinks and grows as it would with the records
// on the PC's heap. Nothing is handed out, so nothing can outlive the machine:
// starting the machine again puts the whole heap back. Reserve_Mem of more
// than is free ends the program like the PC's run-time library, with run-time
// error 203. Set_Heap_Free lets a test (or a cramped machine) shrink what is free.
void Reserve_Mem(std::uint32_t bytes);
void Release_Mem(std::uint32_t bytes);
std::uint32_t Max_Avail();
void Set_Heap_Free(std::uint32_t bytes);

}  // namespace pc
