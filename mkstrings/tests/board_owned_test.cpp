// The real mkstrings making STRINGS.DAT on a board whose folder belongs to
// the board's account: the new file is the board's (the folder's group, the
// read and write bits of the CONFIG.BBS beside it, else of the folder less
// its execute bits; made by root, the folder's owner), whoever runs it; on a
// board whose files its group may write, the bits of those files before
// CONFIG.BBS's. A file that is there keeps its owner, group and mode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/identity.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

constexpr uid_t Board_User = 40001;   // the board's account
constexpr gid_t Board_Group = 40002;  // its group, which the sysop is a member of

struct Owner_Mode {
    uid_t User;
    gid_t Group;
    mode_t Mode;
    friend bool operator==(const Owner_Mode&, const Owner_Mode&) = default;
};

std::ostream& operator<<(std::ostream& out, const Owner_Mode& o) {
    return out << o.User << ":" << o.Group << " " << std::oct << o.Mode << std::dec;
}

Owner_Mode Owner_Mode_Of(const fs::path& p) {
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0) return {0, 0, 0};
    return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

TEST(Board_Owned, ANewStringsDatBelongsToTheBoardAsRootAndAsAGroupMember) {
    if (const std::string why = Other_User_Unavailable(); !why.empty()) GTEST_SKIP() << why;
    Temp_Dir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const Identity member{Other_User, Other_Group, {Board_Group}};
    struct Case {
        const char* what;
        bool as_member;                     // else as root
        mode_t folder_mode;                 // of the board's folder, Board_User:Board_Group
        std::optional<mode_t> config_mode;  // CONFIG.BBS beside it, Board_User:Board_Group
        Owner_Mode made;
    };
    const Case cases[] = {
        {"root, CONFIG.BBS 0660", false, 0770, 0660, {Board_User, Board_Group, 0660}},
        {"root, CONFIG.BBS 0640", false, 0775, 0640, {Board_User, Board_Group, 0640}},
        {"root, no CONFIG.BBS, folder 0750", false, 0750, std::nullopt, {Board_User, Board_Group, 0640}},
        {"root, no CONFIG.BBS, folder 2775", false, 02775, std::nullopt, {Board_User, Board_Group, 0664}},
        // A read-only CONFIG.BBS does not make the new file a read-only one.
        {"root, CONFIG.BBS 0444", false, 0770, 0444, {Board_User, Board_Group, 0644}},
        {"member, CONFIG.BBS 0660", true, 0770, 0660, {Other_User, Board_Group, 0660}},
        {"member, no CONFIG.BBS, folder 0770", true, 0770, std::nullopt, {Other_User, Board_Group, 0660}},
        // In a sticky folder others may not replace the file: nor write it.
        {"member, no CONFIG.BBS, folder 1777", true, 01777, std::nullopt, {Other_User, Board_Group, 0644}},
    };
    for (const Case& c : cases) {
        fs::remove_all("bbs");
        fs::create_directory("bbs");
        if (c.config_mode) {
            Write_File("bbs/CONFIG.BBS", std::string(10, '\0'));
            ASSERT_EQ(::chown("bbs/CONFIG.BBS", Board_User, Board_Group), 0);
            ASSERT_EQ(::chmod("bbs/CONFIG.BBS", *c.config_mode), 0);
        }
        ASSERT_EQ(::chown("bbs", Board_User, Board_Group), 0);
        ASSERT_EQ(::chmod("bbs", c.folder_mode), 0);
        Launch how;
        how.Program = Program_Path("mkstrings");
        how.Directory = (dir.Path() / "bbs").string();
        how.As_Other_User = c.as_member;
        how.Other_Identity = member;
        const Program_Run run = Run_To_End(how);
        ASSERT_EQ(run.Start_Error, "") << c.what;
        EXPECT_EQ(run.Exit_Code, 0) << c.what << ": " << run.Err;
        EXPECT_EQ(fs::file_size("bbs/STRINGS.DAT"), 181u * 81u) << c.what;
        EXPECT_EQ(Owner_Mode_Of("bbs/STRINGS.DAT"), c.made) << c.what;
    }

    // A STRINGS.DAT that is there is completed, and stays whose it was.
    fs::remove_all("bbs");
    fs::create_directory("bbs");
    ASSERT_EQ(::chown("bbs", Board_User, Board_Group), 0);
    ASSERT_EQ(::chmod("bbs", 0770), 0);
    Write_File("bbs/STRINGS.DAT", std::string(10 * 81, 'x'));
    ASSERT_EQ(::chmod("bbs/STRINGS.DAT", 0600), 0);
    Launch how;
    how.Program = Program_Path("mkstrings");
    how.Directory = (dir.Path() / "bbs").string();
    const Program_Run run = Run_To_End(how);
    EXPECT_EQ(run.Exit_Code, 0) << run.Err;
    EXPECT_EQ(fs::file_size("bbs/STRINGS.DAT"), 181u * 81u);
    EXPECT_EQ(Owner_Mode_Of("bbs/STRINGS.DAT"), (Owner_Mode{0, 0, 0600}));
}

