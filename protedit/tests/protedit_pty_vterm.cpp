// The real protedit binary in a pseudo-terminal, driven with the bytes a
// terminal sends: the flows a sysop follows (open each table, page, edit each
// field, append, delete, save, leave unsaved, the banner), checked on the
// screen the program draws and in the table files it leaves, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/cp437.h"
#include "pc/version.h"
#include "protedit/screen_image.h"
#include "protedit/tests/folder_locker.h"
#include "protedit/tests/protedit_fixture.h"
#include "testing/pty_session.h"

namespace protedit_testing {
namespace {

using testing_support::Pty_Run;

// How long a step may take to show on the screen before it counts as failed.
constexpr int Patience_Ms = 5000;

// protedit, started in the current folder, runs in an xterm of 80x25.
const std::vector<std::string> Xterm = {"TERM=xterm-256color", "BRACKWIN_ESC_DELAY=40"};

// A lone Esc: sent, then nothing for longer than the terminal's Esc delay.
void Lone_Esc(Pty_Run& run) {
    run.Send("\x1b");
    run.Pump(150);
}

// Keys as xterm and tmux send them.
constexpr std::string_view Up = "\x1b[A", Down = "\x1b[B", PgUp = "\x1b[5~", PgDn = "\x1b[6~", F10 = "\x1b[21~",
                           Alt_A = "\x1b" "a", Alt_D = "\x1b" "d", Tab = "\t", Enter = "\r", Backspace = "\x7f";

// Esc in the menu: protedit ends with 0 and leaves its banner on rows 1 and 2.
void Leave_With_The_Banner(Pty_Run& run) {
    run.Pump(100);
    Lone_Esc(run);
    EXPECT_EQ(run.Wait_Exit_Code(), 0);
    EXPECT_EQ(run.Row_Utf8(1), "Brackwin Protocol Editor v1.0\u00DF");
    EXPECT_EQ(run.Row_Utf8(2), pc::Cp437_To_Utf8(Maker_Notice));
}

// Back in the menu after F10 saved the table with its first entry's key
// made Q: Esc ends protedit with 0, and the file holds that table.
void Leave_Having_Saved_Key_Q(Pty_Run& run, const Editor& board, std::vector<ProtocolRecord> table) {
    ASSERT_TRUE(run.Wait_Row_Without(11, "Record #")) << run.Row_Utf8(11);
    Lone_Esc(run);
    EXPECT_EQ(run.Wait_Exit_Code(), 0);
    table[0].Key = 'Q';
    EXPECT_EQ(board.Table_File("PROT_R.DAT"), Table_Bytes(table));
}

class Protedit_Pty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(ts::Program_Path("protedit")))
            << "build the protedit program first: " << ts::Program_Path("protedit");
    }

    // protedit started on the board in an xterm of 80x25, its menu shown;
    // the test then drives Run(). With controlling false the terminal is
    // its standard input and output only, as under setsid or su.
    ::testing::AssertionResult Start_At_Menu(bool controlling = true,
                                             const std::vector<std::string>& env = Xterm, int rows = 25) {
        run_.emplace(ts::Program_Path("protedit"), 80, rows, env, false, std::vector<std::string>{}, 0, controlling);
        if (!run_->Started()) return ::testing::AssertionFailure() << "protedit did not start: " << run_->Start_Error();
        if (!run_->Wait_Row(3, "[ Upload Protocols         ]", Patience_Ms))
            return ::testing::AssertionFailure() << "no menu; row 3: " << run_->Row_Utf8(3);
        return ::testing::AssertionSuccess();
    }
    // That, and the table of the menu's entry (0: the first) opened, its
    // header on row 11.
    ::testing::AssertionResult Open_Table(const std::string& header, int entry = 0) {
        if (::testing::AssertionResult menu = Start_At_Menu(); !menu) return menu;
        for (int i = 0; i < entry; ++i) run_->Send(Down);
        if (!run_->Key(Enter, 11, header)) return ::testing::AssertionFailure() << "row 11: " << run_->Row_Utf8(11);
        return ::testing::AssertionSuccess();
    }
    Pty_Run& Run() { return *run_; }

    Editor board_;  // the board's files; its headless backend is not used here
    std::optional<Pty_Run> run_;
};

TEST_F(Protedit_Pty, OpensEachTableWithItsHeaderAndLeavesWithTheBanner) {
    const char* names[] = {"PROT_R.DAT", "PROT_S.DAT", "PROT_U.DAT", "PROT_D.DAT"};
    for (int t = 0; t < 4; ++t) board_.Write_Table(names[t], Numbered_Records(t + 2));
    ASSERT_TRUE(Start_At_Menu());
    Pty_Run& run = Run();
    for (int t = 0; t < 4; ++t) {
        const std::string header = std::string(names[t]) + " Record #1 of " + std::to_string(t + 2);
        ASSERT_TRUE(run.Key(Enter, 11, header)) << run.Row_Utf8(11);
        EXPECT_TRUE(run.Wait_Row(15, "Description: Protocol 1", Patience_Ms)) << run.Row_Utf8(15);
        Lone_Esc(run);
        ASSERT_TRUE(run.Wait_Row_Without(11, "Record #")) << run.Row_Utf8(11);
        run.Send(Down);
    }
    Leave_With_The_Banner(run);
    EXPECT_EQ(run.Row_Utf8(3), "");
    EXPECT_EQ(run.Screen().Cursor_Row(), 3);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(board_.Table_File(names[t]), Table_Bytes(Numbered_Records(t + 2))) << names[t];
}

