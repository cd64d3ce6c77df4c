// The real sigreset with its standard descriptors closed, or its output going
// nowhere (a reader that quits, a full disk): the board's files come out as
// after a clean run, and lost output is told once, with its own exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "pc/program.h"
#include "sigreset/sigreset.h"
#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

constexpr int Timeout_Ms = 60000;

// A board with `users` records after the board's own, every seventh of them
// empty, each with its own filler bytes; and what a clean run makes of USERS.
struct Board {
    Temp_Dir Dir;
    std::string Users_Before;
    std::string Users_After;
    std::string First_Lines;  // the first two lines a clean run prints

    explicit Board(int users) {
        fs::create_directories("DATA/AUTOSIG");
        Write_File("CONFIG.BBS", Config_File(Sigreset_Config_Size, 69, "DATA\\", "DATA\\AUTOSIG\\", 0x33));
        Write_File("DATA/AUTOSIG/AUTOSIG.TXT", "signatures");
        Write_File("DATA/AUTOSIG/AUTOSIG.MAP", "map");
        Users_Before = Bytes_Of(User("SYSOP", 5, 6));
        Users_After = Users_Before;
        for (int i = 1; i <= users; ++i) {
            const bool empty = i % 7 == 3;
            const std::string name = empty ? "" : "User " + std::to_string(i);
            const UserRecord r = User(name, static_cast<std::int16_t>(i), 2, static_cast<std::uint8_t>(i));
            std::string bytes = Bytes_Of(r);
            Users_Before += bytes;
            if (!empty) {
                std::memset(bytes.data() + 449, 0xFF, 4);
                if (std::count(First_Lines.begin(), First_Lines.end(), '\n') < 2)
                    First_Lines += "Re-Setting: " + name + "\n";
            }
            Users_After += bytes;
        }
        Write_File("DATA/USERS", Users_Before);
    }

    Launch How() const {
        Launch how;
        how.Program = Program_Path("sigreset");
        how.Directory = Dir.Path().string();
        return how;
    }

    void Expect_Reset_Done(const std::string& what) const {
        EXPECT_TRUE(Read_File("DATA/USERS") == Users_After) << what << ": USERS is not what a clean run makes";
        EXPECT_FALSE(fs::exists("DATA/AUTOSIG/AUTOSIG.TXT")) << what;
        EXPECT_FALSE(fs::exists("DATA/AUTOSIG/AUTOSIG.MAP")) << what;
        // Nothing but the board's own files: no output landed in a file of its own.
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(Dir.Path()))
            names.push_back(fs::relative(e.path(), Dir.Path()).string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"CONFIG.BBS", "DATA", "DATA/AUTOSIG", "DATA/USERS"})) << what;
    }
};

TEST(SigresetStandardStreams, ClosedDescriptorsNeverBecomeTheBoardsFiles) {
    struct Case {
        const char* What;
        Stream In, Out, Err;
    };
    const Case cases[] = {
        {"standard output closed", Stream::Null, Stream::Closed, Stream::Capture},
        {"standard input closed", Stream::Closed, Stream::Capture, Stream::Capture},
        {"standard error closed", Stream::Null, Stream::Capture, Stream::Closed},
        {"all three closed", Stream::Closed, Stream::Closed, Stream::Closed},
    };
    for (const Case& c : cases) {
        // Enough users for the lines to go out in several pieces during the run.
        Board board(8000);
        Launch how = board.How();
        how.In = c.In;
        how.Out = c.Out;
        how.Err = c.Err;
        const Program_Run run = Run_To_End(how, Timeout_Ms);
        ASSERT_EQ(run.Start_Error, "") << c.What;
        EXPECT_EQ(run.Exit_Code, 0) << c.What << ": " << run.Err;
        EXPECT_EQ(run.Err, "") << c.What;
        if (c.Out == Stream::Capture) {
            EXPECT_EQ(run.Out.substr(0, board.First_Lines.size()), board.First_Lines) << c.What;
        }
        board.Expect_Reset_Done(c.What);
    }
}

TEST(SigresetStandardStreams, LostOutputIsToldOnceAfterEveryRecordWasReset) {
    struct Case {
        const char* What;
        Stream Out;
        bool Reader_Quits;  // a pipe whose reader stops after two lines, as `| head -2`
        const char* Err;
    };
    const Case cases[] = {
        {"a reader that quits after two lines", Stream::Capture, true,
         "sigreset: cannot write standard output: Broken pipe\n"},
        {"a reader that quit before the start", Stream::Broken, false,
         "sigreset: cannot write standard output: Broken pipe\n"},
        {"a full disk", Stream::Full, false, "sigreset: cannot write standard output: No space left on device\n"},
    };
    for (const Case& c : cases) {
        // Far more lines than a pipe holds (about 450 KB of them).
        Board board(20000);
        Launch how = board.How();
        how.Out = c.Out;
        Child child(how);
        ASSERT_TRUE(child.Started()) << c.What << ": " << child.Start_Error();
        if (c.Reader_Quits) {
            EXPECT_TRUE(child.Read_Until(
                [&] { return std::count(child.Out().begin(), child.Out().end(), '\n') >= 2; }, Timeout_Ms))
                << c.What;
            child.Close_Output();
            EXPECT_EQ(child.Out().substr(0, board.First_Lines.size()), board.First_Lines) << c.What;
        }
        const int status = child.Wait(Timeout_Ms);
        ASSERT_TRUE(WIFEXITED(status)) << c.What << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), pc::Exit_Output_Lost) << c.What;
        EXPECT_EQ(child.Err(), c.Err) << c.What;
        board.Expect_Reset_Done(c.What);
    }
}

TEST(SigresetStandardStreams, ARunThatFailsOtherwiseKeepsItsOwnCode) {
    // No CONFIG.BBS: its message is lost on the full disk, the loss is told,
    // and the exit code is still the one of the missing configuration.
    Board board(10);
    fs::remove("CONFIG.BBS");
    Launch how = board.How();
    how.Out = Stream::Full;
    const Program_Run run = Run_To_End(how, Timeout_Ms);
    ASSERT_EQ(run.Start_Error, "");
    EXPECT_EQ(run.Exit_Code, 5);
    EXPECT_EQ(run.Err, "CONFIG.BBS not read: file not found\n"
                       "sigreset: cannot write standard output: No space left on device\n");
    EXPECT_EQ(Read_File("DATA/USERS"), board.Users_Before);
    EXPECT_TRUE(fs::exists("DATA/AUTOSIG/AUTOSIG.TXT"));
}

}  // namespace
