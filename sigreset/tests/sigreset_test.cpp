// sigreset: the signature files, the user records, and what a failing disk
// leaves behind.
// On every host (under wine too); what the Unix host decides is
// sigreset_unix_test.cpp's.
#include "sigreset/sigreset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "pc/dos_faults.h"
#include "sigreset/tests/sigreset_cases.h"
#include "testing/board_files.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using namespace sigreset_cases;

namespace {

class Sigreset_Test : public Sigreset_Board {};

TEST_F(Sigreset_Test, ResetsEveryUserButTheBoardsOwnRecord) {
    const std::string before = Users({User("SYSOP", 5, 6), User("Alice Smith", 1, 2), User("", 7, 8, 0x11),
                                      User("Bj\x94rn", 300, -300), User("Carol", -1, -1), User("", -2, 9)},
                                     "tail of a record");
    Write_File("DATA/USERS", before);
    const Expected expected = One_By_One(before, {});

    for (int pass = 1; pass <= 2; ++pass) {  // a second run gives the same lines and bytes
        const Outcome run = Run_Sigreset();
        EXPECT_EQ(run.Code, 0) << "pass " << pass;
        EXPECT_EQ(run.Out, "Re-Setting: Alice Smith\nRe-Setting: Bj\xC3\xB6rn\nRe-Setting: Carol\n") << "pass " << pass;
        EXPECT_EQ(run.Err, "") << "pass " << pass;
        EXPECT_EQ(Read_File("DATA/USERS"), expected.File) << "pass " << pass;
    }
    const std::string after = Read_File("DATA/USERS");
    EXPECT_EQ(after.substr(0, Record), before.substr(0, Record)) << "record 0 changed";
    EXPECT_EQ(after.substr(2 * Record, Record), before.substr(2 * Record, Record)) << "an empty record changed";
    EXPECT_EQ(after.substr(Record, 449), before.substr(Record, 449)) << "bytes besides the words changed";
    EXPECT_EQ(after.substr(Record + 449, 4), "\xFF\xFF\xFF\xFF");
    EXPECT_EQ(after.substr(6 * Record), "tail of a record");
    EXPECT_FALSE(fs::exists("DATA/AUTOSIG/AUTOSIG.TXT"));
    EXPECT_FALSE(fs::exists("DATA/AUTOSIG/AUTOSIG.MAP"));
}

// A line takes a short name in one move of the name field's first bytes:
// names up to that width and beyond it, to the field's 255, each show whole
// and without the field's spare bytes.
TEST_F(Sigreset_Test, NamesOfEveryLengthShowWholeAndAlone) {
    std::vector<UserRecord> records{User("SYSOP", 1, 1)};
    std::string lines;
    for (const std::size_t length : {1, 2, 31, 32, 33, 64, 254, 255}) {
        std::string name;
        for (std::size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
        records.push_back(User(name, 3, 4));
        lines += "Re-Setting: " + name + "\n";
    }
    Write_File("DATA/USERS", Users(records));
    const Outcome run = Run_Sigreset();
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Out, lines);
    EXPECT_EQ(run.Err, "");
}

TEST_F(Sigreset_Test, SmallUserFiles) {
    struct Case {
        const char* what;
        std::string users;
    };
    const Case cases[] = {
        {"empty USERS", std::string()},
        {"record 0 only", Users({User("SYSOP", 1, 1)})},
        {"record 0 and a partial one", Users({User("SYSOP", 1, 1)}, std::string(452, 'x'))},
    };
    for (const Case& c : cases) {
        Write_File("DATA/USERS", c.users);
        Write_File("DATA/AUTOSIG/AUTOSIG.TXT", "signatures");
        const Outcome run = Run_Sigreset();
        EXPECT_EQ(run.Code, 0) << c.what;
        EXPECT_EQ(run.Out, "") << c.what;
        EXPECT_EQ(run.Err, "") << c.what;
        EXPECT_EQ(Read_File("DATA/USERS"), c.users) << c.what;
        EXPECT_FALSE(fs::exists("DATA/AUTOSIG/AUTOSIG.TXT")) << c.what;
    }
}

TEST_F(Sigreset_Test, SignatureFilesAbsentOrKeptByABadConfiguration) {
    fs::remove("DATA/AUTOSIG/AUTOSIG.TXT");
    fs::remove("DATA/AUTOSIG/AUTOSIG.MAP");
    Write_File("DATA/users", Users({User("SYSOP", 1, 1), User("Eve", 4, 4)}));  // a lower-case copy
    Outcome run = Run_Sigreset();
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Out, "Re-Setting: Eve\n");
    EXPECT_EQ(run.Err, "");