TEST_F(Protedit_Pty, PagesEditsEveryFieldAppendsDeletesAndSaves) {
    std::vector<ProtocolRecord> table = Numbered_Records(3);
    board_.Write_Table("PROT_S.DAT", table);
    ASSERT_TRUE(Open_Table("PROT_S.DAT Record #1 of 3", 1));
    Pty_Run& run = Run();
    ASSERT_TRUE(run.Key(PgDn, 11, "PROT_S.DAT Record #2 of 3")) << run.Row_Utf8(11);
    ASSERT_TRUE(run.Key(PgUp, 11, "PROT_S.DAT Record #1 of 3")) << run.Row_Utf8(11);
    ASSERT_TRUE(run.Key(PgDn, 11, "PROT_S.DAT Record #2 of 3")) << run.Row_Utf8(11);

    // Entry 2, every field: a new key, the file name rubbed out and typed
    // anew, text added to the description and to the command line.
    ASSERT_TRUE(run.Key("z", 13, "Key: Z")) << run.Row_Utf8(13);
    run.Send(Tab);
    for (int i = 0; i < 8; ++i) run.Send(Backspace);
    ASSERT_TRUE(run.Key("GSZ.EXE", 14, "File Name: GSZ.EXE")) << run.Row_Utf8(14);
    run.Send(Tab);
    ASSERT_TRUE(run.Key(" (fast)", 15, "Description: Protocol 2 (fast)")) << run.Row_Utf8(15);
    run.Send(Tab);
    ASSERT_TRUE(run.Key(" %5", 16, "Command Line: DRV2 %1 %2 %3 %5")) << run.Row_Utf8(16);

    // Delete entry 3, then append a new one at the end.
    ASSERT_TRUE(run.Key(PgDn, 11, "PROT_S.DAT Record #3 of 3")) << run.Row_Utf8(11);
    ASSERT_TRUE(run.Key(Alt_D, 24, "Delete This Protocol Entry!")) << run.Row_Utf8(24);
    ASSERT_TRUE(run.Key("y", 11, "PROT_S.DAT Record #1 of 2")) << run.Row_Utf8(11);
    ASSERT_TRUE(run.Key(Alt_A, 24, "Insert A [New] Protocol Entry!")) << run.Row_Utf8(24);
    ASSERT_TRUE(run.Key("Y", 11, "PROT_S.DAT Record #3 of 3")) << run.Row_Utf8(11);
    ASSERT_TRUE(run.Key("k", 13, "Key: K")) << run.Row_Utf8(13);
    run.Send(Tab);
    ASSERT_TRUE(run.Key("HSLINK.EXE", 14, "File Name: HSLINK.EXE")) << run.Row_Utf8(14);
    run.Send(Tab);
    ASSERT_TRUE(run.Key("HS/Link", 15, "Description: HS/Link")) << run.Row_Utf8(15);
    run.Send(Up);  // Up from the description goes back to the file name
    ASSERT_TRUE(run.Key(Backspace, 14, "File Name: HSLINK.EX")) << run.Row_Utf8(14);

    // F10 saves and goes back to the menu.
    ASSERT_TRUE(run.Key(F10, 11, "Currently Editing:")) << run.Row_Utf8(11);
    ASSERT_TRUE(run.Wait_Row_Without(11, "Record #")) << run.Row_Utf8(11);
    Lone_Esc(run);
    EXPECT_EQ(run.Wait_Exit_Code(), 0);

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
    ASSERT_TRUE(Open_Table("PROT_R.DAT Record #1 of 2"));
    Pty_Run& run = Run();
    run.Send(Tab);
    ASSERT_TRUE(run.Key("X", 14, "File Name: DRV1.EXEX")) << run.Row_Utf8(14);
    ASSERT_TRUE(run.Key(Alt_A, 24, "Insert A [New] Protocol Entry!"));
    ASSERT_TRUE(run.Key("y", 11, "PROT_R.DAT Record #3 of 3"));
    Lone_Esc(run);
    ASSERT_TRUE(run.Wait_Row_Without(11, "Record #"));
    // Opened again, the table is the file's.
    ASSERT_TRUE(run.Key(Enter, 11, "PROT_R.DAT Record #1 of 2")) << run.Row_Utf8(11);
    EXPECT_TRUE(run.Wait_Row(14, "File Name: DRV1.EXE", Patience_Ms)) << run.Row_Utf8(14);
    EXPECT_EQ(run.Row_Utf8(14).find("DRV1.EXEX"), std::string::npos);
    Lone_Esc(run);
    ASSERT_TRUE(run.Wait_Row_Without(11, "Record #"));
    Lone_Esc(run);
    EXPECT_EQ(run.Wait_Exit_Code(), 0);
    EXPECT_EQ(board_.Table_File("PROT_R.DAT"), Table_Bytes(table));
}

