// The DOS file services: path rules, read-only attribute, record I/O, the
// all-or-nothing replace and the test faults.
#include "pc/dos.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "pc/dos_faults.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using pc::Dos_Status;

namespace {

// No drive mapped, before and after every test.
void Reset_Dos() {
    for (char d = 'A'; d <= 'Z'; ++d) unsetenv((std::string("BRACKWIN_DRIVE_") + d).c_str());
}

class Dos_Test : public ::testing::Test {
protected:
    void SetUp() override { Reset_Dos(); }
    void TearDown() override { Reset_Dos(); }
    Temp_Dir dir;
    std::string Root() const { return fs::canonical(dir.Path()).string(); }
};

std::string Mode_Of(const fs::path& p) {
    struct stat st{};
    stat(p.c_str(), &st);
    return std::to_string(st.st_mode & 07777);
}

std::size_t Entries_In(const fs::path& p) {
    std::size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(p)) ++n;
    return n;
}

TEST_F(Dos_Test, PathsMapOntoTheHostByTheDosRules) {
    fs::create_directories("data/sub");
    Write_File("USERS", "u");
    Write_File("data/PROT_R.DAT", "p");
    Write_File("data/Mixed.Dat", "m");
    Write_File(std::string("DAT\xC3\x84"), "high");  // a name with code page 437 byte 8Eh (Ä)
    // A board at home/bbs, with a folder beside it and one beside home/, for
    // drive C found from the board's home.
    fs::create_directories("home/bbs/data");
    fs::create_directories("home/elsewhere");
    fs::create_directories("outside");
    const std::string up = Root() + "/data";

    enum class From { C_Mapped, Found };  // C: set to the test folder, run there; or found from home/bbs
    struct Case {
        std::string dos;
        Dos_Status status;
        std::string host;  // expected, relative to the test directory; "" when the status is a failure
        From from = From::C_Mapped;
    };
    const Case cases[] = {
        {"USERS.", Dos_Status::Ok, "USERS"},                     // final '.': no extension
        {"users", Dos_Status::Ok, "USERS"},                      // matched ignoring case
        {"DATA\\prot_r.dat", Dos_Status::Ok, "data/PROT_R.DAT"}, // each component ignoring case
        {"DATA\\MIXED.DAT", Dos_Status::Ok, "data/Mixed.Dat"},
        {"DATA\\NEW.DAT", Dos_Status::Ok, "data/NEW.DAT"},       // a new name keeps the program's spelling
        {"DATA\\SUB\\..\\PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {".\\DATA\\.\\PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {"DAT\x8E", Dos_Status::Ok, "DAT\xC3\x84"},
        {"C:\\DATA\\PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {"c:data\\PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {"\\DATA\\PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},  // current drive: the one holding the cwd
        {"C:\\..\\..\\..\\USERS", Dos_Status::Ok, "USERS"},         // ".." stops at the drive's root
        {"DATA\\..\\..\\..\\USERS.", Dos_Status::Ok, "USERS"},
        {"Q:\\USERS", Dos_Status::Invalid_Drive, ""},
        {"MISSING\\USERS", Dos_Status::Path_Not_Found, ""},
        {"USERS\\X", Dos_Status::Path_Not_Found, ""},                // a file is no directory
        {"DATA\\\\PROT_R.DAT", Dos_Status::Path_Not_Found, ""},      // empty component
        {"DATA/../../../etc\\passwd", Dos_Status::Path_Not_Found, ""},  // ".." stops at the drive's root
        {std::string("DATA\0\\PROT_R.DAT", 16), Dos_Status::Path_Not_Found, ""},
        {"DATA\\PR\x01T_R.DAT", Dos_Status::Path_Not_Found, ""},
        {"DATA\\*.DAT", Dos_Status::Path_Not_Found, ""},
        {"DATA\\A:B", Dos_Status::Path_Not_Found, ""},
        {"DATA\\", Dos_Status::File_Not_Found, ""},
        {"USERS..", Dos_Status::Path_Not_Found, ""},
        // The same place spelled with or without "..": the same answer,
        // whatever the folders a ".." takes away are.
        {"DATA\\MISSING\\..\\PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {"USERS\\..\\DATA\\PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {"C:\\DATA\\..\\..\\DATA\\.\\PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {"DATA\\A..\\..\\PROT_R.DAT", Dos_Status::Path_Not_Found, ""},  // no such name, taken away or not
        // Drive C found from home/bbs: ".." never climbs above the board's
        // home, where the found drive leads, and a spelling with ".." finds
        // the drive as the one without.
        {"C:\\BBS\\DATA\\USERS.", Dos_Status::Ok, "home/bbs/data/USERS", From::Found},
        {"C:\\BBS\\..\\BBS\\DATA\\USERS.", Dos_Status::Ok, "home/bbs/data/USERS", From::Found},
        {"C:\\HOME\\BBS\\X\\..\\DATA\\USERS.", Dos_Status::Ok, "home/bbs/data/USERS", From::Found},
        {"C:\\ELSEWHERE\\USERS.", Dos_Status::Invalid_Drive, "", From::Found},
        {"C:\\BBS\\..\\ELSEWHERE\\USERS.", Dos_Status::Invalid_Drive, "", From::Found},
        {"C:\\OUTSIDE\\USERS.", Dos_Status::Invalid_Drive, "", From::Found},
        {"C:\\HOME\\BBS\\..\\..\\OUTSIDE\\USERS.", Dos_Status::Invalid_Drive, "", From::Found},
        {"C:\\BBS\\..\\..\\..\\BBS\\DATA\\USERS.", Dos_Status::Ok, "home/bbs/data/USERS", From::Found},
    };
    for (const Case& c : cases) {
        if (c.from == From::C_Mapped) {
            setenv("BRACKWIN_DRIVE_C", Root().c_str(), 1);
            fs::current_path(dir.Path());
        } else {
            unsetenv("BRACKWIN_DRIVE_C");
            fs::current_path(dir.Path() / "home/bbs");
        }
        std::string host;
        const Dos_Status s = pc::Host_Path(c.dos, host);
        EXPECT_EQ(s, c.status) << "path: " << c.dos;
        if (c.status == Dos_Status::Ok) {
            EXPECT_EQ(host, Root() + "/" + c.host) << "path: " << c.dos;
        }
    }

    // Outside any mapped drive, ".." stops at the current directory, the
    // board's home (pc/tests/path_bounds_test.cpp has the whole rule), and a
    // root path has no drive to be on.
    unsetenv("BRACKWIN_DRIVE_C");
    fs::current_path(dir.Path() / "data/sub");
    std::string host;
    EXPECT_EQ(pc::Host_Path("..\\X", host), Dos_Status::Ok);
    EXPECT_EQ(host, up + "/sub/X");
    EXPECT_EQ(pc::Host_Path("\\DATA\\PROT_R.DAT", host), Dos_Status::Invalid_Drive);
    EXPECT_EQ(pc::Host_Path("C:\\DATA\\PROT_R.DAT", host), Dos_Status::Invalid_Drive);
}

TEST_F(Dos_Test, DriveMappedElsewhereAndDriveRelativePaths) {
    fs::create_directories("board/DATA");
    fs::create_directories("work");
    setenv("BRACKWIN_DRIVE_D", (Root() + "/board").c_str(), 1);
    fs::current_path("work");  // the current directory is on no drive
    std::string host;
    EXPECT_EQ(pc::Host_Path("D:\\DATA\\USERS.", host), Dos_Status::Ok);
    EXPECT_EQ(host, Root() + "/board/DATA/USERS");
    EXPECT_EQ(pc::Host_Path("d:DATA\\USERS.", host), Dos_Status::Ok);  // drive's root when the cwd is elsewhere
    EXPECT_EQ(host, Root() + "/board/DATA/USERS");
    setenv("BRACKWIN_DRIVE_D", (Root() + "/nonexistent").c_str(), 1);
    EXPECT_EQ(pc::Host_Path("D:\\DATA\\USERS.", host), Dos_Status::Invalid_Drive);
    fs::current_path(dir.Path());
}

TEST_F(Dos_Test, OnlyTheFirst79CharactersOfAPathAreUsed) {
    const std::string name79(79, 'A');
    pc::Dos_File f;
    ASSERT_EQ(pc::Create_File(f, name79 + "IGNORED", 1), Dos_Status::Ok);
    EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
    EXPECT_TRUE(fs::exists(name79));
    EXPECT_EQ(Entries_In("."), 1u);
    EXPECT_EQ(pc::Open_File(f, name79 + "X", 1), Dos_Status::Ok);
    EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
}

TEST_F(Dos_Test, ReadOnlyFilesCannotBeOpenedCreatedOverOrErasedEvenByRoot) {
    Write_File("RO.DAT", "keep");
    Make_Read_Only("RO.DAT");
    Write_File("RW.DAT", "rw");
    pc::Dos_File f;
    EXPECT_EQ(pc::Open_File(f, "RO.DAT", 1), Dos_Status::Access_Denied);
    EXPECT_EQ(f.Handle, -1);
    EXPECT_EQ(pc::Create_File(f, "ro.dat", 1), Dos_Status::Access_Denied);
    EXPECT_EQ(pc::Erase_File("RO.DAT"), Dos_Status::Access_Denied);
    EXPECT_EQ(pc::Replace_File("RO.DAT", "new", 3), Dos_Status::Access_Denied);
    EXPECT_EQ(Read_File("RO.DAT"), "keep");
    // A refused call leaves nothing behind for the next one.
    EXPECT_EQ(pc::Open_File(f, "RW.DAT", 1), Dos_Status::Ok);
    EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
    // A directory is no file either.
    fs::create_directory("SUB");
    EXPECT_EQ(pc::Open_File(f, "SUB", 1), Dos_Status::Not_A_File);
    EXPECT_EQ(pc::Create_File(f, "SUB", 1), Dos_Status::Not_A_File);
    EXPECT_EQ(pc::Erase_File("SUB"), Dos_Status::Access_Denied);
    EXPECT_EQ(pc::Open_File(f, "SUB\\.", 1), Dos_Status::Not_A_File);
}

TEST_F(Dos_Test, OpenCreateAndEraseReportTheirOwnOutcome) {
    pc::Dos_File f;
    EXPECT_EQ(pc::Open_File(f, "ABSENT.DAT", 1), Dos_Status::File_Not_Found);
    EXPECT_FALSE(fs::exists("ABSENT.DAT"));  // an open never creates
    EXPECT_EQ(pc::Create_File(f, "NODIR\\NEW.DAT", 1), Dos_Status::Path_Not_Found);
    EXPECT_EQ(pc::Erase_File("ABSENT.DAT"), Dos_Status::File_Not_Found);

    Write_File("full", "0123456789");
    ASSERT_EQ(pc::Create_File(f, "FULL", 1), Dos_Status::Ok);  // empties the existing file, keeps its name
    EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
    EXPECT_EQ(Read_File("full"), "");
    EXPECT_FALSE(fs::exists("FULL"));
    EXPECT_EQ(pc::Erase_File("FULL."), Dos_Status::Ok);
    EXPECT_FALSE(fs::exists("full"));
    EXPECT_EQ(pc::Close_File(f), Dos_Status::Invalid_Handle);
}

TEST_F(Dos_Test, RecordsAreReadAndWrittenAtTheirPosition) {
    Write_File("R.DAT", std::string("aaaa") + "bbbb" + "cc");  // two records and a 2-byte tail
    pc::Dos_File f;
    ASSERT_EQ(pc::Open_File(f, "R.DAT", 4), Dos_Status::Ok);
    EXPECT_EQ(pc::File_Size(f), 2u);
    EXPECT_FALSE(pc::Eof(f));
    char rec[8] = {};
    pc::Io_Result r = pc::Read_Records(f, rec, 2);
    EXPECT_EQ(r.Status, Dos_Status::Ok);
    EXPECT_EQ(std::string(rec, 8), "aaaabbbb");
    EXPECT_FALSE(pc::Eof(f));
    r = pc::Read_Record(f, rec);  // the tail is short
    EXPECT_EQ(r.Status, Dos_Status::Read_Fault);
    EXPECT_EQ(r.Bytes, 2u);
    EXPECT_TRUE(pc::Eof(f));
    r = pc::Read_Record(f, rec);
    EXPECT_EQ(r.Status, Dos_Status::Read_Fault);
    EXPECT_EQ(r.Bytes, 0u);

    ASSERT_EQ(pc::Seek_Record(f, 1), Dos_Status::Ok);
    EXPECT_EQ(pc::Write_Record(f, "BBBB").Status, Dos_Status::Ok);
    ASSERT_EQ(pc::Seek_Record(f, 3), Dos_Status::Ok);  // beyond the end: the file grows
    EXPECT_EQ(pc::Write_Record(f, "DDDD").Status, Dos_Status::Ok);
    EXPECT_EQ(pc::File_Size(f), 4u);
    EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
    EXPECT_EQ(Read_File("R.DAT"), std::string("aaaaBBBBcc\0\0DDDD", 16));
}

TEST_F(Dos_Test, FaultsStrikeTheCallsTheyName) {
    pc::Dos_File f;
    ASSERT_EQ(pc::Create_File(f, "F.DAT", 4), Dos_Status::Ok);
    pc::Dos_Faults faults;
    faults.Write_Fails_At = 6;  // the disk fills up in the middle of record 1
    pc::Set_Dos_Faults(faults);
    pc::Io_Result r = pc::Write_Records(f, "aaaabbbbcccc", 3);
    EXPECT_EQ(r.Status, Dos_Status::Disk_Full);
    EXPECT_EQ(r.Bytes, 6u);

    faults = {};
    faults.Writes_Before_Failure = 1;
    pc::Set_Dos_Faults(faults);
    ASSERT_EQ(pc::Seek_Record(f, 0), Dos_Status::Ok);
    EXPECT_EQ(pc::Write_Record(f, "AAAA").Status, Dos_Status::Ok);
    r = pc::Write_Record(f, "BBBB");
    EXPECT_EQ(r.Status, Dos_Status::Write_Fault);
    EXPECT_EQ(r.Bytes, 0u);

    faults = {};
    faults.Read_Fails_At = 5;
    pc::Set_Dos_Faults(faults);
    char buf[12] = {};
    ASSERT_EQ(pc::Seek_Record(f, 0), Dos_Status::Ok);
    EXPECT_EQ(pc::Read_Record(f, buf).Status, Dos_Status::Ok);   // bytes 0..3 are sound
    EXPECT_EQ(pc::Read_Record(f, buf).Status, Dos_Status::Read_Fault);  // 4..7 hold the bad byte
    ASSERT_EQ(pc::Seek_Record(f, 0), Dos_Status::Ok);
    r = pc::Read_Records(f, buf, 2);
    EXPECT_EQ(r.Status, Dos_Status::Read_Fault);
    EXPECT_EQ(r.Bytes, 0u);  // a bad sector spoils the whole call
    EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
    EXPECT_EQ(Read_File("F.DAT"), "AAAAbb");
}

TEST_F(Dos_Test, ReplaceSwapsInTheNewContentKeepingPermissions) {
    Write_File("T.DAT", "old content");
    fs::permissions("T.DAT", fs::perms(0640));
    ASSERT_EQ(pc::Replace_File("t.dat", "new", 3), Dos_Status::Ok);
    EXPECT_EQ(Read_File("T.DAT"), "new");
    EXPECT_EQ(Mode_Of("T.DAT"), std::to_string(0640));
    EXPECT_FALSE(fs::exists("t.dat"));
    EXPECT_EQ(Entries_In("."), 1u);

    // A new, empty file: with no model file named, the read and write bits
    // of its folder, whatever the umask.
    fs::permissions(".", fs::perms(0750));
    ASSERT_EQ(pc::Replace_File("EMPTY.DAT", "", 0), Dos_Status::Ok);
    EXPECT_EQ(fs::file_size("EMPTY.DAT"), 0u);
    EXPECT_EQ(Mode_Of("EMPTY.DAT"), std::to_string(0640));

    // Through a link: the file pointed at gets the content, the link stays.
    fs::create_symlink("T.DAT", "LINK.DAT");
    ASSERT_EQ(pc::Replace_File("LINK.DAT", "via link", 8), Dos_Status::Ok);
    EXPECT_TRUE(fs::is_symlink("LINK.DAT"));
    EXPECT_EQ(Read_File("T.DAT"), "via link");
}

TEST_F(Dos_Test, AFailedReplaceLeavesTheOldFileWholeAndNoTemporary) {
    fs::create_directory("DATA");
    Write_File("DATA/T.DAT", "the old table");
    struct Case {
        const char* what;
        pc::Dos_Faults faults;
        Dos_Status status;
    };
    pc::Dos_Faults disk_full;
    disk_full.Write_Fails_At = 100;
    pc::Dos_Faults write_fault;
    write_fault.Writes_Before_Failure = 0;
    pc::Dos_Faults flush;
    flush.Flush_Fails = true;
    pc::Dos_Faults rename;
    rename.Rename_Fails = true;
    const Case cases[] = {
        {"disk full", disk_full, Dos_Status::Disk_Full},
        {"write fault", write_fault, Dos_Status::Write_Fault},
        {"flush", flush, Dos_Status::Write_Fault},
        {"rename", rename, Dos_Status::Access_Denied},
    };
    const std::string content(300, 'n');
    for (const Case& c : cases) {
        pc::Set_Dos_Faults(c.faults);
        EXPECT_EQ(pc::Replace_File("DATA\\T.DAT", content.data(), content.size()), c.status) << c.what;
        EXPECT_EQ(Read_File("DATA/T.DAT"), "the old table") << c.what;
        EXPECT_EQ(Entries_In("DATA"), 1u) << c.what;
    }
    EXPECT_EQ(pc::Replace_File("GONE\\T.DAT", "x", 1), Dos_Status::Path_Not_Found);
    EXPECT_EQ(pc::Dos_Status_Text(Dos_Status::Disk_Full), "disk full");
}

// ---------------------------------------------------------------------------
// Separators and the board's drive

// One mapping: a DOS path, the status, and the host path relative to the test
// directory ("" when the status is a failure).
struct Mapping {
    std::string dos;
    Dos_Status status;
    std::string host;
};

void Expect_Mappings(const std::string& root, const Mapping* first, const Mapping* last) {
    for (const Mapping* c = first; c != last; ++c) {
        std::string host;
        EXPECT_EQ(pc::Host_Path(c->dos, host), c->status) << "path: " << c->dos;
        if (c->status == Dos_Status::Ok) {
            EXPECT_EQ(host, root + "/" + c->host) << "path: " << c->dos;
        }
    }
}

TEST_F(Dos_Test, SlashSeparatesFoldersLikeBackslash) {
    fs::create_directories("data/sub");
    Write_File("USERS", "u");
    Write_File("data/PROT_R.DAT", "p");
    setenv("BRACKWIN_DRIVE_C", Root().c_str(), 1);
    const Mapping cases[] = {
        {"DATA/PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {"data/sub\\../prot_r.dat", Dos_Status::Ok, "data/PROT_R.DAT"},  // mixed, and matched ignoring case
        {"./DATA/./PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {"C:/DATA/PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {"/DATA/PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},         // the current drive's root
        {"DATA/SUB/../../../../USERS.", Dos_Status::Ok, "USERS"},         // ".." stops at the drive's root
        {"DATA/NEW.DAT", Dos_Status::Ok, "data/NEW.DAT"},
        {"DATA/", Dos_Status::File_Not_Found, ""},                       // a folder, no file named
        {"DATA//PROT_R.DAT", Dos_Status::Path_Not_Found, ""},            // empty component
        {"USERS/X", Dos_Status::Path_Not_Found, ""},                     // a file is no folder
        {"MISSING/USERS", Dos_Status::Path_Not_Found, ""},
    };
    Expect_Mappings(Root(), std::begin(cases), std::end(cases));

    // As a board's DataDir: a record file opened through it.
    pc::Dos_File f;
    ASSERT_EQ(pc::Open_File(f, std::string("DATA/") + "PROT_R.DAT", 1), Dos_Status::Ok);
    char byte = 0;
    EXPECT_EQ(pc::Read_Record(f, &byte).Status, Dos_Status::Ok);
    EXPECT_EQ(byte, 'p');
    EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
}

TEST_F(Dos_Test, AnUnmappedDriveIsFoundFromTheBoardsHome) {
    // The board's home C:\BBS is dos/bbs here; the drive is dos/.
    fs::create_directories("dos/bbs/data");
    fs::create_directories("dos/Files");
    Write_File("dos/bbs/data/USERS", "u");
    // A board whose home C:\BBS\BBS is twin/bbs/bbs, with a folder BBS of its own.
    fs::create_directories("twin/bbs/bbs/DATA");
    fs::create_directories("twin/bbs/bbs/bbs/SIG");
    fs::create_directories("twin/bbs/bbs/bbs/DATA");
    Write_File("twin/bbs/bbs/DATA/USERS", "t");

    fs::current_path("dos/bbs");
    const Mapping from_dos_bbs[] = {
        {"C:\\BBS\\DATA\\USERS.", Dos_Status::Ok, "dos/bbs/data/USERS"},
        {"c:\\bbs\\Data\\users", Dos_Status::Ok, "dos/bbs/data/USERS"},   // names ignoring case
        {"C:/BBS/DATA/USERS.", Dos_Status::Ok, "dos/bbs/data/USERS"},     // with '/' too
        {"D:\\BBS\\DATA\\USERS.", Dos_Status::Ok, "dos/bbs/data/USERS"},   // any drive letter
        {"C:\\BBS\\CONFIG.BBS", Dos_Status::Ok, "dos/bbs/CONFIG.BBS"},     // a new file in the home
        {"C:\\DOS\\BBS\\DATA\\USERS.", Dos_Status::Ok, "dos/bbs/data/USERS"},  // two folders in common
        // ".." as DOS takes it, before the drive is found: C:\FILES\X and
        // C:\X, which name no folder of the home, so no drive.
        {"C:\\BBS\\..\\FILES\\X", Dos_Status::Invalid_Drive, ""},
        {"C:\\BBS\\..\\..\\..\\X", Dos_Status::Invalid_Drive, ""},
        {"C:\\BBS\\DATA\\..\\DATA\\USERS.", Dos_Status::Ok, "dos/bbs/data/USERS"},
        {"C:\\BBS\\NOTHERE\\USERS.", Dos_Status::Path_Not_Found, ""},      // drive found, folder missing
        {"C:\\OTHER\\DATA\\USERS.", Dos_Status::Invalid_Drive, ""},        // no folder in common
        {"C:\\DATA\\USERS.", Dos_Status::Invalid_Drive, ""},
        {"C:\\USERS.", Dos_Status::Invalid_Drive, ""},                     // no folder to go by
        {"C:BBS\\DATA\\USERS.", Dos_Status::Invalid_Drive, ""},            // relative to C's unknown directory
        {"C:\\B*S\\DATA\\USERS.", Dos_Status::Path_Not_Found, ""},         // a forbidden byte stays a bad path
    };
    Expect_Mappings(Root(), std::begin(from_dos_bbs), std::end(from_dos_bbs));

    // Where more than one root fits, the most folders in common first, and
    // the first root from which the path's folders are all there.
    fs::current_path(dir.Path() / "twin/bbs/bbs");
    const Mapping from_twin[] = {
        {"C:\\BBS\\BBS\\DATA\\USERS.", Dos_Status::Ok, "twin/bbs/bbs/DATA/USERS"},  // C: is twin/, not twin/bbs/
        {"C:\\BBS\\DATA\\USERS.", Dos_Status::Ok, "twin/bbs/bbs/DATA/USERS"},       // C: is twin/bbs/
        {"C:\\BBS\\BBS\\SIG\\AUTOSIG.TXT", Dos_Status::Ok, "twin/bbs/bbs/bbs/SIG/AUTOSIG.TXT"},
        {"C:\\BBS\\BBS\\NONE\\X", Dos_Status::Path_Not_Found, ""},
    };
    Expect_Mappings(Root(), std::begin(from_twin), std::end(from_twin));

    // A mapping in the environment always wins, even when the search would
    // have found the board, and even when it names no folder.
    fs::current_path(dir.Path() / "dos/bbs");
    fs::create_directories(dir.Path() / "elsewhere");
    setenv("BRACKWIN_DRIVE_C", (Root() + "/elsewhere").c_str(), 1);
    setenv("BRACKWIN_DRIVE_D", (Root() + "/absent").c_str(), 1);
    const Mapping mapped[] = {
        {"C:\\BBS\\DATA\\USERS.", Dos_Status::Path_Not_Found, ""},
        {"C:\\USERS.", Dos_Status::Ok, "elsewhere/USERS"},
        {"D:\\BBS\\DATA\\USERS.", Dos_Status::Invalid_Drive, ""},
    };
    Expect_Mappings(Root(), std::begin(mapped), std::end(mapped));
    fs::current_path(dir.Path());
}

TEST_F(Dos_Test, ADriveThatCannotBeFoundIsNotedOnceWithTheSettingToMake) {
    fs::create_directories("dos/bbs");
    fs::current_path("dos/bbs");
    setenv("BRACKWIN_DRIVE_E", (Root() + "/absent").c_str(), 1);
    std::string host;
    (void)pc::Take_Drive_Notes();
    EXPECT_EQ(pc::Host_Path("C:\\BBS\\DATA\\USERS.", host), Dos_Status::Path_Not_Found);  // found: no note
    EXPECT_EQ(pc::Take_Drive_Notes(), "");

    pc::Dos_File f;
    EXPECT_EQ(pc::Open_File(f, "C:\\SIGS\\AUTOSIG.TXT", 1), Dos_Status::Invalid_Drive);
    EXPECT_EQ(pc::Erase_File("c:\\SIGS\\AUTOSIG.MAP"), Dos_Status::Invalid_Drive);  // the same drive again
    EXPECT_EQ(pc::Create_File(f, "E:\\BBS\\X", 1), Dos_Status::Invalid_Drive);
    EXPECT_EQ(pc::Take_Drive_Notes(),
              "C:\\SIGS\\AUTOSIG.TXT is on drive C:, which is mapped to no folder: set "
              "BRACKWIN_DRIVE_C=<folder>, the host folder that is C:\\\n"
              "BRACKWIN_DRIVE_E=" + Root() + "/absent is no folder, so E:\\BBS\\X cannot be reached: "
              "set it to the host folder that is E:\\\n");
    EXPECT_EQ(pc::Take_Drive_Notes(), "");  // taken: the next run starts afresh
    fs::current_path(dir.Path());
}

}  // namespace

namespace {

// A board file in a message: the DOS path, with the host file after it
// where the two differ, as the host spells it, no raw control byte of a
// folder's name passed on.
TEST_F(Dos_Test, AMessageNamesTheHostFileBesideTheDosPath) {
    fs::create_directories("dos/b\x1b[2Jbbs/data");
    fs::current_path("dos/b\x1b[2Jbbs");
    const std::string home = Root() + "/dos/b\xE2\x86\x90[2Jbbs";  // ESC shown as its glyph
    Write_File("config.bbs", "x");
    setenv("BRACKWIN_DRIVE_D", (Root() + "/dos").c_str(), 1);
    fs::create_directories(Root() + "/dos/DATA");
    const struct {
        const char* dos;
        std::string shown;
    } cases[] = {
        {"CONFIG.BBS", "CONFIG.BBS (" + home + "/config.bbs)"},  // found ignoring case
        {"STRINGS.DAT", "STRINGS.DAT"},                          // a new file, spelled so
        {"DATA\\USERS.", "DATA\\USERS. (" + home + "/data/USERS)"},
        {"DATA/USERS", "DATA/USERS (" + home + "/data/USERS)"},
        {"D:\\B\x1b[2JBBS\\DATA\\X", "D:\\B\xE2\x86\x90[2JBBS\\DATA\\X"},  // no path of DOS's; its glyph
        {"D:\\DATA\\X", "D:\\DATA\\X (" + Root() + "/dos/DATA/X)"},
        {"GONE\\USERS.", "GONE\\USERS."},    // no host file to name
        {"C:\\DATA\\USERS.", "C:\\DATA\\USERS."},  // nor on a drive not found
    };
    for (const auto& c : cases) EXPECT_EQ(pc::Shown_Path(c.dos), c.shown) << c.dos;
    fs::current_path(dir.Path());
}

// A file that a drive's setting, or the drive found from the current
// folder, puts outside the board there is noted once a drive, with the
// setting that chose it; files inside the board are not.
TEST_F(Dos_Test, AFileADrivePutsOutsideTheBoardIsNotedWithItsSetting) {
    fs::create_directories("dos/bbs/DATA");
    fs::create_directories("dos/BBS/DATA");
    fs::create_directories("scratch/BBS/DATA");
    fs::current_path("dos/bbs");
    const std::string home = Root() + "/dos/bbs";
    (void)pc::Take_Drive_Notes();
    pc::Dos_File f;
    // Found: the board's home is C:\bbs, but C:\BBS is spelled so beside it.
    EXPECT_EQ(pc::Open_File(f, "C:\\BBS\\DATA\\USERS.", 1), Dos_Status::File_Not_Found);
    EXPECT_EQ(pc::Erase_File("C:\\BBS\\DATA\\AUTOSIG.TXT"), Dos_Status::File_Not_Found);  // the same drive
    // Set: to the board's own drive, then to a scratch folder; and a path
    // without a drive that climbs out on the drive that holds the home.
    setenv("BRACKWIN_DRIVE_E", (Root() + "/dos").c_str(), 1);
    EXPECT_EQ(pc::Open_File(f, "E:\\bbs\\DATA\\USERS.", 1), Dos_Status::File_Not_Found);
    EXPECT_EQ(pc::Open_File(f, "DATA\\USERS.", 1), Dos_Status::File_Not_Found);
    setenv("BRACKWIN_DRIVE_F", (Root() + "/scratch").c_str(), 1);
    EXPECT_EQ(pc::Open_File(f, "F:\\BBS\\DATA\\USERS.", 1), Dos_Status::File_Not_Found);
    EXPECT_EQ(pc::Open_File(f, "..\\BBS\\DATA\\USERS.", 1), Dos_Status::File_Not_Found);
    const std::string outside = ", outside the board in the current folder (" + home + "): ";
    EXPECT_EQ(pc::Take_Drive_Notes(),
              "C:\\BBS\\DATA\\USERS. is " + Root() + "/dos/BBS/DATA/USERS" + outside +
                  "drive C: was found from the current folder as " + Root() +
                  "/dos (BRACKWIN_DRIVE_C=<folder> sets it)\n"
                  "F:\\BBS\\DATA\\USERS. is " + Root() + "/scratch/BBS/DATA/USERS" + outside +
                  "BRACKWIN_DRIVE_F=" + Root() + "/scratch maps drive F:\n"
                  "..\\BBS\\DATA\\USERS. is " + Root() + "/dos/BBS/DATA/USERS" + outside +
                  "BRACKWIN_DRIVE_E=" + Root() + "/dos maps drive E:\n");
    // Once a run: the same drive again is not noted again.
    EXPECT_EQ(pc::Open_File(f, "F:\\BBS\\DATA\\OTHER.", 1), Dos_Status::File_Not_Found);
    EXPECT_EQ(pc::Take_Drive_Notes(), "");
    fs::current_path(dir.Path());
}

}  // namespace