    // Nothing is touched before the configuration has passed.
    Write_File("DATA/AUTOSIG/AUTOSIG.TXT", "signatures");
    Write_File("CONFIG.BBS", Config_File(Sigreset_Config_Size, 68, "DATA\\", "DATA\\AUTOSIG\\"));
    run = Run_Sigreset();
    EXPECT_EQ(run.Code, 100);
    EXPECT_TRUE(fs::exists("DATA/AUTOSIG/AUTOSIG.TXT"));
    fs::remove("CONFIG.BBS");
    run = Run_Sigreset();
    EXPECT_EQ(run.Code, 5);
    EXPECT_TRUE(fs::exists("DATA/AUTOSIG/AUTOSIG.TXT"));
}

// A file longer than a block of records, with empty records scattered in it,
// under faults at offsets in the first block, at a block's edge and in the
// words of a record: the outcome is the record-by-record one in every case
// (the failing disk is a table of write calls, so this is the pass's own
// fallback for a file the host cannot map).
TEST_F(Sigreset_Test, BlocksOfRecordsKeepTheRecordByRecordOutcome) {
    std::vector<UserRecord> records;
    // Every fifth user holds -1 already, as after a run or for a user who
    // never had a signature.
    for (int i = 0; i < 5000; ++i) {
        const bool none = i % 5 == 1;
        records.push_back(User(i % 7 == 3 ? "" : "User " + std::to_string(i),
                               none ? std::int16_t{-1} : static_cast<std::int16_t>(i), none ? -1 : 2,
                               static_cast<std::uint8_t>(i)));
    }
    const std::string before = Users(records, "xyz");

    struct Case {
        const char* what;
        std::int64_t read_fails_at;
        std::int64_t write_fails_at;
    };
    const std::int64_t block_edge = First_Of_Second_Block * static_cast<std::int64_t>(Record);
    const Case cases[] = {
        {"no fault", -1, -1},
        {"bad sector in record 10", 10 * Record + 100, -1},
        {"bad sector at a block's first byte", block_edge, -1},
        {"bad sector at a block's last byte", block_edge - 1, -1},
        {"bad sector in the last record", 4999 * Record + 452, -1},
        {"disk full in the words of record 20", -1, 20 * Record + 450},
        {"disk full at a block's first byte, which is never written", -1, block_edge},
        {"disk full at the words of a block's first user", -1, block_edge + 449},
        {"disk full in an empty record's span", -1, 3 * Record + 10},
        {"disk full in the words of a user that hold -1 already, which are not written", -1, 6 * Record + 450},
        {"disk full in the last record", -1, 4999 * Record + 449},
    };
    for (const Case& c : cases) {
        Write_File("DATA/USERS", before);
        pc::Dos_Faults faults;
        faults.Read_Fails_At = c.read_fails_at;
        faults.Write_Fails_At = c.write_fails_at;
        const Expected expected = One_By_One(before, faults);
        pc::Set_Dos_Faults(faults);
        const Outcome run = Run_Sigreset();
        EXPECT_EQ(run.Code, expected.Code) << c.what;
        EXPECT_EQ(run.Err, expected.Err) << c.what;
        EXPECT_TRUE(run.Out == expected.Out) << c.what << ": the lines differ";
        EXPECT_TRUE(Read_File("DATA/USERS") == expected.File) << c.what << ": the file differs";
    }
}

}  // namespace
