// The real sigreset run by a sysop of the board's group on a board whose
// files belong to the board's account: CONFIG.BBS is only read, so reading
// it is all the sysop needs.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config/config.h"
#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/identity.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Builds the group part of the expected error text. A group without an entry in the group database
// makes getgrgid return null, and its number in decimal is used instead.
std::string Group_Name(gid_t gid) {
    const group* g = ::getgrgid(gid);
    return g != nullptr ? g->gr_name : std::to_string(gid);
}

TEST(Board_Account, AGroupMemberWhoMayReadConfigBbsButNotWriteItRunsSigreset) {
    // Giving files to root and to a second account needs privileges, so the test is skipped with
    // the reason where that account cannot be used.
    if (const std::string why = Other_User_Unavailable(); !why.empty()) GTEST_SKIP() << why;
    Temp_Dir dir;
    // The other account must be able to enter this directory to reach the board; 0755 grants that
    // without letting it write here.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string users = Bytes_Of(User("SYSOP", 1, 1)) + Bytes_Of(User("Fay", 3, 3));
    std::string reset = users;
    // The two signature words are the last four bytes of a 453-byte record. With two records these
    // are bytes 902 to 905, Fay's words; record 0 keeps its own.
    for (std::size_t i = reset.size() - 4; i < reset.size(); ++i) reset[i] = '\xFF';

    struct Case {
        mode_t config_mode;  // CONFIG.BBS of root, in the sysop's group
        int code;
        std::string out, err;
    };
    // The group digit decides each case: 4 in 0644 and 0640 lets the sysop read, 0 in 0600 does
    // not.
    const Case cases[] = {
        {0644, 0, "Re-Setting: Fay\n", ""},
        {0640, 0, "Re-Setting: Fay\n", ""},
        {0600, 5, "CONFIG.BBS not found!  Please run CONFIG.EXE to setup Brackwin!\n",
         "CONFIG.BBS not read: you may not read it (owner root, group " + Group_Name(Other_Group) +
             ", mode 0600)\n"},
    };
    for (const Case& c : cases) {
        // A successful run changes USERS, so each case rebuilds the folder to start from unreset
        // words.
        fs::remove_all("DATA");
        fs::create_directory("DATA");
        const std::string config = Config_File(Sigreset_Config_Size, 69, "DATA\\", "DATA\\");
        Write_File("CONFIG.BBS", config);
        ASSERT_EQ(::chown("CONFIG.BBS", 0, Other_Group), 0);
        ASSERT_EQ(::chmod("CONFIG.BBS", c.config_mode), 0);
        Write_File("DATA/USERS", users);
        // The account owns the folder and USERS, which leaves the mode of CONFIG.BBS as the one
        // thing that differs between cases.
        ASSERT_EQ(::chown("DATA", Other_User, Other_Group), 0);
        ASSERT_EQ(::chown("DATA/USERS", Other_User, Other_Group), 0);

        Launch how;
        how.Program = Program_Path("sigreset");
        how.As_Other_User = true;
        const Program_Run run = Run_To_End(how);
        ASSERT_EQ(run.Start_Error, "");
        EXPECT_EQ(run.Exit_Code, c.code) << std::oct << c.config_mode;
        EXPECT_EQ(run.Out, c.out) << std::oct << c.config_mode;
        EXPECT_EQ(run.Err, c.err) << std::oct << c.config_mode;
        // Comparing whole files also shows that record 0 and Fay's other bytes stayed as they
        // were.
        EXPECT_EQ(Read_File("DATA/USERS"), c.code == 0 ? reset : users) << std::oct << c.config_mode;
        EXPECT_EQ(Read_File("CONFIG.BBS"), config) << std::oct << c.config_mode;
    }
}

}  // namespace
