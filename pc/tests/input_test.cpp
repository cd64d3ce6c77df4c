// The keyboard BIOS buffer behind the console's key test and key read, and
// the mouse driver of interrupt 33h.
#include <gtest/gtest.h>

#include <vector>

#include "pc/backend.h"
#include "pc/crt.h"
#include "pc/backends/headless/headless.h"
#include "pc/peek.h"
#include "pc/machine.h"

namespace {

using pc::Adapter;
using pc::Registers;

// Pushes 'a' to 'p' and expects the seventeenth key to be refused with false rather than to
// overwrite the oldest. The scan code may stay 0x1E throughout, because Read_Char hands out only
// the character when that is not zero.
TEST(Keyboard, Holds_Sixteen_Keystrokes_First_In_First_Out) {
    pc::Headless_Backend backend;
    pc::Start_Machine(backend, Adapter::VGA);
    for (int i = 0; i < 16; ++i) {
        // Asked before each push, so a buffer that called itself full after fifteen keys would
        // fail here at i = 15.
        EXPECT_FALSE(pc::Keyboard_Full()) << i;
        EXPECT_TRUE(pc::Keyboard_Push(static_cast<std::uint8_t>('a' + i), 0x1E)) << i;
    }
    EXPECT_TRUE(pc::Keyboard_Full());
    EXPECT_FALSE(pc::Keyboard_Push('z', 0x2C));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pc::Read_Char(), 'a' + i) << i;
    // Room again, and the refused key was not kept by the buffer.
    EXPECT_TRUE(pc::Keyboard_Push('q', 0x10));
    EXPECT_EQ(pc::Read_Char(), 'q');
    EXPECT_FALSE(pc::Keyboard_Full());
}

TEST(Keyboard, Read_Char_Gives_An_Extended_Key_As_Zero_Then_Its_Scan_Code) {
    pc::Headless_Backend backend;
    // Four scripted keys make six reads, since each extended key is read as two bytes.
    backend.Key(pc::Char_Key('a')).Key(pc::Extended_Key(0x48)).Key(pc::Char_Key('\r')).Key(pc::Extended_Key(0x44));
    pc::Start_Machine(backend, Adapter::VGA);
    const std::vector<std::uint8_t> expected = {'a', 0, 0x48, '\r', 0, 0x44};
    std::vector<std::uint8_t> got;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Counts key tests including the one that succeeds, so 2 means a single test came back
        // empty first.
        int polls = 1;
        while (!pc::Key_Pressed()) ++polls;
        EXPECT_LE(polls, 2) << i;  // a key is due 10 ms after the last, a key test waits 5 ms
        got.push_back(pc::Read_Char());
        // The second half of an extended key is already there, so one key test must see it without
        // another wait.
        if (got.back() == 0) {
            EXPECT_TRUE(pc::Key_Pressed()) << "scan code pending after 0";
        }
    }
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(backend.Script_Done());
    EXPECT_FALSE(pc::Key_Pressed());
}

// Sixteen of the twenty due keys fit the buffer, and the last four must stay in the script instead
// of being dropped.
TEST(Keyboard, A_Key_That_Finds_The_Buffer_Full_Waits_In_The_Script) {
    pc::Headless_Backend backend;
    backend.Type("abcdefghijklmnopqrst", 0);  // 20 keys, all due at once
    pc::Start_Machine(backend, Adapter::VGA);
    EXPECT_TRUE(pc::Key_Pressed());
    EXPECT_TRUE(pc::Keyboard_Full());
    EXPECT_FALSE(backend.Script_Done());
    std::string typed;
    // Each read makes room for a key still in the script, so all twenty come out in typing order.
    for (int i = 0; i < 20; ++i) typed += static_cast<char>(pc::Read_Char());
    EXPECT_EQ(typed, "abcdefghijklmnopqrst");
    EXPECT_TRUE(backend.Script_Done());
}

