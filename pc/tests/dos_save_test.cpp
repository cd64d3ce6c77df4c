// Replace_File keeps the file what it was (owner, group, mode, hard links,
// ACLs, extended attributes), by rename where a new file can be made the same
// and in place otherwise, and every step of either way that fails leaves the
// old content whole (or puts it back).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <tuple>

#include "pc/dos.h"
#include "pc/text_files.h"
#include "pc/dos_host/unix/host_files.h"
#include "testing/identity.h"
#include "testing/host_tools.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using testing_support::In_Child_As;
using testing_support::Identity;
using pc::Dos_Status;

namespace {

// ---------------------------------------------------------------------------
// A failing host: the n-th call of one step fails with a given errno.

enum class Step {
    Pread, Pwrite, Reserve, Allocate, Truncate, Sync, Make_Temp, Change_Owner, Change_Mode, Set_Attribute, Set_Flags,
    Rename, Close
};

struct Failure_Plan {
    Step Fails = Step::Pwrite;
    int Call = 1;       // which call of that step fails, counted from 1
    int Error = EIO;
    bool Half = false;  // a failing write stores half of its bytes first
    // A file system that can reserve room only by growing the file: every
    // reservation that keeps the length fails with EOPNOTSUPP.
    bool Growing_Reservation_Only = false;
    // A file system without either reservation (ext2, NFSv3, many FUSE file
    // systems): both fail with EOPNOTSUPP.
    bool No_Reservation = false;
    int Seen = 0;
};
Failure_Plan Plan;

template <Step S, auto Member>
struct Failing {
    template <typename... A>
    static auto Call(A... a) {
        const auto real = pc::Real_Host_Files().*Member;
        if constexpr (S == Step::Reserve || S == Step::Allocate) {
            if (Plan.No_Reservation || (S == Step::Reserve && Plan.Growing_Reservation_Only)) {
                errno = EOPNOTSUPP;
                return -1;
            }
        }
        if (S == Plan.Fails && ++Plan.Seen == Plan.Call) {
            if constexpr (S == Step::Close) {
                real(a...);  // the descriptor is gone, the error reported all the same (as NFS does)
            }
            if constexpr (S == Step::Pwrite) {
                if (Plan.Half) {
                    const auto [fd, buffer, bytes, offset] = std::tuple<A...>(a...);
                    if (bytes > 1) real(fd, buffer, bytes / 2, offset);
                }
            }
            if constexpr (S == Step::Allocate) {
                if (Plan.Half) real(a...);  // grew the file, then found the disk full (ext4 nearly full)
            }
            errno = Plan.Error;
            return decltype(real(a...))(-1);
        }
        return real(a...);
    }
};

void Fail(const Failure_Plan& plan) {
    Plan = plan;
    pc::Host_Files files = pc::Real_Host_Files();
    files.Pread = &Failing<Step::Pread, &pc::Host_Files::Pread>::Call;
    files.Pwrite = &Failing<Step::Pwrite, &pc::Host_Files::Pwrite>::Call;
    files.Reserve = &Failing<Step::Reserve, &pc::Host_Files::Reserve>::Call;
    files.Allocate = &Failing<Step::Allocate, &pc::Host_Files::Allocate>::Call;
    files.Truncate = &Failing<Step::Truncate, &pc::Host_Files::Truncate>::Call;
    files.Sync = &Failing<Step::Sync, &pc::Host_Files::Sync>::Call;
    files.Make_Temp = &Failing<Step::Make_Temp, &pc::Host_Files::Make_Temp>::Call;
    files.Change_Owner = &Failing<Step::Change_Owner, &pc::Host_Files::Change_Owner>::Call;
    files.Change_Mode = &Failing<Step::Change_Mode, &pc::Host_Files::Change_Mode>::Call;
    files.Set_Attribute = &Failing<Step::Set_Attribute, &pc::Host_Files::Set_Attribute>::Call;
    files.Set_Flags = &Failing<Step::Set_Flags, &pc::Host_Files::Set_Flags>::Call;
    files.Rename = &Failing<Step::Rename, &pc::Host_Files::Rename>::Call;
    files.Close = &Failing<Step::Close, &pc::Host_Files::Close>::Call;
    pc::Use_Host_Files(files);
}

// ---------------------------------------------------------------------------

class Dos_Save_Test : public ::testing::Test {
protected:
    Temp_Dir dir;
};

struct stat Stat_Of(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

std::size_t Entries_In(const fs::path& p) {
    std::size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(p)) ++n;
    return n;
}

std::string Attribute(const std::string& path, const char* name) {
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(n));
}

