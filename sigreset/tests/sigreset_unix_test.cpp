// sigreset on the Unix host: the real program's output and exit codes, users
// and signature files another user may not touch, links of the board's
// account, drives found or set, and the host calls of its pass (the file
// size, the file-size limit, a full disk's hole, the close). What every host
// does: sigreset_test.cpp.
#include "sigreset/sigreset.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "pc/dos.h"
#include "pc/dos_faults.h"
#include "pc/backends/headless/headless.h"
#include "pc/program.h"
#include "pc/dos_host/unix/host_files.h"
#include "sigreset/tests/sigreset_cases.h"
#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/identity.h"
#include "testing/small_disk.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using namespace sigreset_cases;

namespace {

class Sigreset_Test : public Sigreset_Board {
protected:
    // A new DATA folder with both signature files, in a folder that anyone
    // may write, as each case of a table starts.
    void Fresh_Signature_Folder() {
        fs::remove_all("DATA");
        fs::create_directories("DATA/AUTOSIG");
        fs::permissions(dir.Path(), fs::perms(0755));
        fs::permissions("DATA/AUTOSIG", fs::perms(0777));
        Write_File("DATA/AUTOSIG/AUTOSIG.TXT", "signatures");
        Write_File("DATA/AUTOSIG/AUTOSIG.MAP", "map");
    }
    // Whether a case runs: one as another user is skipped, saying why, when
    // there is none to run as.
    static bool Case_Can_Run(const char* what, bool other_user) {
        if (!other_user) return true;
        const std::string why = Other_User_Unavailable();
        if (why.empty()) return true;
        std::printf("case \"%s\" skipped: %s\n", what, why.c_str());
        return false;
    }
};

// A name is the board's data: each of its bytes goes out as its glyph, to
// a terminal, a pipe or a log alike, so that a name holding Esc sequences,
// BEL, BS or CR LF can neither drive the sysop's terminal nor make a line of
// its own. The file keeps the names' bytes.
TEST_F(Sigreset_Test, ANamesControlBytesShowAsTheirGlyphsInItsOwnLine) {
    const std::string before = Users({User("SYSOP", 1, 1), User("Eve\x1B]2;PWNED\x07\x1B[2J", 1, 1),
                                      User("Bob\r\nRe-Setting: SYSOP", 2, 2), User("T\tB\b\x7F", 3, 3)});
    Write_File("DATA/USERS", before);
    const Program_Run run = Run_Binary(Program_Path("sigreset"));
    EXPECT_EQ(run.Exit_Code, 0);
    EXPECT_EQ(run.Out,
              "Re-Setting: Eve\xE2\x86\x90]2;PWNED\xE2\x80\xA2\xE2\x86\x90[2J\n"  // Esc ←, BEL •
              "Re-Setting: Bob\xE2\x99\xAA\xE2\x97\x99Re-Setting: SYSOP\n"          // CR ♪, LF ◙
              "Re-Setting: T\xE2\x97\x8B" "B\xE2\x97\x98\xE2\x8C\x82\n");          // TAB ○, BS ◘, DEL ⌂
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(Read_File("DATA/USERS"), One_By_One(before, {}).File);
}

// The board's files afterwards, for a run that must change nothing.
struct Board_Snapshot {
    std::optional<std::string> Users, Text, Map;
    static std::optional<std::string> Of(const char* path) {
        if (!fs::is_regular_file(path)) return std::nullopt;
        return Read_File(path);
    }
    static Board_Snapshot Take() {
        return {Of("DATA/USERS"), Of("DATA/AUTOSIG/AUTOSIG.TXT"), Of("DATA/AUTOSIG/AUTOSIG.MAP")};
    }
    friend bool operator==(const Board_Snapshot&, const Board_Snapshot&) = default;
};

// Without a user file to reset, nothing is deleted: the users' references
// would otherwise point into signature files that are gone.
TEST_F(Sigreset_Test, AUserFileThatCannotBeOpenedLeavesEveryFileAsItWas) {
    const std::string users = Users({User("SYSOP", 1, 1), User("Dave", 1, 1)});
    const std::string head = "Error opening USERS.\n";
    const std::string tail = "; nothing was changed\n";
    const std::string open = "sigreset: cannot open " + Shown_In_Board("DATA\\USERS.", "DATA/USERS") + ": ";
    struct Case {
        const char* what;
        std::function<void()> make;  // USERS as the case has it
        bool other_user;             // run as a user who does not own the board
        std::string err;
    };
    const Case cases[] = {
        {"absent", [] {}, false, open + "file not found" + tail},
        {"read-only", [&] { Write_File("DATA/USERS", users); Make_Read_Only("DATA/USERS"); }, false,
         open + "it is read-only" + tail},
        {"a folder", [] { fs::create_directory("DATA/USERS"); }, false,
         open + "it is a folder" + tail},
        {"a FIFO", [] { ASSERT_EQ(::mkfifo("DATA/USERS", 0666), 0); }, false,
         open + "it is a FIFO" + tail},
        {"another user's, 0644",
         [&] {
             Write_File("DATA/USERS", users);
             fs::permissions("DATA/USERS", fs::perms(0644));
         },
         true, open + "you may not write it (owner root, group root, mode 0644)" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!Case_Can_Run(c.what, c.other_user)) continue;
        Fresh_Signature_Folder();
        // The other user may write the signature files' folder and read the
        // configuration: only USERS stops it.
        fs::permissions("CONFIG.BBS", fs::perms(0666));
        c.make();
        const Board_Snapshot before = Board_Snapshot::Take();
        Launch how;
        how.Program = Program_Path("sigreset");
        how.As_Other_User = c.other_user;
        const Program_Run run = Run_To_End(how);
        ASSERT_TRUE(run.Start_Error.empty()) << run.Start_Error;
        EXPECT_EQ(run.Exit_Code, Exit_No_User_File);
        EXPECT_EQ(run.Out, head);
        EXPECT_EQ(run.Err, c.err);
        EXPECT_TRUE(Board_Snapshot::Take() == before) << "a board file changed, or USERS was made";
    }
}

// A signature file that is there but cannot be deleted is named with the
// reason, the users are reset all the same, and the exit code tells.
TEST_F(Sigreset_Test, ASignatureFileThatCannotBeDeletedIsNamedAndTheUsersStillReset) {
    const std::string users = Users({User("SYSOP", 1, 1), User("Dave", 1, 1)});
    const std::string reset = One_By_One(users, {}).File;
    const std::string text = "sigreset: cannot delete " + Shown_In_Board("DATA\\AUTOSIG\\AUTOSIG.TXT", "DATA/AUTOSIG/AUTOSIG.TXT");
    const std::string map = "sigreset: cannot delete " + Shown_In_Board("DATA\\AUTOSIG\\AUTOSIG.MAP", "DATA/AUTOSIG/AUTOSIG.MAP");
    struct Case {
        const char* what;
        std::function<void()> make;
        bool other_user;
        std::string err;
        bool text_kept, map_kept;
    };
    const Case cases[] = {
        {"AUTOSIG.TXT read-only", [] { Make_Read_Only("DATA/AUTOSIG/AUTOSIG.TXT"); }, false,
         text + ": it is read-only\n", true, false},
        {"AUTOSIG.MAP a folder",
         [] {
             fs::remove("DATA/AUTOSIG/AUTOSIG.MAP");
             fs::create_directory("DATA/AUTOSIG/AUTOSIG.MAP");
         },
         false, map + ": it is a folder\n", false, true},
        {"the folder not the user's to write", [] { fs::permissions("DATA/AUTOSIG", fs::perms(0755)); }, true,
         text + ": you may not write its folder (owner root, group root, mode 0755)\n" + map +
             ": you may not write its folder (owner root, group root, mode 0755)\n",
         true, true},
        {"both absent",
         [] {
             fs::remove("DATA/AUTOSIG/AUTOSIG.TXT");
             fs::remove("DATA/AUTOSIG/AUTOSIG.MAP");
         },
         false, "", false, false},
        {"their folder absent", [] { fs::remove_all("DATA/AUTOSIG"); }, false, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!Case_Can_Run(c.what, c.other_user)) continue;
        Fresh_Signature_Folder();
        Write_File("DATA/USERS", users);
        fs::permissions("DATA/USERS", fs::perms(0666));
        fs::permissions("CONFIG.BBS", fs::perms(0666));
        c.make();
        Launch how;
        how.Program = Program_Path("sigreset");
        how.As_Other_User = c.other_user;
        const Program_Run run = Run_To_End(how);
        ASSERT_TRUE(run.Start_Error.empty()) << run.Start_Error;
        EXPECT_EQ(run.Exit_Code, c.err.empty() ? 0 : Exit_Record_Error);
        EXPECT_EQ(run.Out, "Re-Setting: Dave\n");
        EXPECT_EQ(run.Err, c.err);
        EXPECT_TRUE(Read_File("DATA/USERS") == reset) << "the users were not reset";
        EXPECT_EQ(fs::exists("DATA/AUTOSIG/AUTOSIG.TXT"), c.text_kept);
        EXPECT_EQ(fs::exists("DATA/AUTOSIG/AUTOSIG.MAP"), c.map_kept);
    }
}

TEST_F(Sigreset_Test, TheProgramEndsWithItsExitCodesAndMessages) {
    Write_File("DATA/USERS", Users({User("SYSOP", 1, 1), User("Fay", 3, 3)}));
    Program_Run run = Run_Binary(Program_Path("sigreset"));
    EXPECT_EQ(run.Exit_Code, 0);
    EXPECT_EQ(run.Out, "Re-Setting: Fay\n");
    EXPECT_EQ(run.Err, "");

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
         "sigreset: cannot open C:\\OTHER\\DATA\\USERS.: invalid drive: set BRACKWIN_DRIVE_C; nothing was changed\n"
         "C:\\OTHER\\DATA\\USERS. is on drive C:, which is mapped to no folder: set "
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
        EXPECT_EQ(run.Exit_Code, c.reset ? 0 : Exit_No_User_File) << c.data_dir;
        EXPECT_EQ(run.Out, c.out) << c.data_dir;
        EXPECT_EQ(run.Err, c.err) << c.data_dir;
        EXPECT_EQ(Read_File("DATA/USERS") == users, !c.reset) << c.data_dir;
        EXPECT_EQ(fs::exists("DATA/AUTOSIG/AUTOSIG.TXT"), !c.reset) << c.data_dir;
        fs::current_path(dir.Path());
        fs::remove_all(dir.Path() / "dos");
    }
}

