// The child-process harness as its child sees it: each standard stream where
// the launch put it, the signals at their defaults, another user for real,
// the timeout, and no folder left behind or taken that is not its own.
#include "testing/child_process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "testing/host_tools.h"
#include "testing/identity.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// What descriptor fd of a child is, as the child's kernel names it.
Program_Run Descriptor(int fd, Stream s) {
    Launch how;
    how.Program = "/usr/bin/readlink";
    how.Args = {"/proc/self/fd/" + std::to_string(fd)};
    (fd == 0 ? how.In : how.Err) = s;
    return Run_To_End(how, 10000);
}

TEST(Child_Process, EachStreamIsWhereTheLaunchPutIt) {
    struct Case {
        const char* What;
        int Fd;
        Stream Where;
        int Code;
        const char* Out;  // readlink's answer, up to the pipe's number
    };
    const Case cases[] = {
        {"standard input on /dev/null", 0, Stream::Null, 0, "/dev/null\n"},
        {"standard input closed", 0, Stream::Closed, 1, ""},
        {"standard input a pipe", 0, Stream::Capture, 0, "pipe:["},
        {"standard error on /dev/full", 2, Stream::Full, 0, "/dev/full\n"},
        {"standard error closed", 2, Stream::Closed, 1, ""},
    };
    for (const Case& c : cases) {
        const Program_Run run = Descriptor(c.Fd, c.Where);
        ASSERT_EQ(run.Start_Error, "") << c.What;
        EXPECT_EQ(run.Exit_Code, c.Code) << c.What;
        EXPECT_EQ(run.Out.substr(0, std::string(c.Out).size()), c.Out) << c.What;
    }
}

TEST(Child_Process, AReaderThatQuitIsSIGPIPEAtItsDefaultEvenWhenTheTestIgnoresIt) {
    struct sigaction ignore{}, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    Launch how;
    how.Program = "/usr/bin/yes";
    how.Out = Stream::Broken;
    const Program_Run run = Run_To_End(how, 10000);
    sigaction(SIGPIPE, &old, nullptr);
    ASSERT_EQ(run.Start_Error, "");
    EXPECT_TRUE(WIFSIGNALED(run.Status) && WTERMSIG(run.Status) == SIGPIPE) << run.Status;
}

TEST(Child_Process, ATimeoutKillsTheChild) {
    Launch how;
    how.Program = "/usr/bin/sleep";
    how.Args = {"60"};
    Child child(how);
    ASSERT_TRUE(child.Started()) << child.Start_Error();
    const std::uint64_t start = Now_Ms();
    EXPECT_EQ(child.Wait(200), -1);
    EXPECT_LT(Now_Ms() - start, 10000u);
    EXPECT_EQ(::kill(child.Pid(), 0), -1) << "the child still runs";
}

TEST(Child_Process, AProgramThatCannotStartSaysWhy) {
    Temp_Dir dir;
    Launch how;
    how.Program = (dir.Path() / "true").string();  // a listed name, in a folder without it
    const Program_Run run = Run_To_End(how);
    EXPECT_EQ(run.Start_Error, "cannot start the program: No such file or directory");
    how.Program = "/usr/bin/true";
    how.Directory = (dir.Path() / "no-such-folder").string();
    EXPECT_EQ(Run_To_End(how).Start_Error, "cannot enter the program's directory: No such file or directory");
}

// A host program that host-tools.list does not name is not run, and the test
// that tried fails, naming the list to edit, even when it would only have
// skipped on the start error; a listed one and the build's own programs run.
TEST(Child_Process, AHostProgramOffTheListFailsTheTestThatStartsIt) {
    static Program_Run run;
    static std::string found;
    EXPECT_NONFATAL_FAILURE(run = Run_Binary("/usr/bin/tac"), "add a line \"tests tac <its Debian package>");
    EXPECT_NE(run.Start_Error.find("host-tools.list"), std::string::npos) << run.Start_Error;
    EXPECT_EQ(run.Exit_Code, -1);
    EXPECT_NONFATAL_FAILURE(found = Host_Tool("tac"), "host-tools.list");
    EXPECT_EQ(found, "");
    struct Case {
        const char* Program;
        bool Runs;
    };
    const Case cases[] = {
        {"/usr/bin/tac", false},
        {"/usr/local/sbin/tac", false},  // a name off the list, wherever it is
        {"/usr/bin/true", true},
        {"/bin/true", true},
        // A program of this build by another path (one relative to a test's
        // own folder) is no host program: it never asks for a line in the list.
        {"no-such-folder/sigreset", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Unlisted_Host_Program(c.Program).empty(), c.Runs) << c.Program;
    EXPECT_EQ(Unlisted_Host_Program(Program_Path("sigreset")), "") << "a program of the build";
    EXPECT_NE(Host_Tool("true"), "");
}

// The other user's cases skip, with the folder named, rather than fail when
// the temporary folder their files are made in is closed to that user.
TEST(Child_Process, AFolderClosedToTheOtherUserIsNamed) {
    if (const std::string why = Other_User_Unavailable(); !why.empty()) GTEST_SKIP() << why;
    Temp_Dir dir;
    struct Case {
        const char* What;
        mode_t Outer, Inner;
        bool Closed;
    };
    const Case cases[] = {
        {"open to all", 0755, 0755, false},
        {"searchable only", 0711, 0711, false},
        {"closed, as a TMPDIR of mode 0700", 0755, 0700, true},
        {"open, inside a closed folder", 0700, 0755, true},
    };
    for (const Case& c : cases) {
        const fs::path outer = dir.Path() / "outer";
        const fs::path inner = outer / "inner";
        fs::create_directories(inner);
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(outer.c_str(), c.Outer), 0);
        ASSERT_EQ(::chmod(inner.c_str(), c.Inner), 0);
        const std::string why = Folder_Closed_To_Other_User(inner.string());
        if (c.Closed)
            EXPECT_EQ(why, "user " + std::to_string(Other_User) + " cannot enter " + inner.string() +
                               " (Permission denied)")
                << c.What;
        else
            EXPECT_EQ(why, "") << c.What;
        fs::remove_all(outer);
    }
}

TEST(Child_Process, AnotherUserRunsACopyFromAFolderThatGoesWithTheChild) {
    if (const std::string why = Other_User_Unavailable(); !why.empty()) GTEST_SKIP() << why;
    // A test folder closed to others, as a checkout in /root or a mkdtemp folder is.
    Temp_Dir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0700), 0);
    const fs::path closed_copy = dir.Path() / "id";
    fs::copy_file("/usr/bin/id", closed_copy);
    fs::path own;
    {
        Launch how;
        how.Program = closed_copy.string();
        how.Args = {"-u"};
        how.As_Other_User = true;
        Child child(how);
        ASSERT_TRUE(child.Started()) << child.Start_Error();
        EXPECT_EQ(child.Wait_Exit_Code(10000), 0);
        EXPECT_EQ(child.Out(), std::to_string(Other_User) + "\n");
        own = child.Own_Folder();
        EXPECT_TRUE(fs::exists(own / "id"));
        EXPECT_NE(own.parent_path(), dir.Path());
    }
    EXPECT_FALSE(fs::exists(own)) << "the child's own folder was left behind";
    EXPECT_TRUE(fs::exists(closed_copy)) << "a file the child did not make was removed";

    const std::string seen = In_Child_As(Identity{}, [] { return std::to_string(::geteuid()); });
    EXPECT_EQ(seen, std::to_string(Other_User));
}

}  // namespace