// Characters typed or pasted whose code page 437 codes are those of keys
// (─ F10, ä the right button, á Alt-D, é the mouse moved left) do not act
// as those keys and are not stored: the prompt row says so until the next
// key. Other characters type. Each is followed by a letter that must land
// in the same field.
TEST_F(Protedit_Pty, TypedCharactersNeverActAsKeys) {
    const std::vector<ProtocolRecord> table = Numbered_Records(1);
    board_.Write_Table("PROT_R.DAT", table);
    ASSERT_TRUE(Open_Table("PROT_R.DAT Record #1 of 1"));
    Pty_Run& run = Run();
    run.Send(Tab);
    run.Send(Tab);
    run.Send("\u00E9");
    EXPECT_TRUE(run.Pump_Until([&] {
        return run.Row_Utf8(24) == "               \u00E9 cannot be typed here; protedit --import takes it";
    })) << run.Row_Utf8(24);
    EXPECT_EQ(run.Screen().At(16, 24).Bg, 4) << "the prompt colours, white on blue";
    EXPECT_EQ(run.Screen().Cursor_Row(), 15) << "the cursor stays in the field";
    // The next key gives the row back, and types.
    run.Send("v");
    EXPECT_TRUE(run.Pump_Until([&] { return run.Row_Utf8(24).empty() && run.Row_Has(15, "Description: Protocol 1v"); }))
        << run.Row_Utf8(24);
    run.Send(Backspace);
    ASSERT_TRUE(run.Key("\u2500z", 15, "Description: Protocol 1z")) << run.Row_Utf8(15);
    ASSERT_TRUE(run.Key("\u00E4q", 15, "Description: Protocol 1zq")) << run.Row_Utf8(15);
    ASSERT_TRUE(run.Key("\u00E1y", 15, "Description: Protocol 1zqy")) << run.Row_Utf8(15);
    ASSERT_TRUE(run.Key("\x1b[233uw", 15, "Description: Protocol 1zqyw")) << run.Row_Utf8(15);
    // (the row reads non-ASCII as ?; the file below holds the byte)
    ASSERT_TRUE(run.Key("\u00DF", 15, "Description: Protocol 1zqyw?")) << run.Row_Utf8(15);
    ASSERT_TRUE(run.Key(F10, 11, "Currently Editing:")) << run.Row_Utf8(11);
    ASSERT_TRUE(run.Wait_Row_Without(11, "Record #")) << run.Row_Utf8(11);
    Lone_Esc(run);
    EXPECT_EQ(run.Wait_Exit_Code(), 0);
    ProtocolRecord expected = table[0];
    expected.Description.Assign("Protocol 1zqyw\xE1");
    EXPECT_EQ(board_.Table_File("PROT_R.DAT"), Table_Bytes({expected}));
}

TEST_F(Protedit_Pty, ADriveItCannotFindIsNamedBelowTheBannerAtExit) {
    // The data directory on a drive that no setting maps and that the board's
    // home does not show: the tables cannot be reached, and are not opened.
    // The line saying what to set comes once, after the terminal is given
    // back, below the banner.
    ts::Write_File("CONFIG.BBS", ts::Config_File(Protedit_Config_Size, Config_Version, "C:\\NOWHERE\\", ""));
    ASSERT_TRUE(Start_At_Menu());
    Pty_Run& run = Run();
    for (const char* name : {"PROT_R.DAT", "PROT_S.DAT"}) {
        ASSERT_TRUE(run.Key(Enter, 24, std::string(name) + " cannot be opened: invalid drive: set BRACKWIN_DRIVE_C."))
            << run.Row_Utf8(24);
        run.Send(" ");
        ASSERT_TRUE(run.Wait_Row_Without(24, "cannot be opened")) << run.Row_Utf8(24);
        run.Send(Down);
    }
    Leave_With_The_Banner(run);
    const std::string note =
        "C:\\NOWHERE\\PROT_R.DAT is on drive C:, which is mapped to no folder: set BRACKWIN_DRIVE_C=<folder>, "
        "the host folder that is C:\\";
    EXPECT_EQ(run.Row_Utf8(3) + run.Row_Utf8(4), note);
    EXPECT_EQ(run.Row_Utf8(5), "");  // once, though both tables failed
}