// A drive that a setting maps, or that is found from the current folder,
// may lead to another board than the one there: the run goes where it
// leads, and standard error says which setting chose it, once a drive.
TEST_F(Sigreset_Test, AUserFileThatADriveLeadsToOutsideTheBoardIsSaid) {
    for (char d = 'A'; d <= 'Z'; ++d) unsetenv((std::string("BRACKWIN_DRIVE_") + d).c_str());
    const std::string users = Users({User("SYSOP", 1, 1), User("Fay", 3, 3)});
    const std::string home = (fs::canonical(dir.Path()) / "dos/bbs").string();
    struct Case {
        const char* what;
        std::string drive_c;   // BRACKWIN_DRIVE_C, "" for none
        std::string used;      // the board folder whose files the run used
        std::string note;      // standard error
    };
    const std::string top = fs::canonical(dir.Path()).string();
    const Case cases[] = {
        {"a setting to the board's own drive", top + "/dos", "dos/bbs", ""},
        {"a setting to a scratch folder", top + "/scratch", "scratch/BBS",
         "C:\\BBS\\DATA\\USERS. is " + top + "/scratch/BBS/DATA/USERS, outside the board in the current folder (" +
             home + "): BRACKWIN_DRIVE_C=" + top + "/scratch maps drive C:\n"},
        // Found from dos/bbs, drive C: is dos/, where BBS is spelled so too.
        {"a drive found beside a folder of the same name", "", "dos/BBS",
         "C:\\BBS\\DATA\\USERS. is " + top + "/dos/BBS/DATA/USERS, outside the board in the current folder (" +
             home + "): drive C: was found from the current folder as " + top +
             "/dos (BRACKWIN_DRIVE_C=<folder> sets it)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.Path() / "dos");
        fs::remove_all(dir.Path() / "scratch");
        for (const char* board : {"dos/bbs", "scratch/BBS", "dos/BBS"}) {
            fs::create_directories(dir.Path() / board / "DATA/AUTOSIG");
            Write_File(dir.Path() / board / "DATA/USERS", users);
            Write_File(dir.Path() / board / "DATA/AUTOSIG/AUTOSIG.TXT", "signatures");
        }
        if (c.used != "dos/BBS") fs::remove_all(dir.Path() / "dos/BBS");
        Write_File(dir.Path() / "dos/bbs/CONFIG.BBS",
                   Config_File(Sigreset_Config_Size, 69, "C:\\BBS\\DATA\\", "C:\\BBS\\DATA\\AUTOSIG\\"));
        Launch how;
        how.Program = Program_Path("sigreset");
        how.Directory = home;
        if (!c.drive_c.empty()) how.Environment = {"BRACKWIN_DRIVE_C=" + c.drive_c};
        const Program_Run run = Run_To_End(how);
        EXPECT_EQ(run.Exit_Code, 0);
        EXPECT_EQ(run.Out, "Re-Setting: Fay\n");
        EXPECT_EQ(run.Err, c.note);
        for (const char* board : {"dos/bbs", "scratch/BBS"}) {
            const bool used = c.used == board;
            EXPECT_EQ(Read_File(dir.Path() / board / "DATA/USERS") == users, !used) << board;
            EXPECT_EQ(fs::exists(dir.Path() / board / "DATA/AUTOSIG/AUTOSIG.TXT"), !used) << board;
        }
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
        uid_t users_link_owner, folder_link_owner;
        int code;
        std::string out, err;
        bool users_followed, folder_followed;
    };
    const Case cases[] = {
        {40001, 40001, Exit_No_User_File, "Error opening USERS.\n",
         "sigreset: cannot open " + Shown_In_Board("DATA\\USERS.", "DATA/USERS") +
             ": refused symbolic link (DATA/USERS is owned by 40001, its target by root); nothing was changed\n",
         false, false},
        // A user file that passes, and the signature files' folder a link of
        // the board's account: the users are reset, the signatures kept.
        {0, 40001, Exit_Record_Error, "Re-Setting: Fay\n",
         "sigreset: cannot delete " + Shown_In_Board("DATA\\AUTOSIG\\AUTOSIG.TXT", "DATA/AUTOSIG/AUTOSIG.TXT") +
             ": refused symbolic link (DATA/AUTOSIG " + refused + "sigreset: cannot delete " +
             Shown_In_Board("DATA\\AUTOSIG\\AUTOSIG.MAP", "DATA/AUTOSIG/AUTOSIG.MAP") +
             ": refused symbolic link (DATA/AUTOSIG " + refused,
         true, false},
        {0, 0, 0, "Re-Setting: Fay\n", "", true, true},  // root's own links are followed as ever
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
        ASSERT_EQ(::lchown("DATA/USERS", c.users_link_owner, c.users_link_owner), 0);
        ASSERT_EQ(::lchown("DATA/AUTOSIG", c.folder_link_owner, c.folder_link_owner), 0);
        SCOPED_TRACE("links of " + std::to_string(c.users_link_owner) + " and " + std::to_string(c.folder_link_owner));
        const Program_Run run = Run_Binary(Program_Path("sigreset"));
        EXPECT_EQ(run.Exit_Code, c.code);
        EXPECT_EQ(run.Out, c.out);
        EXPECT_EQ(run.Err, c.err);
        EXPECT_EQ(Read_File("SYSTEM/USERS.ROOT") == users, !c.users_followed);
        EXPECT_EQ(fs::exists("SYSTEM/SIGS/AUTOSIG.TXT"), !c.folder_followed);
        EXPECT_EQ(fs::exists("SYSTEM/SIGS/AUTOSIG.MAP"), !c.folder_followed);
        EXPECT_TRUE(fs::is_symlink("DATA/USERS"));
    }
}

// A host folder whose name is UTF-8 and holds a control character, in the
// host's words of a reason (a refused link's path) as in the path beside
// the DOS one: the name as the host has it, the control as its glyph.
TEST_F(Sigreset_Test, AReasonNamesAHostFolderOfAnyNameAsTheHostHasIt) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the link rules are root's: needs root";
    }
    const fs::path drive = fs::canonical(dir.Path()) / "b\xC3\xB6" "ard\x1B[31m";
    const std::string shown = fs::canonical(dir.Path()).string() + "/b\xC3\xB6" "ard\xE2\x86\x90[31m";
    fs::create_directories(drive / "DATA");
    fs::create_directories(dir.Path() / "home");
    Write_File(drive / "USERS.ROOT", Users({User("SYSOP", 1, 1), User("Fay", 3, 3)}));
    fs::create_symlink("../USERS.ROOT", drive / "DATA/USERS");
    ASSERT_EQ(::lchown((drive / "DATA/USERS").c_str(), 40001, 40001), 0);
    Write_File(dir.Path() / "home/CONFIG.BBS", Config_File(Sigreset_Config_Size, 69, "C:\\DATA\\", "C:\\DATA\\"));
    Launch how;
    how.Program = Program_Path("sigreset");
    how.Directory = (dir.Path() / "home").string();
    how.Environment = {"BRACKWIN_DRIVE_C=" + drive.string()};
    const Program_Run run = Run_To_End(how);
    ASSERT_EQ(run.Start_Error, "");
    EXPECT_EQ(run.Exit_Code, Exit_No_User_File);
    EXPECT_EQ(run.Out, "Error opening USERS.\n");
    const std::string users = shown + "/DATA/USERS";
    EXPECT_NE(run.Err.find("sigreset: cannot open C:\\DATA\\USERS. (" + users + "): refused symbolic link (" + users +
                           " is owned by 40001, its target by root); nothing was changed\n"),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(run.Err.find('\x1B'), std::string::npos) << run.Err;
}