// The file's flags (chattr); 0 where the file system has none.
int Flags_Of(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
    if (fd >= 0) ::close(fd);
    return flags;
}

// Adds a flag to the file; false where the file system does not take it.
bool Add_Flag(const std::string& path, int flag) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    const bool added = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= flag, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    ::close(fd);
    return added;
}

bool Have_Setfacl() { return !testing_support::Host_Tool("setfacl").empty(); }

std::string Acl_Of(const std::string& path) { return Attribute(path, "system.posix_acl_access"); }

const std::string Old_Table(4 * 106, 'o');
const std::string New_Table(3 * 106, 'n');  // shorter: the cut matters
const std::string Long_Table(6 * 106, 'L');  // longer: the room matters

TEST_F(Dos_Save_Test, ASaveKeepsTheFileWhatItWasAndRenamesWhereItCan) {
    if (!Have_Setfacl()) {
        GTEST_FAIL() << "setfacl is missing (scripts/install-deps.sh installs it)";
    }
    // Extended attributes and an ACL are copied: the save is still a rename.
    Write_File("T.DAT", Old_Table);
    ASSERT_EQ(::chmod("T.DAT", 0640), 0);
    ASSERT_EQ(::setxattr("T.DAT", "user.note", "board table", 11, 0), 0);
    ASSERT_EQ(testing_support::Run_Tool("setfacl", {"-m", "u:40003:rw", "T.DAT"}), 0);
    const struct stat before = Stat_Of("T.DAT");
    const std::string acl = Acl_Of("T.DAT");
    ASSERT_EQ(pc::Replace_File("T.DAT", New_Table.data(), New_Table.size()), Dos_Status::Ok);
    const struct stat after = Stat_Of("T.DAT");
    EXPECT_EQ(Read_File("T.DAT"), New_Table);
    EXPECT_NE(after.st_ino, before.st_ino);  // renamed into place
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(Attribute("T.DAT", "user.note"), "board table");
    EXPECT_EQ(Acl_Of("T.DAT"), acl);

    // A folder that hands an ACL down to new files: the table, which has
    // none, gets none by the save.
    fs::create_directory("ACL");
    Write_File("ACL/T.DAT", Old_Table);
    ASSERT_EQ(testing_support::Run_Tool("setfacl", {"-d", "-m", "u:40003:rwx", "ACL"}), 0);
    ASSERT_EQ(Acl_Of("ACL/T.DAT"), "(none)");
    ASSERT_EQ(pc::Replace_File("ACL\\T.DAT", New_Table.data(), New_Table.size()), Dos_Status::Ok);
    EXPECT_EQ(Read_File("ACL/T.DAT"), New_Table);
    EXPECT_EQ(Acl_Of("ACL/T.DAT"), "(none)");

    // A second hard link stays shared: the save is made in place.
    Write_File("H.DAT", Old_Table);
    fs::create_hard_link("H.DAT", "H2.DAT");
    const ino_t inode = Stat_Of("H.DAT").st_ino;
    ASSERT_EQ(pc::Replace_File("H.DAT", New_Table.data(), New_Table.size()), Dos_Status::Ok);
    EXPECT_EQ(Read_File("H2.DAT"), New_Table);
    EXPECT_EQ(Stat_Of("H.DAT").st_ino, inode);
    EXPECT_EQ(Stat_Of("H.DAT").st_nlink, 2u);
    ASSERT_EQ(pc::Replace_File("H.DAT", Long_Table.data(), Long_Table.size()), Dos_Status::Ok);
    EXPECT_EQ(Read_File("H2.DAT"), Long_Table);
    EXPECT_EQ(Entries_In("."), 4u);  // T, H, H2, ACL: no temporary left
}

// The descriptors of this process open on the file at `path` (by device and
// inode), as the rename of a save finds them.
int Open_On(const char* path) {
    struct stat target{};
    if (::stat(path, &target) != 0) return -1;
    int open = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        struct stat st{};
        if (::fstat(std::stoi(entry.path().filename().string()), &st) == 0 && st.st_dev == target.st_dev &&
            st.st_ino == target.st_ino)
            ++open;
    }
    return open;
}
int Open_On_Old_Name = -1;
int Renaming_Where_Open_Is_Seen(const char* from, const char* to) {
    Open_On_Old_Name = Open_On(to);
    return pc::Real_Host_Files().Rename(from, to);
}