TEST_F(Protedit_Pty, HelpAtATerminalTakesNoScreen) {
    // At a terminal, --help (or /?, as a DOS user asks) and --version print
    // plain lines and leave the terminal and the board alone: no escape
    // sequence, no table created.
    for (const char* request : {"--help", "-h", "/?", "--version"}) {
        Pty_Run run(ts::Program_Path("protedit"), 80, 25, Xterm, false, {request});
        ASSERT_TRUE(run.Pid() > 0);
        EXPECT_EQ(run.Wait_Exit_Code(), 0) << request;
        EXPECT_EQ(run.Output().find('\x1b'), std::string::npos) << request << ": " << run.Output();
        const std::string first_line = std::string_view(request) == "--version"
                                           ? "protedit " + std::string(pc::Tools_Version)
                                           : "Usage: protedit [--help | /? | --version]";
        EXPECT_EQ(run.Output().rfind(first_line + "\r\n", 0), 0u) << request << ": " << run.Output();
    }
    EXPECT_FALSE(std::filesystem::exists(board_.Data("PROT_R.DAT")));
}

TEST_F(Protedit_Pty, AsksBeforeOverwritingATableThatAnotherProgramChanged) {
    const std::vector<ProtocolRecord> table = Numbered_Records(2);
    board_.Write_Table("PROT_R.DAT", table);
    ASSERT_TRUE(Open_Table("PROT_R.DAT Record #1 of 2"));
    Pty_Run& run = Run();
    ASSERT_TRUE(run.Key("q", 13, "Key: Q")) << run.Row_Utf8(13);
    // A second editor saves its own table meanwhile.
    const std::string theirs = Table_Bytes({ts::Protocol('T', "Theirs", "THEIRS.EXE", "theirs %3")});
    ts::Write_File(board_.Data("PROT_R.DAT"), theirs);
    const std::string question = "Another program changed PROT_R.DAT since it was opened. Overwrite it? [y/N]:";
    ASSERT_TRUE(run.Key(F10, 24, question)) << run.Row_Utf8(24);
    // No: nothing written, back on the entry with the edit.
    run.Send("n");
    ASSERT_TRUE(run.Wait_Row_Without(24, "Another program")) << run.Row_Utf8(24);
    EXPECT_TRUE(run.Wait_Row(13, "Key: Q", Patience_Ms)) << run.Row_Utf8(13);
    EXPECT_EQ(board_.Table_File("PROT_R.DAT"), theirs);
    // Asked again at the next F10; yes overwrites and goes back to the menu.
    ASSERT_TRUE(run.Key(F10, 24, question)) << run.Row_Utf8(24);
    run.Send("y");
    Leave_Having_Saved_Key_Q(run, board_, table);
}

// F10 while another program (flock(1)) holds the data folder's lock: the
// prompt row says so and who holds it for as long as the wait lasts, the
// keys typed meanwhile are dropped, and the failure that follows waits for
// a key of its own; once the lock is free, F10 saves the edit.
TEST_F(Protedit_Pty, ASaveThatWaitsForTheFoldersLockSaysSoAndKeepsTheKeysTypedMeanwhileOut) {
    const std::vector<ProtocolRecord> table = Numbered_Records(2);
    board_.Write_Table("PROT_R.DAT", table);
    std::optional<Folder_Locker> locker;
    locker.emplace(board_.Data("").string());
    ASSERT_TRUE(locker->Holding()) << locker->Why();
    const std::string waiting = "Waiting for another program (" + locker->Holder() + ") to finish with DATA\\ ...";

    ASSERT_TRUE(Open_Table("PROT_R.DAT Record #1 of 2"));
    Pty_Run& run = Run();
    ASSERT_TRUE(run.Key("q", 13, "Key: Q")) << run.Row_Utf8(13);
    ASSERT_TRUE(run.Key(F10, 24, waiting)) << run.Row_Utf8(24);
    run.Send("y");  // typed while it waits: neither an answer nor a dismissal
    run.Send(Enter);
    const std::string failed = "another program holds its folder's lock.  Press a key.";
    ASSERT_TRUE(run.Wait_Row(24, failed, 15000)) << run.Row_Utf8(24);
    run.Pump(300);
    EXPECT_TRUE(run.Row_Has(24, failed)) << "a key typed during the wait dismissed it: " << run.Row_Utf8(24);
    EXPECT_EQ(board_.Table_File("PROT_R.DAT"), Table_Bytes(table));

    locker.reset();  // the other program lets go
    run.Send(" ");
    ASSERT_TRUE(run.Wait_Row_Without(24, failed)) << run.Row_Utf8(24);
    EXPECT_TRUE(run.Wait_Row(13, "Key: Q", Patience_Ms)) << run.Row_Utf8(13);
    ASSERT_TRUE(run.Key(F10, 3, "[ Upload Protocols         ]")) << run.Row_Utf8(3);
    Leave_Having_Saved_Key_Q(run, board_, table);
}

