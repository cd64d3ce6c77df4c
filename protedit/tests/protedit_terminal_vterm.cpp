// protedit on a real pseudo-terminal. Sent any signal whose default ends the
// process (or a Ctrl-C typed) while an entry is being edited, it gives the terminal back
// as it found it: the same termios settings, the cursor visible, mouse
// reporting and every other mode it turned on off again, and the table file
// exactly as it was. Flooded with a megabyte of random bytes and mouse
// reports, it keeps answering and then ends normally on Esc. A save onto a
// full disk or a read-only table leaves the old table and tells the user.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cctype>
#include <ostream>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::Temp_Dir;

constexpr int Start_Timeout_Ms = 10000;
constexpr int End_Timeout_Ms = 5000;
// How soon after an input flood the program must be done with it (a few
// seconds measured, under 8 s in a sanitizer debug build on a loaded machine;
// the margin keeps a busy CI machine from failing it).
constexpr int Responsive_Ms = 30000;

// Whatever the terminal showed at the end, read back through a terminal
// emulator as the user's terminal would.
struct Terminal_End_State {
    bool Cursor_Visible = true;
    int Mouse = 0;  // VTERM_PROP_MOUSE_*: 0 is off
    bool Alt_Screen = false;
    std::string Screen_Text;  // the rows, each ended by '\n'
};

int On_Prop(VTermProp prop, VTermValue* val, void* user) {
    auto* s = static_cast<Terminal_End_State*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) s->Cursor_Visible = val->boolean;
    if (prop == VTERM_PROP_MOUSE) s->Mouse = val->number;
    if (prop == VTERM_PROP_ALTSCREEN) s->Alt_Screen = val->boolean;
    return 1;
}

Terminal_End_State Shown(const std::string& output) {
    Terminal_End_State s;
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = On_Prop;
    vterm_screen_set_callbacks(screen, &callbacks, &s);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, output.data(), output.size());
    vterm_screen_flush_damage(screen);
    for (int row = 0; row < 25; ++row) {
        char line[80 * 4 + 1] = {};
        VTermRect rect{row, row + 1, 0, 80};
        const std::size_t n = vterm_screen_get_text(screen, line, sizeof line - 1, rect);
        s.Screen_Text.append(line, n);
        s.Screen_Text += '\n';
    }
    vterm_free(vt);
    return s;
}

// DEC private modes (CSI ? n h / l / s / r) that the output sets and leaves
// set: reset (l) or restored (r) after their last set, a mode is given back.
std::vector<int> Modes_Left_On(const std::string& output) {
    std::vector<std::pair<int, bool>> on;  // mode, set now
    auto state = [&](int mode) -> bool& {
        for (auto& [m, set] : on)
            if (m == mode) return set;
        on.emplace_back(mode, false);
        return on.back().second;
    };
    std::size_t at = 0;
    while ((at = output.find("\x1b[?", at)) != std::string::npos) {
        std::size_t j = at + 3;
        std::vector<int> numbers{0};
        while (j < output.size() && (std::isdigit(static_cast<unsigned char>(output[j])) || output[j] == ';')) {
            if (output[j] == ';')
                numbers.push_back(0);
            else
                numbers.back() = numbers.back() * 10 + (output[j] - '0');
            ++j;
        }
        if (j < output.size()) {
            const char f = output[j];
            for (const int n : numbers) {
                if (f == 'h') state(n) = true;
                if (f == 'l' || f == 'r') state(n) = false;
            }
        }
        at = j;
    }
    std::vector<int> left;
    for (const auto& [mode, set] : on)
        if (set && mode != 25 && mode != 7) left.push_back(mode);  // 25: cursor shown; 7: autowrap, the default
    return left;
}

std::string Table_Bytes() {
    std::string bytes;
    bytes += testing_support::Bytes_Of(testing_support::Protocol('Z', "Zmodem", "DSZ.EXE", "dsz port %1 sz %3"));
    bytes += testing_support::Bytes_Of(testing_support::Protocol('X', "Xmodem", "DSZ.EXE", "dsz port %1 sx %3"));
    bytes += testing_support::Bytes_Of(testing_support::Protocol('Y', "Ymodem", "DSZ.EXE", "dsz port %1 sb %3"));
    return bytes;
}

struct Board {
    Temp_Dir Dir;
    std::string Table = Table_Bytes();
    Board() {
        testing_support::Write_File(Dir.Path() / "CONFIG.BBS",
                                    testing_support::Config_File(Protedit_Config_Size, 69, "", ""));
        testing_support::Write_File(Dir.Path() / "PROT_R.DAT", Table);
    }
    std::string Table_Now() const { return testing_support::Read_File(Dir.Path() / "PROT_R.DAT"); }
};