// A save by rename holds the old table open nowhere when the new one takes
// its name: a FUSE client (sshfs) would hide an open one as .fuse_hidden...
// first, and another machine would find no table for that instant.
TEST_F(Dos_Save_Test, TheOldTableIsClosedBeforeTheNewOneTakesItsName) {
    Write_File("T.DAT", Old_Table);
    pc::Host_Files files = pc::Real_Host_Files();
    files.Rename = &Renaming_Where_Open_Is_Seen;
    pc::Use_Host_Files(files);
    ASSERT_EQ(pc::Replace_File("T.DAT", New_Table.data(), New_Table.size()), Dos_Status::Ok);
    pc::Use_Host_Files(pc::Real_Host_Files());
    EXPECT_EQ(Open_On_Old_Name, 0);
    EXPECT_EQ(Read_File("T.DAT"), New_Table);
}

// Each step of each way of saving made to fail: what the file holds after.
TEST_F(Dos_Save_Test, EveryFailingStepOfASaveLeavesTheOldTableOrPutsItBack) {
    struct Case {
        const char* what;
        bool in_place;  // the table has a second link: no rename
        Failure_Plan plan;
        Dos_Status status;
        const std::string* after;
    };
    const Case cases[] = {
        // By rename.
        {"temporary: disk full", false, {Step::Make_Temp, 1, ENOSPC}, Dos_Status::Disk_Full, &Old_Table},
        {"temporary: folder not writable", false, {Step::Make_Temp, 1, EACCES}, Dos_Status::Ok, &New_Table},
        {"temporary: write fails", false, {Step::Pwrite, 1, EIO, true}, Dos_Status::Write_Fault, &Old_Table},
        {"temporary: owner cannot be kept", false, {Step::Change_Owner, 1, EPERM}, Dos_Status::Ok, &New_Table},
        {"temporary: attribute cannot be copied", false, {Step::Set_Attribute, 1, ENOTSUP}, Dos_Status::Ok,
         &New_Table},
        {"temporary: mode cannot be set", false, {Step::Change_Mode, 1, EPERM}, Dos_Status::Ok, &New_Table},
        {"temporary: flush fails", false, {Step::Sync, 1, EIO}, Dos_Status::Write_Fault, &Old_Table},
        {"temporary: close fails", false, {Step::Close, 1, EIO}, Dos_Status::Write_Fault, &Old_Table},
        {"rename refused", false, {Step::Rename, 1, EACCES}, Dos_Status::Access_Denied, &Old_Table},
        // In place.
        {"temporary: flags cannot be set", false, {Step::Set_Flags, 1, EPERM}, Dos_Status::Ok, &New_Table},
        {"no room for the new content", true, {Step::Reserve, 1, ENOSPC}, Dos_Status::Disk_Full, &Old_Table},
        {"a reservation only by growing the file", true, {Step::Reserve, 1, EOPNOTSUPP}, Dos_Status::Ok,
         &New_Table},
        {"growing the file finds no room", true, {Step::Allocate, 1, ENOSPC, false, true}, Dos_Status::Disk_Full,
         &Old_Table},
        {"no reservation on this file system", true, {Step::Allocate, 1, EOPNOTSUPP, false, true}, Dos_Status::Ok,
         &New_Table},
        {"old content unreadable", true, {Step::Pread, 1, EIO}, Dos_Status::Ok, &New_Table},
        {"write stores half, then fails", true, {Step::Pwrite, 1, EIO, true}, Dos_Status::Write_Fault,
         &Old_Table},
        {"cut fails", true, {Step::Truncate, 1, EIO}, Dos_Status::Write_Fault, &Old_Table},
    };
    for (const Case& c : cases) {
        // Only root's save of another user's table needs the owner set.
        if (c.plan.Fails == Step::Change_Owner && ::geteuid() != 0) continue;
        fs::remove_all("DATA");
        fs::create_directory("DATA");
        Write_File("DATA/T.DAT", Old_Table);
        ASSERT_EQ(::chmod("DATA/T.DAT", 0640), 0);
        ASSERT_EQ(::setxattr("DATA/T.DAT", "user.note", "kept", 4, 0), 0);
        const bool flagged = Add_Flag("DATA/T.DAT", FS_NODUMP_FL);  // where the file system has flags
        if (c.plan.Fails == Step::Set_Flags && !flagged) continue;
        // Root's new file needs the old owner set (root does not write a
        // shared file of another user, so the linked table stays root's).
        if (::geteuid() == 0 && !c.in_place) {
            ASSERT_EQ(::chown("DATA/T.DAT", 40001, 40001), 0);
        }
        if (c.in_place) fs::create_hard_link("DATA/T.DAT", "DATA/LINK.DAT");
        const struct stat before = Stat_Of("DATA/T.DAT");
        Fail(c.plan);
        const Dos_Status s = pc::Replace_File("DATA\\T.DAT", New_Table.data(), New_Table.size());
        EXPECT_EQ(s, c.status) << c.what;
        EXPECT_EQ(Read_File("DATA/T.DAT"), *c.after) << c.what;
        const struct stat after = Stat_Of("DATA/T.DAT");
        // Either the save failed or it fell back to writing in place: the
        // table is the same file either way.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
        EXPECT_EQ(Attribute("DATA/T.DAT", "user.note"), "kept") << c.what;
        if (flagged) {
            EXPECT_EQ(Flags_Of("DATA/T.DAT") & FS_NODUMP_FL, FS_NODUMP_FL) << c.what;
        }
        EXPECT_EQ(Entries_In("DATA"), c.in_place ? 2u : 1u) << c.what << ": a temporary was left";
        if (c.in_place) {
            EXPECT_EQ(Read_File("DATA/LINK.DAT"), *c.after) << c.what;
        }
    }
    // A failing flush in place is reported; the new content is written.
    fs::remove_all("DATA");
    fs::create_directory("DATA");
    Write_File("DATA/T.DAT", Old_Table);
    fs::create_hard_link("DATA/T.DAT", "DATA/LINK.DAT");
    Fail({Step::Sync, 1, EIO});
    EXPECT_EQ(pc::Replace_File("DATA\\T.DAT", New_Table.data(), New_Table.size()), Dos_Status::Write_Fault);
    EXPECT_EQ(Read_File("DATA/LINK.DAT"), New_Table);
}

