// Delays, key tests and the speaker on the headless backend's virtual clock,
// and the end of a script.
#include <gtest/gtest.h>

#include <vector>

#include "pc/crt.h"
#include "pc/backends/headless/headless.h"
#include "pc/machine.h"
#include "pc/program.h"

namespace {

using pc::Adapter;

// The delay ends at its full length even when a key comes at 50 of 200 ms, so a key does not cut
// it short. The end counts as part of the delay: a key due at 200 has arrived after 200 ms, one
// due at 201 has not.
TEST(Clock, Delay_Waits_Exactly_Its_Milliseconds_Of_Virtual_Time) {
    const struct {
        unsigned Ms;
        unsigned Key_After_Ms;  // a key due during or after the delay
        bool Key_Arrives;
    } cases[] = {{0, 10, false}, {1, 10, false}, {200, 50, true}, {200, 200, true}, {200, 201, false}, {5000, 10, true}};
    for (const auto& c : cases) {
        // A new backend for each case starts the clock at zero, so Now_Ms can be compared with the
        // delay directly.
        pc::Headless_Backend backend;
        backend.Key(pc::Char_Key('x'), c.Key_After_Ms);
        pc::Start_Machine(backend, Adapter::VGA);
        pc::Delay(c.Ms);
        EXPECT_EQ(backend.Now_Ms(), c.Ms) << c.Ms << "/" << c.Key_After_Ms;
        EXPECT_EQ(backend.Script_Done(), c.Key_Arrives) << c.Ms << "/" << c.Key_After_Ms;
    }
}

TEST(Clock, A_Key_Arriving_During_A_Delay_Is_Kept_For_Later) {
    pc::Headless_Backend backend;
    backend.Key(pc::Extended_Key(0x3B), 30);
    pc::Start_Machine(backend, Adapter::VGA);
    pc::Delay(200);
    EXPECT_TRUE(pc::Key_Pressed());
    // An extended key takes two reads, first 0 and then its code. The clock stays at 200, as the
    // key came at 30 and neither the test nor the reads have to wait.
    EXPECT_EQ(pc::Read_Char(), 0);
    EXPECT_EQ(pc::Read_Char(), 0x3B);
    EXPECT_EQ(backend.Now_Ms(), 200u);
}

TEST(Clock, A_Key_Test_Waits_Briefly_For_A_Working_Program_And_Long_For_An_Idle_One) {
    // A program that draws or spends time between its key tests: 25 ms a test.
    struct Pace_Case {
        const char* Name;
        void (*Between)();
    };
    const Pace_Case working[] = {
        {"draws", [] { pc::Write("x"); }},
        {"works 3 ms", [] { pc::Delay(3); }},
    };
    for (const Pace_Case& c : working) {
        pc::Headless_Backend backend;
        pc::Start_Machine(backend, Adapter::VGA);
        std::uint64_t waited = 0;
        for (int i = 0; i < 10; ++i) {
            c.Between();
            const std::uint64_t before = backend.Now_Ms();
            EXPECT_FALSE(pc::Key_Pressed()) << c.Name;
            // Only the time spent inside Key_Pressed is added, so the 3 ms of the second case do
            // not count: ten tests of 25 ms make 250 in both.
            waited += backend.Now_Ms() - before;
        }
        EXPECT_EQ(waited, 250u) << c.Name;
    }
    // A program that only asks again and again sleeps until input comes, and
    // no longer: the key arrives at its time, not at the end of a wait.
    pc::Headless_Backend backend;
    // Far beyond a 25 ms wait: a program polling at that pace would need 1600 tests to get here,
    // which the limit of two below rules out.
    backend.Key(pc::Char_Key('a'), 40000);
    pc::Start_Machine(backend, Adapter::VGA);
    int tests = 0;
    while (!pc::Key_Pressed()) ++tests;
    EXPECT_EQ(backend.Now_Ms(), 40000u);
    EXPECT_LE(tests, 2) << "the first test waits 25 ms, the next one until the key";
}

TEST(Clock, A_Key_Read_Waits_As_Long_As_The_Script_Says) {
    pc::Headless_Backend backend;
    // The second time counts from the key before it: b is due 0 ms after a, so it is read at 2500
    // as well.
    backend.Key(pc::Char_Key('a'), 2500).Key(pc::Char_Key('b'), 0);
    pc::Start_Machine(backend, Adapter::VGA);
    EXPECT_EQ(pc::Read_Char(), 'a');
    EXPECT_EQ(backend.Now_Ms(), 2500u);
    EXPECT_EQ(pc::Read_Char(), 'b');
    EXPECT_EQ(backend.Now_Ms(), 2500u);
}

// Neither body ever returns, so the exception is the only way out, and it has to pass through
// Run_Program with the backend shut down on the way.
TEST(Clock, A_Program_Still_Waiting_After_The_Script_Ends_Is_Stopped) {
    struct Wait_Case {
        const char* Name;
        void (*Body)();
    };
    const Wait_Case cases[] = {
        {"key read", [] {
             pc::Clr_Scr();
             for (;;) (void)pc::Read_Char();
         }},
        {"busy key test", [] {
             for (;;)
                 if (pc::Key_Pressed()) (void)pc::Read_Char();
         }},
    };
    for (const Wait_Case& c : cases) {
        pc::Headless_Backend backend;
        // Two keys 100 ms apart, the last one due at 200.
        backend.Type("ab", 100);
        EXPECT_THROW(pc::Run_Program(backend, c.Body), pc::Script_Exhausted) << c.Name;
        EXPECT_TRUE(backend.Script_Done()) << c.Name;
        // The program may wait a further 60 seconds after the last key, 60200 ms in all. The bound
        // below leaves two seconds above that, since the waits need not end exactly on the limit.
        EXPECT_GE(backend.Now_Ms(), 200u + 60'000u) << c.Name;
        EXPECT_LT(backend.Now_Ms(), 200u + 62'000u) << c.Name;
        EXPECT_TRUE(backend.Was_Shut_Down()) << c.Name;
        EXPECT_GE(backend.Frames(), 1) << c.Name;
    }
}

TEST(Clock, Sound_And_Silence_Are_Recorded_On_The_Timeline) {
    pc::Headless_Backend backend;
    pc::Start_Machine(backend, Adapter::VGA);
    pc::Sound(880);
    pc::Delay(150);
    pc::No_Sound();
    pc::Delay(50);
    pc::Sound(220);
    // Each entry is the time of a change and the new frequency, with 0 for silence: the tone
    // starts at 0, stops after 150 ms, and the next begins 50 ms later, at 200.
    const std::vector<std::pair<std::uint64_t, unsigned>> expected = {{0, 880}, {150, 0}, {200, 220}};
    std::vector<std::pair<std::uint64_t, unsigned>> got;
    for (const auto& t : backend.Tones()) got.emplace_back(t.At_Ms, t.Hz);
    EXPECT_EQ(got, expected);
}

TEST(Clock, A_Delay_In_Line_Mode_Sends_The_Output_Written_So_Far) {
    pc::Headless_Backend backend;
    pc::Start_Machine(backend, Adapter::VGA);
    // The text has no line end, so it is the delay and not a finished line that must send it.
    pc::Write("Deleting AUTOSIG.TXT...");
    pc::Delay(100);
    EXPECT_EQ(backend.Line_Output(), "Deleting AUTOSIG.TXT...");
}

}  // namespace