// Started without a controlling terminal (setsid, su) but with one as its
// standard input and output, protedit runs there. Its interrupt key still
// ends it, the suspend key does nothing (no shell could resume it), the
// window's size is followed without SIGWINCH, and every way out gives the
// terminal back.
TEST_F(Protedit_Pty, WithoutAControllingTerminalRunsOnItsStandardStreams) {
    struct Case {
        const char* Name;
        const char* Key;      // sent in the menu
        int Ended_By_Signal;  // 0: ends with code 0 after Esc
    };
    const Case cases[] = {
        {"Esc", nullptr, 0},
        {"Ctrl-C", "\x03", SIGINT},
        {"Ctrl-\\", "\x1c", SIGQUIT},
        {"Ctrl-Z, then Esc", "\x1a", 0},
    };
    const std::vector<ProtocolRecord> table = Numbered_Records(2);
    board_.Write_Table("PROT_R.DAT", table);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(Start_At_Menu(false));
        Pty_Run& run = Run();
        EXPECT_FALSE(run.Now().c_lflag & ISIG) << "the signal keys would reach another process group";
        // A resize, told by no signal, is seen.
        run.Resize(60, 25);
        EXPECT_TRUE(run.Wait_Row(1, "Terminal too small", Patience_Ms)) << run.Row_Utf8(1);
        run.Resize(80, 25);
        ASSERT_TRUE(run.Wait_Row(3, "[ Upload Protocols         ]", Patience_Ms)) << run.Row_Utf8(3);
        ASSERT_TRUE(run.Key(Enter, 11, "PROT_R.DAT Record #1 of 2")) << run.Row_Utf8(11);
        Lone_Esc(run);
        ASSERT_TRUE(run.Wait_Row_Without(11, "Record #")) << run.Row_Utf8(11);
        if (c.Key != nullptr) run.Send(c.Key);
        if (c.Ended_By_Signal != 0) {
            ASSERT_TRUE(run.Wait_Exit(Patience_Ms));
            run.Pump(50);
            EXPECT_TRUE(WIFSIGNALED(run.Status()) && WTERMSIG(run.Status()) == c.Ended_By_Signal) << run.Status();
        } else {
            run.Pump(300);
            ASSERT_FALSE(run.Wait_Exit(200)) << "protedit ended on the key";
            EXPECT_TRUE(run.Row_Has(3, "[ Upload Protocols         ]")) << run.Row_Utf8(3);
            Lone_Esc(run);
            EXPECT_EQ(run.Wait_Exit_Code(), 0);
            EXPECT_EQ(run.Row_Utf8(1), "Brackwin Protocol Editor v1.0\u00DF");
        }
        EXPECT_EQ(run.What_Was_Not_Given_Back(), "");
        EXPECT_EQ(board_.Table_File("PROT_R.DAT"), Table_Bytes(table));
    }
    // The terminal goes away: no SIGHUP comes to a process it does not
    // control, and the read that finds it gone ends the run with 1.
    ASSERT_TRUE(Start_At_Menu(false));
    ASSERT_TRUE(Run().Key(Enter, 11, "PROT_R.DAT Record #1 of 2")) << Run().Row_Utf8(11);
    Run().Send(Tab);
    Run().Send("edited");
    Run().Pump(200);
    EXPECT_EQ(Run().Hang_Up_And_Wait(), 1);
    EXPECT_EQ(board_.Table_File("PROT_R.DAT"), Table_Bytes(table));
}

// Mouse reports as a terminal sends them (SGR form): a button going down
// or up at a cell, the pointer moved with no button, a wheel step.
std::string Press(int column, int row, int button = 0) {
    return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" + std::to_string(row) + "M";
}
std::string Release(int column, int row, int button = 0) {
    return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" + std::to_string(row) + "m";
}
std::string Point(int column, int row) { return "\x1b[<35;" + std::to_string(column) + ";" + std::to_string(row) + "M"; }
std::string Wheel(int column, int row, bool down) { return Press(column, row, down ? 65 : 64); }

// The menu entry under the highlight (1..4), 0 when none is.
int Highlighted_Entry(const Pty_Run& run) {
    for (int entry = 1; entry <= 4; ++entry)
        if (run.Screen().At(5, entry + 2).Bg == 4) return entry;  // white on blue
    return 0;
}

const char* const Table_Names[] = {"PROT_R.DAT", "PROT_S.DAT", "PROT_U.DAT", "PROT_D.DAT"};

// A press is one click, however long the button is held and however late
// the release comes: the left button opens the table once, the right one
// leaves it once and not the program too.
TEST_F(Protedit_Pty, AButtonHeldIsOneClick) {
    board_.Write_Table("PROT_R.DAT", Numbered_Records(2));
    ASSERT_TRUE(Start_At_Menu());
    Pty_Run& run = Run();
    run.Send(Point(60, 20));  // outside the menu: a click there opens the highlighted entry
    run.Pump(100);
    run.Send(Press(60, 20));
    ASSERT_TRUE(run.Wait_Row(11, "PROT_R.DAT Record #1 of 2", Patience_Ms)) << run.Row_Utf8(11);
    run.Pump(1200);  // held
    EXPECT_EQ(run.Screen().Cursor_Row(), 13) << "the held button went on acting in the form";
    run.Send(Release(60, 20));
    run.Pump(300);
    EXPECT_EQ(run.Screen().Cursor_Row(), 13);

    run.Send(Press(60, 20, 2));
    ASSERT_TRUE(run.Wait_Row_Without(11, "Record #", Patience_Ms)) << run.Row_Utf8(11);
    run.Pump(1200);  // held, the release late as over a slow link
    EXPECT_FALSE(run.Wait_Exit(100)) << "the held right button left the program too";
    run.Send(Release(60, 20, 2));
    run.Pump(300);
    EXPECT_FALSE(run.Wait_Exit(100)) << "the late release acted";
    EXPECT_TRUE(run.Row_Has(3, "[ Upload Protocols         ]")) << run.Row_Utf8(3);
    Leave_With_The_Banner(run);
}

