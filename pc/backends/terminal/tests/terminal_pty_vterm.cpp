// End to end: the real program in a pseudo-terminal, its output read by a
// terminal emulator (libvterm), which also answers the program's questions.
// Checks the screen's cells and colours, the key codes Read_Key returns for
// what terminals send, and the terminal's state after every way of ending.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/host_tools.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::Pty_Run;

std::string Program(const std::string& name) { return testing_support::Program_Path(name); }

// The terminal's settings are the ones it had before the program started,
// the cursor shows, mouse reporting is off and bracketed paste was switched off last.
void Expect_Terminal_Restored(const Pty_Run& run) { EXPECT_EQ(run.What_Was_Not_Given_Back(), ""); }

std::vector<std::string> Env(const std::string& term, std::vector<std::string> more = {}) {
    more.push_back("TERM=" + term);
    return more;
}

const std::string Ready = "Key echo: every key code";

TEST(Terminal_End_To_End, Screen_Cells_Colours_And_Cursor) {
    Pty_Run run(Program("terminal_echo_keys"), 100, 30, Env("xterm-256color"));
    ASSERT_TRUE(run.Wait_Row(1, Ready)) << run.Screen().Row_Text(1);
    run.Pump_Until([&] { return run.Screen().Cursor_Row() == 12 && run.Screen().Cursor_Column() == 8; }, 2000);
    auto& s = run.Screen();
    // White on blue title; PC colour order mapped to ANSI (PC 1 blue = ANSI 4, PC 4 red = ANSI 1, PC 6 brown = ANSI 3).
    EXPECT_EQ(s.At(1, 1).Fg, 15);
    EXPECT_EQ(s.At(1, 1).Bg, 4);
    const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(s.At(1 + c * 3, 2).Glyph, U'A') << c;
        EXPECT_EQ(s.At(1 + c * 3, 2).Fg, ansi[c]) << c;
        EXPECT_EQ(s.At(1 + c * 3, 2).Bg, 0) << c;
    }
    // The control-range glyphs and a few box and shade glyphs.
    const char32_t row3[] = {0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(s.At(1 + i, 3).Glyph, row3[i]) << i;
    EXPECT_EQ(s.At(32, 3).Glyph, U'\u2302');  // 7Fh
    EXPECT_EQ(s.At(33, 3).Glyph, U'\u2591');
    EXPECT_EQ(s.At(37, 3).Glyph, U'\u2554');
    EXPECT_EQ(s.At(40, 3).Glyph, U'\u00DF');  // E1h
    // Bit 7 of the attribute: blink, on the background's low three bits.
    EXPECT_TRUE(s.At(1, 4).Blink);
    EXPECT_EQ(s.At(1, 4).Fg, 11);
    EXPECT_EQ(s.At(1, 4).Bg, 1);
    EXPECT_FALSE(s.At(1, 1).Blink);
    // Beyond 80x25 nothing is drawn; the cursor is the program's, an underline.
    EXPECT_EQ(s.At(90, 1).Glyph, U' ');
    EXPECT_EQ(s.At(1, 28).Glyph, U' ');
    EXPECT_EQ(s.Cursor_Row(), 12);
    EXPECT_EQ(s.Cursor_Column(), 8);
    EXPECT_EQ(s.Cursor_Shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_TRUE(s.Cursor_Blink());
    EXPECT_NE(s.Mouse_Mode(), 0);  // reporting on while the screen is taken
    // Nothing is sent while nothing changes.
    const std::size_t before = run.Output().size();
    run.Pump(300);
    EXPECT_EQ(run.Output().size(), before);
}

TEST(Terminal_End_To_End, Colour_Mode_Cursor_Form_And_Mouse_Follow_Term_And_Settings) {
    struct Case {
        std::vector<std::string> Env;
        int Title_Fg;       // palette index of the title's white, -2: 24-bit
        bool Title_Bold;    // bright foreground as bold
        const char* Cursor; // the underline cursor as this terminal is told it
        bool Mouse;
        bool Queries;       // DCS and keyboard questions sent
    };
    const std::vector<Case> cases = {
        {Env("xterm-256color"), 15, false, "\x1b[3 q", true, true},
        {Env("xterm-256color", {"COLORTERM=truecolor"}), -2, false, "\x1b[3 q", true, true},
        {Env("linux"), 7, true, "\x1b[?2c", true, false},
        {Env("xterm-256color", {"BRACKWIN_COLOURS=8", "BRACKWIN_MOUSE=off"}), 7, true, "\x1b[3 q", false, true},
        {Env("linux", {"BRACKWIN_COLOURS=truecolour"}), -2, false, "\x1b[?2c", true, false},
    };
    for (const Case& c : cases) {
        const std::string name = c.Env.back() + (c.Env.size() > 1 ? " " + c.Env.front() : "");
        Pty_Run run(Program("terminal_echo_keys"), 80, 25, c.Env);
        ASSERT_TRUE(run.Wait_Row(1, Ready)) << name;
        run.Pump_Until([&] { return run.Output().find(c.Cursor) != std::string::npos; }, 1000);
        const auto title = run.Screen().At(1, 1);
        EXPECT_EQ(title.Fg, c.Title_Fg) << name;
        if (c.Title_Fg == -2) {
            EXPECT_EQ(title.Fg_Rgb, 0xFFFFFFu) << name;
        }
        EXPECT_EQ(title.Bold, c.Title_Bold) << name;
        EXPECT_NE(run.Output().find(c.Cursor), std::string::npos) << name;
        EXPECT_EQ(run.Screen().Mouse_Mode() != 0, c.Mouse) << name;
        EXPECT_EQ(run.Output().find("\x1bP$q") != std::string::npos, c.Queries) << name;
        run.Send("\x18");
        EXPECT_TRUE(run.Wait_Exit()) << name;
    }
}

struct Key_Case {
    const char* Bytes;
    int Code;
};

// Whether the codes row ends with `tail`.
bool Codes_End_With(const Pty_Run& run, const std::string& tail) {
    std::string row = run.Screen().Row_Text(12);
    row.erase(row.find_last_not_of(' ') + 1);
    return row.ends_with(tail);
}

// Sends each case's bytes, waits for its code at the end of the codes row,
// then sends a marker key ('.', code 46) and waits for "code 46": nothing
// else came in between.
void Expect_Keys(const std::string& term, const std::vector<Key_Case>& cases) {
    Pty_Run run(Program("terminal_echo_keys"), 80, 25, Env(term, {"BRACKWIN_ESC_DELAY=40"}));
    ASSERT_TRUE(run.Wait_Row(1, Ready)) << term;
    int n = 0;
    for (const Key_Case& k : cases) {
        run.Send(k.Bytes);
        const std::string code = " " + std::to_string(k.Code);
        const bool arrived = run.Pump_Until([&] { return Codes_End_With(run, code); });
        run.Send(".");
        const bool alone = run.Pump_Until([&] { return Codes_End_With(run, code + " 46"); });
        EXPECT_TRUE(arrived && alone) << term << " case " << n << ": code " << k.Code
                                      << "; row: " << run.Screen().Row_Text(12);
        ++n;
    }
    run.Send("\x18");
    EXPECT_TRUE(run.Wait_Exit());
}

// Times the process gave up the CPU of its own accord (each sleep in poll).
long Voluntary_Switches(pid_t pid) {
    const std::string status = testing_support::Read_File("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("\nvoluntary_ctxt_switches:");
    return at == std::string::npos ? -1 : std::stol(status.substr(at + 26));
}

TEST(Terminal_End_To_End, An_Idle_Program_Sleeps_Until_Input_And_Answers_At_Once) {
    Pty_Run run(Program("terminal_echo_keys"), 80, 25, Env("xterm-256color"));
    ASSERT_TRUE(run.Wait_Row(1, Ready));
    run.Pump(300);
    const long before = Voluntary_Switches(run.Pid());
    ASSERT_GE(before, 0) << "no voluntary_ctxt_switches in /proc";
    run.Pump(2000);
    // A wait that woke every 25 ms would be some 80 here.
    EXPECT_LE(Voluntary_Switches(run.Pid()) - before, 4);
    const auto sent = std::chrono::steady_clock::now();
    run.Send("\x1b[A");
    EXPECT_TRUE(run.Wait_Row(12, "codes: 200"));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1000));
    run.Send("\x18");
    EXPECT_TRUE(run.Wait_Exit());
}

