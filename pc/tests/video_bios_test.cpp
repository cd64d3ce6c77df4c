// Interrupt 10h as each adapter answers it, and the adapter probes the
// screen writer makes with one shared register set.
#include <gtest/gtest.h>

#include "pc/crt.h"
#include "pc/backends/headless/headless.h"
#include "pc/peek.h"
#include "pc/machine.h"

namespace {

using pc::Adapter;
using pc::Registers;

const char* Name(Adapter a) {
    switch (a) {
        case Adapter::MDA: return "MDA";
        case Adapter::CGA: return "CGA";
        case Adapter::EGA: return "EGA";
        case Adapter::VGA: return "VGA";
    }
    return "?";
}

struct Call_Case {
    Adapter Fitted;
    Registers In;
    Registers Out;
};

Registers Regs(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx, std::uint16_t dx) {
    Registers r;
    r.AX = ax;
    r.BX = bx;
    r.CX = cx;
    r.DX = dx;
    return r;
}

TEST(Video_Bios, Answers_As_Each_Adapter_Does) {
    const Call_Case cases[] = {
        // Function 0Fh: AL mode, AH columns, BH page 0 (BL kept).
        {Adapter::MDA, Regs(0x0F00, 0x1234, 0x5555, 0x6666), Regs(0x5007, 0x0034, 0x5555, 0x6666)},
        {Adapter::CGA, Regs(0x0F00, 0xFFFF, 0, 0), Regs(0x5003, 0x00FF, 0, 0)},
        {Adapter::EGA, Regs(0x0F00, 0, 0, 0), Regs(0x5003, 0, 0, 0)},
        {Adapter::VGA, Regs(0x0F00, 0, 0, 0), Regs(0x5003, 0, 0, 0)},
        // Function 1Ch/00h, state buffer size: only a VGA knows it.
        {Adapter::MDA, Regs(0x1C00, 0xAAAA, 0x0007, 0), Regs(0x1C00, 0xAAAA, 0x0007, 0)},
        {Adapter::CGA, Regs(0x1C00, 0xAAAA, 0x0007, 0), Regs(0x1C00, 0xAAAA, 0x0007, 0)},
        {Adapter::EGA, Regs(0x1C00, 0xAAAA, 0x0007, 0), Regs(0x1C00, 0xAAAA, 0x0007, 0)},
        {Adapter::VGA, Regs(0x1C00, 0xAAAA, 0x0007, 0), Regs(0x1C1C, 17, 0x0007, 0)},
        // Function 12h, BL 32h, enable video addressing: only a VGA answers AL = 12h.
        {Adapter::CGA, Regs(0x1200, 0x0032, 0, 0), Regs(0x1200, 0x0032, 0, 0)},
        {Adapter::EGA, Regs(0x1200, 0x0032, 0, 0), Regs(0x1200, 0x0032, 0, 0)},
        {Adapter::VGA, Regs(0x1200, 0x0032, 0, 0), Regs(0x1212, 0x0032, 0, 0)},
        // Function 12h, BL 10h, EGA information: EGA and VGA fill BX and CX.
        {Adapter::MDA, Regs(0x1200, 0x0010, 0xFFFF, 0), Regs(0x1200, 0x0010, 0xFFFF, 0)},
        {Adapter::CGA, Regs(0x1200, 0x0010, 0xFFFF, 0), Regs(0x1200, 0x0010, 0xFFFF, 0)},
        {Adapter::EGA, Regs(0x1200, 0x0010, 0xFFFF, 0), Regs(0x1200, 0x0003, 0x0009, 0)},
        {Adapter::VGA, Regs(0x1200, 0xFF10, 0xFFFF, 0), Regs(0x1200, 0x0003, 0x0009, 0)},
        // A function no adapter here provides leaves every register alone.
        {Adapter::VGA, Regs(0x4F00, 1, 2, 3), Regs(0x4F00, 1, 2, 3)},
    };
    for (const Call_Case& c : cases) {
        pc::Headless_Backend backend;
        pc::Start_Machine(backend, c.Fitted);
        Registers r = c.In;
        pc::Intr(0x10, r);
        const auto msg = testing::Message() << Name(c.Fitted) << " AX=" << std::hex << c.In.AX
                                            << " BX=" << c.In.BX << " CX=" << c.In.CX;
        EXPECT_EQ(r.AX, c.Out.AX) << msg;
        EXPECT_EQ(r.BX, c.Out.BX) << msg;
        EXPECT_EQ(r.CX, c.Out.CX) << msg;
        EXPECT_EQ(r.DX, c.Out.DX) << msg;
        EXPECT_EQ(pc::peek::Machine_Counters().Int10_Calls, 1u) << msg;
        EXPECT_FALSE(pc::peek::Screen_Taken()) << msg;  // queries do not take the screen
    }
}

// The screen writer's three probes, made exactly as it makes them: one
// register set, each probe loading only its own registers.
struct Probe_Result {
    bool Enhanced;
    int Probes;  // how many calls were made
};

Probe_Result Probe_Enhanced() {
    Registers r;
    r.AX = 0x1C00;
    r.CX = 0x0007;
    pc::Intr(0x10, r);
    if (r.AL() == 0x1C) return {true, 1};
    r.AX = 0x1200;
    r.Set_BL(0x32);
    pc::Intr(0x10, r);
    if (r.AL() == 0x12) return {true, 2};
    r.Set_AH(0x12);
    r.Set_BL(0x10);
    r.CX = 0xFFFF;
    pc::Intr(0x10, r);
    return {r.CX != 0xFFFF, 3};
}

TEST(Video_Bios, Enhanced_Adapter_Probes_Tell_EGA_And_VGA_From_CGA_And_MDA) {
    const struct {
        Adapter Fitted;
        bool Enhanced;
        int Probes;
    } cases[] = {
        {Adapter::MDA, false, 3},
        {Adapter::CGA, false, 3},
        {Adapter::EGA, true, 3},
        {Adapter::VGA, true, 1},
    };
    for (const auto& c : cases) {
        pc::Headless_Backend backend;
        pc::Start_Machine(backend, c.Fitted);
        const Probe_Result result = Probe_Enhanced();
        EXPECT_EQ(result.Enhanced, c.Enhanced) << Name(c.Fitted);
        EXPECT_EQ(result.Probes, c.Probes) << Name(c.Fitted);
    }
}

TEST(Video_Bios, Set_Cursor_Type_Takes_The_Screen_And_Shows_In_The_Frame) {
    const struct {
        Adapter Fitted;
        std::uint16_t CX;
        std::uint8_t Start_Before, End_Before;  // the mode's default cursor
        std::uint8_t Start, End;
    } cases[] = {
        {Adapter::VGA, 0x0007, 6, 7, 0, 7},      // block
        {Adapter::CGA, 0x0607, 6, 7, 6, 7},      // underline
        {Adapter::MDA, 0x000D, 11, 12, 0, 13},   // monochrome block
        {Adapter::MDA, 0x0C0D, 11, 12, 12, 13},  // monochrome underline
        {Adapter::EGA, 0x2000, 6, 7, 0x20, 0},   // bit 5: hidden
        {Adapter::VGA, 0xC7E7, 6, 7, 0x07, 0x07},  // unused high bits dropped
    };
    for (const auto& c : cases) {
        pc::Headless_Backend backend;
        pc::Start_Machine(backend, c.Fitted);
        EXPECT_EQ(pc::peek::Cursor_Start_Line(), c.Start_Before) << Name(c.Fitted);
        EXPECT_EQ(pc::peek::Cursor_End_Line(), c.End_Before) << Name(c.Fitted);
        Registers r;
        r.AX = 0x0100;
        r.CX = c.CX;
        pc::Intr(0x10, r);
        EXPECT_TRUE(pc::peek::Screen_Taken()) << Name(c.Fitted);
        EXPECT_EQ(pc::peek::Cursor_Start_Line(), c.Start) << Name(c.Fitted) << std::hex << c.CX;
        EXPECT_EQ(pc::peek::Cursor_End_Line(), c.End) << Name(c.Fitted) << std::hex << c.CX;
        EXPECT_EQ(r.CX, c.CX);
        (void)pc::Key_Pressed();  // a wait presents the frame
        ASSERT_EQ(backend.Frames(), 1);
        EXPECT_EQ(backend.Last_Frame().Cursor_Start, c.Start);
        EXPECT_EQ(backend.Last_Frame().Cursor_End, c.End);
        EXPECT_EQ(backend.Last_Frame().Video_Mode, c.Fitted == Adapter::MDA ? 7 : 3);
    }
}

}  // namespace
