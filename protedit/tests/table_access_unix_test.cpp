// Tables the editor may not treat as its own, as only the Unix host makes
// them: a FIFO or a device where the table should be, a drive that no
// folder maps, a table rewritten with its time put back to the nanosecond,
// and tables of root as another user sees them (what every host does:
// table_access_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "protedit/tests/protedit_fixture.h"
#include "protedit/tests/table_access_cases.h"
#include "testing/identity.h"

namespace protedit_testing {
namespace {

// The user that the cases of "another user" run as (testing_support::In_Child_As).
constexpr uid_t Nobody = 65534;
constexpr gid_t Nogroup = 65534;

namespace fs = std::filesystem;

TEST(Unreadable_Table, AFifoOrADeviceIsNotOpenedTheMenuReturnsAndNothingIsMade) {
    const Unreadable_Case cases[] = {
        {"a FIFO", [](const Editor& e) { ASSERT_EQ(::mkfifo(e.Data("PROT_R.DAT").c_str(), 0644), 0); },
         "it is a FIFO"},
        {"a link to a device", [](const Editor& e) { fs::create_symlink("/dev/null", e.Data("PROT_R.DAT")); },
         "it is a device"},
    };
    for (const Unreadable_Case& c : cases) Expect_Unreadable_Table_Refused(c);
}

// A drive that no setting maps and the current folder does not give names
// the setting to make on standard error once the terminal is back.
TEST(Unreachable_Data_Folder, OnADriveThatNoFolderMapsIsRefused) {
    Expect_Unreachable_Data_Folder_Refused(
        {"C:\\OTHER\\DATA\\", "invalid drive: set BRACKWIN_DRIVE_C",
         "C:\\OTHER\\DATA\\PROT_R.DAT is on drive C:, which is mapped to no folder: set "
         "BRACKWIN_DRIVE_C=<folder>, the host folder that is C:\\\n"});
}

// A table that another program read, and rewrote with the same bytes and
// modification time, is saved without a question. (The time is put back to
// the nanosecond here; Windows' std::filesystem sets it to the second only.)
TEST(Changed_On_Disk, AFileNobodyTouchedIsSavedWithoutAQuestion) {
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