testing_support::Launch Protedit_On_Terminal(const Board& board, std::int64_t file_limit = -1) {
    testing_support::Launch how;
    how.Program = testing_support::Program_Path("protedit");
    how.Directory = board.Dir.Path().string();
    how.On_Terminal = true;
    how.Environment = {"TERM=xterm-256color", "BRACKWIN_ESC_DELAY=25"};
    how.File_Size_Limit = file_limit;
    return how;
}

// The terminal's settings while the program runs.
termios Settings_Of(const testing_support::Child& c) { return c.Terminal_Now(); }

std::string Describe(const termios& t) {
    char text[160];
    std::snprintf(text, sizeof text, "iflag %o oflag %o cflag %o lflag %o vmin %d vtime %d", t.c_iflag, t.c_oflag,
                  t.c_cflag, t.c_lflag, t.c_cc[VMIN], t.c_cc[VTIME]);
    return text;
}

bool Same_Settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Reads until the output has been quiet for quiet_ms (the screen is drawn).
void Settle(testing_support::Child& c, int quiet_ms = 300, int limit_ms = 5000) {
    const std::uint64_t end = testing_support::Now_Ms() + static_cast<std::uint64_t>(limit_ms);
    while (testing_support::Now_Ms() < end) {
        const std::size_t before = c.Out().size();
        if (!c.Read_Some(quiet_ms)) return;
        if (c.Out().size() == before) return;
    }
}

// Starts protedit, waits for the menu and opens the upload table.
bool Start_Editing(testing_support::Child& child) {
    if (!child.Started()) return false;
    if (!child.Read_Until_Text("Upload Protocols", Start_Timeout_Ms)) return false;
    Settle(child);
    const std::size_t mark = child.Out().size();
    if (!child.Send("\r")) return false;
    if (!child.Read_Until_Text("PROT_R.DAT", Start_Timeout_Ms, mark)) return false;
    Settle(child);
    return true;
}

struct Signal_Case {
    const char* Name;
    int Signal;          // sent with kill(), or
    const char* Typed;   // typed into the terminal
    std::int64_t File_Size_Limit = -1;  // bytes, as a shell's ulimit -f sets it; -1 for none
};

// However the run ends, by a signal whose default ends the process or by a
// save under a file-size limit (which the program survives and reports),
// the terminal is the user's again and the table is whole. The program runs
// as a shell runs it: every signal at its default, the limit set. One test
// per case, so that ctest -j runs them side by side.
const Signal_Case Signal_Cases[] = {
    {"SIGTERM", SIGTERM, nullptr},
    {"SIGHUP", SIGHUP, nullptr},
    {"SIGINT", SIGINT, nullptr},
    {"Ctrl-C typed", 0, "\x03"},
    {"SIGXCPU (ulimit -t)", SIGXCPU, nullptr},
    {"SIGUSR1", SIGUSR1, nullptr},
    {"SIGUSR2", SIGUSR2, nullptr},
    {"SIGALRM", SIGALRM, nullptr},
    {"SIGVTALRM", SIGVTALRM, nullptr},
    {"SIGPROF", SIGPROF, nullptr},
    {"SIGSYS", SIGSYS, nullptr},
    {"SIGTRAP", SIGTRAP, nullptr},
    {"SIGIO", SIGIO, nullptr},
    {"SIGPWR", SIGPWR, nullptr},
    {"SIGSTKFLT", SIGSTKFLT, nullptr},
    {"SIGRTMIN", SIGRTMIN, nullptr},
    {"SIGRTMAX", SIGRTMAX, nullptr},
    {"SIGXFSZ sent", SIGXFSZ, nullptr},
    // F10 under a limit smaller than the table: the write fails, the
    // save is refused naming the limit, then Esc Esc ends the run.
    {"F10 under ulimit -f", 0, "\x1b[21~", 64},
};

// A case as the test's name shows it (ctest puts the printed value there).
void PrintTo(const Signal_Case& c, std::ostream* out) { *out << c.Name; }

class Protedit_Run_End : public ::testing::TestWithParam<Signal_Case> {};

