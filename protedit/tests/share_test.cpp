// The board's folder on a share, as boards whose nodes run on several
// machines keep it: served by an sshd on 127.0.0.1 and mounted twice with
// sshfs (testing/ssh_share.h), mount A with sshfs's caches, mount B without,
// the real protedit run on them. An export through one mount right after an
// import through the other lists every entry; a save through a mount keeps
// the hard links, ACL and attributes that the server's file has and that the
// mount does not show, and says how it saved; a reader on the other mount
// during saves always finds the table, and only bytes of a table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "protedit/protocol_table.h"
#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/host_tools.h"
#include "testing/ssh_share.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace protedit {
namespace {

constexpr int Timeout_Ms = 60000;

// The text of PROT_R.DAT with `count` entries, each named with `tag`.
std::string Table_Text(int count, const std::string& tag) {
    std::string text = "[PROT_R.DAT]\n";
    for (int i = 1; i <= count; ++i)
        text += std::string(1, static_cast<char>('A' + i - 1)) + "\t" + tag + " protocol " + std::to_string(i) +
                "\tDRV" + std::to_string(i) + ".EXE\tdrv" + std::to_string(i) + " %1 %3\n";
    return text;
}

// The entries of an export: its lines that are no comment nor section.
int Entries_In(const std::string& text) {
    int entries = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line[0] != '#' && line[0] != '[') ++entries;
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return entries;
}

class Protedit_On_A_Share : public ::testing::Test {
protected:
    void SetUp() override {
        share_.emplace(dir_.Path());
        if (!share_->Why_Not().empty()) GTEST_SKIP() << share_->Why_Not();
        fs::create_directory(Served() / "DATA");
        Write_File(Served() / "CONFIG.BBS", Config_File(Protedit_Config_Size, Config_Version, "DATA\\", ""));
    }
    void TearDown() override { share_.reset(); }

    const fs::path& Served() const { return share_->Served(); }
    // protedit with these arguments, run in the board's home through a mount,
    // the text (if any) on its standard input.
    static Program_Run Protedit(const fs::path& home, const std::vector<std::string>& args,
                                const std::string* input = nullptr) {
        Launch how;
        how.Program = Program_Path("protedit");
        how.Args = args;
        how.Directory = home.string();
        return input != nullptr ? Run_To_End(how, *input, Timeout_Ms) : Run_To_End(how, Timeout_Ms);
    }
    Program_Run Import(const fs::path& home, const std::string& text) const {
        return Protedit(home, {"--import", "-"}, &text);
    }

    Temp_Dir dir_;
    std::optional<Ssh_Share> share_;
};

// The fault this guards against: mount A's cached size gave an export of 5 of 7
// entries, exit 0.
TEST_F(Protedit_On_A_Share, AnExportRightAfterAnotherMountsImportListsEveryEntry) {
    ASSERT_EQ(Import(share_->Mount_B(), Table_Text(5, "Old")).Exit_Code, 0);
    const Program_Run before = Protedit(share_->Mount_A(), {"--export"});
    ASSERT_EQ(before.Exit_Code, 0) << before.Err;
    ASSERT_EQ(Entries_In(before.Out), 5);  // mount A now holds the table's size in its caches

    const Program_Run imported = Import(share_->Mount_B(), Table_Text(7, "New"));
    ASSERT_EQ(imported.Exit_Code, 0) << imported.Err;
    const Program_Run after = Protedit(share_->Mount_A(), {"--export"});
    EXPECT_EQ(after.Exit_Code, 0) << after.Err;
    EXPECT_EQ(Entries_In(after.Out), 7) << after.Out;
    EXPECT_NE(after.Out.find("New protocol 7"), std::string::npos) << after.Out;
}

