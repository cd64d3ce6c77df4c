// mkstrings: the default prompt table and the completion of STRINGS.DAT.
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
#include "pc/headless/headless.h"
#include "pc/program.h"
#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/identity.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

constexpr std::size_t Record = sizeof(PromptRecord);

std::string Defaults_From(std::size_t first_record) {
    Build_Prompt_Table();
    std::string bytes;
    for (std::size_t k = first_record + 1; k <= Prompt_Count; ++k) bytes += Bytes_Of(PromptTable[k]);
    return bytes;
}

std::string Custom_Records(std::size_t n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) bytes += Bytes_Of(Prompt("|15My own prompt " + std::to_string(i + 1) + ": "));
    return bytes;
}

struct Outcome {
    int Code;
    std::string Out;
    std::string Err;
};

Outcome Run_Mkstrings() {
    pc::Headless_Backend headless;
    const int code = pc::Run_Program(headless, Mkstrings_Main);
    return {code, std::string(headless.Line_Output()), std::string(headless.Error_Output())};
}

class Mkstrings_Test : public ::testing::Test {
protected:
    void SetUp() override {
        Build_Prompt_Table();
        // The board's home: mkstrings only looks whether the file is there.
        Write_File("CONFIG.BBS", "the board's configuration");
    }
    Temp_Dir dir;
};

TEST_F(Mkstrings_Test, TheTableHoldsWhatTheBoardExpects) {
    for (std::size_t k = 1; k <= Prompt_Count; ++k) {
        const PromptRecord& p = PromptTable[k];
        EXPECT_LE(p.Length, 80) << "entry " << k;
        EXPECT_EQ(p.Empty(), k == 67 || k == 70) << "entry " << k;
        for (char c : std::string(p.Chars + p.Length, p.Chars + 80)) ASSERT_EQ(c, '\0') << "entry " << k;
        // Printable ASCII and the seven box and dot glyphs, nothing else:
        // a wrong conversion of the UTF-8 source shows up here.
        for (unsigned char c : p.View()) {
            const bool glyph = c == 0xFE || c == 0xC4 || c == 0xDD || c == 0xDE || c == 0xFA || c == 0xF9 || c == 0xB0;
            EXPECT_TRUE((c >= 0x20 && c < 0x7F) || glyph) << "entry " << k << " byte " << int(c);
        }
    }
    EXPECT_EQ(PromptTable[88].Length, 80);
    EXPECT_EQ(PromptTable[88].View().substr(0, 10), "$AY$wo$Wu ");
    EXPECT_EQ(PromptTable[83].View(), PromptTable[86].View());
    EXPECT_EQ(PromptTable[96].View(), PromptTable[97].View());
    std::set<std::string> seen;
    int repeats = 0;
    for (std::size_t k = 1; k <= Prompt_Count; ++k)
        if (!PromptTable[k].Empty() && !seen.insert(PromptTable[k].Str()).second) ++repeats;
    EXPECT_EQ(repeats, 2) << "only 86 and 97 repeat an earlier text";

    const std::set<std::size_t> questions = {3,  6,  13, 14, 17,  18,  20,  23,  24,  43,  44,  46,  47,  83, 84,
                                             86, 87, 89, 94, 95, 109, 115, 120, 126, 129, 132, 143, 169, 176};
    for (std::size_t k = 1; k <= Prompt_Count; ++k) {
        const std::string_view t = PromptTable[k].View();
        EXPECT_EQ(t.size() >= 3 && t.substr(t.size() - 3) == "? @", questions.count(k) == 1) << "entry " << k;
    }

    // The glyphs, the quote and the trailing blanks, byte for byte.
    EXPECT_EQ(PromptTable[1].View(), "|08\xFE |15Connect |08(|03|BR|08)");
    EXPECT_EQ(PromptTable[27].View(), "|15\xFE|07\xFE|08\xFE|B1|09\xDD |15Stroke Me! |09\xDE|B0|08\xFE|07\xFE|15\xFE");
    EXPECT_EQ(PromptTable[33].View(), "|08\xFA\xF9 |15|MN |08\xF9\xFA |13|TL |05Left|08: ");
    EXPECT_EQ(PromptTable[40].View(), "|01\xB0|B1|15|HD|B0|01\xB0");
    EXPECT_EQ(PromptTable[50].View(),
              "|09Form|01: (|09555|01) |09010-0199 |10\xFE |09Int|01'|09l start with \"|15+|09\"");
    EXPECT_EQ(PromptTable[57].View(), "|08\xFA\xC4\xC4 |15^N |07Said |08\xC4\xC4\xFA");
    EXPECT_EQ(PromptTable[181].View(), "|04A|12r|15ea |04P|12a|15ssword|08: ");
}

