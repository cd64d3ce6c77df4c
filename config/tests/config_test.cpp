// Loading CONFIG.BBS and the version check, for both programs' record sizes.
#include "config/config.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <optional>
#include <string>

#include "pc/headless/headless.h"
#include "pc/program.h"
#include "testing/board_files.h"
#include "testing/identity.h"
#include "testing/temp_dir.h"

using namespace testing_support;

namespace {

std::size_t Size_For_Run = Sigreset_Config_Size;

void Load_Body() {
    Init_Config(Size_For_Run);
    Load_Config();
}

struct Outcome {
    int Code;
    std::string Out, Err;
};

std::string Group_Name(gid_t gid) {
    const group* g = ::getgrgid(gid);
    return g != nullptr ? g->gr_name : std::to_string(gid);
}

Outcome Load(std::size_t record_size) {
    Size_For_Run = record_size;
    pc::Headless_Backend headless;
    const int code = pc::Run_Program(headless, Load_Body);
    return {code, std::string(headless.Line_Output()), std::string(headless.Error_Output())};
}

const std::string Not_Found = "CONFIG.BBS not found!  Please run CONFIG.EXE to setup Brackwin!\n";

std::string Mismatch(const std::string& file, const std::string& version) {
    return "\nAccording to the version code in " + file + ", your system was set up using\n"
           "Brackwin version 0." + version + ", the current version is 0.69\n\n"
           "If you do not have a configuration conversion program, you must\n"
           "delete " + file + " and redo your configuration!\n";
}

class Config_Test : public ::testing::Test {
protected:
    Temp_Dir dir;
};

TEST_F(Config_Test, OnlyARecordOfVersion69Passes) {
    struct Case {
        const char* what;
        std::optional<std::string> file;  // nullopt: no CONFIG.BBS
        bool read_only;
        int code;
        std::string out, err;
    };
    const Case cases[] = {
        {"no file", std::nullopt, false, 5, Not_Found, "CONFIG.BBS not read: file not found\n"},
        // Nothing writes the configuration: a read-only one is read.
        {"read-only file", Config_File(Sigreset_Config_Size, 69, "DATA\\", ""), true, 0, "", ""},
        {"read-only, version 68", Config_File(Sigreset_Config_Size, 68, "", ""), true, 100,
         Mismatch("CONFIG.BBS", "68"), ""},
        {"empty file", std::string(), false, 100, Mismatch("CONFIG.BBS", "0"), ""},
        {"version 68", Config_File(Sigreset_Config_Size, 68, "", ""), false, 100, Mismatch("CONFIG.BBS", "68"), ""},
        {"version 7", Config_File(Sigreset_Config_Size, 7, "", ""), false, 100, Mismatch("CONFIG.BBS", "7"), ""},
        {"version 255", Config_File(Sigreset_Config_Size, 255, "", ""), false, 100, Mismatch("CONFIG.BBS", "255"),
         ""},
        {"version 70", Config_File(Sigreset_Config_Size, 70, "", ""), false, 100, Mismatch("CONFIG.BBS", "70"), ""},
        {"version 69", Config_File(Sigreset_Config_Size, 69, "", ""), false, 0, "", ""},
        {"version 69, one byte long", std::string(1, '\x45'), false, 0, "", ""},
    };
    for (std::size_t size : {Protedit_Config_Size, Sigreset_Config_Size}) {
        for (const Case& c : cases) {
            std::filesystem::remove("CONFIG.BBS");
            if (c.file) Write_File("CONFIG.BBS", *c.file);
            if (c.read_only) Make_Read_Only("CONFIG.BBS");
            const Outcome run = Load(size);
            EXPECT_EQ(run.Code, c.code) << c.what << ", record size " << size;
            EXPECT_EQ(run.Out, c.out) << c.what << ", record size " << size;
            EXPECT_EQ(run.Err, c.err) << c.what << ", record size " << size;
            if (c.file) {
                EXPECT_EQ(Read_File("CONFIG.BBS"), *c.file) << c.what << ": the file changed";
            }
        }
    }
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

TEST_F(Config_Test, EachProgramReadsExactlyItsOwnRecordSize) {
    struct Case {
        const char* what;
        std::size_t file_size;
        std::size_t record_size;
    };
    const Case cases[] = {
        {"protedit's file read by sigreset", Protedit_Config_Size, Sigreset_Config_Size},
        {"sigreset's file read by protedit", Sigreset_Config_Size, Protedit_Config_Size},
        {"a longer file", 5000, Sigreset_Config_Size},
        {"a file ending inside DataDir", 815, Protedit_Config_Size},
    };
    for (const Case& c : cases) {
        const std::string file = Config_File(c.file_size, 69, "C:\\BBS\\DATA\\", "C:\\BBS\\SIG\\", 0xA5);
        Write_File("CONFIG.BBS", file);
        Size_For_Run = c.record_size;
        pc::Headless_Backend headless;
        ASSERT_EQ(pc::Run_Program(headless, Load_Body), 0) << c.what;
        const std::string record(reinterpret_cast<const char*>(&Config), sizeof Config);
        const std::size_t read = std::min(c.file_size, c.record_size);
        EXPECT_EQ(record.substr(0, read), file.substr(0, read)) << c.what;
        EXPECT_EQ(record.substr(read), std::string(sizeof Config - read, '\0')) << c.what << ": bytes beyond";
        if (c.file_size >= 811 + 13) {
            EXPECT_EQ(Config.DataDir.View(), "C:\\BBS\\DATA\\") << c.what;
            EXPECT_EQ(Config.AutoSigDir.View(), "C:\\BBS\\SIG\\") << c.what;
        }
    }
    // A file ending in the middle of DataDir keeps the characters it has.
    EXPECT_EQ(Config.DataDir.Length, 12);
    EXPECT_EQ(std::string(Config.DataDir.Chars, 3), "C:\\");
    EXPECT_EQ(Config.DataDir.Chars[3], '\0');
}

void Check_Long_Name() {
    Init_Config(Protedit_Config_Size);
    Config.Version = 3;
    Check_Config_Version(CountedString<15>("A_VERY_LONG_NAME.BBS"));
}

TEST_F(Config_Test, TheMessageNamesTheFileCutTo15Characters) {
    pc::Headless_Backend headless;
    EXPECT_EQ(pc::Run_Program(headless, Check_Long_Name), 100);
    EXPECT_EQ(std::string(headless.Line_Output()), Mismatch("A_VERY_LONG_NAM", "3"));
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
