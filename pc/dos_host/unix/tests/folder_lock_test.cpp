// The record lock that the folder lock adds on a share whose locks reach the
// server: byte 0 of PROTEDIT.LCK, taken here on a local disk by two
// processes, as two machines take it through their server. Only one holds
// it at a time, it goes when its holder ends, and a name in its place that is
// no plain file is neither followed nor waited on. On a local disk the
// folder lock itself makes no lock file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pc/dos.h"
#include "pc/dos_host/unix/private/unix_files.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using pc::Dos_Status;

namespace {

// Another process that takes the record lock of `folder`, says 'l' (or 'n'
// when it did not get it) on its pipe, and holds it until its input pipe
// closes.
struct Other_Holder {
    pid_t Pid = -1;
    int Said = -1, Ends = -1;
    explicit Other_Holder(const std::string& folder) {
        int said[2], ends[2];
        if (::pipe(said) != 0 || ::pipe(ends) != 0) return;
        Pid = ::fork();
        if (Pid == 0) {
            ::close(said[0]);
            ::close(ends[1]);
            int fd = -1;
            const bool got = pc::internal::Lock_Record_Of_Folder(folder, fd) == Dos_Status::Ok && fd >= 0;
            const char c = got ? 'l' : 'n';
            [[maybe_unused]] const ssize_t w = ::write(said[1], &c, 1);
            char end;
            [[maybe_unused]] const ssize_t r = ::read(ends[0], &end, 1);
            ::_exit(0);
        }
        ::close(said[1]);
        ::close(ends[0]);
        Said = said[0];
        Ends = ends[1];
    }
    bool Holds() const {
        char c = 0;
        return Pid > 0 && ::read(Said, &c, 1) == 1 && c == 'l';
    }
    void End() {
        if (Ends >= 0) ::close(Ends);
        Ends = -1;
        int status = 0;
        if (Pid > 0) ::waitpid(Pid, &status, 0);
        Pid = -1;
    }
    ~Other_Holder() {
        End();
        if (Said >= 0) ::close(Said);
    }
};

TEST(Share_Record_Lock, OneProcessAtATimeHoldsIt) {
    const Temp_Dir dir;
    fs::create_directory("DATA");
    ASSERT_EQ(::chmod("DATA", 0770), 0);
    const std::string folder = (dir.Path() / "DATA").string();

    Other_Holder other(folder);
    ASSERT_TRUE(other.Holds());
    int fd = -1;
    EXPECT_EQ(pc::internal::Lock_Record_Of_Folder(folder, fd), Dos_Status::Lock_Violation);
    EXPECT_EQ(fd, -1);
    other.End();

    ASSERT_EQ(pc::internal::Lock_Record_Of_Folder(folder, fd), Dos_Status::Ok);
    ASSERT_GE(fd, 0);
    // Another descriptor of the lock file opened and closed by this program
    // lets nothing go: the lock is the open file's, not the process's.
    ::close(::open("DATA/PROTEDIT.LCK", O_RDONLY | O_CLOEXEC));
    Other_Holder waiting(folder);
    EXPECT_FALSE(waiting.Holds());
    waiting.End();
    ::close(fd);
    Other_Holder after(folder);
    EXPECT_TRUE(after.Holds());
    after.End();

    // Made once, empty, the board's: the folder's group and its read and
    // write bits.
    struct stat st{};
    ASSERT_EQ(::stat("DATA/PROTEDIT.LCK", &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(Entry_Names("DATA"), "PROTEDIT.LCK");
}

TEST(Share_Record_Lock, ANameThatIsNoPlainFileGivesNoLockAtOnce) {
    const Temp_Dir dir;
    struct Case {
        const char* what;
        void (*make)();
    };
    const Case cases[] = {
        {"a FIFO", [] { ASSERT_EQ(::mkfifo("DATA/PROTEDIT.LCK", 0666), 0); }},
        {"a symbolic link", [] { fs::create_symlink("../ELSEWHERE", "DATA/PROTEDIT.LCK"); }},
        {"a folder", [] { fs::create_directory("DATA/PROTEDIT.LCK"); }},
    };
    for (const Case& c : cases) {
        fs::remove_all("DATA");
        fs::create_directory("DATA");
        c.make();
        int fd = -1;
        EXPECT_EQ(pc::internal::Lock_Record_Of_Folder((dir.Path() / "DATA").string(), fd), Dos_Status::Ok) << c.what;
        EXPECT_EQ(fd, -1) << c.what;
        EXPECT_FALSE(fs::exists("ELSEWHERE")) << c.what;
    }
}

TEST(Share_Record_Lock, TheFolderLockOnALocalDiskMakesNoLockFile) {
    const Temp_Dir dir;
    fs::create_directory("DATA");
    Write_File("DATA/PROT_R.DAT", "");
    pc::Folder_Lock lock;
    ASSERT_EQ(pc::Lock_Folder_Of("DATA\\PROT_R.DAT", lock), Dos_Status::Ok);
    EXPECT_TRUE(lock.Held());
    lock.Unlock();
    EXPECT_EQ(Entry_Names("DATA"), "PROT_R.DAT");
}

}  // namespace
