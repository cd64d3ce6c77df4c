// The real protedit binary in a pseudo-terminal on a host that stands in its
// way: too few file descriptors (a shell's `ulimit -n`) and a board on a
// file system mounted read-only. The true cause is named, not a guess.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "protedit/tests/protedit_fixture.h"
#include "testing/pty_session.h"
#include "testing/read_only_mount.h"

namespace protedit_testing {
namespace {

using testing_support::Pty_Run;

constexpr int Patience_Ms = 5000;
const std::vector<std::string> Xterm = {"TERM=xterm-256color", "BRACKWIN_ESC_DELAY=40"};

// Every row of the emulator's screen, one line each.
std::string Screen_Text(Pty_Run& run) {
    std::string text;
    for (int row = 1; row <= 25; ++row) text += run.Row_Utf8(row) + "\n";
    return text;
}

// protedit run by a shell that first lowered the limit of open files, with
// only standard input, output and error open (whatever the test runner left
// open beside them closed), so that the limit leaves the same room anywhere.
Pty_Run Protedit_With_Descriptors(int limit) {
    const std::string script =
        "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n " + std::to_string(limit) + " && exec \"$0\"";
    return Pty_Run("/bin/sh", 80, 25, Xterm, false, {"-c", script, ts::Program_Path("protedit")});
}

// With a limit of 5, the terminal opens but its wake-up pipe finds no
// descriptor: protedit says so and ends with 1. (4 fails at the same pipe;
// it is not run, as it leaves a sanitizer's runtime no descriptor of its
// own.) With 6, it is a table that cannot be opened, for the same reason.
TEST(Protedit_Host_Limits, TooFewFileDescriptorsAreNamedAsTheCause) {
    Editor board;
    board.Write_Table("PROT_R.DAT", Numbered_Records(2));
    {
        Pty_Run run = Protedit_With_Descriptors(5);
        ASSERT_TRUE(run.Started()) << run.Start_Error();
        EXPECT_EQ(run.Wait_Exit_Code(), 1);
        const std::string screen = Screen_Text(run);
        EXPECT_NE(screen.find("too many open files"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("needs a terminal"), std::string::npos) << screen;
    }
    Pty_Run run = Protedit_With_Descriptors(6);
    ASSERT_TRUE(run.Wait_Row(3, "[ Upload Protocols         ]", Patience_Ms)) << Screen_Text(run);
    run.Send("\r");
    EXPECT_TRUE(run.Wait_Row(24, "PROT_R.DAT cannot be opened: too many open files", Patience_Ms)) << Screen_Text(run);
    EXPECT_EQ(board.Table_File("PROT_R.DAT"), Table_Bytes(Numbered_Records(2)));
}

// The board's data folder on a read-only mount: the table opens for
// viewing and says why, and F10 says it again.
TEST(Protedit_Host_Limits, AReadOnlyMountIsNamedWhenATableOpensAndAtF10) {
    Editor board;
    board.Write_Table("PROT_R.DAT", Numbered_Records(2));
    const testing_support::Read_Only_Mount mount(board.Data("").string());
    if (!mount.Why_Not().empty()) GTEST_SKIP() << mount.Why_Not();
    Pty_Run run(ts::Program_Path("protedit"), 80, 25, Xterm);
    ASSERT_TRUE(run.Wait_Row(3, "[ Upload Protocols         ]", Patience_Ms)) << Screen_Text(run);
    run.Send("\r");
    EXPECT_TRUE(run.Wait_Row(24, "Opened read-only: the file system is mounted read-only.", Patience_Ms))
        << Screen_Text(run);
    run.Send("q\x1b[21~");  // a change, then F10
    EXPECT_TRUE(run.Wait_Row(24, "PROT_R.DAT was not saved: the file system is mounted read-only.", Patience_Ms))
        << Screen_Text(run);
    EXPECT_EQ(board.Table_File("PROT_R.DAT"), Table_Bytes(Numbered_Records(2)));
}

}  // namespace
}  // namespace protedit_testing
