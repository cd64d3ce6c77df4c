// The real protedit binary in a pseudo-terminal, driven with the bytes a
// terminal sends: the flows a sysop follows (open each table, page, edit each
// field, append, delete, save, leave unsaved, the banner), checked on the
// screen the program draws and in the table files it leaves, byte for byte.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/cp437.h"
#include "protedit/screen_image.h"
#include "protedit/tests/protedit_fixture.h"

namespace protedit_testing {
namespace {

// What an 80x25 terminal shows after the program's output: the characters
// only (colours are checked on the headless backend). It knows the
// sequences the terminal backend writes: cursor moves (CUP, CHA, CUU, CUD,
// CUF, CUB, CR, LF, reverse index), erases (ED, EL, ECH) and text; colours,
// modes and queries are passed over.
class Screen_Reader {
public:
    Screen_Reader() { Clear(); }

    void Feed(std::string_view bytes) {
        for (const char ch : bytes) Step(static_cast<unsigned char>(ch));
    }
    // Row 1..25 as UTF-8, trailing blanks cut.
    std::string Row(int row) const {
        std::string s;
        for (char32_t g : cells_[static_cast<std::size_t>(row - 1)]) pc::Append_Utf8(s, g);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    int Cursor_Row() const { return row_ + 1; }
    int Cursor_Column() const { return col_ + 1; }

private:
    static constexpr int Rows = 25, Columns = 80;
    enum class Mode { Text, Escape, Csi, String, String_Escape };

    void Clear() {
        for (auto& r : cells_) r.assign(Columns, U' ');
    }
    void Erase(int row, int from, int to) {
        for (int c = std::max(from, 0); c < std::min(to, Columns); ++c) cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] = U' ';
    }
    void Move_To(int row, int col) {
        row_ = std::clamp(row, 0, Rows - 1);
        col_ = std::clamp(col, 0, Columns - 1);
        wrap_ = false;
    }
    void Put(char32_t g) {
        if (wrap_) Move_To(row_ + 1, 0);
        cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(col_)] = g;
        if (col_ == Columns - 1)
            wrap_ = true;
        else
            ++col_;
    }
    int Param(std::size_t i, int fallback) const {
        std::vector<int> p{0};
        for (const char c : params_) {
            if (c == ';')
                p.push_back(0);
            else if (c >= '0' && c <= '9')
                p.back() = p.back() * 10 + (c - '0');
        }
        return i < p.size() && p[i] > 0 ? p[i] : fallback;
    }
    void Csi(char final_byte) {
        if (!params_.empty() && (params_[0] == '?' || params_[0] == '>' || params_[0] == '<' || params_[0] == '='))
            return;  // private modes and queries
        switch (final_byte) {
            case 'H': case 'f': Move_To(Param(0, 1) - 1, Param(1, 1) - 1); break;
            case 'G': Move_To(row_, Param(0, 1) - 1); break;
            case 'A': Move_To(row_ - Param(0, 1), col_); break;
            case 'B': Move_To(row_ + Param(0, 1), col_); break;
            case 'C': Move_To(row_, col_ + Param(0, 1)); break;
            case 'D': Move_To(row_, col_ - Param(0, 1)); break;
            case 'X': Erase(row_, col_, col_ + Param(0, 1)); break;
            case 'K': {
                const int how = Param(0, 0);
                Erase(row_, how == 0 ? col_ : 0, how == 1 ? col_ + 1 : Columns);
                break;
            }
            case 'J':
                if (Param(0, 0) == 2 || Param(0, 0) == 3) Clear();
                if (Param(0, 0) == 0) {
                    Erase(row_, col_, Columns);
                    for (int r = row_ + 1; r < Rows; ++r) Erase(r, 0, Columns);
                }
                break;
            default: break;  // colours, cursor shape and the rest
        }
    }
    void Step(unsigned char b) {
        switch (mode_) {
            case Mode::Escape:
                mode_ = Mode::Text;
                if (b == '[') {
                    mode_ = Mode::Csi;
                    params_.clear();
                } else if (b == ']' || b == 'P' || b == '_' || b == '^') {
                    mode_ = Mode::String;
                } else if (b == 'M') {
                    Move_To(row_ - 1, col_);
                }
                return;
            case Mode::Csi:
                if (b >= 0x40 && b <= 0x7E) {
                    Csi(static_cast<char>(b));
                    mode_ = Mode::Text;
                } else {
                    params_ += static_cast<char>(b);
                }
                return;
            case Mode::String:
                if (b == 0x07) mode_ = Mode::Text;
                if (b == 0x1B) mode_ = Mode::String_Escape;
                return;
            case Mode::String_Escape: mode_ = b == '\\' ? Mode::Text : Mode::String; return;
            case Mode::Text: break;
        }
        if (pending_ > 0) {  // inside a UTF-8 sequence
            code_ = (code_ << 6) | (b & 0x3F);
            if (--pending_ == 0) Put(code_);
            return;
        }
        if (b == 0x1B) {
            mode_ = Mode::Escape;
        } else if (b == '\r') {
            Move_To(row_, 0);
        } else if (b == '\n') {
            Move_To(row_ + 1, col_);
        } else if (b == '\b') {
            Move_To(row_, col_ - 1);
        } else if (b >= 0xF0) {
            code_ = b & 0x07, pending_ = 3;
        } else if (b >= 0xE0) {
            code_ = b & 0x0F, pending_ = 2;
        } else if (b >= 0xC0) {
            code_ = b & 0x1F, pending_ = 1;
        } else if (b >= 0x20 && b < 0x7F) {
            Put(b);
        }
    }

