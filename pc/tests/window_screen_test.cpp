// What both real backends do alike around their host: what a window shows
// of the kept frame and when the notice is painted again, where the driver's
// pointer follows the user's, how a wait ends and hands keys over, the bell.
#include "pc/window_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/backends/headless/headless.h"
#include "pc/machine.h"
#include "pc/private/machine_state.h"

namespace {

using pc::Look_Result;
using pc::Window_Paint;
using pc::Window_Screen;

// A frame of blanks with text on the given rows, the cursor hidden.
struct Page {
    std::array<std::uint8_t, pc::Page_Bytes> Cells{};
    pc::Frame F;
    explicit Page(std::vector<int> text_rows = {}) {
        for (std::size_t i = 0; i < Cells.size(); i += 2) {
            Cells[i] = ' ';
            Cells[i + 1] = 0x07;
        }
        for (int row : text_rows) Cells[static_cast<std::size_t>((row - 1) * pc::Screen_Columns * 2)] = 'x';
        F.Cells = Cells.data();
        F.Cursor_Start = 0x20;
    }
};

Window_Screen Taken(int columns, int rows) {
    Window_Screen w;
    w.Taken = true;
    w.Columns = columns;
    w.Rows = rows;
    return w;
}

std::vector<int> Range(int first, int last) {
    std::vector<int> rows;
    for (int row = first; row <= last; ++row) rows.push_back(row);
    return rows;
}

// protedit's picture: rows 1 to 20 and the prompt row 24; 21 rows hold something.
std::vector<int> Picture() {
    std::vector<int> rows = Range(1, 20);
    rows.push_back(24);
    return rows;
}

TEST(Window_Screen, The_Frame_Is_Kept_As_A_Copy_Once_The_Screen_Is_Taken) {
    Page page(Range(1, 3));
    Window_Screen w;
    EXPECT_FALSE(pc::Keep_Frame(w, page.F));  // not taken: nothing to paint
    EXPECT_FALSE(w.Have_Frame);
    w.Taken = true;
    EXPECT_FALSE(pc::Keep_Frame(w, pc::Frame{}));  // no cells
    ASSERT_TRUE(pc::Keep_Frame(w, page.F));
    page.Cells[0] = 'y';  // the program draws on: the kept frame stays as it was presented
    EXPECT_EQ(w.Last.Cells[0], 'x');
    EXPECT_EQ(w.Last.Cells, w.Cells.data());
}

// Frames presented one after another to one window, and the window resized:
// what each paint puts in the window.
TEST(Window_Screen, What_A_Paint_Shows_And_When_The_Notice_Is_Painted_Again) {
    const Page tall(Range(1, 22)), picture(Picture()), lower(Range(1, 24));
    struct Step {
        const char* What;
        const Page* Frame;
        int Columns, Rows;
        Window_Paint Paint;
        int Rows_Shown;
        std::optional<std::string> Notice;  // none: rows shown
    };
    const Step steps[] = {
        {"all 25 rows fit", &picture, 80, 25, Window_Paint::Rows, 25, std::nullopt},
        {"a smaller window leaves empty rows out", &picture, 80, 22, Window_Paint::Rows, 22, std::nullopt},
        {"too few rows for the frame: the notice", &tall, 80, 21, Window_Paint::Notice, 0,
         "Terminal too small: 80x22 needed, this one is 80x21."},
        {"the same notice again: nothing to paint", &tall, 80, 21, Window_Paint::Nothing, 0,
         "Terminal too small: 80x22 needed, this one is 80x21."},
        {"a frame that needs another size: the notice names it", &lower, 80, 21, Window_Paint::Notice, 0,
         "Terminal too small: 80x24 needed, this one is 80x21."},
        {"the frame fits again", &picture, 80, 21, Window_Paint::Rows, 21, std::nullopt},
        {"the notice after rows is painted anew", &lower, 80, 21, Window_Paint::Notice, 0,
         "Terminal too small: 80x24 needed, this one is 80x21."},
        {"narrower than 80 columns: the notice, whatever the rows", &picture, 79, 25, Window_Paint::Notice, 0,
         "Terminal too small: 80x21 needed, this one is 79x25."},
        // Cut to the window's width, two sizes read alike: the window still shows it.
        {"a tiny window", &picture, 20, 5, Window_Paint::Notice, 0, "Terminal too small:"},
        {"another tiny window, the same cut text", &picture, 20, 6, Window_Paint::Nothing, 0, "Terminal too small:"},
        {"a window of one column: an empty notice", &picture, 1, 6, Window_Paint::Notice, 0, ""},
        {"and again: it stands there", &picture, 1, 7, Window_Paint::Nothing, 0, ""},
    };
    Window_Screen w = Taken(80, 25);
    for (const Step& s : steps) {
        ASSERT_TRUE(pc::Keep_Frame(w, s.Frame->F));
        w.Columns = s.Columns;
        w.Rows = s.Rows;
        EXPECT_EQ(pc::Plan_Paint(w, "Terminal"), s.Paint) << s.What;
        EXPECT_EQ(w.Shown.Count, s.Rows_Shown) << s.What;
        EXPECT_EQ(w.Notice, s.Notice) << s.What;
    }
    // A backend that cleared its window forgets the notice: painted again.
    w.Notice.reset();
    EXPECT_EQ(pc::Plan_Paint(w, "Terminal"), Window_Paint::Notice);
}

// The driver's pointer, in cells from 1.
struct Cell {
    int Column, Row;
    bool operator==(const Cell&) const = default;
};
Cell Driver_Pointer() {
    pc::Registers r;
    r.AX = 3;
    pc::Intr(0x33, r);
    return {r.CX / 8 + 1, r.DX / 8 + 1};
}

TEST(Window_Screen, The_Drivers_Pointer_Follows_The_Screen_Cell_Under_The_Users) {
    pc::Headless_Backend backend;
    pc::Start_Machine(backend, pc::Adapter::VGA);
    pc::Registers home;
    home.AX = 4;  // the driver's pointer to the top-left cell, where the first report places it
    pc::Intr(0x33, home);
    const Page picture(Picture()), lower(Range(1, 24));
    Window_Screen w = Taken(80, 22);  // shows rows 1-21 and 24 of the picture
    struct Step {
        const char* What;
        const Page* Frame;  // presented before the report; none: the notice is up
        int Column, Window_Row;
        bool Moved;
        Cell Screen;
    };
    const Step steps[] = {
        {"the first report only places", &picture, 1, 1, false, {1, 1}},
        {"a move", &picture, 5, 21, true, {5, 21}},
        {"one row down, across two rows left out", &picture, 5, 22, true, {5, 24}},
        {"below the window: on from its last row", &picture, 5, 23, true, {5, 25}},
        {"the same cell: no motion", &picture, 5, 23, false, {5, 25}},
        {"back up", &picture, 5, 22, true, {5, 24}},
        // The frame changed under a pointer that stood still: the driver's
        // pointer goes to the row now under it, not by the window rows.
        {"all rows shown now", &lower, 5, 22, true, {5, 22}},
        {"notice up: window rows are screen rows", nullptr, 7, 10, true, {7, 10}},
    };
    for (const Step& s : steps) {
        if (s.Frame != nullptr) {
            ASSERT_TRUE(pc::Keep_Frame(w, s.Frame->F));
            w.Rows = 22;
        } else {
            w.Rows = 5;
        }
        pc::Plan_Paint(w, "Terminal");
        EXPECT_EQ(pc::Follow_Pointer(w, s.Column, s.Window_Row), s.Moved) << s.What;
        EXPECT_EQ((Cell{w.Pointer.Column, w.Pointer.Row}), s.Screen) << s.What;
        EXPECT_EQ(Driver_Pointer(), s.Screen) << s.What;
    }
}

TEST(Window_Screen, The_Bell_Rings_Once_At_The_Start_Of_A_Tone) {
    struct Step {
        bool Taken;
        unsigned Hz;
        bool Rings;
    };
    const Step steps[] = {
        {false, 440, false},  // no screen: no bell
        {true, 440, false},   // the tone goes on
        {true, 0, false},     // silence
        {true, 440, true},    // a tone starts
        {true, 880, false},   // its pitch changes: the same tone
        {true, 0, false},
        {true, 880, true},
    };
    Window_Screen w;
    int step = 0;
    for (const Step& s : steps) {
        w.Taken = s.Taken;
        EXPECT_EQ(pc::Tone_Starts(w, s.Hz), s.Rings) << "step " << step++;
    }
}

// A host whose looks are scripted, on a clock that only the looks move.
struct Scripted_Look {
    int Keys_Typed;  // keys the look takes into the screen's keys
    int Ms;          // how long it takes
    Look_Result Result;
};
struct Fake {
    static inline Window_Screen* Screen = nullptr;
    static inline std::uint64_t Clock = 0;
    static inline std::vector<Scripted_Look> Script;
    static inline std::size_t Looks = 0;
    static inline std::vector<std::uint64_t> Deadlines;
    static inline int Slept = 0;
    static inline int Held = 0;  // hand-overs of held input that give the program something

