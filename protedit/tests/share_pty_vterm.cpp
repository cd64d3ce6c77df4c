// Two editors of one table on two machines: the real protedit in a
// pseudo-terminal on each of two sshfs mounts of one served folder
// (testing/ssh_share.h), read back through libvterm. sshfs carries no
// locks, so the two saves cannot take turns: each editor says so when it
// opens the table, and the one that saves second finds the other's save at
// F10 and asks before writing over it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protedit/tests/protedit_fixture.h"
#include "testing/pty_session.h"
#include "testing/ssh_share.h"

namespace protedit_testing {
namespace {

namespace fs = std::filesystem;
using testing_support::Pty_Run;

constexpr int Patience_Ms = 10000;
const std::vector<std::string> Xterm = {"TERM=xterm-256color", "BRACKWIN_ESC_DELAY=40"};
constexpr std::string_view F10 = "\x1b[21~", Enter = "\r";

// protedit started in `home` (a mount of the share), its first table open.
::testing::AssertionResult Open_First_Table(std::optional<Pty_Run>& run, const fs::path& home) {
    const fs::path back = fs::current_path();
    fs::current_path(home);
    run.emplace(ts::Program_Path("protedit"), 80, 25, Xterm);
    fs::current_path(back);
    if (!run->Started()) return ::testing::AssertionFailure() << "protedit did not start: " << run->Start_Error();
    if (!run->Wait_Row(3, "[ Upload Protocols         ]", Patience_Ms))
        return ::testing::AssertionFailure() << "no menu; row 3: " << run->Row_Utf8(3);
    if (!run->Key(Enter, 11, "PROT_R.DAT Record #1 of 2", Patience_Ms))
        return ::testing::AssertionFailure() << "row 11: " << run->Row_Utf8(11);
    return ::testing::AssertionSuccess();
}

void Leave(Pty_Run& run) {
    run.Pump(100);
    run.Send("\x1b");
    run.Pump(150);
}

TEST(Two_Editors_On_A_Share, EachSaysTheShareHasNoLocksAndTheSecondSaveAsks) {
    const ts::Temp_Dir dir;
    std::optional<ts::Ssh_Share> share;
    share.emplace(dir.Path());
    if (!share->Why_Not().empty()) GTEST_SKIP() << share->Why_Not();
    const fs::path served = share->Served();
    fs::create_directory(served / "DATA");
    ts::Write_File(served / "CONFIG.BBS", ts::Config_File(Protedit_Config_Size, Config_Version, "DATA\\", ""));
    const std::vector<ProtocolRecord> table = Numbered_Records(2);
    ts::Write_File(served / "DATA" / "PROT_R.DAT", Table_Bytes(table));

    const std::string on_row = "DATA\\ is on a share without locks: F10 finds other machines' saves";
    std::optional<Pty_Run> a, b;
    ASSERT_TRUE(Open_First_Table(a, share->Mount_A()));
    EXPECT_TRUE(a->Wait_Row(24, on_row, Patience_Ms)) << a->Row_Utf8(24);
    ASSERT_TRUE(Open_First_Table(b, share->Mount_B()));
    EXPECT_TRUE(b->Wait_Row(24, on_row, Patience_Ms)) << b->Row_Utf8(24);

    // B appends an entry and saves first, unasked: nothing of A's shows on
    // B's machine. The table's first bytes stay as A loaded them: only its
    // size, which mount A keeps in its caches, says that it changed.
    ASSERT_TRUE(b->Key("\x1b" "a", 24, "Insert A [New] Protocol Entry!")) << b->Row_Utf8(24);
    ASSERT_TRUE(b->Key("y", 11, "PROT_R.DAT Record #3 of 3")) << b->Row_Utf8(11);
    ASSERT_TRUE(b->Key("n", 13, "Key: N")) << b->Row_Utf8(13);
    b->Send(F10);
    ASSERT_TRUE(b->Wait_Row_Without(11, "Record #", Patience_Ms)) << b->Row_Utf8(11);
    const std::string theirs = ts::Read_File(served / "DATA" / "PROT_R.DAT");
    ASSERT_EQ(theirs.size(), 3 * sizeof(ProtocolRecord));
    ASSERT_EQ(theirs.substr(0, 2 * sizeof(ProtocolRecord)), Table_Bytes(table));

    // A's F10 finds B's save and asks; no writes nothing.
    ASSERT_TRUE(a->Key("\x1b[6~", 11, "PROT_R.DAT Record #2 of 2")) << a->Row_Utf8(11);
    const std::string question = "Another program changed PROT_R.DAT since it was opened. Overwrite it? [y/N]:";
    ASSERT_TRUE(a->Key(F10, 24, question, Patience_Ms)) << a->Row_Utf8(24);
    a->Send("n");
    ASSERT_TRUE(a->Wait_Row_Without(24, "Another program", Patience_Ms)) << a->Row_Utf8(24);
    EXPECT_EQ(ts::Read_File(served / "DATA" / "PROT_R.DAT"), theirs);

    // The whole notice, once, after the terminal is given back.
    std::string said = "protedit: DATA\\ is on a share without locks: another machine's save is not seen until F10 asks";
    std::erase(said, ' ');
    Leave(*a);  // the form, then the menu
    Leave(*a);
    Leave(*b);  // back in the menu since its save
    for (Pty_Run* run : {&*a, &*b}) {
        EXPECT_EQ(run->Wait_Exit_Code(Patience_Ms), 0);
        // The rows below the banner as one text; blanks do not count, since
        // the end of a row drops the blank that the line breaks at.
        std::string below_banner;
        for (int row = 3; row <= 25; ++row) below_banner += run->Row_Utf8(row);
        std::erase(below_banner, ' ');
        const std::size_t at = below_banner.find(said);
        EXPECT_NE(at, std::string::npos) << below_banner;
        EXPECT_EQ(below_banner.find(said, at + 1), std::string::npos) << below_banner;
    }
    a.reset();
    b.reset();
    share.reset();
}

}  // namespace
}  // namespace protedit_testing
