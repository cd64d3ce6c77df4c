// sigreset killed with SIGKILL in the middle of a large user file: every
// record is either fully reset or untouched (none torn), every user whose
// line was shown is reset on disk, the reset records come before the
// untouched ones, and a second run completes the job.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/dos.h"
#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::Temp_Dir;

constexpr std::size_t Users = 200000;  // about 90 MB of USERS

// Record n: every seventh holds no user; the others a name and a signature
// reference that differs from record to record.
UserRecord Original_Record(std::size_t n) {
    if (n % 7 == 3) return testing_support::User("", 5, 6, static_cast<std::uint8_t>(n));  // see Holds_User
    return testing_support::User("User " + std::to_string(n), static_cast<std::int16_t>(n % 30000),
                                 static_cast<std::int16_t>(n / 7), static_cast<std::uint8_t>(n * 13));
}

// The file once, shared by every kill point (building 90 MB takes a while).
const std::string& Users_File() {
    static const std::string bytes = [] {
        std::string b;
        b.reserve(Users * sizeof(UserRecord) + 100);
        for (std::size_t n = 0; n < Users; ++n) b += testing_support::Bytes_Of(Original_Record(n));
        return b + std::string(100, '\x77');  // an incomplete tail
    }();
    return bytes;
}

bool Holds_User(std::size_t n) { return n % 7 != 3; }

// The user file as it is on disk now (read in large blocks: it is big).
std::string Users_On_Disk(const Temp_Dir& dir) { return testing_support::Read_File(dir.Path() / "USERS"); }

// Record n as the pass leaves it.
std::string Reset_Bytes(std::size_t n) {
    std::string r = Users_File().substr(n * sizeof(UserRecord), sizeof(UserRecord));
    if (n != 0 && Holds_User(n)) r.replace(449, 4, 4, '\xFF');
    return r;
}

struct Tally {
    std::size_t Reset = 0, Untouched = 0, Torn = 0;
    std::size_t First_Torn = 0;
    std::size_t Last_Reset = 0, First_Untouched = 0;
    bool Reset_After_Untouched = false;  // order broken
};

// Classifies every record that a pass changes (users from record 1 on).
Tally Examine(const std::string& file) {
    const std::string& original = Users_File();
    Tally t;
    bool seen_untouched = false;
    for (std::size_t n = 1; n < Users; ++n) {
        if (!Holds_User(n)) continue;
        const std::size_t at = n * sizeof(UserRecord);
        const bool head_same = file.compare(at, 449, original, at, 449) == 0;
        const bool words_reset = file.compare(at + 449, 4, "\xFF\xFF\xFF\xFF") == 0;
        const bool words_same = file.compare(at + 449, 4, original, at + 449, 4) == 0;
        if (head_same && words_reset) {
            ++t.Reset;
            t.Last_Reset = n;
            if (seen_untouched) t.Reset_After_Untouched = true;
        } else if (head_same && words_same) {
            if (t.Untouched++ == 0) t.First_Untouched = n;
            seen_untouched = true;
        } else if (t.Torn++ == 0) {
            t.First_Torn = n;
        }
    }
    return t;
}

// The records that are never to change: record 0, records with no user, the tail.
bool Rest_Unchanged(const std::string& file, const std::string& original) {
    if (file.size() != original.size()) return false;
    if (file.compare(0, sizeof(UserRecord), original, 0, sizeof(UserRecord)) != 0) return false;
    for (std::size_t n = 1; n < Users; ++n) {
        if (Holds_User(n)) continue;
        if (file.compare(n * sizeof(UserRecord), sizeof(UserRecord), original, n * sizeof(UserRecord),
                         sizeof(UserRecord)) != 0)
            return false;
    }
    return file.compare(Users * sizeof(UserRecord), std::string::npos, original, Users * sizeof(UserRecord)) == 0;
}