// A failure that the host meets after the stores of a whole block (here the
// look at the file's size that says whether they stand) is laid on the
// block's last user, who is the last shown: a block of users only, all
// stored, reads nothing beyond the block.
TEST_F(Sigreset_Test, AFailureAfterAFullBlocksStoresIsTheLastUsersOfTheBlock) {
    std::vector<UserRecord> records{User("SYSOP", 1, 1)};
    std::string out;
    for (std::size_t i = 1; i <= First_Of_Second_Block + 50; ++i) {
        records.push_back(User("U" + std::to_string(i), 4, 4));
        if (i < First_Of_Second_Block) out += "Re-Setting: U" + std::to_string(i) + "\n";
    }
    const std::string before = Users(records);
    Write_File("DATA/USERS", before);
    static int size_calls;
    size_calls = 0;
    pc::Host_Files size_lost = pc::Real_Host_Files();
    size_lost.Size = [](int fd, off_t& size) {
        if (++size_calls == 2) {  // the first block's look after its stores
            errno = EIO;
            return -1;
        }
        return pc::Real_Host_Files().Size(fd, size);
    };
    pc::Use_Host_Files(size_lost);
    const Outcome run = Run_Sigreset();
    EXPECT_EQ(run.Code, Exit_Record_Error);
    EXPECT_TRUE(run.Out == out) << "the lines differ";
    EXPECT_EQ(run.Err, "sigreset: cannot write record " + std::to_string(First_Of_Second_Block - 1) + " of " +
                           Shown_In_Board("DATA\\USERS.", "DATA/USERS") + ": disk write error\n");
    // The stores were made; the second block was never begun.
    std::string expected = before;
    for (std::size_t n = 1; n < First_Of_Second_Block; ++n) expected.replace(n * Record + 449, 4, "\xFF\xFF\xFF\xFF");
    EXPECT_TRUE(Read_File("DATA/USERS") == expected);
}

