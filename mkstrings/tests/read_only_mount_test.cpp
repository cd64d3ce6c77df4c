// mkstrings on a board whose file system is mounted read-only: the real
// program names the mount as the reason, whether STRINGS.DAT is to be made
// or completed, and leaves the folder as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "mkstrings/mkstrings.h"
#include "testing/child_process.h"
#include "testing/read_only_mount.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

TEST(Mkstrings_Read_Only_Mount, TheMountIsTheReason) {
    struct Case {
        const char* what;
        std::optional<std::string> file;  // STRINGS.DAT before the run; nullopt: none
        const char* err;
    };
    const Case cases[] = {
        {"no STRINGS.DAT to complete", std::nullopt,
         "mkstrings: cannot create STRINGS.DAT: the file system is mounted read-only\n"},
        {"a short STRINGS.DAT", std::string(10 * 81, 'p'),
         "mkstrings: cannot open STRINGS.DAT: the file system is mounted read-only\n"},
    };
    for (const Case& c : cases) {
        const Temp_Dir dir;
        fs::create_directory("BOARD");
        ASSERT_EQ(::chmod("BOARD", 01777), 0);  // a folder everybody may write: only the mount stands in the way
        if (c.file) Write_File("BOARD/STRINGS.DAT", *c.file);
        const Read_Only_Mount mount((dir.Path() / "BOARD").string());
        if (!mount.Why_Not().empty()) GTEST_SKIP() << mount.Why_Not();
        Launch how;
        how.Program = Program_Path("mkstrings");
        how.Directory = (dir.Path() / "BOARD").string();
        const Program_Run run = Run_To_End(how);
        EXPECT_EQ(run.Exit_Code, Exit_Prompt_File_Error) << c.what;
        EXPECT_EQ(run.Out, "") << c.what;
        EXPECT_EQ(run.Err, c.err) << c.what;
        EXPECT_EQ(fs::exists("BOARD/STRINGS.DAT"), c.file.has_value()) << c.what;
        if (c.file) {
            EXPECT_EQ(Read_File("BOARD/STRINGS.DAT"), *c.file) << c.what;
        }
    }
}

}  // namespace