TEST(Keyboard, Typed_Characters_Carry_Their_Keys_Scan_Codes) {
    // Shifted and control forms share the scan code of their key: 'a', 'A' and '\x01' all give
    // 0x1E, '1' and '!' both 0x02. '\x82' is expected to carry scan code 0.
    const struct {
        char C;
        std::uint8_t Scan;
    } cases[] = {{'a', 0x1E}, {'A', 0x1E}, {'1', 0x02}, {'!', 0x02}, {' ', 0x39}, {'\r', 0x1C},
                 {'\x1B', 0x01}, {'\b', 0x0E}, {'\t', 0x0F}, {'z', 0x2C}, {'\x01', 0x1E}, {'\x82', 0},
                 // Ctrl-\, Ctrl-_ and Ctrl-Backspace: the terminal's layout, which the tests' keyboard shares
                 {'\x1C', 0x2B}, {'\x1F', 0x0C}, {'\x7F', 0x0E}};
    for (const auto& c : cases) {
        const pc::Keystroke k = pc::Char_Key(c.C);
        // The cast matters where char is signed: '\x82' would otherwise compare as -126 and never
        // equal 130.
        EXPECT_EQ(k.Character, static_cast<std::uint8_t>(c.C));
        EXPECT_EQ(k.Scan, c.Scan) << "character " << int(static_cast<std::uint8_t>(c.C));
    }
}

// Loads the four registers, raises interrupt 33h and returns them as the driver left them, so a
// test can check both results and registers that must stay untouched. AX carries the function
// number.
Registers Mouse_Call(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    Registers r;
    r.AX = ax;
    r.BX = bx;
    r.CX = cx;
    r.DX = dx;
    pc::Intr(0x33, r);
    return r;
}

TEST(Mouse_Driver, Reset_Reports_Two_Buttons_And_Centres_The_Pointer) {
    pc::Headless_Backend backend;
    pc::Start_Machine(backend, Adapter::VGA);
    // Motion and a press come before the reset, so that it has a position and a press count to
    // clear.
    pc::Mouse_Motion(10, 5);
    pc::Mouse_Buttons(1);
    const Registers reset = Mouse_Call(0x0000);
    EXPECT_EQ(reset.AX, 0xFFFF);
    EXPECT_EQ(reset.BX, 2);
    const Registers where = Mouse_Call(0x0003);
    // The centre of the 640 by 200 virtual screen, whatever the motion before the reset.
    EXPECT_EQ(where.CX, 320);
    EXPECT_EQ(where.DX, 100);
    EXPECT_EQ(where.BX, 1);  // the button is still held
    EXPECT_EQ(Mouse_Call(0x0005, 0).BX, 0);  // but its press was forgotten
}

// Function 4 sets positions in virtual units, while Mouse_Motion moves by cells of 8 units: from
// (319, 103), three cells give 319 + 24 = 343 and 103 + 24 = 127. Results are held to 0..639 and
// 0..199. Set positions count as signed, so 0xFFFF is -1 and ends at 0.
TEST(Mouse_Driver, Set_Position_And_Motion_Stay_Inside_The_Virtual_Screen) {
    const struct {
        const char* Name;
        std::uint16_t Set_X, Set_Y;
        int Columns, Rows;
        std::uint16_t X, Y;
    } cases[] = {
        {"park at the centre cell", 319, 103, 0, 0, 319, 103},
        {"one cell up and left", 319, 103, -1, -1, 311, 95},
        {"three cells down and right", 319, 103, 3, 3, 343, 127},
        {"past the right and bottom edge", 319, 103, 100, 100, 639, 199},
        {"past the left and top edge", 319, 103, -100, -100, 0, 0},
        {"set beyond the edge", 2000, 500, 0, 0, 639, 199},
        {"set to a negative position", 0xFFFF, 0xFFF0, 0, 0, 0, 0},
        {"the last unit of the last cell", 639, 199, 1, 1, 639, 199},
    };
    for (const auto& c : cases) {
        // A fresh machine for each row keeps one row's position out of the next.
        pc::Headless_Backend backend;
        pc::Start_Machine(backend, Adapter::VGA);
        (void)Mouse_Call(0x0000);
        const Registers set = Mouse_Call(0x0004, 0, c.Set_X, c.Set_Y);
        EXPECT_EQ(set.CX, c.Set_X) << c.Name;  // function 4 returns nothing
        pc::Mouse_Motion(c.Columns, c.Rows);
        const Registers where = Mouse_Call(0x0003);
        EXPECT_EQ(where.CX, c.X) << c.Name;
        EXPECT_EQ(where.DX, c.Y) << c.Name;
    }
}