TEST(Terminal_End_To_End, Keys_From_Xterm_And_Tmux) {
    const std::vector<Key_Case> cases = {
        {"\r", 13},          {"\x1b", 27},          {"a", 97},          {"\x7f", 8},
        {"\t", 9},           {"\x1b[Z", 143},       {"\x1b[A", 200},    {"\x1b[B", 208},
        {"\x1bOD", 203},     {"\x1b[C", 205},       {"\x1b[H", 199},    {"\x1b[F", 207},
        {"\x1b[5~", 201},    {"\x1b[6~", 209},      {"\x1b[2~", 210},   {"\x1b[3~", 211},
        {"\x1bOP", 187},     {"\x1b[21~", 196},     {"\x1b[23~", 139},  {"\x1b[24;2~", 142},
        {"\x1b[1;2P", 212},  {"\x1b[1;5P", 222},    {"\x1b[1;3P", 232}, {"\x1b[1;5D", 243},
        {"\x1b[1;5C", 244},  {"\x1b[5;5~", 138},    {"\x1b\x61", 158},  {"\x1b\x39", 134},
        {"\x1b=", 137},      {"\xc3\xa9", 130},     {"\x1b[200~xy\x1b[201~", 121},
    };
    Expect_Keys("xterm-256color", cases);
    Expect_Keys("tmux-256color", {{"\x1b[1;5D", 243}, {"\x1b[1;2Q", 213}, {"\x1bOA", 200}});
}

TEST(Terminal_End_To_End, Keys_From_Rxvt_And_The_Linux_Console) {
    Expect_Keys("rxvt-unicode-256color", {{"\x1b[11~", 187}, {"\x1b[7~", 199}, {"\x1b[8~", 207}, {"\x1b[25~", 214},
                                          {"\x1b[23$", 141}, {"\x1b[11^", 222}, {"\x1bOd", 243}, {"\x1b\x1b[11~", 232}});
    Expect_Keys("linux", {{"\x1b[[A", 187}, {"\x1b[[E", 191}, {"\x1b[25~", 212}, {"\x1b[1~", 199}, {"\x1b[4~", 207}});
}