// Each wheel report is one step of the highlight in the menu and one field
// in the form.
TEST_F(Protedit_Pty, TheWheelMovesOneStepPerReport) {
    board_.Write_Table("PROT_U.DAT", Numbered_Records(1));
    ASSERT_TRUE(Start_At_Menu());
    Pty_Run& run = Run();
    run.Send(Point(60, 20));
    run.Pump(100);
    struct Step {
        bool Down;
        int Entry;
    };
    for (const Step& step : {Step{true, 2}, Step{true, 3}, Step{true, 4}, Step{false, 3}}) {
        run.Send(Wheel(60, 20, step.Down));
        EXPECT_TRUE(run.Pump_Until([&] { return Highlighted_Entry(run) == step.Entry; }, Patience_Ms))
            << "wanted entry " << step.Entry << ", highlighted " << Highlighted_Entry(run);
    }
    ASSERT_TRUE(run.Key(Enter, 11, "PROT_U.DAT Record #1 of 1")) << run.Row_Utf8(11);
    struct Field_Step {
        bool Down;
        int Row;
    };
    for (const Field_Step& step : {Field_Step{true, 14}, Field_Step{true, 15}, Field_Step{false, 14}}) {
        run.Send(Wheel(60, 20, step.Down));
        EXPECT_TRUE(run.Pump_Until([&] { return run.Screen().Cursor_Row() == step.Row; }, Patience_Ms))
            << "wanted the field on row " << step.Row << ", cursor on " << run.Screen().Cursor_Row();
    }
    // Two reports at once are two steps.
    run.Send(Wheel(60, 20, true) + Wheel(60, 20, true));
    EXPECT_TRUE(run.Pump_Until([&] { return run.Screen().Cursor_Row() == 16; }, Patience_Ms))
        << run.Screen().Cursor_Row();
    Lone_Esc(run);
    ASSERT_TRUE(run.Wait_Row_Without(11, "Record #"));
    Leave_With_The_Banner(run);
}

// A left click on a menu entry opens that entry, whichever is highlighted,
// whether the terminal reported the pointer's way there (xterm) or only the
// press (pterm); a click outside the entries opens the highlighted one.
TEST_F(Protedit_Pty, AClickOnAMenuEntryOpensThatEntry) {
    for (int t = 0; t < 4; ++t) board_.Write_Table(Table_Names[t], Numbered_Records(t + 1));
    struct Case {
        int Column, Row;   // the click
        bool Motion_First;  // the pointer's way there reported before the press
        int Opened;         // 1..4
    };
    const Case cases[] = {
        {5, 3, false, 1},  {29, 3, true, 1}, {12, 4, false, 2}, {20, 5, true, 3},
        {4, 6, false, 4},  {28, 6, true, 4}, {3, 5, true, 3},   {30, 4, false, 2},  // the box's brackets
        {60, 20, true, 2},  // outside: the highlighted one (Download)
        {31, 3, true, 2},   // past the menu box
    };
    ASSERT_TRUE(Start_At_Menu());
    Pty_Run& run = Run();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Column) + "," + std::to_string(c.Row));
        // The pointer's way there moves the highlight, as motion does.
        if (c.Motion_First) {
            run.Send(Point(c.Column, c.Row));
            run.Pump(200);
        }
        // Download highlighted, as the user left it.
        while (Highlighted_Entry(run) != 2) {
            run.Send(Highlighted_Entry(run) < 2 ? Down : Up);
            run.Pump(100);
        }
        run.Send(Press(c.Column, c.Row) + Release(c.Column, c.Row));
        const std::string header = std::string(Table_Names[c.Opened - 1]) + " Record #1 of " + std::to_string(c.Opened);
        ASSERT_TRUE(run.Wait_Row(11, header, Patience_Ms)) << run.Row_Utf8(11);
        Lone_Esc(run);
        ASSERT_TRUE(run.Wait_Row_Without(11, "Record #", Patience_Ms));
        // The highlight is where the click was.
        EXPECT_EQ(Highlighted_Entry(run), c.Opened);
    }
    Leave_With_The_Banner(run);
}

