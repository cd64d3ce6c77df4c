// sigreset: the signature files, the user records, and what a failing disk
// leaves behind.
#include "sigreset/sigreset.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "pc/dos.h"
#include "pc/headless/headless.h"
#include "pc/host_files.h"
#include "pc/program.h"
#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

constexpr std::size_t Record = User_Record_Size;

struct Outcome {
    int Code;
    std::string Out;
    std::string Err;
};

Outcome Run_Sigreset() {
    pc::Headless_Backend headless;
    const int code = pc::Run_Program(headless, Sigreset_Main);
    return {code, std::string(headless.Line_Output()), std::string(headless.Error_Output())};
}

std::string Users(const std::vector<UserRecord>& records, const std::string& tail = "") {
    std::string bytes;
    for (const UserRecord& r : records) bytes += Bytes_Of(r);
    return bytes + tail;
}

// What going through the records one at a time gives, with the file layer's
// faults applied to each record's own read and write: the file afterwards,
// the lines, the error line and the exit code.
struct Expected {
    std::string File;
    std::string Out;
    std::string Err;
    int Code = 0;
};
Expected One_By_One(std::string file, const pc::Dos_Faults& faults) {
    Expected e;
    const std::size_t records = file.size() / Record;
    for (std::size_t n = 1; n < records; ++n) {
        const std::size_t at = n * Record;
        if (faults.Read_Fails_At >= 0 && static_cast<std::size_t>(faults.Read_Fails_At) >= at &&
            static_cast<std::size_t>(faults.Read_Fails_At) < at + Record) {
            e.Err = "sigreset: cannot read record " + std::to_string(n) + " of USERS: disk read error\n";
            e.Code = Exit_Record_Error;
            break;
        }
        const auto length = static_cast<unsigned char>(file[at]);
        if (length == 0) continue;
        e.Out += "Re-Setting: " + file.substr(at + 1, length) + "\n";
        std::string changed = file.substr(at, Record);
        std::memset(changed.data() + 449, 0xFF, 4);
        std::size_t written = Record;
        if (faults.Write_Fails_At >= 0 && static_cast<std::size_t>(faults.Write_Fails_At) >= at &&
            static_cast<std::size_t>(faults.Write_Fails_At) < at + Record)
            written = static_cast<std::size_t>(faults.Write_Fails_At) - at;
        file.replace(at, written, changed.substr(0, written));
        if (written < Record) {
            e.Err = "sigreset: cannot write record " + std::to_string(n) + " of USERS: disk full\n";
            e.Code = Exit_Record_Error;
            break;
        }
    }
    e.File = file;
    return e;
}

class Sigreset_Test : public ::testing::Test {
protected:
    void SetUp() override {
        pc::Init_Dos();
        fs::create_directories("DATA/AUTOSIG");
        Write_File("CONFIG.BBS", Config_File(Sigreset_Config_Size, 69, "DATA\\", "DATA\\AUTOSIG\\", 0x33));
        Write_File("DATA/AUTOSIG/AUTOSIG.TXT", "signatures");
        Write_File("DATA/AUTOSIG/AUTOSIG.MAP", "map");
    }
    void TearDown() override { pc::Init_Dos(); }
    Temp_Dir dir;
};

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