TEST(Terminal_End_To_End, A_Long_Paste_Loses_No_Key) {
    // More characters than the BIOS keyboard buffer holds (15), in one read.
    Pty_Run run(Program("terminal_echo_keys"), 80, 25, Env("xterm-256color"));
    ASSERT_TRUE(run.Wait_Row(1, Ready));
    std::string text;
    for (int i = 0; i < 60; ++i) text += static_cast<char>('a' + i % 26);
    run.Send("\x1b[200~" + text + "\x1b[201~");
    EXPECT_TRUE(run.Wait_Row(13, "count: 60 ")) << run.Screen().Row_Text(13);
    EXPECT_TRUE(run.Row_Has(12, " 101 102 103 104 ")) << run.Screen().Row_Text(12);  // e f g h: the 57th to 60th
    run.Send("\x18");
    EXPECT_TRUE(run.Wait_Exit());
}

TEST(Terminal_End_To_End, Keyboard_Protocol_When_The_Terminal_Offers_It) {
    Pty_Run run(Program("terminal_echo_keys"), 80, 25, Env("xterm-256color", {"BRACKWIN_ESC_DELAY=2000"}));
    ASSERT_TRUE(run.Wait_Row(1, Ready));
    run.Send("\x1b[?0u");  // the answer of a terminal that speaks the protocol
    ASSERT_TRUE(run.Pump_Until([&] { return run.Output().find("\x1b[>1u") != std::string::npos; }));
    // Esc as CSI 27 u needs no wait (the Esc wait is set to 2 s here).
    const auto sent = std::chrono::steady_clock::now();
    run.Send("\x1b[27u");
    EXPECT_TRUE(run.Wait_Row(12, "codes: 27", 1000));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1000));
    run.Send("\x1b[97;3u");  // Alt-A
    EXPECT_TRUE(run.Wait_Row(12, "codes: 27 158"));
    run.Send("\x1b[99;5u");  // Ctrl-C: the terminal's interrupt, as the tty would have made it
    ASSERT_TRUE(run.Wait_Exit());
    run.Pump(50);
    EXPECT_TRUE(WIFSIGNALED(run.Status()) && WTERMSIG(run.Status()) == SIGINT);
    EXPECT_NE(run.Output().find("\x1b[<u"), std::string::npos);  // popped again
    Expect_Terminal_Restored(run);
}

TEST(Terminal_End_To_End, Mouse_As_A_Pointing_Stick) {
    Pty_Run run(Program("terminal_echo_keys"), 80, 25, Env("xterm-256color"));
    ASSERT_TRUE(run.Wait_Row(1, Ready));
    auto last_code = [&](const std::string& want) { return run.Pump_Until([&] { return Codes_End_With(run, want); }); };
    run.Send("\x1b[<35;40;13M");  // where the pointer is: the reference, no motion
    run.Pump(50);
    run.Send("\x1b[<35;40;12M");  // one cell up
    EXPECT_TRUE(last_code(" 128")) << run.Screen().Row_Text(12);
    run.Send("\x1b[<35;40;13M");  // one cell down from the new park: nothing yet
    run.Pump(50);
    run.Send("\x1b[<35;40;14M\x1b[<35;40;15M");  // three cells down
    EXPECT_TRUE(last_code(" 128 129")) << run.Screen().Row_Text(12);
    run.Send("\x1b[<35;39;15M");  // one cell left
    EXPECT_TRUE(last_code(" 129 130")) << run.Screen().Row_Text(12);
    run.Send("\x1b[<35;42;15M");  // three right
    EXPECT_TRUE(last_code(" 130 131")) << run.Screen().Row_Text(12);
    run.Send("\x1b[<0;42;15M\x1b[<0;42;15m");  // a quick left click, press and release in one read
    EXPECT_TRUE(last_code(" 131 133")) << run.Screen().Row_Text(12);
    run.Send("\x1b[<2;42;15M\x1b[<2;42;15m");  // right click
    EXPECT_TRUE(last_code(" 133 132")) << run.Screen().Row_Text(12);
    run.Send("\x18");
    EXPECT_TRUE(run.Wait_Exit());
}

TEST(Terminal_End_To_End, Normal_End_Leaves_The_Banner_And_The_Terminal_As_It_Was) {
    Pty_Run run(Program("terminal_echo_keys"), 80, 25, Env("xterm-256color"));
    ASSERT_TRUE(run.Wait_Row(1, Ready));
    run.Send("\x18");
    ASSERT_TRUE(run.Wait_Exit());
    run.Pump(100);
    ASSERT_TRUE(WIFEXITED(run.Status()));
    EXPECT_EQ(WEXITSTATUS(run.Status()), 0);
    EXPECT_TRUE(run.Row_Has(1, "Key echo ended."));
    EXPECT_TRUE(run.Row_Has(2, "(test program of the terminal backend)"));
    EXPECT_EQ(run.Screen().At(1, 1).Fg, 12);  // 09h: light blue
    EXPECT_EQ(run.Screen().Cursor_Row(), 3);
    EXPECT_EQ(run.Screen().Cursor_Column(), 1);
    EXPECT_EQ(run.Screen().Cursor_Shape(), VTERM_PROP_CURSORSHAPE_BLOCK);  // the terminal's default again
    Expect_Terminal_Restored(run);
}