TEST_F(Mkstrings_Test, CompletesThePromptFileAndNeverChangesItsRecords) {
    struct Case {
        const char* what;
        std::optional<std::string> before;  // nullopt: no STRINGS.DAT
        std::string after;
    };
    const std::string partial_tail = Custom_Records(10) + std::string(40, 'x');
    const Case cases[] = {
        {"no file", std::nullopt, Defaults_From(0)},
        {"empty file", std::string(), Defaults_From(0)},
        {"100 records", Custom_Records(100), Custom_Records(100) + Defaults_From(100)},
        {"180 records", Custom_Records(180), Custom_Records(180) + Defaults_From(180)},
        {"181 records", Custom_Records(181), Custom_Records(181)},
        {"200 records", Custom_Records(200), Custom_Records(200)},
        {"10 records and 40 bytes", partial_tail, Custom_Records(10) + Defaults_From(10)},
    };
    for (const Case& c : cases) {
        fs::remove("STRINGS.DAT");
        if (c.before) Write_File("STRINGS.DAT", *c.before);
        Outcome run = Run_Mkstrings();
        EXPECT_EQ(run.Code, 0) << c.what;
        EXPECT_EQ(run.Out, "") << c.what;
        EXPECT_EQ(run.Err, "") << c.what;
        EXPECT_EQ(Read_File("STRINGS.DAT"), c.after) << c.what;
        run = Run_Mkstrings();  // a second run changes nothing
        EXPECT_EQ(run.Code, 0) << c.what;
        EXPECT_EQ(Read_File("STRINGS.DAT"), c.after) << c.what << ", second run";
    }
    EXPECT_EQ(Defaults_From(0).size(), 181 * Record);
    EXPECT_EQ(Defaults_From(0).substr(66 * Record, 1), std::string(1, '\0'));  // entry 67: length 0
    // A lower-case copy from a Linux box is completed in place.
    fs::remove("STRINGS.DAT");
    Write_File("strings.dat", Custom_Records(3));
    EXPECT_EQ(Run_Mkstrings().Code, 0);
    EXPECT_EQ(Read_File("strings.dat"), Custom_Records(3) + Defaults_From(3));
    EXPECT_FALSE(fs::exists("STRINGS.DAT"));
}

TEST_F(Mkstrings_Test, AFileItCannotWriteEndsTheRunWithTheReason) {
    struct Case {
        const char* what;
        std::string before;
        bool read_only;
        pc::Dos_Faults faults;
        std::string message;
        std::string after;  // the file when the run has ended
    };
    pc::Dos_Faults none;
    pc::Dos_Faults disk_full;  // space runs out in the middle of record 150
    disk_full.Write_Fails_At = 150 * Record + 20;
    pc::Dos_Faults broken;  // every write fails
    broken.Writes_Before_Failure = 0;
    const std::string full_until = (Custom_Records(100) + Defaults_From(100)).substr(0, 150 * Record + 20);
    const Case cases[] = {
        {"read-only file", Custom_Records(5), true, none,
         "mkstrings: cannot open STRINGS.DAT: it is read-only\n", Custom_Records(5)},
        {"disk full", Custom_Records(100), false, disk_full,
         "mkstrings: cannot write record 150 of STRINGS.DAT: disk full\n", full_until},
        {"write fault", Custom_Records(100), false, broken,
         "mkstrings: cannot write record 100 of STRINGS.DAT: disk write error\n", Custom_Records(100)},
    };
    for (const Case& c : cases) {
        fs::remove("STRINGS.DAT");
        Write_File("STRINGS.DAT", c.before);
        if (c.read_only) Make_Read_Only("STRINGS.DAT");
        pc::Set_Dos_Faults(c.faults);
        const Outcome run = Run_Mkstrings();
        pc::Set_Dos_Faults({});
        EXPECT_EQ(run.Code, Exit_Prompt_File_Error) << c.what;
        EXPECT_EQ(run.Err, c.message) << c.what;
        EXPECT_EQ(Read_File("STRINGS.DAT"), c.after) << c.what;
    }
    // A directory in the file's place can be neither opened nor created.
    fs::remove("STRINGS.DAT");
    fs::create_directory("STRINGS.DAT");
    const Outcome run = Run_Mkstrings();
    EXPECT_EQ(run.Code, Exit_Prompt_File_Error);
    EXPECT_EQ(run.Err, "mkstrings: cannot open STRINGS.DAT: it is a folder\n");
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