// USERS as the program's stores leave it, seen through a shared mapping of
// the same pages of the file.
class Watched_Users {
public:
    explicit Watched_Users(const Temp_Dir& dir) {
        const int fd = ::open((dir.Path() / "USERS").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        void* mapped = ::mmap(nullptr, Users * sizeof(UserRecord), PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (mapped != MAP_FAILED) mapped_ = static_cast<const volatile char*>(mapped);
    }
    ~Watched_Users() {
        if (mapped_ != nullptr) ::munmap(const_cast<char*>(mapped_), Users * sizeof(UserRecord));
    }
    Watched_Users(const Watched_Users&) = delete;
    Watched_Users& operator=(const Watched_Users&) = delete;
    bool Mapped() const { return mapped_ != nullptr; }
    // Record n's words hold -1.
    bool Reset(std::size_t n) const {
        const volatile char* words = mapped_ + n * sizeof(UserRecord) + 449;
        bool reset = true;
        for (int i = 0; i < 4; ++i) reset = words[i] == '\xFF' && reset;
        return reset;
    }

private:
    const volatile char* mapped_ = nullptr;
};

// Waits until the pass has stored user n's words, or the program ended, or
// a minute went by: true when they are stored. A program that ended has
// stored them unless it failed; the look once it ended tells which.
bool Wait_For_Store(const Watched_Users& users, std::size_t n, testing_support::Child& child) {
    const std::uint64_t give_up = testing_support::Now_Ms() + 60000;
    while (!users.Reset(n))
        if (child.Has_Ended() || testing_support::Now_Ms() >= give_up) return users.Reset(n);
    return true;
}

// The highest n for which "Re-Setting: User n" was shown.
std::size_t Last_Shown(const std::string& output) {
    const std::string mark = "Re-Setting: User ";
    const std::size_t at = output.rfind(mark);
    if (at == std::string::npos) return 0;
    const std::size_t end = output.find('\n', at);
    if (end == std::string::npos) {
        // A line cut off by the kill: take the one before it.
        if (at == 0) return 0;
        return Last_Shown(output.substr(0, at));
    }
    return std::stoul(output.substr(at + mark.size(), end - at - mark.size()));
}

class Sigreset_Kill : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Sigreset_Kill, LeavesNoTornRecordAndASecondRunFinishes) {
    Temp_Dir dir;
    testing_support::Write_File(dir.Path() / "CONFIG.BBS",
                                testing_support::Config_File(Sigreset_Config_Size, 69, "", ""));
    const std::string& original = Users_File();
    testing_support::Write_File(dir.Path() / "USERS", original);

    testing_support::Launch how;
    how.Program = testing_support::Program_Path("sigreset");
    how.Directory = dir.Path().string();
    testing_support::Child child(how);
    ASSERT_TRUE(child.Started()) << child.Start_Error();
    // Kill once this many users have been shown.
    const std::size_t kill_after = GetParam();
    const std::string wanted = "Re-Setting: User " + std::to_string(kill_after) + "\n";
    const bool reached = child.Read_Until_Text(wanted, 60000);
    kill(child.Pid(), SIGKILL);
    const int status = child.Wait(10000);
    const std::string& output = child.Out();
    ASSERT_TRUE(reached) << "sigreset never showed user " << kill_after;
    ASSERT_TRUE(WIFSIGNALED(status)) << "sigreset ended before the kill; raise the file size";

    const std::string killed = Users_On_Disk(dir);
    ASSERT_TRUE(Rest_Unchanged(killed, original)) << "a record that is never to change changed";
    const Tally t = Examine(killed);
    EXPECT_EQ(t.Torn, 0u) << "first torn record: " << t.First_Torn;
    EXPECT_FALSE(t.Reset_After_Untouched) << "records were reset out of order";
    EXPECT_GT(t.Untouched, 0u) << "the kill came after the last write";
    std::printf("killed after user %zu was shown: %zu users reset on disk, %zu untouched, %zu torn\n", kill_after,
                t.Reset, t.Untouched, t.Torn);
    // Every user shown as reset is reset on disk.
    const std::size_t shown = Last_Shown(output);
    ASSERT_GE(shown, kill_after);
    EXPECT_EQ(killed.compare(shown * sizeof(UserRecord), sizeof(UserRecord), Reset_Bytes(shown)), 0)
        << "user " << shown << " was shown but is not reset";