TEST_P(Protedit_Run_End, RestoresTheTerminalAndKeepsTheTable) {
    const Signal_Case& c = GetParam();
    SCOPED_TRACE(c.Name);
    Board board;
    testing_support::Child child(Protedit_On_Terminal(board, c.File_Size_Limit));
    ASSERT_TRUE(child.Started()) << child.Start_Error();
    const termios before = child.Initial_Terminal();
    ASSERT_TRUE(Start_Editing(child))
        << "protedit did not show the table: " << child.Out().size() << " bytes of output";
    EXPECT_FALSE(Same_Settings(before, Settings_Of(child))) << "protedit did not take the terminal";
    // Edit the description: the change is in memory only.
    ASSERT_TRUE(child.Send("\tEdited by the test"));
    Settle(child);

    const std::size_t before_signal = child.Out().size();
    const bool survives = c.File_Size_Limit >= 0 || c.Signal == SIGXFSZ;
    if (c.Typed != nullptr)
        ASSERT_TRUE(child.Send(c.Typed));
    else
        kill(child.Pid(), c.Signal);
    if (c.File_Size_Limit >= 0) {
        EXPECT_TRUE(child.Read_Until_Text("the file-size limit is reached", Start_Timeout_Ms, before_signal))
            << Shown(child.Out()).Screen_Text;
    }
    if (survives) {
        Settle(child);
        ASSERT_FALSE(child.Has_Ended()) << "protedit ended on what it should have survived";
        for (int i = 0; i < 6 && !child.Has_Ended(); ++i) {
            child.Send(i == 0 && c.File_Size_Limit >= 0 ? " " : "\x1b");
            Settle(child, 300, 2000);
        }
    }
    const int status = child.Wait(End_Timeout_Ms);
    ASSERT_NE(status, -1) << "protedit did not end within " << End_Timeout_Ms << " ms";
    EXPECT_GT(child.Out().size(), before_signal) << "nothing was written to give the terminal back";
    if (c.Signal != 0 && !survives) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.Signal)
            << "protedit did not end by the signal it was sent (status " << status << ")";
    }

    const termios after = child.Final_Terminal();
    EXPECT_TRUE(Same_Settings(before, after))
        << "the terminal settings were not restored: before " << Describe(before) << ", after " << Describe(after);
    const Terminal_End_State shown = Shown(child.Out());
    EXPECT_TRUE(shown.Cursor_Visible) << "the cursor was left hidden";
    EXPECT_EQ(shown.Mouse, 0) << "mouse reporting was left on";
    EXPECT_FALSE(shown.Alt_Screen) << "the alternate screen was left on";
    for (const int mode : Modes_Left_On(child.Out())) ADD_FAILURE() << "mode ?" << mode << " left on";
    EXPECT_EQ(board.Table_Now(), board.Table) << "the table file changed";
}

INSTANTIATE_TEST_SUITE_P(FatalSignalOrFileSizeLimit, Protedit_Run_End, ::testing::ValuesIn(Signal_Cases));

// Random bytes that a user's keyboard and mouse could send, without the
// ones that end the program's run on their own (Esc, which leaves the editor
// and the menu, and the terminal's signal keys Ctrl-C, Ctrl-\, Ctrl-Z),
// and, if asked, mouse reports mixed in: left-button presses, releases and
// motion anywhere on the screen, in both report forms. Counts the presses.
std::string Flood(std::size_t bytes, bool with_mouse, std::mt19937& random, std::size_t& presses) {
    std::string out;
    out.reserve(bytes + 64);
    std::uniform_int_distribution<int> byte(0, 255), column(1, 80), row(1, 25), kind(0, 9);
    presses = 0;
    while (out.size() < bytes) {
        const int k = with_mouse ? kind(random) : 9;
        if (k == 0) {
            const char* shapes[] = {"0;%d;%dM", "0;%d;%dm", "32;%d;%dM", "35;%d;%dM"};
            const int shape = byte(random) % 4;
            presses += shape == 0 ? 1 : 0;
            const int x = column(random);
            const int y = row(random);
            char report[32];
            std::snprintf(report, sizeof report, shapes[shape], x, y);
            out += "\x1b[<";
            out += report;
        } else if (k == 1) {
            const bool press = byte(random) % 2 == 0;
            presses += press ? 1 : 0;
            const int x = column(random);
            const int y = row(random);
            out += "\x1b[M";
            out += static_cast<char>(32 + (press ? 0 : 3));
            out += static_cast<char>(32 + x);
            out += static_cast<char>(32 + y);
        } else {
            for (int i = 0; i < 16; ++i) {
                const int b = byte(random);
                if (b == 0x1B || b == 0x03 || b == 0x1C || b == 0x1A) continue;
                out += static_cast<char>(b);
            }
        }
    }
    return out;
}