TEST(Terminal_End_To_End, Other_Exit_Codes_And_Signals_Restore_The_Terminal) {
    {
        Pty_Run run(Program("terminal_echo_keys"), 80, 25, Env("xterm-256color"));
        ASSERT_TRUE(run.Wait_Row(1, Ready));
        run.Send("\x05");  // Ctrl-E: Halt(3)
        ASSERT_TRUE(run.Wait_Exit());
        run.Pump(50);
        ASSERT_TRUE(WIFEXITED(run.Status()));
        EXPECT_EQ(WEXITSTATUS(run.Status()), 3);
        Expect_Terminal_Restored(run);
    }
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGSEGV}) {
        Pty_Run run(Program("terminal_echo_keys"), 80, 25, Env("xterm-256color"));
        ASSERT_TRUE(run.Wait_Row(1, Ready));
        run.Pump(50);
        kill(run.Pid(), sig);
        ASSERT_TRUE(run.Wait_Exit()) << sig;
        run.Pump(50);
        ASSERT_TRUE(WIFSIGNALED(run.Status())) << sig;
        EXPECT_EQ(WTERMSIG(run.Status()), sig);
        Expect_Terminal_Restored(run);
    }
    {
        // Ctrl-C from the keyboard is the terminal's interrupt: the program ends, the terminal is restored.
        Pty_Run run(Program("terminal_echo_keys"), 80, 25, Env("xterm-256color"));
        ASSERT_TRUE(run.Wait_Row(1, Ready));
        run.Send("\x03");
        ASSERT_TRUE(run.Wait_Exit());
        run.Pump(50);
        EXPECT_TRUE(WIFSIGNALED(run.Status()) && WTERMSIG(run.Status()) == SIGINT);
        Expect_Terminal_Restored(run);
    }
}

TEST(Terminal_End_To_End, The_Terminals_Answers_Never_Reach_The_Shell) {
    // The terminal answers 300 ms late, as over a slow link; after the
    // program a shell reads what is left in the terminal: nothing.
    struct Ending {
        const char* Name;
        bool Right_After_Start;  // before any start-up answer has come back
        void (*End)(Pty_Run&);
    };
    const Ending endings[] = {
        {"normal end", false, [](Pty_Run& run) { run.Send("\x18"); }},
        {"Ctrl-C", false, [](Pty_Run& run) { run.Send("\x03"); }},
        {"Ctrl-C right after start", true, [](Pty_Run& run) { run.Send("\x03"); }},
        {"Ctrl-C twice", false,
         [](Pty_Run& run) {
             run.Send("\x03");
             run.Pump(60);  // the second comes while the first one's drain waits
             run.Send("\x03");
         }},
        {"SIGTERM", false, [](Pty_Run& run) { kill(run.Foreground(), SIGTERM); }},
        {"exit code 3 while moving the mouse", false,
         [](Pty_Run& run) { run.Send("\x1b[<35;40;13M\x1b[<35;41;13M\x05"); }},
    };
    for (const Ending& e : endings) {
        Pty_Run run(Program("terminal_echo_keys"), 80, 25, Env("xterm-256color"), true, {}, 1500);
        run.Set_Answer_Delay(300);
        if (e.Right_After_Start) {
            ASSERT_TRUE(run.Pump_Until([&] { return run.Output().find("\x1b[c") != std::string::npos; })) << e.Name;
        } else {
            ASSERT_TRUE(run.Wait_Row(1, Ready)) << e.Name;
            run.Pump(700);  // every start-up answer is in
        }
        e.End(run);
        ASSERT_TRUE(run.Wait_Exit(10000)) << e.Name;
        EXPECT_EQ(run.Left_For_Shell(), "") << e.Name;
        Expect_Terminal_Restored(run);
    }
}

TEST(Terminal_End_To_End, A_Terminal_That_Goes_Away_Ends_The_Program_With_Code_1) {
    // Started under nohup: the hang-up is no signal, the wait finds the
    // terminal gone.
    struct sigaction ignore{}, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &old);
    Pty_Run run(Program("terminal_echo_keys"), 80, 25, Env("xterm-256color"));
    sigaction(SIGHUP, &old, nullptr);
    ASSERT_TRUE(run.Wait_Row(1, Ready));
    run.Pump(100);
    EXPECT_EQ(run.Hang_Up_And_Wait(), 1);
}

TEST(Terminal_End_To_End, Suspend_Restores_And_Resume_Redraws) {
    Pty_Run run(Program("terminal_echo_keys"), 80, 25, Env("xterm-256color"), true);
    // The terminal's answers come late: the program stops only once its last
    // question is answered, and a key typed meanwhile is kept for it.
    run.Set_Answer_Delay(300);
    ASSERT_TRUE(run.Wait_Row(1, Ready));
    const pid_t job = run.Foreground();
    ASSERT_GT(job, 0);
    ASSERT_NE(job, run.Pid());
    run.Pump(700);  // the start-up answers, late, are in
    const auto suspended = std::chrono::steady_clock::now();
    run.Send("\x1a");  // Ctrl-Z
    run.Pump(20);
    run.Send("q");
    // Stopped: the program's state in /proc says so, and the shell has its terminal back.
    auto state = [job] {
        const std::string stat = testing_support::Read_File("/proc/" + std::to_string(job) + "/stat");
        const std::size_t paren = stat.rfind(')');
        return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
    };
    EXPECT_TRUE(run.Pump_Until([&] { return state() == 'T'; })) << state();
    EXPECT_GE(std::chrono::steady_clock::now() - suspended, std::chrono::milliseconds(250));
    run.Pump(50);
    // The shell's "Stopped" line goes below the picture, not over it.
    EXPECT_EQ(run.Screen().Cursor_Row(), 25);
    EXPECT_EQ(run.Screen().Cursor_Column(), 1);
    EXPECT_TRUE(run.Row_Has(11, "codes:")) << "the picture moved up a row: " << run.Screen().Row_Text(11);
    EXPECT_TRUE(run.Now().c_lflag & ICANON);
    EXPECT_TRUE(run.Now().c_lflag & ECHO);
    EXPECT_EQ(run.Screen().Mouse_Mode(), 0);
    EXPECT_TRUE(run.Screen().Cursor_Visible());
    // Meanwhile the shell writes over the screen.
    run.Screen().Feed("\x1b[H\x1b[2Jshell was here");
    kill(-job, SIGCONT);
    EXPECT_TRUE(run.Wait_Row(1, Ready)) << run.Screen().Row_Text(1);
    EXPECT_FALSE(run.Now().c_lflag & ICANON);
    EXPECT_NE(run.Screen().Mouse_Mode(), 0);
    run.Send("\x1b[A");
    EXPECT_TRUE(run.Wait_Row(12, "codes: 113 200")) << run.Screen().Row_Text(12);
    run.Send("\x18");
    EXPECT_TRUE(run.Wait_Exit());
    EXPECT_TRUE(WIFEXITED(run.Status()) && WEXITSTATUS(run.Status()) == 0);
}