    // The second run does the rest.
    testing_support::Child second(how);
    ASSERT_TRUE(second.Started()) << second.Start_Error();
    EXPECT_EQ(second.Wait_Exit_Code(120000), 0);
    const std::string done = Users_On_Disk(dir);
    ASSERT_TRUE(Rest_Unchanged(done, original));
    const Tally after = Examine(done);
    EXPECT_EQ(after.Torn, 0u);
    EXPECT_EQ(after.Untouched, 0u);
    std::size_t users_in_file = 0;
    for (std::size_t n = 1; n < Users; ++n) users_in_file += Holds_User(n) ? 1 : 0;
    EXPECT_EQ(after.Reset, users_in_file);
}

// Early in the first block, inside the file, and far into it.
INSTANTIATE_TEST_SUITE_P(KillPoints, Sigreset_Kill, ::testing::Values(1, 3000, 60001, 150000));

// With nobody reading its output, sigreset never waits on the pipe. It is
// killed at moments spread over its pass: each the instant its stores reach
// a user chosen along the file (seen through a mapping of the file), so that
// the kill lands while it reads the next block or still stores into this
// one, however fast the machine and however loaded.
TEST(SigresetKillAnyMoment, LeavesNoTornRecord) {
    Temp_Dir dir;
    testing_support::Write_File(dir.Path() / "CONFIG.BBS",
                                testing_support::Config_File(Sigreset_Config_Size, 69, "", ""));
    const std::string& original = Users_File();
    testing_support::Launch how;
    how.Program = testing_support::Program_Path("sigreset");
    how.Directory = dir.Path().string();
    how.Out = how.Err = testing_support::Stream::Null;

    // A test that lost its processor between the store it saw and its kill
    // may find the pass over; that point is then killed again.
    constexpr int Points = 20, Tries = 20;
    int kills = 0, inside = 0;
    std::size_t torn = 0;
    int in_block = 0;  // kills between two users whose words lie in one 2 MB stretch, stored by one call
    for (int k = 1; k <= Points; ++k) {
        std::size_t watched = Users * static_cast<std::size_t>(k) / (Points + 1);
        if (!Holds_User(watched)) ++watched;
        for (int attempt = 1; attempt <= Tries; ++attempt) {
            SCOPED_TRACE("kill point " + std::to_string(k) + " (user " + std::to_string(watched) + "), attempt " +
                         std::to_string(attempt));
            testing_support::Write_File(dir.Path() / "USERS", original);
            bool stored = false;
            {
                const Watched_Users users(dir);
                ASSERT_TRUE(users.Mapped()) << "cannot map USERS";
                testing_support::Child child(how);
                ASSERT_TRUE(child.Started()) << child.Start_Error();
                stored = Wait_For_Store(users, watched, child);
                kill(child.Pid(), SIGKILL);
                child.Wait(10000);
            }
            ++kills;
            ASSERT_TRUE(stored) << "the pass never stored the user";
            const std::string killed = Users_On_Disk(dir);
            ASSERT_TRUE(Rest_Unchanged(killed, original));
            const Tally t = Examine(killed);
            EXPECT_EQ(t.Torn, 0u) << "first torn record " << t.First_Torn;
            EXPECT_FALSE(t.Reset_After_Untouched);
            torn += t.Torn;
            if (t.Untouched == 0) continue;  // the pass was over
            ++inside;
            // One block: the words of both lie within one stretch (sigreset/README.md).
            const auto stretch = [](std::size_t byte) { return byte / pc::Patch_Stretch; };
            in_block += stretch(t.Last_Reset * sizeof(UserRecord) + 449) ==
                                stretch(t.First_Untouched * sizeof(UserRecord) + 452)
                            ? 1
                            : 0;
            break;
        }
    }
    std::printf("%d kills at %d points, %d inside the pass, %d of them inside the stores of a block; %zu records "
                "torn\n",
                kills, Points, inside, in_block, torn);
    EXPECT_EQ(inside, Points) << "a point that every kill found past the pass shows nothing";
}

// Under a shell's file-size limit below the user file's end: sigreset makes
// no file longer (it stores each user's words in place, through a mapping
// of the file), so the limit does not stop it and no SIGXFSZ ends it: every
// user is reset, none torn, and the rest untouched.
TEST(SigresetFileSizeLimit, ResetsEveryUserAndTearsNone) {
    struct Case {
        const char* Name;
        std::size_t Limit;  // bytes, as ulimit -f sets it
    };
    constexpr std::size_t Record = sizeof(UserRecord);
    const Case cases[] = {
        {"inside record 268's words", 268 * Record + 450},
        {"at record 5000's first byte", 5000 * Record},
        {"inside a record's head", 70001 * Record + 17},
    };
    const std::string& original = Users_File();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Temp_Dir dir;
        testing_support::Write_File(dir.Path() / "CONFIG.BBS",
                                    testing_support::Config_File(Sigreset_Config_Size, 69, "", ""));
        testing_support::Write_File(dir.Path() / "USERS", original);
        testing_support::Launch how;
        how.Program = testing_support::Program_Path("sigreset");
        how.Directory = dir.Path().string();
        how.File_Size_Limit = static_cast<std::int64_t>(c.Limit);
        const testing_support::Program_Run run = testing_support::Run_To_End(how, 120000);
        ASSERT_TRUE(run.Start_Error.empty()) << run.Start_Error;
        ASSERT_TRUE(WIFEXITED(run.Status)) << "sigreset did not end by itself (status " << run.Status << ")";
        EXPECT_EQ(WEXITSTATUS(run.Status), 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        const std::string after = Users_On_Disk(dir);
        ASSERT_TRUE(Rest_Unchanged(after, original));
        const Tally t = Examine(after);
        EXPECT_EQ(t.Torn, 0u) << "first torn record " << t.First_Torn;
        EXPECT_EQ(t.Untouched, 0u) << "users left as they were";
    }
}

}  // namespace