TEST_F(Sigreset_Test, SmallAndMissingUserFiles) {
    struct Case {
        const char* what;
        std::optional<std::string> users;  // nullopt: no USERS
        std::string out;
    };
    const Case cases[] = {
        {"no USERS", std::nullopt, "Error opening USERS.\n"},
        {"empty USERS", std::string(), ""},
        {"record 0 only", Users({User("SYSOP", 1, 1)}), ""},
        {"record 0 and a partial one", Users({User("SYSOP", 1, 1)}, std::string(452, 'x')), ""},
    };
    for (const Case& c : cases) {
        fs::remove("DATA/USERS");
        if (c.users) Write_File("DATA/USERS", *c.users);
        Write_File("DATA/AUTOSIG/AUTOSIG.TXT", "signatures");
        const Outcome run = Run_Sigreset();
        EXPECT_EQ(run.Code, 0) << c.what;
        EXPECT_EQ(run.Out, c.out) << c.what;
        EXPECT_EQ(run.Err, "") << c.what;
        EXPECT_EQ(fs::exists("DATA/USERS"), c.users.has_value()) << c.what << ": USERS created";
        if (c.users) {
            EXPECT_EQ(Read_File("DATA/USERS"), *c.users) << c.what;
        }
        EXPECT_FALSE(fs::exists("DATA/AUTOSIG/AUTOSIG.TXT")) << c.what;
    }
    // A read-only USERS cannot be opened for writing: the same message.
    Write_File("DATA/USERS", Users({User("SYSOP", 1, 1), User("Dave", 1, 1)}));
    Make_Read_Only("DATA/USERS");
    const Outcome run = Run_Sigreset();
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Out, "Error opening USERS.\n");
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
// words of a record: the outcome is the record-by-record one in every case.
TEST_F(Sigreset_Test, BlocksOfRecordsKeepTheRecordByRecordOutcome) {
    std::vector<UserRecord> records;
    for (int i = 0; i < 5000; ++i)
        records.push_back(User(i % 7 == 3 ? "" : "User " + std::to_string(i), static_cast<std::int16_t>(i), 2,
                               static_cast<std::uint8_t>(i)));
    const std::string before = Users(records, "xyz");

    struct Case {
        const char* what;
        std::int64_t read_fails_at;
        std::int64_t write_fails_at;
    };
    const std::int64_t block_edge = 2049 * static_cast<std::int64_t>(Record);  // first record of the second block
    const Case cases[] = {
        {"no fault", -1, -1},
        {"bad sector in record 10", 10 * Record + 100, -1},
        {"bad sector at a block's first byte", block_edge, -1},
        {"bad sector at a block's last byte", block_edge - 1, -1},
        {"bad sector in the last record", 4999 * Record + 452, -1},
        {"disk full in the words of record 20", -1, 20 * Record + 450},
        {"disk full at a block's first byte", -1, block_edge},
        {"disk full in an empty record's span", -1, 3 * Record + 10},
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
        pc::Init_Dos();
        EXPECT_EQ(run.Code, expected.Code) << c.what;
        EXPECT_EQ(run.Err, expected.Err) << c.what;
        EXPECT_TRUE(run.Out == expected.Out) << c.what << ": the lines differ";
        EXPECT_TRUE(Read_File("DATA/USERS") == expected.File) << c.what << ": the file differs";
    }
}

TEST_F(Sigreset_Test, TheProgramEndsWithItsExitCodesAndMessages) {
    Write_File("DATA/USERS", Users({User("SYSOP", 1, 1), User("Fay", 3, 3)}));
    Program_Run run = Run_Binary(Program_Path("sigreset"));
    EXPECT_EQ(run.Exit_Code, 0);
    EXPECT_EQ(run.Out, "Re-Setting: Fay\n");
    EXPECT_EQ(run.Err, "");

    fs::remove("DATA/USERS");
    run = Run_Binary(Program_Path("sigreset"));
    EXPECT_EQ(run.Exit_Code, 0);
    EXPECT_EQ(run.Out, "Error opening USERS.\n");

    Write_File("CONFIG.BBS", Config_File(Sigreset_Config_Size, 7, "DATA\\", ""));
    run = Run_Binary(Program_Path("sigreset"));
    EXPECT_EQ(run.Exit_Code, 100);
    EXPECT_EQ(run.Out,
              "\nAccording to the version code in CONFIG.BBS, your system was set up using\n"
              "Brackwin version 0.7, the current version is 0.69\n\n"
              "If you do not have a configuration conversion program, you must\n"
              "delete CONFIG.BBS and redo your configuration!\n");

    fs::remove("CONFIG.BBS");
    run = Run_Binary(Program_Path("sigreset"));
    EXPECT_EQ(run.Exit_Code, 5);
    EXPECT_EQ(run.Out, "CONFIG.BBS not found!  Please run CONFIG.EXE to setup Brackwin!\n");
}

TEST_F(Sigreset_Test, BoardPathsWithSlashesAndWithTheBoardsDrive) {
    // A real board's home C:\BBS, kept in dos/bbs; the program is run there.
    for (char d = 'A'; d <= 'Z'; ++d) unsetenv((std::string("BRACKWIN_DRIVE_") + d).c_str());
    const std::string users = Users({User("SYSOP", 1, 1), User("Fay", 3, 3)});
    struct Case {
        const char* data_dir;
        const char* autosig_dir;
        std::string out, err;
        bool reset;  // the users reset and the signature files gone
    };
    const Case cases[] = {
        {"DATA/", "DATA/AUTOSIG/", "Re-Setting: Fay\n", "", true},
        {"C:\\BBS\\DATA\\", "c:\\bbs\\data\\autosig\\", "Re-Setting: Fay\n", "", true},
        {"C:\\OTHER\\DATA\\", "C:\\OTHER\\SIGS\\", "Error opening USERS.\n",
         "C:\\OTHER\\SIGS\\AUTOSIG.TXT is on drive C:, which is mapped to no folder: set "
         "BRACKWIN_DRIVE_C=<folder>, the host folder that is C:\\\n",
         false},
    };
    for (const Case& c : cases) {
        fs::create_directories(dir.Path() / "dos/bbs/DATA/AUTOSIG");
        fs::current_path(dir.Path() / "dos/bbs");
        Write_File("CONFIG.BBS", Config_File(Sigreset_Config_Size, 69, c.data_dir, c.autosig_dir));
        Write_File("DATA/USERS", users);
        Write_File("DATA/AUTOSIG/AUTOSIG.TXT", "signatures");
        Write_File("DATA/AUTOSIG/AUTOSIG.MAP", "map");
        const Program_Run run = Run_Binary(Program_Path("sigreset"));
        EXPECT_EQ(run.Exit_Code, 0) << c.data_dir;
        EXPECT_EQ(run.Out, c.out) << c.data_dir;
        EXPECT_EQ(run.Err, c.err) << c.data_dir;
        EXPECT_EQ(Read_File("DATA/USERS") == users, !c.reset) << c.data_dir;
        EXPECT_EQ(fs::exists("DATA/AUTOSIG/AUTOSIG.TXT"), !c.reset) << c.data_dir;
        fs::current_path(dir.Path());
        fs::remove_all(dir.Path() / "dos");
    }
}

