// The real sigreset on a board whose folder is a network share, as for nodes
// on several machines: the folder served by an sshd of the test's own and
// mounted twice with sshfs (testing/ssh_share.h). sigreset runs on mount A;
// a node writes whole user records through mount B, or the server's own
// file is cut. No node's update is lost, a cut file stays cut, and the
// pass's time is shown beside dd's over the same file on the same mount.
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
#include "pc/dos_host/unix/host_files.h"
#include "sigreset/sigreset.h"
#include "sigreset/tests/node_board.h"
#include "sigreset/tests/sigreset_cases.h"
#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/clock.h"
#include "testing/host_tools.h"
#include "testing/ssh_share.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using namespace node_board;

namespace {

constexpr std::size_t Records = 100000;  // about 45 MB: a pass of seconds through the share

const std::string& Original_File() {
    static const std::string bytes = node_board::Original_File(Records);
    return bytes;
}

// A board on a share of the test's own; the test skips where there can be none.
struct Shared_Board {
    Temp_Dir Dir;
    Ssh_Share Share{Dir.Path()};
    fs::path Server_Users() const { return Share.Served() / "USERS"; }
    void Make() const {
        Write_File(Share.Served() / "CONFIG.BBS", Config_File(Sigreset_Config_Size, 69, "", ""));
        Write_File(Server_Users(), Original_File());
    }
    Launch Sigreset_On_A() const {
        Launch how;
        how.Program = Program_Path("sigreset");
        how.Directory = Share.Mount_A().string();
        return how;
    }
    std::string Users_Shown() const { return "USERS. (" + (Share.Mount_A() / "USERS").string() + ")"; }
};

// A node rewriting random users' whole records through mount B, one write
// each, for the whole pass on mount A: every record it wrote holds its last
// write (but for the two words), every other record is the original with
// its words reset, record 0 untouched. Through a shared mapping the client
// wrote whole pages back and undid hundreds of the node's writes a run.
TEST(Sigreset_Share, ANodeWritingThroughAnotherMountLosesNothing) {
    Shared_Board board;
    if (!board.Share.Why_Not().empty()) GTEST_SKIP() << board.Share.Why_Not();
    constexpr int Runs = 3;
    for (int run = 1; run <= Runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        board.Make();
        const int fd = ::open((board.Share.Mount_B() / "USERS").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::vector<std::uint32_t> last(Records, 0);  // the node's last version of each record, 0: none
        std::atomic<bool> started{false};
        std::atomic<std::size_t> during{0};
        std::jthread node([&](const std::stop_token& stop) {
            std::mt19937 random(static_cast<unsigned>(run));
            std::uniform_int_distribution<std::size_t> pick(1, Records - 2);
            for (std::uint32_t version = 1; !stop.stop_requested(); ++version) {
                std::size_t n = pick(random);
                if (!Holds_User(n)) ++n;
                const std::string r = Node_Record(n, version);
                if (::pwrite(fd, r.data(), Record, static_cast<off_t>(n * Record)) != static_cast<ssize_t>(Record))
                    break;
                last[n] = version;
                if (started) ++during;
            }
        });
        Child child(board.Sigreset_On_A());
        started = true;
        ASSERT_TRUE(child.Started()) << child.Start_Error();
        const int code = Exit_Code(child.Wait(100000));
        started = false;
        node.request_stop();
        node.join();
        ASSERT_EQ(::close(fd), 0) << "the node's writes did not all reach the server";
        EXPECT_EQ(code, 0) << child.Err();
        EXPECT_GT(during.load(), 300u) << "the node hardly wrote during the pass: nothing shown";

        const std::string after = Read_File(board.Server_Users());
        ASSERT_EQ(after.size(), Original_File().size());
        const Node_Check c = Check_After_Node(after, last);
        EXPECT_EQ(after.compare(0, Record, Original_Record(0)), 0) << "record 0 changed";
        EXPECT_EQ(c.Lost, 0u) << "node updates undone, the first in record " << c.First_Bad;
        EXPECT_EQ(c.Wrong, 0u) << "records no node wrote are not as the pass leaves them, the first " << c.First_Bad;
        std::printf("run %d: %zu node writes through mount B during the pass, %zu lost\n", run, during.load(), c.Lost);
    }
}

// USERS cut to 1,000 records on the server while the pass runs on mount A:
// once while sigreset waits on its output, then at moments spread over a
// run, most of them while its writes go to the server. The file stays cut
// (what a write in flight when the cut came added is cut off again), the
// records that stay are reset, and the run ends with code 1 and says so.
TEST(Sigreset_Share, AUserFileCutOnTheServerStaysCut) {
    constexpr std::size_t Cut_Records = 1000;
    Shared_Board board;
    if (!board.Share.Why_Not().empty()) GTEST_SKIP() << board.Share.Why_Not();
    const std::string cut_message = "sigreset: " + board.Users_Shown() + " was shortened from " +
                                    std::to_string(Records) +
                                    " to 1000 records by another program during the run; the users of those 1000 "
                                    "records are reset\n";
    const auto check_cut_file = [&] {
        const std::string after = Read_File(board.Server_Users());
        ASSERT_EQ(after.size(), Cut_Records * Record) << "the file grew again";
        for (std::size_t n = 1; n < Cut_Records; ++n)
            ASSERT_EQ(after.compare(n * Record, Record, Reset_Record(n)), 0) << "record " << n;
    };

    {
        SCOPED_TRACE("cut while sigreset waits on its output");
        board.Make();
        Child child(board.Sigreset_On_A());
        ASSERT_TRUE(child.Started()) << child.Start_Error();
        // Not reading its output after its first line: it stops once the
        // pipe is full, some thousands of users in.
        ASSERT_TRUE(child.Read_Until_Text("Re-Setting: ", 60000)) << "the pass never began";
        ::usleep(500000);
        ASSERT_FALSE(child.Has_Ended()) << "sigreset ended without waiting on its output";
        fs::resize_file(board.Server_Users(), Cut_Records * Record);
        const int status = child.Wait(100000);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal (" << status << ")";
        EXPECT_EQ(WEXITSTATUS(status), Exit_Record_Error);
        EXPECT_EQ(child.Err(), cut_message);
        check_cut_file();
    }

    // How long a whole run takes here, to spread the cuts over one.
    board.Make();
    Launch quiet = board.Sigreset_On_A();
    quiet.Out = Stream::Null;
    const std::uint64_t start = Now_Ms();
    ASSERT_EQ(Run_To_End(quiet, 100000).Exit_Code, 0);
    const std::uint64_t run_ms = std::max<std::uint64_t>(Now_Ms() - start, 20);
    constexpr int Cuts = 8;
    int met = 0;
    for (int k = 1; k <= Cuts; ++k) {
        SCOPED_TRACE("cut " + std::to_string(k));
        board.Make();
        Child child(quiet);
        ASSERT_TRUE(child.Started()) << child.Start_Error();
        ::usleep(static_cast<useconds_t>(run_ms * 1000 * static_cast<std::uint64_t>(k) / (Cuts + 1)));
        fs::resize_file(board.Server_Users(), Cut_Records * Record);
        const int status = child.Wait(100000);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal (" << status << ")";
        // A run that ended before the cut saw none.
        if (WEXITSTATUS(status) == Exit_Record_Error) {
            ++met;
            EXPECT_EQ(child.Err(), cut_message);
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0) << child.Err();
        }
        check_cut_file();
        if (::testing::Test::HasFatalFailure()) return;
    }
    std::printf("a whole run on the share takes %llu ms; %d of %d cuts met the pass\n",
                static_cast<unsigned long long>(run_ms), met, Cuts);
}

// The run in this process, where the host's calls can fail: another machine
// cuts USERS to 10 of its 50 records as the first write goes, and the file
// cannot be cut again. The run says how long the file is now, and what to do.
std::string Cut_Path;
ssize_t Cut_Then_Write(int fd, const void* buffer, std::size_t bytes, off_t offset) {
    if (!Cut_Path.empty() && ::truncate(Cut_Path.c_str(), 10 * Record) != 0) ADD_FAILURE() << "truncate";
    Cut_Path.clear();
    return pc::Real_Host_Files().Pwrite(fd, buffer, bytes, offset);
}

TEST(Sigreset_Share, AFileThatCannotBeCutBackAfterAWriteMetTheCutIsSaid) {
    Shared_Board board;
    if (!board.Share.Why_Not().empty()) GTEST_SKIP() << board.Share.Why_Not();
    std::string users = Bytes_Of(User("SYSOP", 1, 1));
    for (int n = 1; n < 50; ++n) users += Bytes_Of(User("U" + std::to_string(n), 4, 4));
    Write_File(board.Share.Served() / "CONFIG.BBS", Config_File(Sigreset_Config_Size, 69, "", ""));
    Write_File(board.Server_Users(), users);
    struct Back {
        fs::path Folder = fs::current_path();
        ~Back() { fs::current_path(Folder); }
    } back;
    fs::current_path(board.Share.Mount_A());
    pc::Host_Files host = pc::Real_Host_Files();
    host.Pwrite = Cut_Then_Write;
    host.Truncate = [](int, off_t) {
        errno = EIO;
        return -1;
    };
    Cut_Path = board.Server_Users().string();
    pc::Use_Host_Files(host);
    const sigreset_cases::Outcome run = sigreset_cases::Run_Sigreset();
    pc::Use_Host_Files(pc::Real_Host_Files());
    EXPECT_EQ(run.Code, Exit_Record_Error);
    EXPECT_EQ(run.Err, "sigreset: " + board.Users_Shown() +
                           " was shortened from 50 records by another program while the users' words were written, "
                           "and the share took a write beyond the new end: it is 50 records long again, with only "
                           "zeros and those words after the cut; cut it again to the length that was meant (the "
                           "users before the cut are reset)\n");
    EXPECT_EQ(fs::file_size(board.Server_Users()), 50 * Record);
}

// The pass's cost on the share, beside dd's copy of the same file over it
// on the same mount: every user reset, and both times shown.
TEST(Sigreset_Share, ThePassBesideDdOnTheSameMount) {
    Shared_Board board;
    if (!board.Share.Why_Not().empty()) GTEST_SKIP() << board.Share.Why_Not();
    board.Make();
    const std::string copy = (board.Share.Served() / "COPY").string();
    Write_File(copy, Original_File());
    const std::string users_a = (board.Share.Mount_A() / "USERS").string();
    std::uint64_t start = Now_Ms();
    ASSERT_EQ(Run_Tool("dd", {"if=" + copy, "of=" + users_a, "bs=1M", "conv=notrunc", "status=none"}), 0);
    const std::uint64_t dd_ms = Now_Ms() - start;
    Launch quiet = board.Sigreset_On_A();
    quiet.Out = Stream::Null;
    start = Now_Ms();
    const Program_Run run = Run_To_End(quiet, 100000);
    const std::uint64_t sigreset_ms = Now_Ms() - start;
    ASSERT_EQ(run.Exit_Code, 0) << run.Err;
    const std::string after = Read_File(board.Server_Users());
    ASSERT_EQ(after.size(), Original_File().size());
    for (std::size_t n = 1; n < Records; ++n) ASSERT_EQ(after.compare(n * Record, Record, Reset_Record(n)), 0) << n;
    std::size_t users = 0;
    for (std::size_t n = 1; n < Records; ++n) users += Holds_User(n) ? 1 : 0;
    std::printf("%zu records, %zu users to reset, on sshfs: sigreset %llu ms, dd bs=1M conv=notrunc %llu ms\n",
                Records, users, static_cast<unsigned long long>(sigreset_ms), static_cast<unsigned long long>(dd_ms));
}

}  // namespace