// A left click inside a field moves there with the cursor at the clicked
// column, or at the end of the text when the click is past it; a click
// anywhere else is the next field, as before.
TEST_F(Protedit_Pty, AClickInAFieldPutsTheCursorThere) {
    board_.Write_Table("PROT_R.DAT", Numbered_Records(1));
    ASSERT_TRUE(Open_Table("PROT_R.DAT Record #1 of 1"));
    Pty_Run& run = Run();
    struct Case {
        int Column, Row;               // the click
        int Cursor_Column, Cursor_Row;  // where the cursor then stands
    };
    // Key at 27 (one cell), file name "DRV1.EXE" from 33, description
    // "Protocol 1" from 35, command line "DRV1 %1 %2 %3" from 36.
    const Case cases[] = {
        {35, 14, 35, 14}, {33, 14, 33, 14}, {40, 14, 40, 14}, {44, 14, 41, 14},  // past the text: its end
        {27, 13, 27, 13}, {40, 15, 40, 15}, {65, 15, 45, 15}, {36, 16, 36, 16},
        {48, 16, 48, 16}, {78, 16, 49, 16},
        {10, 20, 41, 14},  // outside every field: the next one (Key to File Name), at its cursor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Column) + "," + std::to_string(c.Row));
        if (c.Row == 20) {
            // The pointer there first (its motion moves a field), then the
            // key field with Tab, then the click outside: the next field.
            run.Send(Point(c.Column, c.Row));
            run.Pump(300);
            while (run.Screen().Cursor_Row() != 13) {
                run.Send(Tab);
                run.Pump(100);
            }
            run.Send(Press(c.Column, c.Row) + Release(c.Column, c.Row));
            EXPECT_TRUE(run.Pump_Until([&] { return run.Screen().Cursor_Row() == c.Cursor_Row; }, Patience_Ms))
                << run.Screen().Cursor_Row();
            continue;
        }
        run.Send(Press(c.Column, c.Row) + Release(c.Column, c.Row));
        EXPECT_TRUE(run.Pump_Until(
            [&] { return run.Screen().Cursor_Row() == c.Cursor_Row && run.Screen().Cursor_Column() == c.Cursor_Column; },
            Patience_Ms))
            << "cursor at " << run.Screen().Cursor_Column() << "," << run.Screen().Cursor_Row();
    }
    // Typing goes where the click put the cursor.
    run.Send(Press(35, 14) + Release(35, 14));
    ASSERT_TRUE(run.Pump_Until([&] { return run.Screen().Cursor_Column() == 35; }, Patience_Ms));
    ASSERT_TRUE(run.Key("X", 14, "File Name: DRXV1.EXE")) << run.Row_Utf8(14);
    Lone_Esc(run);
    ASSERT_TRUE(run.Wait_Row_Without(11, "Record #"));
    Leave_With_The_Banner(run);
    EXPECT_EQ(board_.Table_File("PROT_R.DAT"), Table_Bytes(Numbered_Records(1)));
}

// A read-only table says so in its header while it is shown, in the
// header's colour, and the first change typed into it shows the notice on
// the prompt row again; F10 still refuses the save and the file stays.
TEST_F(Protedit_Pty, AReadOnlyTableSaysSoWhileItIsShown) {
    const std::vector<ProtocolRecord> table = Numbered_Records(4);
    board_.Write_Table("PROT_R.DAT", table);
    ts::Make_Read_Only(board_.Data("PROT_R.DAT"));
    ASSERT_TRUE(Open_Table("PROT_R.DAT Record #1 of 4  [read-only]"));
    Pty_Run& run = Run();
    const auto& s = run.Screen();
    EXPECT_EQ(s.At(41, 11).Fg, 13) << "the header's light magenta";
    EXPECT_EQ(s.At(68, 11).Glyph, U'[');
    EXPECT_EQ(s.At(68, 11).Fg, 13);
    EXPECT_EQ(s.At(78, 11).Glyph, U']');
    EXPECT_TRUE(run.Wait_Row(24, "Opened read-only: it is read-only.", Patience_Ms)) << run.Row_Utf8(24);
    // Keys that change nothing: the header stays, on every page.
    ASSERT_TRUE(run.Key(PgDn, 11, "PROT_R.DAT Record #2 of 4  [read-only]")) << run.Row_Utf8(11);
    run.Send(Tab);
    ASSERT_TRUE(run.Key("Z", 14, "File Name: DRV2.EXEZ")) << run.Row_Utf8(14);
    EXPECT_TRUE(run.Wait_Row(24, "Opened read-only: it is read-only.", Patience_Ms)) << run.Row_Utf8(24);
    ASSERT_TRUE(run.Key(F10, 24, "PROT_R.DAT was not saved: it is read-only.")) << run.Row_Utf8(24);
    run.Send(" ");
    ASSERT_TRUE(run.Wait_Row_Without(24, "was not saved", Patience_Ms));
    EXPECT_TRUE(run.Row_Has(11, "PROT_R.DAT Record #2 of 4  [read-only]")) << run.Row_Utf8(11);
    Lone_Esc(run);
    ASSERT_TRUE(run.Wait_Row_Without(11, "Record #"));
    Leave_With_The_Banner(run);
    EXPECT_EQ(board_.Table_File("PROT_R.DAT"), Table_Bytes(table));
}

