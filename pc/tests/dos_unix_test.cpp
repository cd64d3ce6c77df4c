// The DOS file services on the Unix host: the drive found from the board's
// home (Unix has no drive letters of its own) and its notes, the modes and
// links a replace keeps, the rename that fails, and host names with control
// bytes, which Windows refuses. The rules of every host are dos_test.cpp's.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "pc/dos.h"
#include "pc/dos_faults.h"
#include "pc/tests/dos_cases.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using namespace dos_cases;
using pc::Dos_Status;

namespace {

class Unix_Dos_Test : public Dos_Test {};

std::string Mode_Of(const fs::path& p) {
    struct stat st{};
    stat(p.c_str(), &st);
    return std::to_string(st.st_mode & 07777);
}

// The drive found from the board's home, and paths outside any drive: on
// Unix, which has no drive letters of its own (Windows' own drives are
// pc/dos_host/windows/tests/windows_files_test.cpp's).
TEST_F(Unix_Dos_Test, PathsMapOntoTheHostByTheDosRules) {
    fs::create_directories("data/sub");
    // A board at home/bbs, with a folder beside it and one beside home/, for
    // drive C found from the board's home.
    fs::create_directories("home/bbs/data");
    fs::create_directories("home/elsewhere");
    fs::create_directories("outside");
    const std::string up = Root() + "/data";

    // Drive C found from home/bbs: ".." never climbs above the board's
    // home, where the found drive leads, and a spelling with ".." finds
    // the drive as the one without.
    fs::current_path(dir.Path() / "home/bbs");
    const Mapping found[] = {
        {"C:\\BBS\\DATA\\USERS.", Dos_Status::Ok, "home/bbs/data/USERS"},
        {"C:\\BBS\\..\\BBS\\DATA\\USERS.", Dos_Status::Ok, "home/bbs/data/USERS"},
        {"C:\\HOME\\BBS\\X\\..\\DATA\\USERS.", Dos_Status::Ok, "home/bbs/data/USERS"},
        {"C:\\ELSEWHERE\\USERS.", Dos_Status::Invalid_Drive, ""},
        {"C:\\BBS\\..\\ELSEWHERE\\USERS.", Dos_Status::Invalid_Drive, ""},
        {"C:\\OUTSIDE\\USERS.", Dos_Status::Invalid_Drive, ""},
        {"C:\\HOME\\BBS\\..\\..\\OUTSIDE\\USERS.", Dos_Status::Invalid_Drive, ""},
        {"C:\\BBS\\..\\..\\..\\BBS\\DATA\\USERS.", Dos_Status::Ok, "home/bbs/data/USERS"},
    };
    Expect_Mappings(Root(), std::begin(found), std::end(found));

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

// The rename that puts a saved file in place fails: Unix has no other way
// to put it there (on Windows the save then goes on in place).
TEST_F(Unix_Dos_Test, AFailedReplaceLeavesTheOldFileWholeAndNoTemporary) {
    pc::Dos_Faults rename;
    rename.Rename_Fails = true;
    const Replace_Fault cases[] = {
        {"rename", rename, Dos_Status::Access_Denied},
    };
    Expect_Failed_Replaces(std::begin(cases), std::end(cases));
}

// ---------------------------------------------------------------------------
// The board's drive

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
