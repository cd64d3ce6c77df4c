// The real sigreset on a board whose CONFIG.BBS names a data folder outside
// the board through "..": the USERS file out there is never touched, from a
// home that no drive covers (".." stops at the home) or through a drive found
// from the home (found as the same place spelled without ".." would find it,
// never the host's root folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/config.h"
#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

TEST(Outside_The_Board, ADataDirThatClimbsOutLeavesTheUsersThereAlone) {
    Temp_Dir dir;
    // Every folder from the host's root to the test folder, as DOS folders.
    std::string all;
    for (const auto& part : fs::canonical(dir.Path()).relative_path()) all += part.string() + "\\";
    const std::string climb = "..\\..\\..\\..\\..\\..\\..\\..\\";
    struct Case {
        std::string data_dir;
        std::string err_has;  // a piece of standard error
    };
    // The test folder's last folder: the one above the board's home.
    const std::string above = fs::canonical(dir.Path()).filename().string();
    const Case cases[] = {
        {"..\\ELSEWHERE\\", ""},
        {climb + all + "ELSEWHERE\\", ""},
        {"C:\\" + all + "BOARD\\..\\ELSEWHERE\\", "BRACKWIN_DRIVE_C=<folder>"},
        // Drive C found from the home: "..", as DOS takes it, leaves the
        // path no folder of the home to find it by, as C:\ELSEWHERE\ has none.
        {"C:\\BOARD\\..\\ELSEWHERE\\", "BRACKWIN_DRIVE_C=<folder>"},
        {"C:\\" + above + "\\BOARD\\..\\ELSEWHERE\\", "BRACKWIN_DRIVE_C=<folder>"},
        {"C:\\ELSEWHERE\\", "BRACKWIN_DRIVE_C=<folder>"},
    };
    const std::string outside = Bytes_Of(User("SYSOP", 1, 1)) + Bytes_Of(User("Fay", 3, 3));
    for (const Case& c : cases) {
        ASSERT_LE(c.data_dir.size() + 6, 79u) << "the test folder's path is too long for the case";
        fs::remove_all(dir.Path() / "board");
        fs::create_directories(dir.Path() / "board/DATA");
        fs::create_directories(dir.Path() / "elsewhere");
        Write_File(dir.Path() / "elsewhere/USERS", outside);
        Write_File(dir.Path() / "board/CONFIG.BBS", Config_File(Sigreset_Config_Size, 69, c.data_dir, c.data_dir));
        Launch how;
        how.Program = Program_Path("sigreset");
        how.Directory = (dir.Path() / "board").string();
        const Program_Run run = Run_To_End(how);
        ASSERT_EQ(run.Start_Error, "");
        EXPECT_EQ(run.Out, "Error opening USERS.\n") << c.data_dir;
        EXPECT_EQ(run.Exit_Code, 66) << c.data_dir;
        EXPECT_NE(run.Err.find(c.err_has), std::string::npos) << c.data_dir << ": " << run.Err;
        EXPECT_TRUE(Read_File(dir.Path() / "elsewhere/USERS") == outside)
            << c.data_dir << ": the USERS outside the board was written";
    }
}

}  // namespace