// The windows that tmux (80x23 in an 80x24 terminal) and GNU screen with a
// caption and a hard status line (80x22) leave: the picture stays at the
// top, and the prompt row, row 24 of the screen, is the window's last row
// whenever it holds something; the empty rows between are left out. Where
// no empty row is left to give, the notice names the size that works.
TEST_F(Protedit_Pty, TheWholeScreenShowsInTheWindowsOfTmuxAndScreen) {
    const std::vector<ProtocolRecord> table = Numbered_Records(2);
    for (const int rows : {23, 22}) {
        SCOPED_TRACE(rows);
        board_.Write_Table("PROT_R.DAT", table);
        ts::Make_Read_Only(board_.Data("PROT_R.DAT"));
        ASSERT_TRUE(Start_At_Menu(true, Xterm, rows));
        Pty_Run& run = Run();
        EXPECT_FALSE(run.Row_Has(1, "too small"));
        const std::string top = run.Row_Utf8(1);
        EXPECT_NE(run.Row_Utf8(20).find("└──"), std::string::npos) << "the picture's last row: " << run.Row_Utf8(20);
        ASSERT_TRUE(run.Key(Enter, 11, "PROT_R.DAT Record #1 of 2  [read-only]")) << run.Row_Utf8(11);
        EXPECT_TRUE(run.Wait_Row(rows, "Opened read-only: it is read-only.", Patience_Ms)) << run.Row_Utf8(rows);
        EXPECT_EQ(run.Row_Utf8(rows - 1), "");
        EXPECT_EQ(run.Row_Utf8(1), top);
        EXPECT_EQ(run.Screen().Cursor_Row(), 13);
        ASSERT_TRUE(run.Key(Alt_D, rows, "Delete This Protocol Entry!  Are you sure? [y/N]:")) << run.Row_Utf8(rows);
        run.Send("n");
        EXPECT_TRUE(run.Wait_Row(rows, "Opened read-only: it is read-only.", Patience_Ms)) << run.Row_Utf8(rows);
        // One row less than the picture and the prompt row need.
        run.Resize(80, 20);
        EXPECT_TRUE(run.Wait_Row(1, "Terminal too small: 80x21 needed, this one is 80x20.", Patience_Ms))
            << run.Row_Utf8(1);
        run.Resize(80, rows);
        EXPECT_TRUE(run.Wait_Row(rows, "Opened read-only", Patience_Ms)) << run.Row_Utf8(rows);
        EXPECT_EQ(run.Row_Utf8(1), top);
        // Esc Esc: the menu, whose prompt row is empty again, then the banner.
        Lone_Esc(run);
        ASSERT_TRUE(run.Wait_Row_Without(11, "Record #", Patience_Ms)) << run.Row_Utf8(11);
        EXPECT_EQ(run.Row_Utf8(rows), "");
        Leave_With_The_Banner(run);
        EXPECT_EQ(run.Screen().Cursor_Row(), 3);
        EXPECT_EQ(board_.Table_File("PROT_R.DAT"), Table_Bytes(table));
        run_.reset();
    }
}

// As su runs it for another user without a terminal of that user's own
// (su -c protedit): the terminal is the streams it was given, which that
// user could not open by name. The table, root's, opens read-only; Ctrl-C
// ends the run and the terminal is given back.
TEST_F(Protedit_Pty, ThroughSuAsAnotherUserItRunsOnTheStreamsItWasGiven) {
    if (const std::string why = ts::Other_User_Unavailable(); !why.empty()) GTEST_SKIP() << why;
    const std::vector<ProtocolRecord> table = Numbered_Records(2);
    board_.Write_Table("PROT_R.DAT", table);
    namespace fs = std::filesystem;
    const fs::path home = fs::current_path();
    fs::permissions(home, fs::perms(0755));
    fs::permissions(board_.Data(""), fs::perms(0755));
    if (const std::string why = ts::Folder_Closed_To_Other_User(home.string()); !why.empty()) GTEST_SKIP() << why;
    run_.emplace(ts::Program_Path("protedit"), 80, 25, Xterm, false, std::vector<std::string>{}, 0, false, true);
    Pty_Run& run = Run();
    ASSERT_TRUE(run.Started()) << run.Start_Error();
    ASSERT_TRUE(run.Wait_Row(3, "[ Upload Protocols         ]", Patience_Ms)) << run.Row_Utf8(1) << run.Row_Utf8(2);
    ASSERT_TRUE(run.Key(Enter, 11, "PROT_R.DAT Record #1 of 2  [read-only]")) << run.Row_Utf8(11);
    run.Send(Tab);
    run.Send("edited");
    run.Pump(200);
    run.Send("\x03");
    ASSERT_TRUE(run.Wait_Exit(Patience_Ms));
    run.Pump(50);
    EXPECT_TRUE(WIFSIGNALED(run.Status()) && WTERMSIG(run.Status()) == SIGINT) << run.Status();
    EXPECT_EQ(run.What_Was_Not_Given_Back(), "");
    EXPECT_EQ(board_.Table_File("PROT_R.DAT"), Table_Bytes(table));
}

}  // namespace
}  // namespace protedit_testing
