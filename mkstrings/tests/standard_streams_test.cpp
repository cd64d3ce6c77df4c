// The real mkstrings with its standard descriptors closed or going nowhere:
// STRINGS.DAT comes out as after a clean run, nothing else is made, and a
// failure is still reported by its exit code, never cut short by SIGPIPE.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mkstrings/mkstrings.h"
#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

constexpr int Timeout_Ms = 30000;

// The expected file, built in this process from the same prompt table code. Build_Prompt_Table
// must run before the table is read, and entries count from 1, so slot 0 is left out.
std::string Complete_File() {
    Build_Prompt_Table();
    std::string bytes;
    for (std::size_t k = 1; k <= Prompt_Count; ++k) bytes += Bytes_Of(PromptTable[k]);
    return bytes;
}

TEST(MkstringsStandardStreams, ClosedOrLostStreamsChangeNothingOfTheRun) {
    struct Case {
        const char* What;
        Stream In, Out, Err;
        // Also selects the expected contents: the sysop's bytes must survive a failed run.
        bool Read_Only;  // a STRINGS.DAT that cannot be written: the run fails
        int Code;
    };
    // The rows that lose only standard error make the run fail, so that there is an error to
    // report on the lost stream.
    const Case cases[] = {
        {"all three closed", Stream::Closed, Stream::Closed, Stream::Closed, false, 0},
        {"standard output closed", Stream::Null, Stream::Closed, Stream::Capture, false, 0},
        {"standard output on a full disk", Stream::Null, Stream::Full, Stream::Capture, false, 0},
        {"standard error to a reader that quit", Stream::Null, Stream::Capture, Stream::Broken, true, 1},
        {"standard error on a full disk", Stream::Null, Stream::Capture, Stream::Full, true, 1},
        {"standard error closed", Stream::Null, Stream::Capture, Stream::Closed, true, 1},
    };
    const std::string complete = Complete_File();
    const std::string sysop = Bytes_Of(Prompt("|15The sysop's own first prompt"));
    for (const Case& c : cases) {
        // A fresh folder for each case, so the entry count at the end sees only this run's files.
        Temp_Dir dir;
        if (c.Read_Only) {
            Write_File("STRINGS.DAT", sysop);
            Make_Read_Only("STRINGS.DAT");
        }
        Launch how;
        how.Program = Program_Path("mkstrings");
        how.Directory = dir.Path().string();
        how.In = c.In;
        how.Out = c.Out;
        how.Err = c.Err;
        const Program_Run run = Run_To_End(how, Timeout_Ms);
        ASSERT_EQ(run.Start_Error, "") << c.What;
        // Checked before the exit code, which means nothing for a process killed by a signal.
        // WTERMSIG is valid only under WIFSIGNALED, hence the 0 otherwise.
        ASSERT_TRUE(WIFEXITED(run.Status)) << c.What << ": ended by signal "
                                           << (WIFSIGNALED(run.Status) ? WTERMSIG(run.Status) : 0);
        EXPECT_EQ(run.Exit_Code, c.Code) << c.What << ": " << run.Err;
        EXPECT_EQ(run.Out, "") << c.What;
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print both binary files.
        EXPECT_TRUE(Read_File("STRINGS.DAT") == (c.Read_Only ? sysop : complete)) << c.What;
        // A temporary file left beside STRINGS.DAT would make this 2.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path())) ++entries;
        EXPECT_EQ(entries, 1u) << c.What << ": a file besides STRINGS.DAT";
    }
}

}  // namespace