// The shell wrote over the notice while the program was stopped.
TEST(Terminal_End_To_End, Resume_Paints_The_Notice_Again) {
    Pty_Run run(Program("terminal_echo_keys"), 60, 20, Env("xterm-256color"), true);
    const std::string notice = "Terminal too small: 80x8 needed, this one is 60x20.";
    ASSERT_TRUE(run.Wait_Row(1, notice)) << run.Screen().Row_Text(1);
    const pid_t job = run.Foreground();
    ASSERT_GT(job, 0);
    run.Pump(300);
    run.Send("\x1a");  // Ctrl-Z
    EXPECT_TRUE(run.Pump_Until([&] { return run.Now().c_lflag & ICANON; }));
    run.Pump(50);
    run.Screen().Feed("\x1b[H\x1b[2Jshell was here");
    kill(-job, SIGCONT);
    EXPECT_TRUE(run.Wait_Row(1, notice)) << run.Screen().Row_Text(1);
    run.Send("\x18");
    EXPECT_TRUE(run.Wait_Exit());
}

// The test program's rows 1-4, 12-14 and 25 hold something: 8 rows show it.
TEST(Terminal_End_To_End, Small_Window_Shows_A_Notice_Then_Redraws) {
    Pty_Run run(Program("terminal_echo_keys"), 60, 20, Env("xterm-256color"));
    ASSERT_TRUE(run.Wait_Row(1, "Terminal too small: 80x8 needed, this one is 60x20.")) << run.Screen().Row_Text(1);
    EXPECT_FALSE(run.Row_Has(2, "Ab"));
    run.Resize(90, 30);
    EXPECT_TRUE(run.Wait_Row(1, Ready)) << run.Screen().Row_Text(1);
    EXPECT_TRUE(run.Row_Has(2, "Ab Ab"));
    run.Resize(70, 30);
    EXPECT_TRUE(run.Wait_Row(1, "Terminal too small"));
    run.Resize(80, 25);
    EXPECT_TRUE(run.Wait_Row(1, Ready));
    // Fewer rows: the lowest empty rows are left out, row 25 moves up, the
    // rest stays. (The emulator's own resize scrolls the screen first.)
    auto shows = [&](const std::vector<std::pair<int, std::string>>& rows) {
        return run.Pump_Until([&] {
            for (const auto& [row, text] : rows)
                if (!run.Row_Has(row, text)) return false;
            return true;
        });
    };
    run.Resize(80, 24);
    EXPECT_TRUE(shows({{1, Ready}, {14, "click:"}, {24, "row 25"}})) << run.Screen().Row_Text(24);
    run.Resize(80, 8);
    EXPECT_TRUE(shows({{1, Ready}, {5, "codes:"}, {7, "click:"}, {8, "row 25"}})) << run.Screen().Row_Text(8);
    // A click lands on the screen row that the terminal row shows.
    run.Send("\x1b[<0;3;8M\x1b[<0;3;8m");
    EXPECT_TRUE(run.Wait_Row(7, "click: 3,25")) << run.Screen().Row_Text(7);
    run.Send("\x1b[<0;5;6M\x1b[<0;5;6m");
    EXPECT_TRUE(run.Wait_Row(7, "click: 5,13")) << run.Screen().Row_Text(7);
    run.Resize(80, 7);
    EXPECT_TRUE(run.Wait_Row(1, "Terminal too small: 80x8 needed, this one is 80x7."));
    // Leaving meanwhile leaves the banner, as on a window large enough.
    run.Send("\x18");
    EXPECT_TRUE(run.Wait_Exit());
    run.Pump(100);
    EXPECT_TRUE(run.Row_Has(1, "Key echo ended.")) << run.Screen().Row_Text(1);
    EXPECT_TRUE(run.Row_Has(2, "(test program of the terminal backend)"));
    EXPECT_EQ(run.Screen().Cursor_Row(), 3);
    EXPECT_EQ(run.Screen().Cursor_Column(), 1);
    Expect_Terminal_Restored(run);
}

