// Memory by segment and offset, the mouse vector word, the CGA status port,
// the interrupt flag and the heap figure.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "pc/crt.h"
#include "pc/halt.h"
#include "pc/backends/headless/headless.h"
#include "pc/peek.h"
#include "pc/machine.h"

namespace {

using pc::Adapter;

// One address and whether memory stands behind it. Where none does, writes are dropped and reads
// give 0xFF.
struct Address_Case {
    const char* Name;
    std::uint16_t Segment, Offset;
    bool Exists;
};

// The linear address is segment * 16 + offset, cut to 20 bits: FFFF:0010 is 0x100000, which wraps
// to 0 and so lands in the vector table.
TEST(Memory, Only_The_Vector_Table_And_The_Text_Windows_Exist) {
    const Address_Case cases[] = {
        {"vector table start", 0x0000, 0x0000, true},
        {"vector table end", 0x0000, 0x03FF, true},
        {"just above the vector table", 0x0000, 0x0400, false},
        {"conventional memory", 0x1234, 0x0000, false},
        {"graphics memory", 0xA000, 0x0000, false},
        {"last byte before the mono window", 0xAFFF, 0x000F, false},
        {"mono window start", 0xB000, 0x0000, true},
        {"mono window end", 0xB000, 0x7FFF, true},
        {"colour window start", 0xB800, 0x0000, true},
        {"colour window end", 0xB800, 0x7FFF, true},
        {"first byte after the colour window", 0xB800, 0x8000, false},
        {"BIOS ROM", 0xF000, 0xFFF0, false},
        {"wrap at 1 MiB lands in the vector table", 0xFFFF, 0x0010, true},
    };
    for (const Address_Case& c : cases) {
        pc::Headless_Backend backend;
        pc::Start_Machine(backend, Adapter::VGA);
        pc::Set_Mem(c.Segment, c.Offset, 0x5A);
        EXPECT_EQ(pc::Mem(c.Segment, c.Offset), c.Exists ? 0x5A : 0xFF) << c.Name;
        pc::Set_MemW(c.Segment, c.Offset, 0x1234);
        // Only the low byte is checked, because the word's high byte can fall on the other side of
        // a boundary. At 0000:03FF it lands on 0x0400, where there is no memory.
        EXPECT_EQ(pc::Mem(c.Segment, c.Offset), c.Exists ? 0x34 : 0xFF) << c.Name;
    }
}

TEST(Memory, Words_And_Blocks_Are_Little_Endian_And_Clipped_At_The_Window_End) {
    pc::Headless_Backend backend;
    pc::Start_Machine(backend, Adapter::VGA);

    pc::Set_MemW(0xB800, 0x0000, 0x1F41);  // 'A' in white on blue
    EXPECT_EQ(pc::Mem(0xB800, 0), 0x41);
    EXPECT_EQ(pc::Mem(0xB800, 1), 0x1F);
    EXPECT_EQ(pc::MemW(0xB800, 0), 0x1F41);
    // The same physical cell through another segment:offset.
    EXPECT_EQ(pc::MemW(0xB000, 0x8000), 0x1F41);
    // B7FF:0010 is 0xB7FF0 + 0x10 = 0xB8000, the colour window's first byte again.
    EXPECT_EQ(pc::MemW(0xB7FF, 0x0010), 0x1F41);

    // A word and a block that run off the end of the colour window.
    pc::Set_MemW(0xB800, 0x7FFF, 0xBBAA);
    // The low byte 0xAA fits in the window's last byte and 0xBB is dropped, so the word reads back
    // with 0xFF as its high half.
    EXPECT_EQ(pc::Mem(0xB800, 0x7FFF), 0xAA);
    EXPECT_EQ(pc::MemW(0xB800, 0x7FFF), 0xFFAA);
    const std::array<std::uint8_t, 6> block{1, 2, 3, 4, 5, 6};
    // Offsets 7FFC to 7FFF take four of the six bytes, and the last two fall outside the window.
    pc::Move_To_Memory(block.data(), 0xB800, 0x7FFC, block.size());
    std::array<std::uint8_t, 6> back{};
    // The target starts as zeros, so the two 0xFF bytes at its end show that the read fills in the
    // part without memory too.
    pc::Move_From_Memory(0xB800, 0x7FFC, back.data(), back.size());
    EXPECT_EQ(back, (std::array<std::uint8_t, 6>{1, 2, 3, 4, 0xFF, 0xFF}));

    // A block the size of the address space neither crashes nor reaches
    // beyond the machine's memory.
    std::vector<std::uint8_t> huge(0x100000 + 64, 0x77);
    // The block is 64 bytes longer than the 1 MiB address space. The part over the text window is
    // stored, while 1000:0000 still reads as empty.
    pc::Move_To_Memory(huge.data(), 0x0000, 0x0000, huge.size());
    EXPECT_EQ(pc::Mem(0xB800, 0x1234), 0x77);
    EXPECT_EQ(pc::Mem(0x1000, 0x0000), 0xFF);
}

TEST(Memory, Start_Shows_A_Blank_Page_In_The_Mode_Of_The_Adapter) {
    const struct {
        Adapter Fitted;
        std::uint8_t Mode;
        std::uint16_t Shown_Segment;
    } cases[] = {{Adapter::MDA, 7, 0xB000}, {Adapter::CGA, 3, 0xB800}, {Adapter::EGA, 3, 0xB800}, {Adapter::VGA, 3, 0xB800}};
    for (const auto& c : cases) {
        pc::Headless_Backend backend;
        pc::Start_Machine(backend, c.Fitted);
        EXPECT_EQ(pc::peek::Video_Mode(), c.Mode);
        // Offset 3998 is the last cell of an 80 by 25 page, 80 * 25 * 2 - 2, and 0x0720 is a space
        // with attribute 7.
        EXPECT_EQ(pc::MemW(c.Shown_Segment, 3998), 0x0720);
        // A row is 160 bytes, so two full rows plus two cells of 2 bytes reach the third column of
        // the third row. The low byte 0x58 is 'X', the high byte 0x4E its attribute.
        pc::Set_MemW(c.Shown_Segment, 160 * 2 + 4, 0x4E58);  // column 3, row 3
        pc::Delay(0);  // a wait presents what was drawn
        EXPECT_EQ(backend.Character(3, 3), 'X') << c.Mode;
        EXPECT_EQ(backend.Attribute(3, 3), 0x4E) << c.Mode;
        // The other window is not what the display shows.
        pc::Set_MemW(c.Shown_Segment == 0xB000 ? 0xB800 : 0xB000, 0, 0x4E59);
        // Presents again, so that a 'Y' from the hidden window would show at the top left if the
        // display read the wrong one.
        pc::Delay(0);
        EXPECT_EQ(backend.Character(1, 1), ' ') << c.Mode;
    }
}

// Programs can test this word before they raise interrupt 33h, so it has to be nonzero with a
// mouse as well as zero without one.
TEST(Memory, Mouse_Vector_Word_Is_Zero_Exactly_Without_A_Mouse) {
    for (const bool mouse : {false, true}) {
        pc::Headless_Backend backend(pc::Headless_Backend::Options{mouse, true});
        pc::Start_Machine(backend, Adapter::VGA);
        EXPECT_EQ(pc::MemW(0x0000, pc::Mouse_Vector_Offset) != 0, mouse) << "mouse " << mouse;
    }
}

// The screen writer's wait, as it reads the port.
int Wait_For_Retrace_Reads() {
    // Counts every port read, so that the caller can compare its sum with the machine's own
    // counter.
    int reads = 0;
    for (;;) {
        ++reads;
        const std::uint8_t status = pc::Port_In(pc::CGA_Status_Port);
        // Vertical retrace ends the wait at once.
        if (status & 0x08) return reads;
        // A horizontal retrace already under way may be nearly over, so the wait starts again to
        // catch one from its beginning.
        if (status & 0x01) continue;
        // Counted before the read in the loop's condition, so the read that ends the loop is
        // included.
        do ++reads;
        while (!(pc::Port_In(pc::CGA_Status_Port) & 0x01));
        return reads;
    }
}

// The loops in the wait have no limit of their own, so they end only if the port's status keeps
// changing from read to read, or shows vertical retrace as it does for an MDA.
TEST(Status_Port, Every_Wait_For_Retrace_Ends_Within_A_Few_Reads) {
    for (const Adapter a : {Adapter::CGA, Adapter::EGA, Adapter::VGA, Adapter::MDA}) {
        pc::Headless_Backend backend;
        pc::Start_Machine(backend, a);
        std::uint64_t total = 0;
        bool saw_vertical = false, saw_horizontal_only = false, saw_drawing = false;
        for (int i = 0; i < 100; ++i) {
            const int reads = Wait_For_Retrace_Reads();
            EXPECT_LE(reads, 4);
            total += static_cast<std::uint64_t>(reads);
        }
        // Equal for each adapter in turn, although the sum restarts at 0, so starting the machine
        // must clear the counter as well.
        EXPECT_EQ(pc::peek::Machine_Counters().Status_Port_Reads, total);
        // Over a cycle the port shows drawing, horizontal and vertical retrace.
        for (int i = 0; i < 20; ++i) {
            const std::uint8_t s = pc::Port_In(pc::CGA_Status_Port);
            saw_vertical |= (s & 0x08) != 0;
            // Bit 0 set with bit 3 clear, which leaves out the reads where vertical retrace sets
            // both.
            saw_horizontal_only |= (s & 0x09) == 0x01;
            saw_drawing |= (s & 0x01) == 0;
        }
        EXPECT_TRUE(saw_vertical);
        EXPECT_EQ(saw_horizontal_only, a != Adapter::MDA);  // 3DAh is not decoded by an MDA
        EXPECT_EQ(saw_drawing, a != Adapter::MDA);
    }
}

// Each access to a text window is counted under the state of the interrupt flag at that moment. A
// block move counts once whatever its length, and one of zero bytes does not count.
TEST(Interrupt_Flag, Counts_Cli_Sti_And_Video_Accesses_By_Flag_State) {
    pc::Headless_Backend backend;
    pc::Start_Machine(backend, Adapter::CGA);
    EXPECT_TRUE(pc::peek::Interrupts_Enabled());
    std::array<std::uint8_t, 8> buffer{};

    pc::Disable_Interrupts();
    EXPECT_FALSE(pc::peek::Interrupts_Enabled());
    // This write and the read after it are the two accesses made with interrupts disabled.
    pc::Set_MemW(0xB800, 0, 0x0741);
    (void)pc::MemW(0xB800, 0);
    pc::Enable_Interrupts();
    EXPECT_TRUE(pc::peek::Interrupts_Enabled());
    pc::Move_From_Memory(0xB800, 0, buffer.data(), buffer.size());  // one access
    // The mono window counts as video memory even with a CGA fitted.
    pc::Move_To_Memory(buffer.data(), 0xB000, 0, buffer.size());
    (void)pc::Mem(0x0000, 0x00CC);   // not video memory
    pc::Set_Mem(0xA000, 0, 1);       // nor this
    pc::Move_To_Memory(buffer.data(), 0xB800, 0, 0);  // nothing moved

    const pc::peek::Counters c = pc::peek::Machine_Counters();
    EXPECT_EQ(c.Cli, 1u);
    EXPECT_EQ(c.Sti, 1u);
    EXPECT_EQ(c.Video_Accesses_Disabled, 2u);
    EXPECT_EQ(c.Video_Accesses_Enabled, 2u);
}

// Max_Avail falls and rises by exactly the sizes named, with no overhead or rounding: 453 + 1000
// takes 1453 off.
TEST(Heap, Accounts_The_Named_Sizes_And_Can_Be_Made_Small) {
    pc::Headless_Backend backend;
    pc::Start_Machine(backend, Adapter::VGA);
    const std::uint32_t start = pc::Max_Avail();
    EXPECT_GE(start, 100'000u);
    EXPECT_LE(start, 640u * 1024);

    pc::Reserve_Mem(453);
    pc::Reserve_Mem(1000);
    EXPECT_EQ(pc::Max_Avail(), start - 1453);
    // Releases the first reservation while the second is still held, so the order of release does
    // not matter to the figure.
    pc::Release_Mem(453);
    EXPECT_EQ(pc::Max_Avail(), start - 1000);
    pc::Release_Mem(1000);
    EXPECT_EQ(pc::Max_Avail(), start);

    pc::Set_Heap_Free(100);
    EXPECT_EQ(pc::Max_Avail(), 100u);
    pc::Reserve_Mem(100);  // exactly what is free fits
    EXPECT_EQ(pc::Max_Avail(), 0u);

    // Starting again puts the whole heap back, whatever was still reserved.
    pc::Start_Machine(backend, Adapter::VGA);
    // The 100 bytes reserved above were never released, and the small heap set by Set_Heap_Free is
    // gone too.
    EXPECT_EQ(pc::Max_Avail(), start);
}

// Running out of heap leaves Reserve_Mem by a Program_Exit exception, which the test catches
// itself because no Run_Program stands around it here.
TEST(Heap, A_Reservation_Beyond_What_Is_Free_Ends_The_Program) {
    pc::Headless_Backend backend;
    pc::Start_Machine(backend, Adapter::VGA);
    pc::Set_Heap_Free(50);
    try {
        pc::Reserve_Mem(51);
        // Without this line the test would pass over a Reserve_Mem that returned normally.
        ADD_FAILURE() << "Reserve_Mem returned";
    } catch (const pc::Program_Exit& e) {
        EXPECT_EQ(e.Code, 203);
    }
    EXPECT_EQ(backend.Error_Output(), "Runtime error 203: out of heap memory.\n");
    // The refused reservation took nothing from the heap.
    EXPECT_EQ(pc::Max_Avail(), 50u);
}

}  // namespace