// Root on a board whose folders the board's account may write: its links to
// files of the system are not followed, and sigreset names each one.
TEST_F(Sigreset_Test, AsRootLinksOfTheBoardsAccountToFilesOfTheSystemAreRefusedAndNamed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the link rules are root's: needs root";
    }
    const std::string users = Users({User("SYSOP", 1, 1), User("Fay", 3, 3)});
    const std::string refused = "is owned by 40001, its target by root)\n";
    struct Case {
        uid_t link_owner;
        std::string out, err;
        bool followed;
    };
    const Case cases[] = {
        {40001, "Error opening USERS.\n",
         "sigreset: DATA\\AUTOSIG\\AUTOSIG.TXT not touched: refused symbolic link (DATA/AUTOSIG " + refused +
             "sigreset: DATA\\AUTOSIG\\AUTOSIG.MAP not touched: refused symbolic link (DATA/AUTOSIG " + refused +
             "sigreset: DATA\\USERS. not touched: refused symbolic link (DATA/USERS " + refused,
         false},
        {0, "Re-Setting: Fay\n", "", true},  // root's own links are followed as ever
    };
    for (const Case& c : cases) {
        fs::remove_all("SYSTEM");
        fs::remove_all("DATA");
        fs::create_directories("SYSTEM/SIGS");
        fs::create_directories("DATA");
        Write_File("SYSTEM/USERS.ROOT", users);
        Write_File("SYSTEM/SIGS/AUTOSIG.TXT", "root's");
        Write_File("SYSTEM/SIGS/AUTOSIG.MAP", "root's");
        fs::create_symlink("../SYSTEM/USERS.ROOT", "DATA/USERS");
        fs::create_directory_symlink("../SYSTEM/SIGS", "DATA/AUTOSIG");
        ASSERT_EQ(::lchown("DATA/USERS", c.link_owner, c.link_owner), 0);
        ASSERT_EQ(::lchown("DATA/AUTOSIG", c.link_owner, c.link_owner), 0);
        const Program_Run run = Run_Binary(Program_Path("sigreset"));
        EXPECT_EQ(run.Exit_Code, 0) << c.link_owner;
        EXPECT_EQ(run.Out, c.out) << c.link_owner;
        EXPECT_EQ(run.Err, c.err) << c.link_owner;
        EXPECT_EQ(Read_File("SYSTEM/USERS.ROOT") == users, !c.followed) << c.link_owner;
        EXPECT_EQ(fs::exists("SYSTEM/SIGS/AUTOSIG.TXT"), !c.followed) << c.link_owner;
        EXPECT_EQ(fs::exists("SYSTEM/SIGS/AUTOSIG.MAP"), !c.followed) << c.link_owner;
        EXPECT_TRUE(fs::is_symlink("DATA/USERS")) << c.link_owner;
    }
}

// A close that fails after the writes (a network file system reports lost
// writes only there) is not passed off as a good run.
TEST_F(Sigreset_Test, AFailingCloseOfTheUserFileIsReported) {
    Write_File("DATA/USERS", Users({User("SYSOP", 1, 1), User("Fay", 3, 3)}));
    pc::Host_Files closing_fails = pc::Real_Host_Files();
    closing_fails.Close = [](int fd) {
        ::close(fd);
        errno = EIO;
        return -1;
    };
    pc::Use_Host_Files(closing_fails);
    const Outcome run = Run_Sigreset();
    pc::Init_Dos();
    EXPECT_EQ(run.Code, Exit_Record_Error);
    EXPECT_EQ(run.Out, "Re-Setting: Fay\n");
    EXPECT_EQ(run.Err, "sigreset: cannot close USERS: disk write error\n");
}

}  // namespace