    std::vector<std::u32string> cells_{Rows};
    int row_ = 0, col_ = 0;
    bool wrap_ = false;
    Mode mode_ = Mode::Text;
    std::string params_;
    char32_t code_ = 0;
    int pending_ = 0;
};

using Clock = std::chrono::steady_clock;

// protedit started in the current folder in a pseudo-terminal of 80x25.
class Pty_Editor {
public:
    Pty_Editor() {
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        const std::string program = ts::Program_Path("protedit");
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            char term[] = "TERM=xterm-256color", path[] = "PATH=/usr/bin:/bin", esc[] = "BRACKWIN_ESC_DELAY=40";
            char* envp[] = {term, path, esc, nullptr};
            execle(program.c_str(), program.c_str(), static_cast<char*>(nullptr), envp);
            _exit(127);
        }
    }
    ~Pty_Editor() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    Pty_Editor(const Pty_Editor&) = delete;
    Pty_Editor& operator=(const Pty_Editor&) = delete;

    bool Started() const { return pid_ > 0 && master_ >= 0; }

    // Reads the program's output until done() holds or ms have passed.
    bool Pump_Until(const std::function<bool()>& done, int ms = 5000) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (done()) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 20))) > 0) {
                char buf[8192];
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n > 0) {
                    const std::string_view got(buf, static_cast<std::size_t>(n));
                    screen_.Feed(got);
                    // The exit waits for the answer to its cursor position query.
                    if (got.find("\x1b[6n") != std::string_view::npos) {
                        const std::string answer = "\x1b[" + std::to_string(screen_.Cursor_Row()) + ";" +
                                                   std::to_string(screen_.Cursor_Column()) + "R";
                        Send(answer);
                    }
                } else if (p.revents & POLLHUP) {
                    ::usleep(5000);
                }
            }
        }
    }
    // Sends a key and waits until the screen shows the row holding the text.
    bool Key(std::string_view bytes, int row, const std::string& text) {
        Send(bytes);
        return Wait_Row(row, text);
    }
    bool Wait_Row(int row, const std::string& text) {
        return Pump_Until([&] { return screen_.Row(row).find(text) != std::string::npos; });
    }
    bool Wait_Row_Without(int row, const std::string& text) {
        return Pump_Until([&] { return screen_.Row(row).find(text) == std::string::npos; });
    }
    void Send(std::string_view bytes) {
        [[maybe_unused]] const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    }
    // A lone Esc: sent, then nothing for longer than the terminal's Esc delay.
    void Esc() {
        Send("\x1b");
        Pump_Until([] { return false; }, 150);
    }
    // Waits for the end of the program; its exit code, or -1.
    int Wait_Exit() {
        int status = 0;
        const bool done = Pump_Until([&] {
            if (waitpid(pid_, &status, WNOHANG) == pid_) ended_ = true;
            return ended_;
        });
        if (!done || !WIFEXITED(status)) return -1;
        Pump_Until([] { return false; }, 50);
        return WEXITSTATUS(status);
    }
    const Screen_Reader& Screen() const { return screen_; }

