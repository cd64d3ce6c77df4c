// mkstrings on a prompt file it cannot complete: a read-only STRINGS.DAT, a
// directory it may not create the file in, a disk that fills up part-way.
// Each ends within seconds (no endless retry of the same write) with a
// message and a non-zero exit code, and loses nothing: a read-only file is
// unchanged, no file appears where none may be made, and after a full disk
// the records written are whole and a later run completes the file. The
// disk fills through a file-size limit set as a shell's ulimit -f sets it,
// with SIGXFSZ at its default: the program itself turns it into a failed write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/identity.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::Temp_Dir;

constexpr int Timeout_Ms = 10000;
constexpr std::size_t Prompt_Size = sizeof(PromptRecord);

std::string Sysop_Prompts(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += testing_support::Bytes_Of(testing_support::Prompt("Sysop's own prompt " + std::to_string(i)));
    return bytes;
}

struct Outcome {
    int Status = -1;
    std::string Output;  // standard output and error
    std::string Start_Error;
};

Outcome Run_Mkstrings(const Temp_Dir& dir, std::int64_t file_limit = -1, bool as_other_user = false) {
    testing_support::Launch how;
    how.Program = testing_support::Program_Path("mkstrings");
    how.Directory = dir.Path().string();
    how.File_Size_Limit = file_limit;
    how.As_Other_User = as_other_user;
    const testing_support::Program_Run run = testing_support::Run_To_End(how, Timeout_Ms);
    return {run.Status, run.Out + run.Err, run.Start_Error};
}

// The file a clean run makes from nothing, to compare against.
std::string Complete_File() {
    Temp_Dir clean;
    const Outcome r = Run_Mkstrings(clean);
    EXPECT_EQ(testing_support::Exit_Code(r.Status), 0) << r.Output;
    return testing_support::Read_File(clean.Path() / "STRINGS.DAT");
}

TEST(MkstringsFaults, ReadOnlyPromptFileIsReportedAndLeftAlone) {
    Temp_Dir dir;
    const std::string before = Sysop_Prompts(100);
    testing_support::Write_File(dir.Path() / "STRINGS.DAT", before);
    testing_support::Make_Read_Only(dir.Path() / "STRINGS.DAT");
    const Outcome r = Run_Mkstrings(dir);
    ASSERT_NE(r.Status, -1) << "mkstrings did not end within " << Timeout_Ms << " ms";
    EXPECT_NE(testing_support::Exit_Code(r.Status), 0);
    EXPECT_NE(r.Output.find("STRINGS.DAT"), std::string::npos) << "no message naming the file: " << r.Output;
    EXPECT_EQ(testing_support::Read_File(dir.Path() / "STRINGS.DAT"), before);
}

TEST(MkstringsFaults, UnwritableDirectoryIsReportedAndGetsNoFile) {
    Temp_Dir dir;
    // Root writes anywhere; the program then runs as another user, for whom
    // the directory is closed to writing like it is for a sysop's own account.
    const bool root = ::geteuid() == 0;
    if (const std::string why = testing_support::Other_User_Unavailable(); root && !why.empty()) GTEST_SKIP() << why;
    ::chmod(dir.Path().c_str(), 0555);
    const Outcome r = Run_Mkstrings(dir, -1, root);
    ::chmod(dir.Path().c_str(), 0700);
    if (!r.Start_Error.empty()) GTEST_SKIP() << "mkstrings cannot run as another user here: " << r.Start_Error;
    ASSERT_NE(r.Status, -1) << "mkstrings did not end within " << Timeout_Ms << " ms";
    EXPECT_NE(testing_support::Exit_Code(r.Status), 0);
    EXPECT_NE(r.Output.find("STRINGS.DAT"), std::string::npos) << "no message naming the file: " << r.Output;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "STRINGS.DAT"));
}

TEST(MkstringsFaults, FullDiskStopsWithWholeRecordsAndALaterRunCompletes) {
    const std::string complete = Complete_File();
    ASSERT_EQ(complete.size(), 181 * Prompt_Size);
    // The disk has room for the sysop's 20 records, 30 more and part of one.
    for (const std::int64_t limit : {std::int64_t{0}, std::int64_t{50 * Prompt_Size + 40}}) {
        SCOPED_TRACE("room for " + std::to_string(limit) + " bytes");
        Temp_Dir dir;
        const std::string sysop = limit == 0 ? std::string() : Sysop_Prompts(20);
        if (limit != 0) testing_support::Write_File(dir.Path() / "STRINGS.DAT", sysop);
        const Outcome r = Run_Mkstrings(dir, limit);
        ASSERT_NE(r.Status, -1) << "mkstrings did not end within " << Timeout_Ms << " ms";
        EXPECT_NE(testing_support::Exit_Code(r.Status), 0);
        EXPECT_NE(r.Output.find("STRINGS.DAT"), std::string::npos) << r.Output;
        const std::string partial = testing_support::Read_File(dir.Path() / "STRINGS.DAT");
        ASSERT_LE(partial.size(), static_cast<std::size_t>(limit));
        // No record is written in part, and the limit is named as such.
        EXPECT_EQ(partial.size() % Prompt_Size, 0u) << "a record was written in part";
        EXPECT_NE(r.Output.find("STRINGS.DAT: the file-size limit (ulimit -f) is reached"), std::string::npos)
            << r.Output;
        EXPECT_EQ(partial.compare(0, sysop.size(), sysop), 0) << "the sysop's records changed";
        // Records after the sysop's are the defaults, as far as they got.
        const std::size_t whole = partial.size() / Prompt_Size * Prompt_Size;
        EXPECT_EQ(partial.compare(sysop.size(), whole - sysop.size(), complete, sysop.size(), whole - sysop.size()), 0);

        const Outcome again = Run_Mkstrings(dir);
        EXPECT_EQ(testing_support::Exit_Code(again.Status), 0) << again.Output;
        std::string expected = sysop + complete.substr(sysop.size());
        EXPECT_EQ(testing_support::Read_File(dir.Path() / "STRINGS.DAT"), expected);
    }
}

}  // namespace
