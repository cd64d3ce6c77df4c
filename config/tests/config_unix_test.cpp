// Loading CONFIG.BBS on the Unix host: what is no file to read (a FIFO, a
// link), a group member who may only read it, root and another user's link.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config/config.h"
#include "config/tests/config_cases.h"
#include "testing/board_files.h"
#include "testing/identity.h"
#include "testing/temp_dir.h"

using namespace testing_support;
using namespace config_cases;

namespace {

std::string Group_Name(gid_t gid) {
    const group* g = ::getgrgid(gid);
    return g != nullptr ? g->gr_name : std::to_string(gid);
}

TEST_F(Config_Test, WhatIsNoFileToReadIsRefusedWithTheReason) {
    struct Case {
        const char* what;
        void (*make)();  // puts the thing at CONFIG.BBS
        std::string err;
        const char* host_name = "";  // the host's name for it, where it differs
    };
    const Case cases[] = {
        {"a folder", [] { std::filesystem::create_directory("CONFIG.BBS"); }, "it is a folder"},
        {"a FIFO, never waited on", [] { ASSERT_EQ(::mkfifo("CONFIG.BBS", 0644), 0); }, "it is a FIFO"},
        {"a link to nothing", [] { std::filesystem::create_symlink("GONE.BBS", "CONFIG.BBS"); }, "file not found"},
        // Found ignoring case: the host's name is said beside the DOS one.
        {"a folder config.bbs", [] { std::filesystem::create_directory("config.bbs"); },
         "it is a folder", "config.bbs"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all("CONFIG.BBS");
        std::filesystem::remove_all("config.bbs");
        c.make();
        const Outcome run = Load(Protedit_Config_Size);
        EXPECT_EQ(run.Code, 5) << c.what;
        EXPECT_EQ(run.Out, Not_Found) << c.what;
        const std::string name = *c.host_name == '\0' ? "CONFIG.BBS" : Shown_In_Board("CONFIG.BBS", c.host_name);
        EXPECT_EQ(run.Err, name + " not read: " + c.err + "\n") << c.what;
    }
}

// The board's CONFIG.BBS belongs to its account, and a sysop in its group
// may read it but not write it: that is enough to run. One nobody may read
// is refused with the owner, group and mode.
TEST_F(Config_Test, AGroupMemberWhoMayOnlyReadItLoadsIt) {
    if (const std::string why = Other_User_Unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string file = Config_File(Sigreset_Config_Size, 69, "DATA\\", "");
    Write_File("CONFIG.BBS", file);
    ASSERT_EQ(::chown("CONFIG.BBS", 0, Other_Group), 0);
    struct Case {
        mode_t mode;
        int code;
        std::string out, err;
    };
    const Case cases[] = {
        {0644, 0, "", ""},
        {0640, 0, "", ""},
        {0600, 5, Not_Found, "CONFIG.BBS not read: you may not read it (owner root, group " +
                                 Group_Name(Other_Group) + ", mode 0600)\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::chmod("CONFIG.BBS", c.mode), 0);
        const std::string seen = In_Child_As(Identity{}, [] {
            const Outcome run = Load(Sigreset_Config_Size);
            return std::to_string(run.Code) + "|" + run.Out + "|" + run.Err;
        });
        EXPECT_EQ(seen, std::to_string(c.code) + "|" + c.out + "|" + c.err) << std::oct << c.mode;
        EXPECT_EQ(Read_File("CONFIG.BBS"), file);
    }
}

// Run as root in a board home the board's account may write: CONFIG.BBS as
// that account's link to a file of root's is not read, and the link is named.
TEST_F(Config_Test, AsRootALinkOfAnotherUserInItsPlaceIsNotRead) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the link rules are root's: needs root";
    }
    Write_File("ROOTS.BBS", Config_File(Sigreset_Config_Size, 69, "DATA\\", ""));
    struct Case {
        uid_t link_owner;
        int code;
        std::string out, err;
    };
    const Case cases[] = {
        {40001, 5, Not_Found, "CONFIG.BBS not read: refused symbolic link (CONFIG.BBS is owned by 40001, its target by root)\n"},
        {0, 0, "", ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove("CONFIG.BBS");
        std::filesystem::create_symlink("ROOTS.BBS", "CONFIG.BBS");
        ASSERT_EQ(::lchown("CONFIG.BBS", c.link_owner, c.link_owner), 0);
        Size_For_Run = Sigreset_Config_Size;
        pc::Headless_Backend headless;
        const int code = pc::Run_Program(headless, Load_Body);
        EXPECT_EQ(code, c.code) << c.link_owner;
        EXPECT_EQ(headless.Line_Output(), c.out) << c.link_owner;
        EXPECT_EQ(headless.Error_Output(), c.err) << c.link_owner;
    }
}

}  // namespace