private:
    Screen_Reader screen_;
    int master_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
};

// Keys as xterm and tmux send them.
constexpr std::string_view Up = "\x1b[A", Down = "\x1b[B", PgUp = "\x1b[5~", PgDn = "\x1b[6~", F10 = "\x1b[21~",
                           Alt_A = "\x1b" "a", Alt_D = "\x1b" "d", Tab = "\t", Enter = "\r", Backspace = "\x7f";

class Protedit_Pty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(ts::Program_Path("protedit")))
            << "build the protedit program first: " << ts::Program_Path("protedit");
    }
    Editor board_;  // the board's files; its headless backend is not used here
};

TEST_F(Protedit_Pty, OpensEachTableWithItsHeaderAndLeavesWithTheBanner) {
    const char* names[] = {"PROT_R.DAT", "PROT_S.DAT", "PROT_U.DAT", "PROT_D.DAT"};
    for (int t = 0; t < 4; ++t) board_.Write_Table(names[t], Numbered_Records(t + 2));
    Pty_Editor run;
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.Wait_Row(3, "[ Upload Protocols         ]")) << run.Screen().Row(3);
    for (int t = 0; t < 4; ++t) {
        const std::string header = std::string(names[t]) + " Record #1 of " + std::to_string(t + 2);
        ASSERT_TRUE(run.Key(Enter, 11, header)) << run.Screen().Row(11);
        EXPECT_TRUE(run.Wait_Row(15, "Description: Protocol 1")) << run.Screen().Row(15);
        run.Esc();
        ASSERT_TRUE(run.Wait_Row_Without(11, "Record #")) << run.Screen().Row(11);
        run.Send(Down);
    }
    run.Pump_Until([] { return false; }, 100);
    run.Esc();
    EXPECT_EQ(run.Wait_Exit(), 0);
    EXPECT_EQ(run.Screen().Row(1), "Brackwin Protocol Editor v1.0\u00DF");
    EXPECT_EQ(run.Screen().Row(2), pc::Cp437_To_Utf8(Maker_Notice));
    EXPECT_EQ(run.Screen().Row(3), "");
    EXPECT_EQ(run.Screen().Cursor_Row(), 3);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(board_.Table_File(names[t]), Table_Bytes(Numbered_Records(t + 2))) << names[t];
}