// A text file named on a command line (protedit --export FILE) is replaced
// as a table is: over last week's backup, a new text that cannot be written
// whole leaves the old one as it was, bytes and length, whichever step
// fails and whether the file system can reserve room or not; a new file
// that cannot be written whole is not left behind.
TEST_F(Dos_Save_Test, ATextThatCannotBeWrittenWholeLeavesTheOldTextAsItWas) {
    std::string old_text;
    for (int i = 0; i < 40; ++i) old_text += "L" + std::to_string(i) + " last week's entry\n";
    const std::string longer = old_text + old_text;
    const std::string shorter = old_text.substr(0, 100);
    struct Case {
        const char* what;
        bool in_place;  // the backup has a second name: it must keep its inode
        Failure_Plan plan;
        const std::string* text;
        const char* reason;
    };
    const Case cases[] = {
        {"disk full in the temporary", false, {Step::Pwrite, 1, ENOSPC, true}, &longer, "disk full"},
        {"file-size limit in the temporary", false, {Step::Pwrite, 1, EFBIG, true}, &longer,
         "the file-size limit (ulimit -f) is reached"},
        {"no reservation on this file system, by rename", false, {Step::Pwrite, 1, ENOSPC, true, false, true},
         &longer, "disk full"},
        {"flush fails", false, {Step::Sync, 1, EIO}, &shorter, "disk write error"},
        {"rename refused", false, {Step::Rename, 1, EACCES}, &shorter, "access denied"},
        {"no reservation, in place: the write stops half-way", true, {Step::Pwrite, 1, ENOSPC, true, false, true},
         &longer, "disk full"},
        {"no reservation, in place: the cut fails", true, {Step::Truncate, 1, EIO, false, false, true}, &shorter,
         "disk write error"},
        {"a reservation that grew the file, then found no room", true, {Step::Allocate, 1, ENOSPC, true, true},
         &longer, "disk full"},
        {"no room reserved", true, {Step::Reserve, 1, ENOSPC}, &longer, "disk full"},
        {"in place: file-size limit", true, {Step::Pwrite, 1, EFBIG, true}, &longer,
         "the file-size limit (ulimit -f) is reached"},
    };
    for (const Case& c : cases) {
        fs::remove_all("OUT");
        fs::create_directory("OUT");
        Write_File("OUT/backup.txt", old_text);
        ASSERT_EQ(::chmod("OUT/backup.txt", 0600), 0);
        if (c.in_place) fs::create_hard_link("OUT/backup.txt", "OUT/second.txt");
        Fail(c.plan);
        const pc::Text_File_Outcome written = pc::Write_Text_File("OUT/backup.txt", *c.text);
        pc::Use_Host_Files(pc::Real_Host_Files());
        EXPECT_FALSE(written.Ok) << c.what;
        EXPECT_EQ(written.Reason, c.reason) << c.what;
        EXPECT_EQ(Read_File("OUT/backup.txt"), old_text) << c.what;
        EXPECT_EQ(Stat_Of("OUT/backup.txt").st_mode & 07777, 0600u) << c.what;
        EXPECT_EQ(Entries_In("OUT"), c.in_place ? 2u : 1u) << c.what << ": a temporary was left";

        // A new file: none at all.
        Fail(c.plan);
        const pc::Text_File_Outcome fresh = pc::Write_Text_File("OUT/new.txt", *c.text);
        pc::Use_Host_Files(pc::Real_Host_Files());
        if (c.plan.Fails == Step::Pwrite || c.plan.Fails == Step::Sync || c.plan.Fails == Step::Rename) {
            EXPECT_FALSE(fresh.Ok) << c.what;
            EXPECT_FALSE(fs::exists("OUT/new.txt")) << c.what;
            EXPECT_EQ(Entries_In("OUT"), c.in_place ? 2u : 1u) << c.what << ": a temporary was left";
        }
    }

    // Without faults: a new file is the user's, with the umask; an existing
    // one keeps its mode and, behind a link, stays where the link leads; a
    // second name keeps sharing it; what is no regular file is written as it is.
    fs::remove_all("OUT");
    fs::create_directory("OUT");
    const mode_t mask = ::umask(027);
    EXPECT_TRUE(pc::Write_Text_File("OUT/new.txt", shorter).Ok);
    ::umask(mask);
    EXPECT_EQ(Read_File("OUT/new.txt"), shorter);
    EXPECT_EQ(Stat_Of("OUT/new.txt").st_mode & 07777, 0640u);
    fs::create_symlink("new.txt", "OUT/link.txt");
    EXPECT_TRUE(pc::Write_Text_File("OUT/link.txt", longer).Ok);
    EXPECT_TRUE(fs::is_symlink("OUT/link.txt"));
    EXPECT_EQ(Read_File("OUT/new.txt"), longer);
    EXPECT_EQ(Stat_Of("OUT/new.txt").st_mode & 07777, 0640u);
    fs::create_hard_link("OUT/new.txt", "OUT/second.txt");
    EXPECT_TRUE(pc::Write_Text_File("OUT/second.txt", shorter).Ok);
    EXPECT_EQ(Read_File("OUT/new.txt"), shorter);
    EXPECT_TRUE(pc::Write_Text_File("/dev/null", longer).Ok);
    EXPECT_EQ(Entries_In("OUT"), 3u);
    const pc::Text_File_Outcome nowhere = pc::Write_Text_File("GONE/new.txt", shorter);
    EXPECT_FALSE(nowhere.Ok);
    EXPECT_EQ(nowhere.Reason, "path not found");
}

