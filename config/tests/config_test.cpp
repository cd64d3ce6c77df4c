// Loading CONFIG.BBS and the version check, for both programs' record
// sizes, on every host (what the Unix host decides, its kinds of file,
// groups and links: config_unix_test.cpp).
#include "config/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "config/tests/config_cases.h"
#include "pc/backends/headless/headless.h"
#include "pc/program.h"
#include "testing/board_files.h"
#include "testing/temp_dir.h"

using namespace testing_support;
using namespace config_cases;

namespace {

// Runs Load_Config through Load for each case and compares exit code, standard output and standard
// error. The check is plain equality with 69, so the newer 70 is refused just as 68 is, and 255 is
// the largest value the version byte can hold.
TEST_F(Config_Test, OnlyARecordOfVersion69Passes) {
    struct Case {
        const char* what;
        // An engaged but empty string is a different case from nullopt: the file then exists with
        // no bytes, Version stays 0 from the cleared record, and the run ends with 100 instead of
        // 5.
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
    // The version is the byte at offset 0, so both record sizes must give the same outcome for a
    // case, even for the file that is one byte long (0x45 is 69).
    for (std::size_t size : {Protedit_Config_Size, Sigreset_Config_Size}) {
        for (const Case& c : cases) {
            // The case before may have left it read-only, which Windows does not remove.
            std::error_code ec;
            // The error_code overload is needed because the file may be absent, as after the "no
            // file" case; the throwing form would end the test there.
            std::filesystem::permissions("CONFIG.BBS", std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ec);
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

// Compares the global Config byte for byte with the file after a load: the part read must match,
// and the rest of the record must be zero.
TEST_F(Config_Test, EachProgramReadsExactlyItsOwnRecordSize) {
    struct Case {
        const char* what;
        std::size_t file_size;
        std::size_t record_size;
    };
    // The 815-byte case must stay last, because the checks after the loop look at the Config it
    // leaves behind.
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
        // The shorter of the two sizes bounds what arrives: 3408 for either program with the
        // other's file, 3427 for the 5000-byte file, which leaves no bytes beyond to check.
        const std::size_t read = std::min(c.file_size, c.record_size);
        EXPECT_EQ(record.substr(0, read), file.substr(0, read)) << c.what;
        EXPECT_EQ(record.substr(read), std::string(sizeof Config - read, '\0')) << c.what << ": bytes beyond";
        // DataDir starts at 811 and needs its length byte plus 12 characters, so a file under 824
        // bytes cannot hold the whole path.
        if (c.file_size >= 811 + 13) {
            EXPECT_EQ(Config.DataDir.View(), "C:\\BBS\\DATA\\") << c.what;
            EXPECT_EQ(Config.AutoSigDir.View(), "C:\\BBS\\SIG\\") << c.what;
        }
    }
    // A file ending in the middle of DataDir keeps the characters it has.
    EXPECT_EQ(Config.DataDir.Length, 12);
    // Bytes 811 to 814 are the length and three characters; Chars[3] would be byte 815, just past
    // the end, so it stays zero although Length says 12.
    EXPECT_EQ(std::string(Config.DataDir.Chars, 3), "C:\\");
    EXPECT_EQ(Config.DataDir.Chars[3], '\0');
}

// A program body that reaches the version check without a file. Version is set after Init_Config,
// which clears the record.
void Check_Long_Name() {
    Init_Config(Protedit_Config_Size);
    Config.Version = 3;
    Check_Config_Version(CountedString<15>("A_VERY_LONG_NAME.BBS"));
}

// The 20-character name is cut by the CountedString<15> parameter, before the message is built.
TEST_F(Config_Test, TheMessageNamesTheFileCutTo15Characters) {
    pc::Headless_Backend headless;
    EXPECT_EQ(pc::Run_Program(headless, Check_Long_Name), 100);
    EXPECT_EQ(std::string(headless.Line_Output()), Mismatch("A_VERY_LONG_NAM", "3"));
}

}  // namespace