    static std::uint64_t Now() { return Clock; }
    static void Sleep(int ms) { Slept += ms; }
    static Look_Result Look(std::uint64_t deadline) {
        Deadlines.push_back(deadline);
        if (Looks >= Script.size()) {
            ++Looks;
            return Look_Result::Time_Up;
        }
        const Scripted_Look& l = Script[Looks++];
        for (int k = 0; k < l.Keys_Typed; ++k) Screen->Keys.Add('a', 0x1E);
        Clock += static_cast<std::uint64_t>(l.Ms);
        return l.Result;
    }
    static bool Hand_Over_Held() {
        if (Held == 0) return false;
        --Held;
        return true;
    }
};

int Keys_In_Buffer() {
    int n = 0;
    std::uint8_t character = 0, scan = 0;
    while (pc::internal::Keyboard_Pop(character, scan)) ++n;
    return n;
}

TEST(Window_Screen, A_Wait_Ends_At_Its_Deadline_Or_When_The_Program_Got_Something) {
    using enum Look_Result;
    struct Case {
        const char* What;
        bool Taken;
        int Timeout_Ms;
        int Keys_Waiting;  // before the wait
        int Buffer_Full;   // the keyboard buffer full before the wait
        int Held;
        std::vector<Scripted_Look> Script;
        std::size_t Looks;
        std::uint64_t First_Deadline;  // the clock starts at 1000
        int Handed_Over, Still_Waiting, Slept;
    };
    const std::vector<Case> cases = {
        {"no screen: sleeps the time, looks not", false, 50, 0, 0, 0, {}, 0, 0, 0, 0, 50},
        {"no screen, a key test: no sleep", false, 0, 0, 0, 0, {}, 0, 0, 0, 0, 0},
        {"no screen, a negative time: no sleep", false, -5, 0, 0, 0, {}, 0, 0, 0, 0, 0},
        {"keys waiting: handed over, no look", true, 40, 3, 0, 0, {}, 0, 0, 3, 0, 0},
        {"held input: the program got it, no look", true, 40, 0, 0, 1, {}, 0, 0, 0, 0, 0},
        {"nothing comes: one look to the deadline", true, 40, 0, 0, 0, {{0, 40, Time_Up}}, 1, 1040, 0, 0, 0},
        {"a key test looks once, deadline now", true, 0, 0, 0, 0, {{0, 0, Time_Up}}, 1, 1000, 0, 0, 0},
        {"a negative time is a key test", true, -5, 0, 0, 0, {{0, 0, Time_Up}}, 1, 1000, 0, 0, 0},
        {"the host's wait ended early: the same deadline again", true, 40, 0, 0, 0,
         {{0, 10, Go_On}, {0, 30, Time_Up}}, 2, 1040, 0, 0, 0},
        {"a key typed: handed over, the wait ends", true, 40, 0, 0, 0, {{1, 5, Go_On}}, 1, 1040, 1, 0, 0},
        {"a key read as the time ran out still goes", true, 40, 0, 0, 0, {{1, 40, Time_Up}}, 1, 1040, 1, 0, 0},
        {"seen: the wait ends, the keys of that look wait for the next", true, 40, 0, 0, 0, {{2, 5, Seen}}, 1, 1040,
         0, 2, 0},
        {"a full buffer: the keys wait, the wait runs to its deadline", true, 40, 1, 16, 0,
         {{1, 10, Go_On}, {0, 30, Time_Up}}, 2, 1040, 16, 2, 0},
    };
    for (const Case& c : cases) {
        pc::internal::Reset_Keyboard();
        Window_Screen w = Taken(80, 25);
        w.Taken = c.Taken;
        for (int k = 0; k < c.Buffer_Full; ++k) pc::Keyboard_Push('b', 0x30);
        for (int k = 0; k < c.Keys_Waiting; ++k) w.Keys.Add('a', 0x1E);
        Fake::Screen = &w;
        Fake::Clock = 1000;
        Fake::Script = c.Script;
        Fake::Looks = 0;
        Fake::Deadlines.clear();
        Fake::Slept = 0;
        Fake::Held = c.Held;
        const pc::Input_Host host{Fake::Now, Fake::Sleep, Fake::Look, Fake::Hand_Over_Held};
        pc::Wait_For_Host_Input(w, host, c.Timeout_Ms);
        EXPECT_EQ(Fake::Looks, c.Looks) << c.What;
        if (!Fake::Deadlines.empty()) {
            EXPECT_EQ(Fake::Deadlines.front(), c.First_Deadline) << c.What;
            for (std::uint64_t d : Fake::Deadlines) EXPECT_EQ(d, c.First_Deadline) << c.What;
        }
        EXPECT_EQ(Keys_In_Buffer(), c.Handed_Over) << c.What;
        EXPECT_EQ(w.Keys.Size(), static_cast<std::size_t>(c.Still_Waiting)) << c.What;
        EXPECT_EQ(Fake::Slept, c.Slept) << c.What;
        EXPECT_FALSE(w.Lost) << c.What;
    }
}

TEST(Window_Screen, Lost_Input_Is_Told_Once_And_No_Wait_Looks_Again) {
    pc::internal::Machine.Input_Lost = false;
    Window_Screen w = Taken(80, 25);
    Fake::Screen = &w;
    Fake::Clock = 1000;
    Fake::Script = {{0, 0, Look_Result::Lost}};
    Fake::Looks = 0;
    Fake::Slept = 0;
    const pc::Input_Host host{Fake::Now, Fake::Sleep, Fake::Look};
    pc::Wait_For_Host_Input(w, host, 1000);
    EXPECT_TRUE(w.Lost);
    EXPECT_TRUE(pc::internal::Machine.Input_Lost);
    pc::internal::Machine.Input_Lost = false;
    pc::Wait_For_Host_Input(w, host, 1000);  // the console's shutdown may wait again
    EXPECT_EQ(Fake::Looks, 1u);
    EXPECT_EQ(Fake::Slept, 0);
    EXPECT_FALSE(pc::internal::Machine.Input_Lost);
}

}  // namespace