// sshfs shows one link and no extended attributes: a rename would have
// dropped all three, exit 0. The save is made in place, and says so once.
TEST_F(Protedit_On_A_Share, ASaveKeepsWhatTheServersFileHasAndTheMountDoesNotShow) {
    if (Host_Tool("setfacl").empty()) GTEST_FAIL() << "setfacl is missing (scripts/install-deps.sh installs it)";
    ASSERT_EQ(Import(share_->Mount_A(), Table_Text(3, "Old")).Exit_Code, 0);
    const fs::path table = Served() / "DATA" / "PROT_R.DAT";
    fs::create_hard_link(table, Served() / "DATA" / "LINK.DAT");
    ASSERT_EQ(::setxattr(table.c_str(), "user.note", "kept", 4, 0), 0);
    ASSERT_EQ(Run_Tool("setfacl", {"-m", "u:40003:rw", table.string()}), 0);
    struct stat before{};
    ASSERT_EQ(::stat(table.c_str(), &before), 0);
    char acl_before[256];
    const ssize_t acl_size = ::getxattr(table.c_str(), "system.posix_acl_access", acl_before, sizeof acl_before);
    ASSERT_GT(acl_size, 0);

    const Program_Run saved = Import(share_->Mount_A(), Table_Text(4, "New"));
    ASSERT_EQ(saved.Exit_Code, 0) << saved.Err;
    EXPECT_NE(saved.Err.find("DATA/PROT_R.DAT is on a share, which may not show this machine every hard link, ACL "
                             "and extended attribute that the server's file has: it was saved in place"),
              std::string::npos)
        << saved.Err;
    struct stat after{};
    ASSERT_EQ(::stat(table.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(Read_File(Served() / "DATA" / "LINK.DAT"), Read_File(table));
    EXPECT_EQ(after.st_size, 4 * 106);
    char note[16];
    EXPECT_EQ(::getxattr(table.c_str(), "user.note", note, sizeof note), 4);
    char acl_after[256];
    ASSERT_EQ(::getxattr(table.c_str(), "system.posix_acl_access", acl_after, sizeof acl_after), acl_size);
    EXPECT_EQ(std::string(acl_after, static_cast<std::size_t>(acl_size)),
              std::string(acl_before, static_cast<std::size_t>(acl_size)));
}

// Saves through mount A, one after another, while mount B reads the table
// again and again: it is always there, and every read holds, at each
// place, a byte of one of the two tables saved (of one length, so that no
// cut comes between). A save that renamed over a table still open on its
// own mount made sshfs hide it as .fuse_hidden... first: 6 of 2,000 reads
// found no table.
TEST_F(Protedit_On_A_Share, AReaderOnAnotherMountAlwaysFindsTheTableDuringSaves) {
    const std::string texts[2] = {Table_Text(6, "Zmodem"), Table_Text(6, "Ymodem")};
    ASSERT_EQ(Import(share_->Mount_A(), texts[0]).Exit_Code, 0);
    const std::string first = Read_File(Served() / "DATA" / "PROT_R.DAT");
    ASSERT_EQ(Import(share_->Mount_A(), texts[1]).Exit_Code, 0);
    const std::string second = Read_File(Served() / "DATA" / "PROT_R.DAT");
    ASSERT_EQ(first.size(), second.size());

    std::atomic<bool> saving{true};
    std::atomic<int> saves{0}, failed_saves{0};
    std::thread saver([&] {
        for (int i = 0; i < 300; ++i) {
            (Import(share_->Mount_A(), texts[i % 2]).Exit_Code == 0 ? saves : failed_saves)++;
        }
        saving = false;
    });
    const std::string read_path = (share_->Mount_B() / "DATA" / "PROT_R.DAT").string();
    int reads = 0, not_found = 0, other_failures = 0, foreign = 0, mixed = 0;
    while (saving) {
        const int fd = ::open(read_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            (errno == ENOENT ? not_found : other_failures)++;
            ++reads;
            continue;
        }
        std::string got(first.size() + 1, '\0');
        std::size_t have = 0;
        for (ssize_t n = 0; have < got.size() && (n = ::read(fd, got.data() + have, got.size() - have)) > 0;)
            have += static_cast<std::size_t>(n);
        ::close(fd);
        got.resize(have);
        ++reads;
        if (got == first || got == second) continue;
        bool each_byte_of_a_table = got.size() == first.size();
        for (std::size_t i = 0; each_byte_of_a_table && i < got.size(); ++i)
            each_byte_of_a_table = got[i] == first[i] || got[i] == second[i];
        (each_byte_of_a_table ? mixed : foreign)++;
    }
    saver.join();
    std::printf("%d reads through mount B during %d saves through mount A: %d whole, %d part of each, %d not found\n",
                reads, saves.load(), reads - not_found - other_failures - foreign - mixed, mixed, not_found);
    EXPECT_GE(reads, 2000) << "too few reads to tell";
    EXPECT_EQ(failed_saves, 0);
    EXPECT_EQ(not_found, 0);
    EXPECT_EQ(other_failures, 0);
    EXPECT_EQ(foreign, 0) << "a read held bytes of neither table, or was short";
}

}  // namespace
}  // namespace protedit
