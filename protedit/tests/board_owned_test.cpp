// Tables the editor creates belong to the board: the group of the data
// folder and the read and write bits of the board's CONFIG.BBS, and, made by
// root, the data folder's owner; whoever runs the editor, and for a table
// that an import makes too. On a board its group shares, the other tables
// (else the data folder's other files) speak for it before CONFIG.BBS. A
// table that is there keeps what it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "protedit/tests/protedit_fixture.h"
#include "testing/child_process.h"
#include "testing/identity.h"

namespace protedit_testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t Board_User = 40001;   // the board's account
constexpr gid_t Board_Group = 40002;  // its group, which the sysop is a member of

std::string Owner_Mode_Of(const fs::path& p) {
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0) return "absent";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + mode;
}

// Opens the upload table and leaves; or, when `save_anew`, has another
// program remove the table once it is open, then saves it anew with F10
// (and y to the question that a removed table asks).
void Script(Editor& e, bool save_anew) {
    e.Key(Enter());
    if (save_anew) {
        e.Meanwhile([path = e.Data("PROT_R.DAT")] { fs::remove(path); });
        e.Type("z").Ext_Key(scan::F10).Type("y");
    }
    e.Key(Esc()).Key(Esc());
}

TEST(Board_Owned, ANewTableBelongsToTheBoardAsRootAndAsAGroupMember) {
    if (const std::string why = ts::Other_User_Unavailable(); !why.empty()) GTEST_SKIP() << why;
    struct Case {
        const char* what;
        bool as_member;     // else as root
        mode_t config_mode;  // of the board's CONFIG.BBS (Board_User:Board_Group)
        bool save_anew;     // made by a save rather than by opening
        std::string made;    // owner, group and mode of PROT_R.DAT
    };
    const std::string board = std::to_string(Board_User) + ":" + std::to_string(Board_Group);
    const std::string member = std::to_string(ts::Other_User) + ":" + std::to_string(Board_Group);
    const Case cases[] = {
        {"root opens", false, 0640, false, board + " 0640"},
        {"root saves anew", false, 0660, true, board + " 0660"},
        {"root, a read-only CONFIG.BBS", false, 0444, false, board + " 0644"},
        {"member opens", true, 0660, false, member + " 0660"},
        {"member saves anew", true, 0664, true, member + " 0664"},
    };
    for (const Case& c : cases) {
        Editor e;
        ASSERT_EQ(::chmod(e.dir_.Path().c_str(), 0755), 0);
        ASSERT_EQ(::chown("CONFIG.BBS", Board_User, Board_Group), 0);
        ASSERT_EQ(::chmod("CONFIG.BBS", c.config_mode), 0);
        ASSERT_EQ(::chown("DATA", Board_User, Board_Group), 0);
        ASSERT_EQ(::chmod("DATA", 0770), 0);
        Script(e, c.save_anew);
        if (c.as_member) {
            const std::string code = ts::In_Child_As(ts::Identity{ts::Other_User, ts::Other_Group, {Board_Group}},
                                                     [&e] { return std::to_string(e.Run()); });
            EXPECT_EQ(code, "0") << c.what;
        } else {
            EXPECT_EQ(e.Run(), 0) << c.what;
        }
        EXPECT_EQ(Owner_Mode_Of(e.Data("PROT_R.DAT")), c.made) << c.what;
        EXPECT_EQ(fs::file_size(e.Data("PROT_R.DAT")), c.save_anew ? 106u : 0u) << c.what;
    }

    // A table that an import of the real program makes is the board's too.
    {
        Editor e;
        ASSERT_EQ(::chmod(e.dir_.Path().c_str(), 0755), 0);
        e.Write_Table("PROT_D.DAT", Numbered_Records(2));
        ASSERT_EQ(::chmod("CONFIG.BBS", 0640), 0);
        ASSERT_EQ(::chown("DATA", Board_User, Board_Group), 0);
        ts::Launch how;
        how.Program = ts::Program_Path("protedit");
        how.Directory = e.dir_.Path().string();
        how.Args = {"--export", "tables.txt"};
        ASSERT_EQ(ts::Run_To_End(how).Exit_Code, 0);
        fs::remove(e.Data("PROT_D.DAT"));
        how.Args = {"--import", "tables.txt"};
        const ts::Program_Run run = ts::Run_To_End(how);
        EXPECT_EQ(run.Exit_Code, 0) << run.Err;
        EXPECT_EQ(e.Table_File("PROT_D.DAT").size(), 2 * sizeof(ProtocolRecord));
        EXPECT_EQ(Owner_Mode_Of(e.Data("PROT_D.DAT")), board + " 0640");
    }

    // A table that is there is saved and keeps its owner, group and mode.
    Editor e;
    e.Write_Table("PROT_R.DAT", Numbered_Records(1));
    ASSERT_EQ(::chmod(e.Data("PROT_R.DAT").c_str(), 0600), 0);
    ASSERT_EQ(::chown("DATA", Board_User, Board_Group), 0);
    e.Key(Enter()).Type("z").Ext_Key(scan::F10).Key(Esc()).Key(Esc());
    EXPECT_EQ(e.Run(), 0);
    EXPECT_EQ(Owner_Mode_Of(e.Data("PROT_R.DAT")), "0:0 0600");
    EXPECT_EQ(e.Table_File("PROT_R.DAT")[0], 'Z');
}