TEST(ProteditTerminal, InputFloodLeavesItResponsiveAndEscEndsIt) {
    for (const bool with_mouse : {false, true}) {
        SCOPED_TRACE(with_mouse ? "random bytes and mouse reports" : "random bytes");
        Board board;
        testing_support::Child child(Protedit_On_Terminal(board));
        ASSERT_TRUE(child.Started()) << child.Start_Error();
        const termios before = child.Initial_Terminal();
        ASSERT_TRUE(child.Read_Until_Text("Upload Protocols", Start_Timeout_Ms));
        Settle(child);

        std::mt19937 random(20261222);
        std::size_t presses = 0;
        const std::string flood = Flood(1 << 20, with_mouse, random, presses);
        const std::uint64_t start = testing_support::Now_Ms();
        ASSERT_TRUE(child.Send(flood, 60000)) << "protedit stopped reading its input";
        const std::uint64_t sent = testing_support::Now_Ms();
        // Responsive: done with the flood (its screen quiet for a second) soon after it ended.
        Settle(child, 1000, Responsive_Ms);
        const std::uint64_t settled = testing_support::Now_Ms();
        std::printf("flood of %zu bytes with %zu mouse presses taken in %llu ms, quiet again %llu ms later\n",
                    flood.size(), presses, static_cast<unsigned long long>(sent - start),
                    static_cast<unsigned long long>(settled - sent));
        ASSERT_FALSE(child.Has_Ended()) << "protedit ended during the flood";
        if (settled - sent >= static_cast<std::uint64_t>(Responsive_Ms)) {
            ADD_FAILURE() << "protedit was still busy with the flood " << Responsive_Ms << " ms after it";
            child.Wait(0);  // kills it
            continue;
        }

        // Esc leaves whatever the flood opened: a question, the record screen,
        // then the menu.
        int escapes = 0;
        while (escapes < 8 && !child.Has_Ended()) {
            child.Send("\x1b");
            ++escapes;
            Settle(child, 400, 3000);
        }
        const int status = child.Wait(End_Timeout_Ms);
        ASSERT_TRUE(status != -1 && WIFEXITED(status))
            << "protedit did not end on Esc; the screen shows:\n" << Shown(child.Out()).Screen_Text;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(Same_Settings(before, child.Final_Terminal()));
        const Terminal_End_State shown = Shown(child.Out());
        EXPECT_TRUE(shown.Cursor_Visible);
        EXPECT_EQ(shown.Mouse, 0);
        std::printf("%d Esc to leave\n", escapes);
    }
}

struct Save_Fault_Case {
    const char* Name;
    std::int64_t File_Size_Limit;  // 0: the disk is full, the save's new copy cannot be written
    bool Read_Only_Table;          // the sysop marked the table read-only
};

TEST(ProteditTerminal, FailedSaveKeepsTheOldTableAndSaysSo) {
    const Save_Fault_Case cases[] = {
        {"disk full", 0, false},
        {"read-only table", -1, true},
    };
    for (const Save_Fault_Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Board board;
        if (c.Read_Only_Table) testing_support::Make_Read_Only(board.Dir.Path() / "PROT_R.DAT");
        testing_support::Child child(Protedit_On_Terminal(board, c.File_Size_Limit));
        ASSERT_TRUE(child.Started()) << child.Start_Error();
        ASSERT_TRUE(Start_Editing(child));
        ASSERT_TRUE(child.Send("\tEdited by the test"));
        Settle(child);
        const std::size_t mark = child.Out().size();
        ASSERT_TRUE(child.Send("\x1b[21~"));  // F10: save
        EXPECT_TRUE(child.Read_Until_Text("was not saved", Start_Timeout_Ms, mark));
        Settle(child);
        const std::string screen = Shown(child.Out()).Screen_Text;
        EXPECT_NE(screen.find("PROT_R.DAT was not saved"), std::string::npos) << screen;
        EXPECT_EQ(board.Table_Now(), board.Table);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(board.Dir.Path()))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names.size(), 2u) << "a temporary file was left beside the table";
        // Leave: the notice wants a key, then Esc leaves the table and the menu.
        for (int i = 0; i < 6 && !child.Has_Ended(); ++i) {
            child.Send(i == 0 ? " " : "\x1b");
            Settle(child, 300, 2000);
        }
        EXPECT_EQ(testing_support::Exit_Code(child.Wait(End_Timeout_Ms)), 0);
        EXPECT_EQ(board.Table_Now(), board.Table);
    }
}

}  // namespace