TEST_F(Protedit_Pty, PagesEditsEveryFieldAppendsDeletesAndSaves) {
    std::vector<ProtocolRecord> table = Numbered_Records(3);
    board_.Write_Table("PROT_S.DAT", table);
    Pty_Editor run;
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.Wait_Row(4, "Download Protocols"));
    run.Send(Down);
    ASSERT_TRUE(run.Key(Enter, 11, "PROT_S.DAT Record #1 of 3")) << run.Screen().Row(11);
    ASSERT_TRUE(run.Key(PgDn, 11, "PROT_S.DAT Record #2 of 3")) << run.Screen().Row(11);
    ASSERT_TRUE(run.Key(PgUp, 11, "PROT_S.DAT Record #1 of 3")) << run.Screen().Row(11);
    ASSERT_TRUE(run.Key(PgDn, 11, "PROT_S.DAT Record #2 of 3")) << run.Screen().Row(11);

    // Entry 2, every field: a new key, the file name rubbed out and typed
    // anew, text added to the description and to the command line.
    ASSERT_TRUE(run.Key("z", 13, "Key: Z")) << run.Screen().Row(13);
    run.Send(Tab);
    for (int i = 0; i < 8; ++i) run.Send(Backspace);
    ASSERT_TRUE(run.Key("GSZ.EXE", 14, "File Name: GSZ.EXE")) << run.Screen().Row(14);
    run.Send(Tab);
    ASSERT_TRUE(run.Key(" (fast)", 15, "Description: Protocol 2 (fast)")) << run.Screen().Row(15);
    run.Send(Tab);
    ASSERT_TRUE(run.Key(" %5", 16, "Command Line: DRV2 %1 %2 %3 %5")) << run.Screen().Row(16);

    // Delete entry 3, then append a new one at the end.
    ASSERT_TRUE(run.Key(PgDn, 11, "PROT_S.DAT Record #3 of 3")) << run.Screen().Row(11);
    ASSERT_TRUE(run.Key(Alt_D, 24, "Delete This Protocol Entry!")) << run.Screen().Row(24);
    ASSERT_TRUE(run.Key("y", 11, "PROT_S.DAT Record #1 of 2")) << run.Screen().Row(11);
    ASSERT_TRUE(run.Key(Alt_A, 24, "Insert A [New] Protocol Entry!")) << run.Screen().Row(24);
    ASSERT_TRUE(run.Key("Y", 11, "PROT_S.DAT Record #3 of 3")) << run.Screen().Row(11);
    ASSERT_TRUE(run.Key("k", 13, "Key: K")) << run.Screen().Row(13);
    run.Send(Tab);
    ASSERT_TRUE(run.Key("HSLINK.EXE", 14, "File Name: HSLINK.EXE")) << run.Screen().Row(14);
    run.Send(Tab);
    ASSERT_TRUE(run.Key("HS/Link", 15, "Description: HS/Link")) << run.Screen().Row(15);
    run.Send(Up);  // Up from the description goes back to the file name
    ASSERT_TRUE(run.Key(Backspace, 14, "File Name: HSLINK.EX")) << run.Screen().Row(14);

    // F10 saves and goes back to the menu.
    ASSERT_TRUE(run.Key(F10, 11, "Currently Editing:")) << run.Screen().Row(11);
    ASSERT_TRUE(run.Wait_Row_Without(11, "Record #")) << run.Screen().Row(11);
    run.Esc();
    EXPECT_EQ(run.Wait_Exit(), 0);

    table[1].Key = 'Z';
    table[1].FileName.Assign("GSZ.EXE");
    table[1].Description.Assign("Protocol 2 (fast)");
    table[1].CommandLine.Assign("DRV2 %1 %2 %3 %5");
    // The new entry's file name was cut by one: its last byte stays behind
    // the text's end, as the form leaves it.
    ProtocolRecord added = ts::Protocol('K', "HS/Link", "HSLINK.EXE", "");
    added.FileName.Length = 9;
    EXPECT_EQ(board_.Table_File("PROT_S.DAT"), Table_Bytes({table[0], table[1], added}));
}

TEST_F(Protedit_Pty, LeavingUnsavedLeavesTheFileAsItWas) {
    const std::vector<ProtocolRecord> table = Numbered_Records(2);
    board_.Write_Table("PROT_R.DAT", table);
    Pty_Editor run;
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.Wait_Row(3, "Upload Protocols"));
    ASSERT_TRUE(run.Key(Enter, 11, "PROT_R.DAT Record #1 of 2"));
    run.Send(Tab);
    ASSERT_TRUE(run.Key("X", 14, "File Name: DRV1.EXEX")) << run.Screen().Row(14);
    ASSERT_TRUE(run.Key(Alt_A, 24, "Insert A [New] Protocol Entry!"));
    ASSERT_TRUE(run.Key("y", 11, "PROT_R.DAT Record #3 of 3"));
    run.Esc();
    ASSERT_TRUE(run.Wait_Row_Without(11, "Record #"));
    // Opened again, the table is the file's.
    ASSERT_TRUE(run.Key(Enter, 11, "PROT_R.DAT Record #1 of 2")) << run.Screen().Row(11);
    EXPECT_TRUE(run.Wait_Row(14, "File Name: DRV1.EXE")) << run.Screen().Row(14);
    EXPECT_EQ(run.Screen().Row(14).find("DRV1.EXEX"), std::string::npos);
    run.Esc();
    ASSERT_TRUE(run.Wait_Row_Without(11, "Record #"));
    run.Esc();
    EXPECT_EQ(run.Wait_Exit(), 0);
    EXPECT_EQ(board_.Table_File("PROT_R.DAT"), Table_Bytes(table));
}

}  // namespace
}  // namespace protedit_testing
