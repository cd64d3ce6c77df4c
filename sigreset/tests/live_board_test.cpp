// The real sigreset on a board whose nodes are running: another program
// rewrites whole user records while the pass runs, or cuts the user file
// short. No node's update is lost, no byte but the two words is ever written,
// and a cut file ends the run with a message, never grows again and never
// crashes the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "sigreset/sigreset.h"
#include "sigreset/tests/node_board.h"
#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/clock.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using namespace node_board;

namespace {

constexpr std::size_t Records = 200000;  // about 90 MB: a pass long enough to meet the other program

const std::string& Original_File() {
    static const std::string bytes = node_board::Original_File(Records);
    return bytes;
}

std::string Read_Users(const Temp_Dir& dir) { return Read_File(dir.Path() / "USERS"); }

Launch Sigreset_In(const Temp_Dir& dir) {
    Launch how;
    how.Program = Program_Path("sigreset");
    how.Directory = dir.Path().string();
    return how;
}

void Make_Board(const Temp_Dir& dir) {
    Write_File(dir.Path() / "CONFIG.BBS", Config_File(Sigreset_Config_Size, 69, "", ""));
    Write_File(dir.Path() / "USERS", Original_File());
}

// Nodes rewriting users' whole records, one write each, as fast as they can,
// for the whole run: afterwards every record a node wrote holds the node's
// last write (but for the two words, which the pass may have set after it),
// and every other user's record is the original with its words reset.
TEST(Sigreset_Live_Board, NoUpdateOfANodeIsLost) {
    constexpr int Runs = 4;
    for (int run = 1; run <= Runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Temp_Dir dir;
        Make_Board(dir);
        const int fd = ::open((dir.Path() / "USERS").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::vector<std::uint32_t> last(Records, 0);  // the node's last version of each record, 0: none
        std::atomic<bool> started{false};
        std::atomic<std::size_t> during{0};  // node writes made while sigreset ran
        // Stopped and joined however the case ends (a failed assertion too).
        std::jthread node([&](const std::stop_token& stop) {
            std::mt19937 random(static_cast<unsigned>(run));
            std::uniform_int_distribution<std::size_t> pick(1, Records - 1);
            for (std::uint32_t version = 1; !stop.stop_requested(); ++version) {
                std::size_t n = pick(random);
                if (!Holds_User(n)) ++n;  // a user's record; n + 1 holds one
                const std::string r = Node_Record(n, version);
                if (::pwrite(fd, r.data(), Record, static_cast<off_t>(n * Record)) != static_cast<ssize_t>(Record))
                    break;
                last[n] = version;
                if (started) ++during;
            }
        });
        Child child(Sigreset_In(dir));
        started = true;
        ASSERT_TRUE(child.Started()) << child.Start_Error();
        const int code = Exit_Code(child.Wait(120000));
        started = false;
        node.request_stop();
        node.join();
        ::close(fd);
        EXPECT_EQ(code, 0) << child.Err();
        EXPECT_GT(during.load(), 1000u) << "the node hardly wrote during the pass: nothing shown";

        const std::string after = Read_Users(dir);
        ASSERT_EQ(after.size(), Original_File().size());
        const Node_Check c = Check_After_Node(after, last);
        EXPECT_EQ(after.compare(0, Record, Original_Record(0)), 0) << "record 0 changed";
        EXPECT_EQ(c.Lost, 0u) << "node updates undone, the first in record " << c.First_Bad;
        EXPECT_EQ(c.Wrong, 0u) << "records no node wrote are not as the pass leaves them, the first " << c.First_Bad;
        std::printf("run %d: %zu node writes during the pass, %zu lost\n", run, during.load(), c.Lost);
    }
}

// Another program cuts USERS to 1,000 records while the pass runs: once
// while sigreset waits on its output in the middle of the pass, then at
// moments spread over a run. The file stays cut, its users are all reset,
// and a run that met the cut says so and ends with code 1, never by a signal.
TEST(Sigreset_Live_Board, AUserFileCutDuringTheRunIsNeverMadeLongerAgain) {
    constexpr std::size_t Cut_Records = 1000;
    const auto cut_message = [](const Temp_Dir& dir) {
        return "sigreset: USERS. (" + (fs::canonical(dir.Path()) / "USERS").string() + ") was shortened from " +
               std::to_string(Records) +
               " to 1000 records by another program during the run; the users of those 1000 records are reset\n";
    };
    auto Check_Cut_File = [&](const Temp_Dir& dir) {
        const std::string after = Read_Users(dir);
        ASSERT_EQ(after.size(), Cut_Records * Record) << "the file grew again";
        for (std::size_t n = 1; n < Cut_Records; ++n) {
            std::string expected = Original_Record(n);
            if (Holds_User(n)) std::memset(expected.data() + 449, 0xFF, 4);
            ASSERT_EQ(after.compare(n * Record, Record, expected), 0) << "record " << n;
        }
    };

    {
        SCOPED_TRACE("cut while sigreset waits on its output");
        Temp_Dir dir;
        Make_Board(dir);
        Child child(Sigreset_In(dir));
        ASSERT_TRUE(child.Started()) << child.Start_Error();
        // Its first line says the pass began (its start, with the look for
        // other programs holding USERS, takes longer on a loaded machine).
        // Not reading its output after it: it stops once the pipe is full,
        // some thousands of users in, past the records that stay.
        ASSERT_TRUE(child.Read_Until_Text("Re-Setting: ", 60000)) << "the pass never began";
        ::usleep(300000);
        ASSERT_FALSE(child.Has_Ended()) << "sigreset ended without waiting on its output";
        fs::resize_file(dir.Path() / "USERS", Cut_Records * Record);
        const int status = child.Wait(120000);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal (" << status << ")";
        EXPECT_EQ(WEXITSTATUS(status), Exit_Record_Error);
        EXPECT_EQ(child.Err(), cut_message(dir));
        Check_Cut_File(dir);
    }

    // How long a whole run takes here, to spread the cuts over one.
    Temp_Dir dir;
    Make_Board(dir);
    Launch quiet = Sigreset_In(dir);
    quiet.Out = Stream::Null;
    const std::uint64_t start = Now_Ms();
    ASSERT_EQ(Run_To_End(quiet).Exit_Code, 0);
    const std::uint64_t run_ms = std::max<std::uint64_t>(Now_Ms() - start, 20);
    constexpr int Cuts = 12;
    int met = 0;
    for (int k = 1; k <= Cuts; ++k) {
        SCOPED_TRACE("cut " + std::to_string(k));
        Write_File(dir.Path() / "USERS", Original_File());
        Child child(quiet);
        ASSERT_TRUE(child.Started()) << child.Start_Error();
        ::usleep(static_cast<useconds_t>(run_ms * 1000 * static_cast<std::uint64_t>(k) / (Cuts + 1)));
        fs::resize_file(dir.Path() / "USERS", Cut_Records * Record);
        const int status = child.Wait(120000);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal (" << status << ")";
        // A run that ended before the cut, or began after it, saw no cut.
        if (WEXITSTATUS(status) == Exit_Record_Error) {
            ++met;
            EXPECT_EQ(child.Err(), cut_message(dir));
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0) << child.Err();
        }
        Check_Cut_File(dir);
        if (::testing::Test::HasFatalFailure()) return;
    }
    std::printf("a whole run takes %llu ms; %d of %d cuts met the pass\n", static_cast<unsigned long long>(run_ms),
                met, Cuts);
}

}  // namespace
