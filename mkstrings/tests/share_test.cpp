// STRINGS.DAT on a share (testing/ssh_share.h: one folder served by an sshd
// on 127.0.0.1, mounted twice with sshfs, mount A with sshfs's caches): the
// plain run through mount A, which has seen the file shorter, appends after
// the last record that is really there, never over a prompt that another
// mount wrote since.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "mkstrings/mkstrings.h"
#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/ssh_share.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

constexpr std::size_t Record = sizeof(PromptRecord);

Program_Run Mkstrings(const fs::path& home, const std::vector<std::string>& args, const std::string* input = nullptr) {
    Launch how;
    how.Program = Program_Path("mkstrings");
    how.Args = args;
    how.Directory = home.string();
    return input != nullptr ? Run_To_End(how, *input, 60000) : Run_To_End(how, 60000);
}

// The fault this guards against: mount A had seen 120 records, and its plain run
// wrote prompt 121's default over the prompt 121 that mount B had just
// written.
TEST(Mkstrings_On_A_Share, ThePlainRunAppendsAfterTheRecordsThatAreReallyThere) {
    const Temp_Dir dir;
    std::optional<Ssh_Share> share;
    share.emplace(dir.Path());
    if (!share->Why_Not().empty()) GTEST_SKIP() << share->Why_Not();
    const fs::path served = share->Served() / "STRINGS.DAT";
    ASSERT_EQ(Mkstrings(share->Served(), {}).Exit_Code, 0);
    std::string defaults = Read_File(served);
    ASSERT_EQ(defaults.size(), 181 * Record);
    fs::resize_file(served, 120 * Record);

    struct stat seen{};  // mount A caches the size it sees
    ASSERT_EQ(::stat((share->Mount_A() / "STRINGS.DAT").c_str(), &seen), 0);
    ASSERT_EQ(seen.st_size, static_cast<off_t>(120 * Record));
    const std::string text = "121\tThe sysop's own prompt 121: \n";
    const Program_Run imported = Mkstrings(share->Mount_B(), {"--import", "-"}, &text);
    ASSERT_EQ(imported.Exit_Code, 0) << imported.Err;

    const Program_Run completed = Mkstrings(share->Mount_A(), {});
    EXPECT_EQ(completed.Exit_Code, 0) << completed.Err;
    const std::string after = Read_File(served);
    ASSERT_EQ(after.size(), 181 * Record);
    EXPECT_EQ(after.substr(120 * Record, Record), Bytes_Of(Prompt("The sysop's own prompt 121: ")));
    EXPECT_EQ(after.substr(0, 120 * Record), defaults.substr(0, 120 * Record));
    EXPECT_EQ(after.substr(121 * Record), defaults.substr(121 * Record));
    share.reset();
}

}  // namespace
