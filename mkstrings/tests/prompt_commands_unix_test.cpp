// mkstrings --export, --check, --import and --show: the real program on
// STRINGS.DAT, run by the Unix host's child-process harness, through files
// and pipes and as another user, and the import's steps in-process where
// another program comes between (where a failing disk does, on every host:
// prompt_commands_test.cpp).
#include "mkstrings/prompt_commands.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "pc/dos_faults.h"
#include "pc/halt.h"
#include "pc/backends/headless/headless.h"
#include "pc/program.h"
#include "mkstrings/tests/prompt_commands_cases.h"
#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/identity.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

using namespace prompt_commands_cases;

struct File_State {
    std::string Bytes;
    ino_t Inode = 0;
    std::int64_t Modified_Ns = 0;
    friend bool operator==(const File_State&, const File_State&) = default;
};

File_State State_Of(const fs::path& p) {
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0) return {};
    return {Read_File(p), st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

Program_Run Mkstrings(const std::vector<std::string>& args) { return Run_Binary(Program_Path("mkstrings"), args); }

// Export then import: nothing written (bytes, inode, time), whatever the
// file holds: the defaults, 200 records of the sysop's own, records whose
// bytes after the text are not zero, a shorter tail after the last record.
TEST_F(Prompt_Commands, AnExportImportedAgainWritesNothing) {
    std::string spare = Records(1, 181, "mine");
    for (std::size_t r = 0; r < 181; ++r) spare[r * Record + 80] = 'Z';
    const std::string files[] = {Defaults(), Records(1, 200, "my own"), spare, Records(1, 50, "cut") + "tail"};
    for (const std::string& bytes : files) {
        fs::remove("STRINGS.DAT");
        Write_File("STRINGS.DAT", bytes);
        const File_State before = State_Of("STRINGS.DAT");
        Program_Run run = Mkstrings({"--export", "prompts.txt"});
        ASSERT_EQ(run.Exit_Code, 0) << run.Err;
        EXPECT_EQ(run.Out, "");
        run = Mkstrings({"--import", "prompts.txt"});
        EXPECT_EQ(run.Exit_Code, 0) << run.Err;
        EXPECT_EQ(run.Out, "STRINGS.DAT: unchanged\n");
        EXPECT_EQ(run.Err, "");
        EXPECT_TRUE(State_Of("STRINGS.DAT") == before) << "STRINGS.DAT was written";
        // Every record is in the text, past 181 too.
        const std::string text = Read_File("prompts.txt");
        EXPECT_NE(text.find("\n" + std::to_string(bytes.size() / Record) + "\t"), std::string::npos);
        EXPECT_EQ(text.find("\n" + std::to_string(bytes.size() / Record + 1) + "\t"), std::string::npos);
    }
}

// Every byte 00h-FFh of a prompt through the real program's text.
TEST_F(Prompt_Commands, EveryByteRoundTrips) {
    std::string bytes;
    for (int first = 0; first < 256; first += 80) {
        std::string text;
        for (int b = first; b < std::min(first + 80, 256); ++b) text += static_cast<char>(b);
        bytes += Bytes_Of(Prompt(text));
    }
    Write_File("STRINGS.DAT", bytes);
    ASSERT_EQ(Mkstrings({"--export", "prompts.txt"}).Exit_Code, 0);
    fs::remove("STRINGS.DAT");
    Write_File("STRINGS.DAT", Records(1, 4, "other"));
    const Program_Run run = Mkstrings({"--import", "prompts.txt"});
    EXPECT_EQ(run.Exit_Code, 0) << run.Err;
    EXPECT_EQ(run.Out, "STRINGS.DAT: 4 prompts changed (1-4)\n");
    EXPECT_TRUE(Read_File("STRINGS.DAT") == bytes);
}

// A text of one prompt changes that record's 81 bytes and no other byte;
// the check says so first and writes nothing.
TEST_F(Prompt_Commands, OnePromptChangesOneRecord) {
    std::string before = Records(1, 181, "mine");
    for (std::size_t r = 0; r < 181; ++r) before[r * Record + 79] = 'Z';  // bytes after the texts
    Write_File("STRINGS.DAT", before);
    Write_File("one.txt", "27\t|15Stroke me gently!␠\n");
    const File_State untouched = State_Of("STRINGS.DAT");
    Program_Run run = Mkstrings({"--check", "one.txt"});
    EXPECT_EQ(run.Exit_Code, 0) << run.Err;
    EXPECT_EQ(run.Out, "STRINGS.DAT: 1 prompt changed (27)\n");
    EXPECT_TRUE(State_Of("STRINGS.DAT") == untouched);

    run = Mkstrings({"--import", "one.txt"});
    EXPECT_EQ(run.Exit_Code, 0) << run.Err;
    EXPECT_EQ(run.Out, "STRINGS.DAT: 1 prompt changed (27)\n");
    std::string expected = before;
    expected.replace(26 * Record, Record, Bytes_Of(Prompt("|15Stroke me gently! ")));
    EXPECT_TRUE(Read_File("STRINGS.DAT") == expected);
    EXPECT_EQ(State_Of("STRINGS.DAT").Inode, untouched.Inode) << "written in place";
}

// A file cut short (100 records, as a full disk leaves mkstrings' own) and
// the defaults' text: completed exactly as mkstrings completes it. Prompts
// named past the end add records up to the highest, empty between.
TEST_F(Prompt_Commands, AnImportAddsRecordsUpToTheHighestNumber) {
    Write_File("STRINGS.DAT", Defaults(100) + "cut");
    ASSERT_EQ(Mkstrings({"--export", "--defaults", "defaults.txt"}).Exit_Code, 0);
    Program_Run run = Mkstrings({"--import", "defaults.txt"});
    EXPECT_EQ(run.Exit_Code, 0) << run.Err;
    EXPECT_EQ(run.Out, "STRINGS.DAT: 81 prompts added (101-181)\n");
    EXPECT_TRUE(Read_File("STRINGS.DAT") == Defaults());

    Write_File("more.txt", "200\tthe last\n190\tone more\n");
    run = Mkstrings({"--import", "more.txt"});
    EXPECT_EQ(run.Out, "STRINGS.DAT: 19 prompts added (182-200)\n");
    std::string expected = Defaults();
    for (std::size_t n = 182; n <= 200; ++n)
        expected += Bytes_Of(n == 190 ? Prompt("one more") : n == 200 ? Prompt("the last") : PromptRecord{});
    EXPECT_TRUE(Read_File("STRINGS.DAT") == expected);
    // The export of the defaults and of the file show what the sysop changed.
    const Program_Run theirs = Mkstrings({"--export"});
    const Program_Run ours = Mkstrings({"--export", "--defaults"});
    EXPECT_TRUE(theirs.Out.starts_with(ours.Out));
    EXPECT_EQ(theirs.Out.substr(ours.Out.size()).substr(0, 5), "182\t\n");

    // No STRINGS.DAT at all: made, with the prompts the text names.
    fs::remove("STRINGS.DAT");
    run = Mkstrings({"--import", "more.txt"});
    EXPECT_EQ(run.Exit_Code, 0) << run.Err;
    EXPECT_EQ(run.Out, "STRINGS.DAT: 200 prompts added (1-200) (a new file)\n");
    EXPECT_EQ(fs::file_size("STRINGS.DAT"), 200 * Record);
}

// Each fault with its line, exit 65, and nothing written.
TEST_F(Prompt_Commands, AFaultyTextIsRefusedWhole) {
    Write_File("STRINGS.DAT", Defaults());
    Write_File("bad.txt", "1\tfine\n0\tzero\n2\t" + std::string(81, 'x') + "\n3\t\x1b[1m\n1\tagain\n");
    const File_State before = State_Of("STRINGS.DAT");
    for (const char* command : {"--check", "--import"}) {
        const Program_Run run = Mkstrings({command, "bad.txt"});
        EXPECT_EQ(run.Exit_Code, 65) << command;
        EXPECT_EQ(run.Out, "") << command;
        EXPECT_EQ(run.Err,
                  "bad.txt:2: prompt number 0 is out of range (1 to 4000)\n"
                  "bad.txt:3: prompt 2 has 81 characters; a prompt holds 80\n"
                  "bad.txt:4: prompt 3: control character 1Bh: write its glyph ←\n"
                  "bad.txt:5: prompt 1 is given twice (first on line 1)\n")
            << command;
        EXPECT_TRUE(State_Of("STRINGS.DAT") == before) << command;
    }
    // A text that cannot be had is not an empty one.
    Program_Run run = Mkstrings({"--import", "missing.txt"});
    EXPECT_EQ(run.Exit_Code, 66);
    EXPECT_EQ(run.Err, "mkstrings: cannot read missing.txt: No such file or directory\n");
    Launch closed;
    closed.Program = Program_Path("mkstrings");
    closed.Args = {"--import", "-"};
    closed.In = Stream::Closed;
    run = Run_To_End(closed);
    EXPECT_EQ(run.Exit_Code, 66);
    EXPECT_TRUE(State_Of("STRINGS.DAT") == before);
}

// The command line: what each command takes, refused before anything opens.
TEST_F(Prompt_Commands, ACommandLineItDoesNotTakeIsRefused) {
    const std::vector<std::string> refused[] = {
        {"--check"}, {"--import", "a", "b"}, {"--import", "--defaults", "a"}, {"--export", "--defaults", "--defaults"},
        {"--export", "-x"}, {"--show", "abc"}, {"--show", "0"}, {"--show", "9-3"}, {"--show", "4001"},
        {"--export", ""},
    };
    for (const std::vector<std::string>& args : refused) {
        const Program_Run run = Mkstrings(args);
        EXPECT_EQ(run.Exit_Code, 64) << args[0] << " " << args.back();
        EXPECT_TRUE(run.Err.starts_with("mkstrings: ")) << run.Err;
        EXPECT_FALSE(fs::exists("STRINGS.DAT"));
    }
}

// --show without a terminal: the prompts as they are written, number first;
// a prompt the file does not hold is said, and nothing is shown.
TEST_F(Prompt_Commands, ShowWithoutATerminalWritesThePlainText) {
    Write_File("STRINGS.DAT", Defaults() + Bytes_Of(Prompt(std::string("bell\a, cr\r, zero\0", 17))));
    Program_Run run = Mkstrings({"--show", "27", "181-182"});
    EXPECT_EQ(run.Exit_Code, 0) << run.Err;
    EXPECT_EQ(run.Out,
              " 27  |15■|07■|08■|B1|09▌ |15Stroke Me! |09▐|B0|08■|07■|15■\n"
              "181  |04A|12r|15ea |04P|12a|15ssword|08: \n"
              "182  bell•, cr♪, zero \n");
    run = Mkstrings({"--show", "--defaults", "182"});
    EXPECT_EQ(run.Exit_Code, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "mkstrings: the defaults hold no prompt 182 (181 prompts)\n");
    run = Mkstrings({"--show", "1", "190-4000", "183"});
    EXPECT_EQ(run.Exit_Code, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "mkstrings: STRINGS.DAT holds no prompts 183, 190-4000 (182 prompts)\n");
    // A file of no prompts shows nothing, and says nothing.
    Write_File("STRINGS.DAT", "");
    run = Mkstrings({"--show"});
    EXPECT_EQ(run.Exit_Code, 0) << run.Err;
    EXPECT_EQ(run.Out + run.Err, "");
    fs::remove("STRINGS.DAT");
    run = Mkstrings({"--show"});
    EXPECT_EQ(run.Exit_Code, 1);
    EXPECT_EQ(run.Err,
              "mkstrings: STRINGS.DAT cannot be shown: it is not there (mkstrings with no option makes it with the "
              "default prompts)\n");
}

// A file this user may not write: the check says so, the import refuses
// before it writes anything; with nothing to change, no failure.
TEST_F(Prompt_Commands, AFileTheUserMayNotWriteIsNotWritten) {
    if (const std::string why = Other_User_Unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    Write_File("one.txt", "27\tchanged\n");
    Write_File("same.txt", Read_File("one.txt"));
    struct Case {
        const char* what;
        bool other_user;  // else root on a read-only file
        std::string reason;
    };
    const Case cases[] = {
        {"another user's 0644", true, "you may not write it (owner root, group root, mode 0644)"},
        {"read-only, as root", false, "it is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("STRINGS.DAT");
        Write_File("STRINGS.DAT", Defaults());
        ASSERT_EQ(::chmod("STRINGS.DAT", c.other_user ? 0644 : 0444), 0);
        ASSERT_EQ(::chmod("one.txt", 0644), 0);
        const File_State before = State_Of("STRINGS.DAT");
        Launch how;
        how.Program = Program_Path("mkstrings");
        how.Directory = dir.Path().string();
        how.As_Other_User = c.other_user;
        how.Args = {"--check", (dir.Path() / "one.txt").string()};
        Program_Run run = Run_To_End(how);
        ASSERT_EQ(run.Start_Error, "");
        EXPECT_EQ(run.Exit_Code, 0) << run.Err;
        EXPECT_EQ(run.Out, "STRINGS.DAT: 1 prompt changed (27); an import cannot write it: " + c.reason + "\n");
        how.Args[0] = "--import";
        run = Run_To_End(how);
        EXPECT_EQ(run.Exit_Code, 1);
        EXPECT_EQ(run.Out, "STRINGS.DAT: 1 prompt changed (27); not written\n");
        EXPECT_EQ(run.Err, "mkstrings: STRINGS.DAT was not written: " + c.reason + "\n");
        EXPECT_TRUE(State_Of("STRINGS.DAT") == before);
        // Its own text imported again: nothing to write, so no failure.
        how.Args = {"--export", "-"};
        run = Run_To_End(how);
        ASSERT_EQ(run.Exit_Code, 0) << run.Err;
        Write_File("same.txt", run.Out);
        ASSERT_EQ(::chmod("same.txt", 0644), 0);
        how.Args = {"--import", (dir.Path() / "same.txt").string()};
        run = Run_To_End(how);
        EXPECT_EQ(run.Exit_Code, 0) << run.Err;
        EXPECT_EQ(run.Out, "STRINGS.DAT: unchanged\n");
        EXPECT_TRUE(State_Of("STRINGS.DAT") == before);
    }
}

TEST_F(Prompt_Commands, AFileAnotherProgramChangedSinceTheCheckIsNotWritten) {
    Write_File("STRINGS.DAT", Defaults());
    const Outcome run = Import_In_Process("5\tmine\n", [] {
        // Same length, same time: only the bytes tell.
        struct stat st{};
        ::stat("STRINGS.DAT", &st);
        std::string bytes = Read_File("STRINGS.DAT");
        bytes[100] = 'Q';
        Write_File("STRINGS.DAT", bytes);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, "STRINGS.DAT", times, 0);
    });
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Err,
              "mkstrings: STRINGS.DAT was not written: another program changed it since it was read (check the text "
              "again)\n");
    std::string expected = Defaults();
    expected[100] = 'Q';
    EXPECT_TRUE(Read_File("STRINGS.DAT") == expected);
}

// A node of the board reading STRINGS.DAT while imports change every prompt
// back and forth: only the records of the text are written, each in one
// write of its 81 bytes in its place, so every byte a node reads is the old
// one or the new one of its own place: never a zero of a record made
// anew, a record moved or cut, or the file shorter. (Linux's ext4 does not
// make a read at the very instant of a write see all of it or none, as
// POSIX would: such a read can find part of one record new; the count of
// those is printed, not asserted.)
TEST_F(Prompt_Commands, AReaderDuringAnImportFindsOnlyOldOrNewBytes) {
    const std::string first = Records(1, 181, "first"), second = Records(1, 181, "second version of");
    Write_File("STRINGS.DAT", first);
    ASSERT_EQ(Mkstrings({"--export", "first.txt"}).Exit_Code, 0);
    Write_File("STRINGS.DAT", second);
    ASSERT_EQ(Mkstrings({"--export", "second.txt"}).Exit_Code, 0);
    std::atomic<bool> done{false};
    std::atomic<long> reads{0}, short_reads{0}, foreign_bytes{0}, mixed_records{0};
    std::thread node([&] {
        const int fd = ::open("STRINGS.DAT", O_RDONLY);
        std::string bytes(181 * Record, '\0');
        while (!done) {
            if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
                ++short_reads;
                continue;
            }
            for (std::size_t i = 0; i < bytes.size(); ++i)
                if (bytes[i] != first[i] && bytes[i] != second[i]) ++foreign_bytes;
            for (std::size_t r = 0; r < 181; ++r) {
                const std::string_view record(bytes.data() + r * Record, Record);
                if (record != std::string_view(first).substr(r * Record, Record) &&
                    record != std::string_view(second).substr(r * Record, Record))
                    ++mixed_records;
            }
            ++reads;
        }
        ::close(fd);
    });
    for (int i = 0; i < 40; ++i) {
        const Program_Run run = Mkstrings({"--import", i % 2 == 0 ? "first.txt" : "second.txt"});
        EXPECT_EQ(run.Exit_Code, 0) << run.Err;
    }
    done = true;
    node.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(short_reads.load(), 0);
    EXPECT_EQ(foreign_bytes.load(), 0);
    std::cout << "reads " << reads.load() << ", records read part old, part new: " << mixed_records.load() << "\n";
    EXPECT_TRUE(Read_File("STRINGS.DAT") == second);
}

}  // namespace