// Where the host cannot map USERS, each user's words go in a write call,
// which a write at or past the file-size limit fails with EFBIG even inside
// the file: the run names the limit, not a full disk.
TEST_F(Sigreset_Test, AWriteStoppedByTheFileSizeLimitIsNamedAsSuch) {
    Write_File("DATA/USERS", Users({User("SYSOP", 1, 1), User("Fay", 3, 3)}));
    pc::Host_Files limited = pc::Real_Host_Files();
    limited.Map = [](int, off_t, std::size_t) -> void* {
        errno = ENODEV;
        return nullptr;
    };
    limited.Pwrite = [](int, const void*, std::size_t, off_t) -> ssize_t {
        errno = EFBIG;
        return -1;
    };
    pc::Use_Host_Files(limited);
    const Outcome run = Run_Sigreset();
    pc::Use_Host_Files(pc::Real_Host_Files());
    EXPECT_EQ(run.Code, Exit_Record_Error);
    EXPECT_EQ(run.Err, "sigreset: cannot write record 1 of " + Shown_In_Board("DATA\\USERS.", "DATA/USERS") +
                           ": the file-size limit (ulimit -f) is reached\n");
}

// A user whose words lie in a hole of a sparse USERS, on a disk that is full:
// the store there finds no room, and the run says so as a full disk, not as a
// disk error.
TEST_F(Sigreset_Test, AStoreIntoAHoleOfAFullDiskIsNamedADiskFull) {
    Small_Disk disk("DATA", "ext4", 4096);
    if (!disk.Why_Not().empty()) GTEST_SKIP() << disk.Why_Not();
    fs::create_directories("DATA/AUTOSIG");
    // Record 9 starts 19 bytes before the first 4,096 bytes end, and its words
    // (449 bytes on) in the next ones, which nothing has written.
    const UserRecord fay = User("Fay", 3, 3);
    std::string bytes = Users({User("SYSOP", 1, 1)}) + std::string(8 * Record, '\0') + Bytes_Of(fay).substr(0, 4);
    ASSERT_LT(bytes.size(), 4096u);
    ASSERT_GT(9 * Record + 449, 4096u);
    Write_File("DATA/USERS", bytes);
    fs::resize_file("DATA/USERS", 40 * Record);
    disk.Fill(0);
    const Outcome run = Run_Sigreset();
    EXPECT_EQ(run.Code, Exit_Record_Error);
    EXPECT_EQ(run.Out, "Re-Setting: Fay\n");
    EXPECT_EQ(run.Err,
              "sigreset: cannot write record 9 of " + Shown_In_Board("DATA\\USERS.", "DATA/USERS") + ": disk full\n");
    EXPECT_EQ(fs::file_size("DATA/USERS"), 40 * Record);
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
    EXPECT_EQ(run.Code, Exit_Record_Error);
    EXPECT_EQ(run.Out, "Re-Setting: Fay\n");
    EXPECT_EQ(run.Err,
              "sigreset: cannot close " + Shown_In_Board("DATA\\USERS.", "DATA/USERS") + ": disk write error\n");
}

}  // namespace
