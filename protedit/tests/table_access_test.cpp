// Tables the editor may not treat as its own: one that can be read but not
// written opens for viewing and says so; one that cannot be read is not
// opened and nothing is made in its place; one that another program changed
// since it was opened is not overwritten unasked. Also as another user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "protedit/tests/protedit_fixture.h"
#include "testing/identity.h"

namespace protedit_testing {
namespace {

// The user that the cases of "another user" run as (testing_support::In_Child_As).
constexpr uid_t Nobody = 65534;
constexpr gid_t Nogroup = 65534;

namespace fs = std::filesystem;

// Back in the menu, the prompt row as the menu left it.
void Expect_Menu(const Editor& e, const std::string& what) {
    EXPECT_EQ(e.Cells(11, 40, 79), std::string(40, ' ')) << what << ": a record header is shown";
    Expect_Prompt_Row_Restored(e, what);
}

const std::string Read_Only_Notice = "Opened read-only: it is read-only.";

TEST(Read_Only_Table, OpensForViewingSaysWhyAndIsNotSaved) {
    const std::vector<ProtocolRecord> two = Numbered_Records(2);
    struct Stage {
        const char* Name;
        void (*Keys)(Editor&);
        const char* Header;      // nullptr: back in the menu
        std::string Prompt_Row;  // when in the table
    };
    const Stage stages[] = {
        {"opened", [](Editor&) {}, "PROT_R.DAT Record #1 of 2  [read-only]", Read_Only_Notice},
        {"paged and edited", [](Editor& e) { e.Ext_Key(scan::PgDn).Type("q"); }, "PROT_R.DAT Record #2 of 2  [read-only]",
         Read_Only_Notice},
        {"a question answered no",
         [](Editor& e) { e.Ext_Key(scan::Alt_D).Type("n"); }, "PROT_R.DAT Record #1 of 2  [read-only]", Read_Only_Notice},
        {"F10", [](Editor& e) { e.Type("q").Ext_Key(scan::F10); }, "PROT_R.DAT Record #1 of 2  [read-only]",
         "PROT_R.DAT was not saved: it is read-only.  Press a key."},
        {"F10, then a key", [](Editor& e) { e.Type("q").Ext_Key(scan::F10).Ext_Key(scan::Home); },
         "PROT_R.DAT Record #1 of 2  [read-only]", Read_Only_Notice},
        {"left with Esc", [](Editor& e) { e.Type("q").Ext_Key(scan::F10).Ext_Key(scan::Home).Key(Esc()); },
         nullptr, ""},
    };
    for (const Stage& s : stages) {
        Editor e;
        e.Write_Table("PROT_R.DAT", two);
        ts::Make_Read_Only(e.Data("PROT_R.DAT"));
        e.Key(Enter());
        s.Keys(e);
        e.Run_Until_Waiting();
        if (s.Header) {
            EXPECT_EQ(e.Header(), s.Header) << s.Name;
            Expect_Prompt_Row(e, s.Prompt_Row, s.Name);
        } else {
            Expect_Menu(e, s.Name);
        }
        EXPECT_EQ(e.Table_File("PROT_R.DAT"), Table_Bytes(two)) << s.Name;
    }
    // The entries are the file's.
    Editor e;
    e.Write_Table("PROT_R.DAT", two);
    ts::Make_Read_Only(e.Data("PROT_R.DAT"));
    e.Key(Enter()).Ext_Key(scan::PgDn);
    e.Run_Until_Waiting();
    EXPECT_EQ(e.File_Name_Field(), "DRV2.EXE    ");
    EXPECT_EQ(e.Description_Field(), "Protocol 2" + std::string(21, ' '));
}

// The header's mark fits beside two-digit numbers with one blank before it.
TEST(Read_Only_Table, TheHeaderMarkFitsAFullTable) {
    Editor e;
    e.Write_Table("PROT_R.DAT", Numbered_Records(15));
    ts::Make_Read_Only(e.Data("PROT_R.DAT"));
    e.Key(Enter());
    for (int i = 0; i < 9; ++i) e.Ext_Key(scan::PgDn);
    e.Run_Until_Waiting();
    EXPECT_EQ(e.Header(), "PROT_R.DAT Record #10 of 15 [read-only]");
}

struct Unreadable_Case {
    const char* Name;
    void (*Make)(const Editor&);  // puts the thing at DATA/PROT_R.DAT
    const char* Reason;
};

const Unreadable_Case Unreadable[] = {
    {"a folder", [](const Editor& e) { fs::create_directory(e.Data("PROT_R.DAT")); }, "it is a folder"},
    {"a FIFO", [](const Editor& e) { ASSERT_EQ(::mkfifo(e.Data("PROT_R.DAT").c_str(), 0644), 0); }, "it is a FIFO"},
    {"a link to a device", [](const Editor& e) { fs::create_symlink("/dev/null", e.Data("PROT_R.DAT")); },
     "it is a device"},
};

TEST(Unreadable_Table, IsNotOpenedTheMenuReturnsAndNothingIsMade) {
    for (const Unreadable_Case& c : Unreadable) {
        for (const bool dismissed : {false, true}) {
            Editor e;
            c.Make(e);
            const fs::file_type before = fs::symlink_status(e.Data("PROT_R.DAT")).type();
            e.Key(Enter());
            if (dismissed) e.Click(1).Ext_Key(scan::Down);
            e.Run_Until_Waiting();
            if (!dismissed) {
                Expect_Prompt_Row(e, std::string("PROT_R.DAT cannot be opened: ") + c.Reason + ".  Press a key.",
                                  c.Name);
                EXPECT_EQ(e.Cells(11, 40, 79), std::string(40, ' ')) << c.Name << ": a record header is shown";
            } else {
                Expect_Menu(e, c.Name);
                EXPECT_EQ(e.screen_.Attribute(5, 4), 0x1F) << c.Name << ": the menu does not take keys";
            }
            EXPECT_EQ(fs::symlink_status(e.Data("PROT_R.DAT")).type(), before) << c.Name;
            std::vector<fs::path> names;
            for (const auto& f : fs::directory_iterator(e.Data(""))) names.push_back(f.path().filename());
            EXPECT_EQ(names, std::vector<fs::path>{"PROT_R.DAT"}) << c.Name;
        }
    }
}

// A data folder that cannot be reached is not an empty table: the table is
// refused as an unreadable one, nothing is made, and a drive that cannot be
// found is named on standard error once the terminal is back.
TEST(Unreachable_Data_Folder, IsRefusedLikeAnUnreadableTableAndNothingIsMade) {
    struct Case {
        const char* Data_Dir;
        std::string Reason;
        std::string Err;
    };
    const Case cases[] = {
        {"GONE\\", "path not found (no folder GONE\\)", ""},
        // Too long for the row: the folder in brackets goes to standard error.
        {"DATA\\GONE\\", "path not found",
         "protedit: DATA\\GONE\\PROT_R.DAT cannot be opened: path not found (no folder DATA\\GONE\\)\n"},
        {"C:\\OTHER\\DATA\\", "invalid drive: set BRACKWIN_DRIVE_C",
         "C:\\OTHER\\DATA\\PROT_R.DAT is on drive C:, which is mapped to no folder: set "
         "BRACKWIN_DRIVE_C=<folder>, the host folder that is C:\\\n"},
    };
    for (const Case& c : cases) {
        Editor e;
        ts::Write_File("CONFIG.BBS", ts::Config_File(Protedit_Config_Size, Config_Version, c.Data_Dir, ""));
        e.Key(Enter());
        e.Run_Until_Waiting();
        Expect_Prompt_Row(e, "PROT_R.DAT cannot be opened: " + c.Reason + ".  Press a key.", c.Data_Dir);
        EXPECT_EQ(e.Cells(11, 40, 79), std::string(40, ' ')) << c.Data_Dir << ": a record header is shown";
        // A key takes the message away; Esc then leaves the menu.
        Editor again;
        ts::Write_File("CONFIG.BBS", ts::Config_File(Protedit_Config_Size, Config_Version, c.Data_Dir, ""));
        again.Key(Enter()).Key(Esc()).Key(Esc());
        EXPECT_EQ(again.Run(), 0) << c.Data_Dir;
        EXPECT_EQ(std::string(again.screen_.Error_Output()), c.Err) << c.Data_Dir;
        std::vector<fs::path> names;
        for (const auto& f : fs::recursive_directory_iterator(again.dir_.Path()))
            names.push_back(fs::relative(f.path(), again.dir_.Path()));
        EXPECT_EQ(names.size(), 2u) << c.Data_Dir << ": something was made beside CONFIG.BBS and DATA";
    }
}

// The table that another program leaves, and what it does to the file.
struct Change_Case {
    const char* Name;
    bool Loaded_Absent;                  // no file when the table was opened
    void (*Change)(const fs::path& table);
    std::optional<std::string> Theirs;   // the file after the change; nullopt: none
};

std::string Their_Table() { return Table_Bytes({ts::Protocol('T', "Theirs", "THEIRS.EXE", "theirs %3")}); }

const Change_Case Changes[] = {
    {"a second editor saved its table", false, [](const fs::path& t) { ts::Write_File(t, Their_Table()); },
     Their_Table()},
    {"removed", false, [](const fs::path& t) { fs::remove(t); }, std::nullopt},
    {"made where there was none", true, [](const fs::path& t) { ts::Write_File(t, Their_Table()); },
     Their_Table()},
};

std::string Question() { return "Another program changed PROT_R.DAT since it was opened. Overwrite it? [y/N]: "; }

TEST(Changed_On_Disk, F10AsksAndOnlyYesOverwrites) {
    struct Answer {
        const char* Name;
        void (*Give)(Editor&);
        bool Overwrites;
    };
    const Answer answers[] = {
        {"y", [](Editor& e) { e.Type("y"); }, true},
        {"Y", [](Editor& e) { e.Type("Y"); }, true},
        {"n", [](Editor& e) { e.Type("n"); }, false},
        {"Enter", [](Editor& e) { e.Key(Enter()); }, false},
        {"a click", [](Editor& e) { e.Click(1); }, false},
        {"Esc", [](Editor& e) { e.Key(Esc()); }, false},
    };
    const std::vector<ProtocolRecord> mine_before = Numbered_Records(2);
    std::vector<ProtocolRecord> mine = mine_before;
    mine[0].Key = 'Z';
    ProtocolRecord typed{};
    typed.Key = 'Z';
    for (const Change_Case& c : Changes) {
        const std::string edited = c.Loaded_Absent ? Table_Bytes({typed}) : Table_Bytes(mine);
        // The question, on the entry, before any answer.
        {
            Editor e;
            if (!c.Loaded_Absent) e.Write_Table("PROT_R.DAT", mine_before);
            const fs::path table = e.Data("PROT_R.DAT");
            e.Key(Enter()).Meanwhile([&c, table] { c.Change(table); }).Type("z").Ext_Key(scan::F10);
            e.Run_Until_Waiting();
            Expect_Prompt_Row(e, Question(), c.Name);
            // The header is still the one drawn when the entry was shown.
            EXPECT_EQ(e.Header(), c.Loaded_Absent ? "PROT_R.DAT Record #1 of 0" : "PROT_R.DAT Record #1 of 2")
                << c.Name;
        }
        for (const Answer& a : answers) {
            const std::string what = std::string(c.Name) + ", answered " + a.Name;
            Editor e;
            if (!c.Loaded_Absent) e.Write_Table("PROT_R.DAT", mine_before);
            const fs::path table = e.Data("PROT_R.DAT");
            e.Key(Enter()).Meanwhile([&c, table] { c.Change(table); }).Type("z").Ext_Key(scan::F10);
            a.Give(e);
            e.Run_Until_Waiting();
            if (a.Overwrites) {
                Expect_Menu(e, what);
                EXPECT_EQ(e.Table_File("PROT_R.DAT"), edited) << what;
                continue;
            }
            // Nothing written; the editor stays on the entry with the edits.
            EXPECT_EQ(e.Header(), c.Loaded_Absent ? "PROT_R.DAT Record #1 of 1" : "PROT_R.DAT Record #1 of 2")
                << what;
            EXPECT_EQ(e.Key_Field(), "Z") << what;
            EXPECT_EQ(e.Row(24), std::string(80, ' ')) << what;
            EXPECT_EQ(fs::exists(table), c.Theirs.has_value()) << what;
            if (c.Theirs) {
                EXPECT_EQ(e.Table_File("PROT_R.DAT"), *c.Theirs) << what;
            }
        }
    }
}

TEST(Changed_On_Disk, TheQuestionComesAgainAtTheNextF10AndIgnoresMouseMoves) {
    Editor e;
    e.Write_Table("PROT_R.DAT", Numbered_Records(2));
    const fs::path table = e.Data("PROT_R.DAT");
    e.Key(Enter()).Meanwhile([table] { ts::Write_File(table, Their_Table()); });
    e.Ext_Key(scan::F10).Type("n").Ext_Key(scan::F10).Mouse_Move(0, -1).Mouse_Move(-1, 0);
    e.Run_Until_Waiting();
    Expect_Prompt_Row(e, Question(), "the second F10");
    EXPECT_EQ(e.Table_File("PROT_R.DAT"), Their_Table());
}

TEST(Changed_On_Disk, AFileNobodyTouchedIsSavedWithoutAQuestion) {
    // Read by another program, and rewritten with the same bytes and time.
    Editor e;
    e.Write_Table("PROT_R.DAT", Numbered_Records(2));
    const fs::path table = e.Data("PROT_R.DAT");
    e.Key(Enter()).Meanwhile([table] {
        struct stat st {};
        ::stat(table.c_str(), &st);
        ts::Write_File(table, ts::Read_File(table));
        const timespec times[2] = {st.st_mtim, st.st_mtim};
        ::utimensat(AT_FDCWD, table.c_str(), times, 0);
    });
    e.Type("z").Ext_Key(scan::F10);
    e.Run_Until_Waiting();
    Expect_Menu(e, "saved");
    std::vector<ProtocolRecord> mine = Numbered_Records(2);
    mine[0].Key = 'Z';
    EXPECT_EQ(e.Table_File("PROT_R.DAT"), Table_Bytes(mine));
}

// The cases of another user run the editor in a child process as nobody, on
// a board that root made, and bring back what the screen showed: the prompt
// row and the record header.
std::string Run_As_Nobody(Editor& e) {
    // Nobody may enter the board, and the configuration is nobody's (it is
    // opened for reading and writing).
    fs::permissions(e.dir_.Path(), fs::perms(0755));
    if (::chown("CONFIG.BBS", Nobody, Nogroup) != 0) return "(CONFIG.BBS not given to nobody)";
    return testing_support::In_Child_As({Nobody, Nogroup, {}}, [&e] {
        try {
            e.Run();
        } catch (const pc::Script_Exhausted&) {
        }
        return e.Row(24) + "|" + e.Header();
    });
}

TEST(As_Another_User, ATableOfRootThatNobodyMayReadOpensForViewing) {
    if (const std::string why = testing_support::Other_User_Unavailable(); !why.empty()) GTEST_SKIP() << why;
    const std::vector<ProtocolRecord> three = Numbered_Records(3);
    struct Case {
        const char* Name;
        void (*Keys)(Editor&);
        std::string Seen;
    };
    const Case cases[] = {
        {"opened and paged", [](Editor& e) { e.Key(Enter()).Ext_Key(scan::PgDn); },
         Centred("Opened read-only: you may not write it (owner root, group root, mode 0644).") + "|PROT_R.DAT Record #2 of 3  [read-only]"},
        {"appended to and F10",
         [](Editor& e) { e.Key(Enter()).Ext_Key(scan::Alt_A).Type("y").Type("n").Ext_Key(scan::F10); },
         Centred("PROT_R.DAT was not saved: you may not write it.  Press a key.") + "|PROT_R.DAT Record #4 of 4  [read-only]"},
    };
    for (const Case& c : cases) {
        Editor e;
        e.Write_Table("PROT_R.DAT", three);
        fs::permissions(e.Data("PROT_R.DAT"), fs::perms(0644));
        // A folder that everyone may write: a rename could still replace the table.
        fs::permissions(e.Data(""), fs::perms(0777));
        c.Keys(e);
        EXPECT_EQ(Run_As_Nobody(e), c.Seen) << c.Name;
        EXPECT_EQ(e.Table_File("PROT_R.DAT"), Table_Bytes(three)) << c.Name;
        struct stat st {};
        ASSERT_EQ(::stat(e.Data("PROT_R.DAT").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u) << c.Name;
        std::size_t names = 0;
        for ([[maybe_unused]] const auto& f : fs::directory_iterator(e.Data(""))) ++names;
        EXPECT_EQ(names, 1u) << c.Name;
    }
}

TEST(As_Another_User, ATableOfRootThatNobodyMayNotReadIsRefused) {
    if (const std::string why = testing_support::Other_User_Unavailable(); !why.empty()) GTEST_SKIP() << why;
    Editor e;
    e.Write_Table("PROT_R.DAT", Numbered_Records(3));
    fs::permissions(e.Data("PROT_R.DAT"), fs::perms(0600));
    fs::permissions(e.Data(""), fs::perms(0777));
    e.Key(Enter());
    EXPECT_EQ(Run_As_Nobody(e), Centred("PROT_R.DAT cannot be opened: you may not read it.  Press a key.") + "|");
    EXPECT_EQ(e.Table_File("PROT_R.DAT"), Table_Bytes(Numbered_Records(3)));
    std::size_t names = 0;
    for ([[maybe_unused]] const auto& f : fs::directory_iterator(e.Data(""))) ++names;
    EXPECT_EQ(names, 1u);
}

// Root on a board whose data folder the board's own account may write: a
// link that account made is not followed to a file of root's, and a second
// name of that account's table is not written through. The row says what
// matters; standard error, once the terminal is back, names the link and the
// owners the row had no room for.
TEST(As_Another_User, RootDoesNotFollowALinkOfAnotherUser) {
    if (const std::string why = testing_support::Other_User_Unavailable(); !why.empty()) GTEST_SKIP() << why;
    const passwd* account = ::getpwuid(Nobody);
    const std::string nobody = account != nullptr ? account->pw_name : std::to_string(Nobody);
    struct Case {
        const char* What;
        bool Symbolic;  // else a second hard link of the board account's table
        void (*Keys)(Editor&);
        std::string Row, Error;
    };
    const Case cases[] = {
        {"symbolic link to root's file", true, [](Editor&) {},
         "PROT_R.DAT cannot be opened: refused symbolic link.  Press a key.",
         " cannot be opened: refused symbolic link (DATA/PROT_R.DAT is owned by " + nobody + ", its target by root)\n"},
        {"second hard link, saved", false, [](Editor& e) { e.Type("Q").Ext_Key(scan::F10); },
         "PROT_R.DAT was not saved: it has 2 hard links and another owner.  Press a key.",
         " was not saved: it has 2 hard links and another owner (" + nobody + ")\n"},
    };
    for (const Case& c : cases) {
        Editor board;
        ts::Temp_Dir outside;
        const fs::path target = outside.Path() / "secret";
        const std::string secret = Table_Bytes(Numbered_Records(1));
        ts::Write_File(target, secret);
        fs::current_path(board.dir_.Path());
        if (c.Symbolic) {
            fs::create_symlink(target, board.Data("PROT_R.DAT"));
            ASSERT_EQ(::lchown(board.Data("PROT_R.DAT").c_str(), Nobody, Nogroup), 0);
        } else {
            ASSERT_EQ(::chown(target.c_str(), Nobody, Nogroup), 0);
            fs::create_hard_link(target, board.Data("PROT_R.DAT"));
        }
        board.Key(Enter());
        c.Keys(board);
        board.Run_Until_Waiting();
        EXPECT_EQ(board.Row(24), Centred(c.Row)) << c.What;
        // Standard error names the table's host file too.
        EXPECT_EQ(board.screen_.Error_Output(),
                  "protedit: " + ts::Shown_In_Board("DATA\\PROT_R.DAT", "DATA/PROT_R.DAT") + c.Error)
            << c.What;
        EXPECT_EQ(ts::Read_File(target), secret) << c.What;
        EXPECT_EQ(fs::is_symlink(board.Data("PROT_R.DAT")), c.Symbolic) << c.What;
    }
}

}  // namespace
}  // namespace protedit_testing