TEST(Terminal_End_To_End, Without_A_Terminal_One_Line_And_A_Failure_Code) {
    // The harness starts a child in a session of its own: no controlling
    // terminal, so /dev/tty cannot be opened.
    testing_support::Launch how;
    how.Program = Program("terminal_echo_keys");
    const testing_support::Program_Run run = testing_support::Run_To_End(how);
    ASSERT_EQ(run.Start_Error, "");
    ASSERT_TRUE(WIFEXITED(run.Status));
    EXPECT_NE(run.Exit_Code, 0);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(run.Err.find('\x1b'), std::string::npos);
}

// The real editor on a board with a configuration and empty tables.
struct Board {
    testing_support::Temp_Dir Dir;
    Board() {
        std::filesystem::create_directory(Dir.Path() / "DATA");
        testing_support::Write_File(Dir.Path() / "CONFIG.BBS",
                                    testing_support::Config_File(Protedit_Config_Size, Config_Version, "DATA\\", ""));
    }
};

TEST(Terminal_End_To_End, Protedit_Menu_And_Exit_Banner) {
    Board board;
    Pty_Run run(Program("protedit"), 80, 25, Env("xterm-256color"));
    ASSERT_TRUE(run.Wait_Row(3, " Upload Protocols")) << run.Screen().Row_Text(3);
    auto& s = run.Screen();
    EXPECT_EQ(s.At(4, 3).Fg, 15);  // highlighted: 1Fh
    EXPECT_EQ(s.At(4, 3).Bg, 4);
    EXPECT_EQ(s.At(5, 4).Fg, 12);  // the others: 09h
    EXPECT_EQ(s.At(5, 4).Bg, 0);
    run.Send("\x1b[B");  // Down
    EXPECT_TRUE(run.Pump_Until([&] { return s.At(5, 4).Fg == 15 && s.At(5, 3).Fg == 12; }));
    run.Send("\x1b");  // Esc, alone: leave
    ASSERT_TRUE(run.Wait_Exit());
    run.Pump(100);
    ASSERT_TRUE(WIFEXITED(run.Status()));
    EXPECT_EQ(WEXITSTATUS(run.Status()), 0);
    EXPECT_TRUE(run.Row_Has(1, "Brackwin Protocol Editor v1.0"));
    EXPECT_EQ(s.At(30, 1).Glyph, U'\u00DF');  // the last character of the banner's first line
    // The banner in its colours, the rest of the screen in the terminal's own.
    EXPECT_NE(s.At(30, 1).Fg, -1);
    for (const auto& [column, row] : {std::pair{31, 1}, std::pair{80, 1}, std::pair{1, 10}, std::pair{80, 25}})
        EXPECT_TRUE(s.At(column, row).Fg == -1 && s.At(column, row).Bg == -1) << column << "," << row;
    EXPECT_EQ(s.Cursor_Row(), 3);
    EXPECT_EQ(s.Cursor_Column(), 1);
    Expect_Terminal_Restored(run);
}

TEST(Terminal_End_To_End, Protedit_Works_In_Full_On_24_Rows) {
    Board board;
    Pty_Run run(Program("protedit"), 80, 24, Env("xterm-256color"));
    ASSERT_TRUE(run.Wait_Row(3, " Upload Protocols")) << run.Screen().Row_Text(1);
    EXPECT_FALSE(run.Row_Has(1, "too small"));
    // The picture's top row is row 1: nothing scrolled.
    const std::string top = run.Row_Utf8(1);
    ASSERT_TRUE(run.Key("\r", 11, "Record #")) << run.Screen().Row_Text(11);
    ASSERT_TRUE(run.Key("\x1b" "d", 24, "Delete This Protocol Entry!")) << run.Screen().Row_Text(24);
    EXPECT_EQ(run.Row_Utf8(1), top);
    run.Send("n");
    ASSERT_TRUE(run.Wait_Row_Without(24, "Delete This"));
    // Growing to 25 rows and back keeps the screen whole.
    run.Resize(80, 25);
    EXPECT_TRUE(run.Wait_Row(11, "Record #"));
    run.Resize(80, 24);
    EXPECT_TRUE(run.Pump_Until([&] { return run.Row_Has(11, "Record #") && run.Row_Utf8(1) == top; }))
        << run.Screen().Row_Text(1);
    // Too narrow: the notice names the size that works for this screen,
    // whose rows 21 to 25 hold nothing.
    run.Resize(70, 24);
    EXPECT_TRUE(run.Wait_Row(1, "Terminal too small: 80x20 needed, this one is 70x24")) << run.Screen().Row_Text(1);
    run.Resize(80, 24);
    EXPECT_TRUE(run.Pump_Until([&] { return run.Row_Has(11, "Record #") && run.Row_Utf8(1) == top; }));
    ASSERT_TRUE(run.Key("\x1b" "a", 24, "Insert A [New] Protocol Entry!")) << run.Screen().Row_Text(24);
    run.Send("n");
    ASSERT_TRUE(run.Wait_Row_Without(24, "Insert A"));
    run.Send("\x1b");  // leave the form: the menu
    ASSERT_TRUE(run.Wait_Row_Without(11, "Record #"));
    run.Send("\x1b");
    ASSERT_TRUE(run.Wait_Exit());
    run.Pump(100);
    EXPECT_TRUE(WIFEXITED(run.Status()) && WEXITSTATUS(run.Status()) == 0);
    EXPECT_TRUE(run.Row_Has(1, "Brackwin Protocol Editor v1.0"));
    EXPECT_EQ(run.Screen().Cursor_Row(), 3);
    Expect_Terminal_Restored(run);
}