// Mouse_Buttons takes the whole button state, bit 0 for left and bit 1 for right, and a press is
// counted only when a bit goes from 0 to 1.
TEST(Mouse_Driver, Function_5_Counts_Presses_Per_Button_And_Resets_The_Count) {
    pc::Headless_Backend backend;
    pc::Start_Machine(backend, Adapter::VGA);
    (void)Mouse_Call(0x0000);
    pc::Mouse_Buttons(1);  // left down at the centre
    pc::Mouse_Buttons(1);  // still held: no new press
    pc::Mouse_Buttons(0);
    pc::Mouse_Motion(2, 0);
    // Two cells right of the centre is 320 + 2 * 8 = 336. Going from 0 to 3 presses both buttons
    // at once.
    pc::Mouse_Buttons(3);  // left again and right, at (336, 100)
    // The order of the rows matters: each query clears its button's count, and the repeated row
    // checks that, while the position of the last press stays.
    const struct {
        std::uint16_t Button;
        std::uint16_t Held, Presses, X, Y;
    } queries[] = {
        {0, 3, 2, 336, 100},  // two left presses, the last one here
        {0, 3, 0, 336, 100},  // counted once only
        {1, 3, 1, 336, 100},
        {1, 3, 0, 336, 100},
        {2, 3, 0, 0, 0},      // no middle press
    };
    for (const auto& q : queries) {
        const Registers r = Mouse_Call(0x0005, q.Button);
        EXPECT_EQ(r.AX, q.Held) << "button " << q.Button;
        EXPECT_EQ(r.BX, q.Presses) << "button " << q.Button;
        EXPECT_EQ(r.CX, q.X) << "button " << q.Button;
        EXPECT_EQ(r.DX, q.Y) << "button " << q.Button;
    }
    pc::Mouse_Buttons(2);  // left released, right held: no new press of either
    EXPECT_EQ(Mouse_Call(0x0005, 1).BX, 0);
    EXPECT_EQ(Mouse_Call(0x0003).BX, 2);
}

TEST(Mouse_Driver, Without_A_Driver_The_Interrupt_Changes_Nothing) {
    // The first option leaves the mouse out.
    pc::Headless_Backend backend(pc::Headless_Backend::Options{false, true});
    pc::Start_Machine(backend, Adapter::VGA);
    EXPECT_EQ(pc::MemW(0, pc::Mouse_Vector_Offset), 0);
    for (const std::uint16_t function : {0x0000, 0x0003, 0x0004, 0x0005}) {
        // Distinct values in BX, CX and DX make any write by the interrupt show. An unchanged AX
        // after function 0 is how a caller sees that no driver answered.
        const Registers r = Mouse_Call(function, 0x1111, 0x2222, 0x3333);
        EXPECT_EQ(r.AX, function);
        EXPECT_EQ(r.BX, 0x1111);
        EXPECT_EQ(r.CX, 0x2222);
        EXPECT_EQ(r.DX, 0x3333);
    }
}

TEST(Mouse_Driver, Scripted_Mouse_Steps_Arrive_During_Waits) {
    pc::Headless_Backend backend;
    // Each step is due 20 ms after the one before it, so the three fall at 20, 40 and 60 ms.
    backend.Mouse_Move(0, -1, 20).Mouse_Press(1, 20).Mouse_Press(0, 20);
    pc::Start_Machine(backend, Adapter::VGA);
    (void)Mouse_Call(0x0000);
    (void)Mouse_Call(0x0004, 0, 319, 103);
    // No time has passed yet, so the scripted move must not have arrived.
    EXPECT_EQ(Mouse_Call(0x0003).DX, 103);
    pc::Delay(20);
    // One cell up: 103 - 8 = 95.
    EXPECT_EQ(Mouse_Call(0x0003).DX, 95);
    pc::Delay(20);
    EXPECT_EQ(Mouse_Call(0x0003).BX, 1);
    pc::Delay(20);
    EXPECT_EQ(Mouse_Call(0x0003).BX, 0);
    // The press is still counted after the button was released.
    EXPECT_EQ(Mouse_Call(0x0005, 0).BX, 1);
    EXPECT_TRUE(backend.Script_Done());
    // Only the three delays moved the clock; the mouse calls took no time.
    EXPECT_EQ(backend.Now_Ms(), 60u);
}

}  // namespace
