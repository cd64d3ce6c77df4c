// mkstrings on the Unix host: the real program's exit codes, standard error
// and notes, a prompt file it may not write, root and the board's links, and
// a name found ignoring case (what every host does: mkstrings_test.cpp).
#include "mkstrings/mkstrings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "pc/dos.h"
#include "pc/dos_faults.h"
#include "pc/backends/headless/headless.h"
#include "pc/program.h"
#include "mkstrings/tests/mkstrings_cases.h"
#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/identity.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using namespace mkstrings_cases;

namespace {

class Mkstrings_Unix_Test : public Mkstrings_Test {};

// Found ignoring case, the host's name is said too: Unix keeps the name
// as the folder spells it (Windows' file system finds the DOS spelling
// itself).
TEST_F(Mkstrings_Unix_Test, AFileItCannotWriteEndsTheRunWithTheReason) {
    // Found ignoring case: the host's name is said too.
    fs::remove("STRINGS.DAT");
    fs::create_directory("strings.dat");
    EXPECT_EQ(Run_Mkstrings().Err,
              "mkstrings: cannot open " + Shown_In_Board("STRINGS.DAT", "strings.dat") + ": it is a folder\n");
}


TEST_F(Mkstrings_Test, TheProgramReportsThroughItsExitCodeAndStandardError) {
    Program_Run run = Run_Binary(Program_Path("mkstrings"));
    EXPECT_EQ(run.Exit_Code, 0);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(Read_File("STRINGS.DAT"), Defaults_From(0));

    // Complete and read-only: nothing to do, so no failure either. Lacking a
    // prompt, it is one.
    Make_Read_Only("STRINGS.DAT");
    run = Run_Binary(Program_Path("mkstrings"));
    EXPECT_EQ(run.Exit_Code, 0);
    EXPECT_EQ(run.Err, "");
    fs::remove("STRINGS.DAT");
    Write_File("STRINGS.DAT", Custom_Records(180));
    Make_Read_Only("STRINGS.DAT");
    run = Run_Binary(Program_Path("mkstrings"));
    EXPECT_EQ(run.Exit_Code, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "mkstrings: cannot open STRINGS.DAT: it is read-only\n");

    // A FIFO in the file's place, with nobody writing it: refused at once,
    // where an open that waited would hold the program until the timeout.
    fs::remove("STRINGS.DAT");
    ASSERT_EQ(::mkfifo("STRINGS.DAT", 0666), 0);
    run = Run_Binary(Program_Path("mkstrings"));
    EXPECT_EQ(run.Exit_Code, 1);
    EXPECT_EQ(run.Err, "mkstrings: cannot open STRINGS.DAT: it is a FIFO\n");
    EXPECT_TRUE(fs::is_fifo("STRINGS.DAT"));
}

// Run where there is no CONFIG.BBS, most likely not in the board's home,
// mkstrings does its job and says which file it made or completed there.
TEST_F(Mkstrings_Test, OutsideABoardItSaysWhichFileItMadeOrCompleted) {
    const std::string here = fs::current_path().string();
    const std::string file = here + "/STRINGS.DAT";
    struct Case {
        const char* what;
        const char* config;                 // nullptr: none
        std::optional<std::string> before;  // nullopt: no STRINGS.DAT
        int code;
        std::string err;
    };
    const Case cases[] = {
        {"no file", nullptr, std::nullopt, 0,
         "mkstrings: found no CONFIG.BBS in " + here + "; made " + file + " with the 181 default prompts\n"},
        {"100 records", nullptr, Custom_Records(100), 0,
         "mkstrings: found no CONFIG.BBS in " + here + "; completed " + file +
             " with the default prompts 101 to 181\n"},
        {"181 records", nullptr, Custom_Records(181), 0,
         "mkstrings: found no CONFIG.BBS in " + here + "; " + file +
             " already holds 181 prompts and was left as it was\n"},
        {"a lower-case config.bbs", "config.bbs", std::nullopt, 0, ""},
        {"a read-only file", nullptr, Custom_Records(5), 1, "mkstrings: cannot open STRINGS.DAT: it is read-only\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("CONFIG.BBS");
        fs::remove("config.bbs");
        fs::remove("STRINGS.DAT");
        if (c.config) Write_File(c.config, "the board's configuration");
        if (c.before) Write_File("STRINGS.DAT", *c.before);
        if (c.code != 0) Make_Read_Only("STRINGS.DAT");
        const Program_Run run = Run_Binary(Program_Path("mkstrings"));
        EXPECT_EQ(run.Exit_Code, c.code);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, c.err);
        const std::string before = c.before.value_or("");
        const std::string expected = c.code != 0 ? before : before + Defaults_From(before.size() / Record);
        EXPECT_TRUE(Read_File("STRINGS.DAT") == expected) << "STRINGS.DAT is not what the run must leave";
    }
}

// The note names the folder as the host names it: a UTF-8 name as it is, a
// control character in it as its glyph (here Esc as ←), never as bytes
// taken for code page 437 nor raw to the terminal.
TEST_F(Mkstrings_Test, TheNoteNamesAFolderOfAnyNameAsTheHostHasIt) {
    const fs::path folder = fs::current_path() / "b\xC3\xB6" "ard\x1B[31m";
    fs::create_directory(folder);
    const std::string shown = fs::current_path().string() + "/b\xC3\xB6" "ard\xE2\x86\x90[31m";
    Launch how;
    how.Program = Program_Path("mkstrings");
    how.Directory = folder.string();
    const Program_Run run = Run_To_End(how);
    ASSERT_EQ(run.Start_Error, "");
    EXPECT_EQ(run.Exit_Code, 0);
    EXPECT_EQ(run.Err, "mkstrings: found no CONFIG.BBS in " + shown + "; made " + shown +
                           "/STRINGS.DAT with the 181 default prompts\n");
    EXPECT_TRUE(fs::exists(folder / "STRINGS.DAT"));
}

// A file that holds every prompt needs no write: one that the user may not
// write is left as it is without a word, whoever runs the program; one that
// lacks prompts still says why it cannot be completed.
TEST_F(Mkstrings_Test, ACompleteFileItMayNotWriteIsNoFailure) {
    if (const std::string why = Other_User_Unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    struct Case {
        const char* what;
        std::size_t records;
        mode_t mode;         // of the file, root's
        bool as_other_user;  // else as root
        int code;
        std::string err;
    };
    const Case cases[] = {
        {"181 records, read-only, another user", 181, 0444, true, 0, ""},
        {"181 records, another user's 0644", 181, 0644, true, 0, ""},
        {"200 records, another user's 0644", 200, 0644, true, 0, ""},
        {"181 records, read-only, as root", 181, 0444, false, 0, ""},
        {"180 records, another user's 0644", 180, 0644, true, 1,
         "mkstrings: cannot open STRINGS.DAT: you may not write it (owner root, group root, mode 0644)\n"},
        {"180 records, read-only, as root", 180, 0444, false, 1, "mkstrings: cannot open STRINGS.DAT: it is read-only\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("STRINGS.DAT");
        Write_File("STRINGS.DAT", Custom_Records(c.records));
        ASSERT_EQ(::chmod("STRINGS.DAT", c.mode), 0);
        struct stat before{};
        ASSERT_EQ(::stat("STRINGS.DAT", &before), 0);
        Launch how;
        how.Program = Program_Path("mkstrings");
        how.Directory = dir.Path().string();
        how.As_Other_User = c.as_other_user;
        const Program_Run run = Run_To_End(how);
        ASSERT_EQ(run.Start_Error, "");
        EXPECT_EQ(run.Exit_Code, c.code);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, c.err);
        struct stat after{};
        ASSERT_EQ(::stat("STRINGS.DAT", &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_TRUE(Read_File("STRINGS.DAT") == Custom_Records(c.records)) << "STRINGS.DAT was changed";
    }
}

// Root in a board folder that the board's account may write: a prompt file
// that is that account's link to a file of the system is not touched.
TEST_F(Mkstrings_Test, AsRootALinkOfTheBoardsAccountToAFileOfTheSystemIsRefusedAndNamed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the link rules are root's: needs root";
    }
    struct Case {
        uid_t link_owner;
        int code;
        std::string err;
        std::string after;  // the file pointed at
    };
    const Case cases[] = {
        {40001, 1,
         "mkstrings: cannot open STRINGS.DAT: refused symbolic link (STRINGS.DAT is owned by 40001, its target by root)\n",
         "root's own file"},
        {0, 0, "", Defaults_From(0)},  // root's link: followed; the 15 bytes were no whole record
    };
    for (const Case& c : cases) {
        fs::remove_all("SYSTEM");
        fs::remove("STRINGS.DAT");
        fs::create_directory("SYSTEM");
        Write_File("SYSTEM/ISSUE", "root's own file");
        fs::create_symlink("SYSTEM/ISSUE", "STRINGS.DAT");
        ASSERT_EQ(::lchown("STRINGS.DAT", c.link_owner, c.link_owner), 0);
        const Program_Run run = Run_Binary(Program_Path("mkstrings"));
        EXPECT_EQ(run.Exit_Code, c.code) << c.link_owner;
        EXPECT_EQ(run.Err, c.err) << c.link_owner;
        EXPECT_TRUE(Read_File("SYSTEM/ISSUE") == c.after) << c.link_owner;
        EXPECT_TRUE(fs::is_symlink("STRINGS.DAT")) << c.link_owner;
    }
}

}  // namespace