// A board kept group-writable (folders 2775, files 0664) whose CONFIG.BBS
// its configuration program keeps at 0644: a table that a member of the
// group makes, by opening, by F10 or by an import, is as writable as the
// board's files beside it, so that the next member may write it too.
TEST(Board_Owned, ANewTableOfASharedBoardStaysGroupWritable) {
    if (const std::string why = ts::Other_User_Unavailable(); !why.empty()) GTEST_SKIP() << why;
    const ts::Identity member{ts::Other_User, ts::Other_Group, {Board_Group}};
    const std::string made_by_member = std::to_string(ts::Other_User) + ":" + std::to_string(Board_Group);
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, mode_t>> data;  // files in DATA beside the new PROT_R.DAT
        bool save_anew;
        const char* made;
    };
    const Case cases[] = {
        {"another table 0664, opened", {{"PROT_S.DAT", 0664}}, false, " 0664"},
        {"another table 0664, saved anew", {{"PROT_S.DAT", 0664}}, true, " 0664"},
        {"tables before the folder's other files", {{"prot_d.dat", 0664}, {"USERS", 0640}, {"MSGS", 0640}}, false,
         " 0664"},
        {"no table: the folder's other files", {{"USERS", 0660}}, false, " 0660"},
        {"nothing nearer: CONFIG.BBS", {}, false, " 0644"},
    };
    for (const Case& c : cases) {
        Editor e;
        ASSERT_EQ(::chmod(e.dir_.Path().c_str(), 02775), 0);
        ASSERT_EQ(::chown("CONFIG.BBS", Board_User, Board_Group), 0);
        ASSERT_EQ(::chmod("CONFIG.BBS", 0644), 0);
        for (const auto& [name, mode] : c.data) {
            const fs::path path = e.Data(name);
            ts::Write_File(path, std::string(106, 'x'));
            ASSERT_EQ(::chown(path.c_str(), Board_User, Board_Group), 0);
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        }
        ASSERT_EQ(::chown("DATA", Board_User, Board_Group), 0);
        ASSERT_EQ(::chmod("DATA", 02775), 0);
        Script(e, c.save_anew);
        const std::string code = ts::In_Child_As(member, [&e] { return std::to_string(e.Run()); });
        EXPECT_EQ(code, "0") << c.what;
        EXPECT_EQ(Owner_Mode_Of(e.Data("PROT_R.DAT")), made_by_member + c.made) << c.what;
    }

    // The real program's import, run by a member.
    Editor e;
    e.Write_Table("PROT_R.DAT", Numbered_Records(1));
    ASSERT_EQ(::chmod(e.dir_.Path().c_str(), 02775), 0);
    ASSERT_EQ(::chmod("CONFIG.BBS", 0644), 0);
    ASSERT_EQ(::chown("DATA", Board_User, Board_Group), 0);
    ASSERT_EQ(::chmod("DATA", 02775), 0);
    ASSERT_EQ(::chmod(e.Data("PROT_R.DAT").c_str(), 0664), 0);
    ts::Write_File("tables.txt", "[PROT_D.DAT]\nZ\tZmodem\tDSZ.COM\tDSZ port %1\n");
    ts::Launch how;
    how.Program = ts::Program_Path("protedit");
    how.Directory = e.dir_.Path().string();
    how.Args = {"--import", "tables.txt"};
    how.As_Other_User = true;
    how.Other_Identity = member;
    const ts::Program_Run run = ts::Run_To_End(how);
    ASSERT_EQ(run.Start_Error, "");
    EXPECT_EQ(run.Exit_Code, 0) << run.Err;
    EXPECT_EQ(e.Table_File("PROT_D.DAT").size(), sizeof(ProtocolRecord));
    EXPECT_EQ(Owner_Mode_Of(e.Data("PROT_D.DAT")), made_by_member + " 0664");
}

}  // namespace
}  // namespace protedit_testing