// A board its group shares: the board's files in the home speak for it
// before CONFIG.BBS, which its configuration program keeps to its owner. A
// member of the group makes STRINGS.DAT; the next member may write it.
TEST(Board_Owned, ANewStringsDatTakesTheBitsOfTheBoardsFilesInTheHome) {
    if (const std::string why = Other_User_Unavailable(); !why.empty()) GTEST_SKIP() << why;
    Temp_Dir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const Identity member{Other_User, Other_Group, {Board_Group}};
    struct File {
        const char* name;
        mode_t mode;
    };
    struct Case {
        const char* what;
        mode_t folder_mode;
        std::vector<File> files;  // in the home, Board_User:Board_Group; CONFIG.BBS among them
        mode_t made;
    };
    const Case cases[] = {
        {"group-writable files, CONFIG.BBS 0644", 02775,
         {{"CONFIG.BBS", 0644}, {"USERS.DAT", 0664}, {"MENU.BBS", 0664}, {"BBS.EXE", 0775}}, 0664},
        {"nothing but CONFIG.BBS", 02775, {{"CONFIG.BBS", 0644}}, 0644},
        {"the bits the most files have", 02770,
         {{"CONFIG.BBS", 0640}, {"A.DAT", 0660}, {"B.DAT", 0660}, {"C.DAT", 0600}}, 0660},
        {"a tie: the fewer bits", 02775, {{"CONFIG.BBS", 0664}, {"A.DAT", 0664}, {"B.DAT", 0644}}, 0644},
        // A save's temporary copy is hidden and its saver's own.
        {"hidden files do not count", 02775, {{"CONFIG.BBS", 0640}, {".A.DAT.x1y2z3", 0666}}, 0640},
        // In a sticky folder the files are anybody's, not the board's.
        {"a sticky folder's files do not count", 01777, {{"CONFIG.BBS", 0660}, {"X.DAT", 0666}}, 0660},
    };
    for (const Case& c : cases) {
        fs::remove_all("bbs");
        fs::create_directory("bbs");
        fs::create_directory("bbs/DATA");  // a folder among the files: no file to take bits from
        for (const File& f : c.files) {
            const std::string path = std::string("bbs/") + f.name;
            Write_File(path, std::string(10, '\0'));
            ASSERT_EQ(::chown(path.c_str(), Board_User, Board_Group), 0);
            ASSERT_EQ(::chmod(path.c_str(), f.mode), 0);
        }
        ASSERT_EQ(::chown("bbs", Board_User, Board_Group), 0);
        ASSERT_EQ(::chmod("bbs", c.folder_mode), 0);
        Launch how;
        how.Program = Program_Path("mkstrings");
        how.Directory = (dir.Path() / "bbs").string();
        how.As_Other_User = true;
        how.Other_Identity = member;
        const Program_Run run = Run_To_End(how);
        ASSERT_EQ(run.Start_Error, "") << c.what;
        EXPECT_EQ(run.Exit_Code, 0) << c.what << ": " << run.Err;
        EXPECT_EQ(Owner_Mode_Of("bbs/STRINGS.DAT"), (Owner_Mode{Other_User, Board_Group, c.made})) << c.what;
    }
}

}  // namespace