TEST_F(Dos_Save_Test, AWritableTableInAFolderTheUserMayNotWriteIsSavedInPlace) {
    if (const std::string why = testing_support::Other_User_Unavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const Identity board{40001, 40001, {}};
    const Identity member{40002, 40002, {40001}};
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    fs::create_directory("DATA");
    ASSERT_EQ(::chown("DATA", board.User, board.Group), 0);
    ASSERT_EQ(::chmod("DATA", 0755), 0);  // only the board writes the folder
    Write_File("DATA/PROT_R.DAT", Old_Table);
    ASSERT_EQ(::chown("DATA/PROT_R.DAT", board.User, board.Group), 0);
    ASSERT_EQ(::chmod("DATA/PROT_R.DAT", 0664), 0);
    const ino_t inode = Stat_Of("DATA/PROT_R.DAT").st_ino;
    const std::string answer = In_Child_As(member, [] {
        const Dos_Status first = pc::Replace_File("DATA\\PROT_R.DAT", Long_Table.data(), Long_Table.size());
        const Dos_Status second = pc::Replace_File("DATA\\PROT_R.DAT", New_Table.data(), New_Table.size());
        // A new file cannot be made where the folder is closed to this user.
        const Dos_Status fresh = pc::Replace_File("DATA\\PROT_S.DAT", "x", 1);
        return std::to_string(static_cast<int>(first)) + " " + std::to_string(static_cast<int>(second)) + " " +
               std::to_string(static_cast<int>(fresh)) + ": " + pc::Dos_Status_Reason("DATA\\PROT_S.DAT", fresh);
    });
    EXPECT_EQ(answer, "0 0 5: you may not write its folder (owner 40001, group 40001, mode 0755)");
    EXPECT_EQ(Read_File("DATA/PROT_R.DAT"), New_Table);
    const struct stat after = Stat_Of("DATA/PROT_R.DAT");
    EXPECT_EQ(after.st_ino, inode);
    EXPECT_EQ(after.st_uid, board.User);
    EXPECT_EQ(after.st_gid, board.Group);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(Entries_In("DATA"), 1u);
}

}  // namespace