TEST(Terminal_End_To_End, A_Terminal_That_Cannot_Address_The_Cursor_Gets_One_Line_And_Nothing_Else) {
    // A terminfo entry of our own without cup (the legacy compiled format:
    // header, names, no capabilities).
    testing_support::Temp_Dir terminfo;
    std::filesystem::create_directory(terminfo.Path() / "n");
    const std::string names = std::string("nocup|terminal without cursor addressing") + '\0';
    std::string entry;
    for (int v : {0432, static_cast<int>(names.size()), 0, 0, 0, 0}) {
        entry += static_cast<char>(v & 0xFF);
        entry += static_cast<char>(v >> 8);
    }
    testing_support::Write_File(terminfo.Path() / "n" / "nocup", entry + names);
    struct Case {
        std::vector<std::string> Env;
        const char* Seen;
    };
    const std::vector<Case> cases = {
        {{"TERM=dumb"}, "TERM=dumb"},
        {{}, "TERM is not set"},
        {{"TERM=nocup", "TERMINFO=" + terminfo.Path().string()}, "TERM=nocup"},
    };
    for (const Case& c : cases) {
        Board board;
        const auto before = testing_support::Read_File(board.Dir.Path() / "CONFIG.BBS");
        Pty_Run run(Program("protedit"), 80, 25, c.Env);
        ASSERT_TRUE(run.Wait_Exit()) << c.Seen;
        run.Pump(100);
        ASSERT_TRUE(WIFEXITED(run.Status())) << c.Seen;
        EXPECT_EQ(WEXITSTATUS(run.Status()), 1) << c.Seen;
        const std::string& out = run.Output();
        EXPECT_NE(out.find(c.Seen), std::string::npos) << out;
        EXPECT_NE(out.find("cannot show the full-screen display"), std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
        EXPECT_TRUE(run.Now().c_lflag & ICANON) << c.Seen;  // never in raw mode
        // Nothing on the board was created or written.
        std::vector<std::string> files;
        for (const auto& f : std::filesystem::recursive_directory_iterator(board.Dir.Path()))
            files.push_back(f.path().lexically_relative(board.Dir.Path()).string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, std::vector<std::string>({"CONFIG.BBS", "DATA"})) << c.Seen;
        EXPECT_EQ(testing_support::Read_File(board.Dir.Path() / "CONFIG.BBS"), before) << c.Seen;
    }
}

TEST(Terminal_End_To_End, Protedit_Killed_In_The_Menu) {
    Board board;
    Pty_Run run(Program("protedit"), 80, 25, Env("xterm-256color"));
    ASSERT_TRUE(run.Wait_Row(3, " Upload Protocols"));
    kill(run.Pid(), SIGTERM);
    ASSERT_TRUE(run.Wait_Exit());
    run.Pump(50);
    EXPECT_TRUE(WIFSIGNALED(run.Status()) && WTERMSIG(run.Status()) == SIGTERM);
    Expect_Terminal_Restored(run);
}

// The tail of a sequence that comes late still completes it, and an Esc just
// before a mouse report is the Esc key.
TEST(Terminal_End_To_End, Late_Tails_And_Esc_Before_A_Mouse_Report) {
    Pty_Run run(Program("terminal_echo_keys"), 80, 25, Env("xterm-256color", {"BRACKWIN_ESC_DELAY=40"}));
    ASSERT_TRUE(run.Wait_Row(1, Ready));
    run.Send("\x1b[");
    run.Pump(150);  // far beyond the Esc wait, within the sequence's own bound
    run.Send("B");
    EXPECT_TRUE(run.Pump_Until([&] { return Codes_End_With(run, " 208"); })) << run.Screen().Row_Text(12);
    run.Send("\x1b[<35;40;13M");  // the pointer's reference
    run.Pump(50);
    run.Send("\x1b");
    run.Send("\x1b[<35;40;13M");  // within the Esc wait
    EXPECT_TRUE(run.Pump_Until([&] { return Codes_End_With(run, " 208 27"); })) << run.Screen().Row_Text(12);
    run.Send("\x18");
    EXPECT_TRUE(run.Wait_Exit());
}

// Whether any byte of 80h or more is in the bytes.
bool Has_High_Byte(const std::string& bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The C locale, as curses programs take it: ASCII only, the picture's boxes
// from the terminal's line-drawing set; a setting says the terminal is UTF-8.
TEST(Terminal_End_To_End, Protedit_In_The_C_Locale) {
    Board board;
    {
        Pty_Run run(Program("protedit"), 80, 25, Env("xterm-256color", {"LC_ALL=C"}));
        ASSERT_TRUE(run.Wait_Row(3, " Upload Protocols")) << run.Screen().Row_Text(3);
        run.Pump(100);
        EXPECT_FALSE(Has_High_Byte(run.Output()));
        auto& s = run.Screen();
        EXPECT_EQ(s.At(1, 1).Glyph, U'\u250C');   // ┌, drawn as the set's 'l'
        EXPECT_EQ(s.At(2, 1).Glyph, U'\u2500');
        EXPECT_EQ(s.At(32, 1).Glyph, U'\u2510');
        EXPECT_EQ(s.At(1, 2).Glyph, U'\u2502');
        EXPECT_EQ(s.At(4, 3).Fg, 15);  // colours as before
        run.Send("\x1b");
        ASSERT_TRUE(run.Wait_Exit());
        run.Pump(100);
        EXPECT_FALSE(Has_High_Byte(run.Output()));
        EXPECT_TRUE(run.Row_Has(1, "Brackwin Protocol Editor v1.0"));
        Expect_Terminal_Restored(run);
    }
    {
        Pty_Run run(Program("protedit"), 80, 25, Env("xterm-256color", {"LC_ALL=C", "BRACKWIN_CHARSET=utf-8"}));
        ASSERT_TRUE(run.Wait_Row(3, " Upload Protocols"));
        EXPECT_NE(run.Output().find("\u250C"), std::string::npos);
        run.Send("\x1b");
        EXPECT_TRUE(run.Wait_Exit());
    }
}

// A Latin-1 locale (built for the test with localedef from the sources of
// the locales package, as the system's own may not be installed): the
// screen in ASCII and the line-drawing set, and typed bytes read as Latin-1
// characters, not as Alt keys.
TEST(Terminal_End_To_End, Latin1_Locale) {
    testing_support::Temp_Dir dir;
    const std::string locales = (dir.Path() / "locales").string();
    std::filesystem::create_directories(locales);
    const std::string localedef = testing_support::Host_Tool("localedef");
    ASSERT_NE(localedef, "") << "localedef is missing (scripts/install-deps.sh installs it)";
    const testing_support::Program_Run made =
        testing_support::Run_Binary(localedef, {"-i", "en_US", "-f", "ISO-8859-1", locales + "/en_US.ISO-8859-1"});
    ASSERT_TRUE(std::filesystem::exists(locales + "/en_US.ISO-8859-1/LC_CTYPE"))
        << "localedef cannot build en_US.ISO-8859-1 (scripts/install-deps.sh installs the locales package): "
        << made.Err << made.Start_Error;
    Pty_Run run(Program("terminal_echo_keys"), 80, 25,
                Env("xterm-256color", {"LOCPATH=" + locales, "LC_ALL=en_US.ISO-8859-1", "BRACKWIN_ESC_DELAY=40"}));
    ASSERT_TRUE(run.Wait_Row(1, Ready));
    run.Send("\xe9");  // é
    EXPECT_TRUE(run.Pump_Until([&] { return Codes_End_With(run, " 130"); })) << run.Screen().Row_Text(12);
    run.Send("\xe1");  // á, in UTF-8 locales the 8-bit meta Alt-A (158)
    EXPECT_TRUE(run.Pump_Until([&] { return Codes_End_With(run, " 130 160"); })) << run.Screen().Row_Text(12);
    EXPECT_EQ(run.Screen().At(37, 3).Glyph, U'\u250C');  // ╔ (C9h), from the line-drawing set, single
    run.Send("\x18");
    ASSERT_TRUE(run.Wait_Exit());
    EXPECT_FALSE(Has_High_Byte(run.Output()));
}

// NO_COLOR: no colour sequence at all; the highlighted entry in reverse video.
TEST(Terminal_End_To_End, Protedit_With_No_Color) {
    Board board;
    Pty_Run run(Program("protedit"), 80, 25, Env("xterm-256color", {"NO_COLOR=1"}));
    ASSERT_TRUE(run.Wait_Row(3, " Upload Protocols"));
    auto& s = run.Screen();
    run.Send("\x1b[B");  // Down
    EXPECT_TRUE(run.Pump_Until([&] { return s.At(5, 4).Reverse && !s.At(5, 3).Reverse; }));
    EXPECT_TRUE(s.At(5, 4).Bold);
    EXPECT_EQ(s.At(5, 4).Fg, -1);
    EXPECT_EQ(s.At(5, 4).Bg, -1);
    run.Send("\x1b");
    ASSERT_TRUE(run.Wait_Exit());
    run.Pump(100);
    // Every SGR sequence sent holds only attributes: reset, bold, blink, reverse.
    const std::string& out = run.Output();
    for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
        if (end >= out.size() || out[end] != 'm') continue;
        std::string p = out.substr(at + 2, end - at - 2) + ';';
        for (std::size_t f = 0, next; (next = p.find(';', f)) != std::string::npos; f = next + 1) {
            const std::string n = p.substr(f, next - f);
            EXPECT_TRUE(n.empty() || n == "0" || n == "1" || n == "5" || n == "7" || n == "22" || n == "25" ||
                        n == "27")
                << "SGR " << out.substr(at + 2, end - at - 2);
        }
    }
}

TEST(Terminal_End_To_End, Plain_Output_Stays_Plain_Lines) {
    // A program that never needs the full screen writes ordinary lines, even on a terminal.
    testing_support::Temp_Dir dir;
    Pty_Run run(Program("sigreset"), 80, 25, Env("xterm-256color"));  // no CONFIG.BBS here
    ASSERT_TRUE(run.Wait_Exit());
    run.Pump(50);
    ASSERT_TRUE(WIFEXITED(run.Status()));
    EXPECT_EQ(WEXITSTATUS(run.Status()), 5);
    EXPECT_NE(run.Output().find("CONFIG.BBS not found!"), std::string::npos) << run.Output();
    EXPECT_EQ(run.Output().find('\x1b'), std::string::npos) << run.Output();
    EXPECT_TRUE(run.Now().c_lflag & ICANON);  // never in raw mode
}

}  // namespace
