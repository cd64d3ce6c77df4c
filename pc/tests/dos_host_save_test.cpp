// Saves on a real host, as a board meets them: a node reading a table while
// it is saved in place, file flags and trusted attributes that a new file
// would not have, and a file system mounted read-only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "pc/dos.h"
#include "testing/identity.h"
#include "testing/read_only_mount.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using pc::Dos_Status;

namespace {

class Dos_Host_Save_Test : public ::testing::Test {
protected:
    void SetUp() override { pc::Init_Dos(); }
    void TearDown() override { pc::Init_Dos(); }
    Temp_Dir dir;
};

ino_t Inode_Of(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// The file's flags (chattr), or -1 when the file system has none.
long Flags_Of(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    int flags = 0;
    const int got = ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
    ::close(fd);
    return got == 0 ? flags : -1;
}

// Sets the flags of a file or folder; the errno when the host refuses.
int Set_Flags(const std::string& path, long flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int value = static_cast<int>(flags);
    const int error = ::ioctl(fd, FS_IOC_SETFLAGS, &value) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

std::string Attribute(const std::string& path, const char* name) {
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(n));
}

// A node reads the table again and again while it is saved in place (a
// second hard link keeps it from being renamed) from three entries to four.
// Every byte it reads is one of a table's: the room for the longer table is
// reserved without the file growing first, so no entry of zeros shows. The
// node does not read while the table is cut back to three between the
// saves: a read at the instant of a cut may find the cut-off part of the
// last page already zeroed (pc/dos.README.md).
TEST_F(Dos_Host_Save_Test, ANodeReadingDuringInPlaceSavesSeesNoBytesThatNoTableHad) {
    const std::string three(3 * 106, 'a'), four(4 * 106, 'b');
    Write_File("T.DAT", three);
    fs::create_hard_link("T.DAT", "NODE.DAT");
    const ino_t inode = Inode_Of("T.DAT");

    std::atomic<bool> reading{false}, parked{true};
    std::atomic<int> reads{0};
    std::map<std::string, int> odd;  // what was read that no table held, and how often
    std::map<std::size_t, int> lengths;
    struct Node_File {
        int Fd;
        ~Node_File() { ::close(Fd); }
    };
    const Node_File file{::open("NODE.DAT", O_RDONLY | O_CLOEXEC)};
    ASSERT_GE(file.Fd, 0) << std::strerror(errno);
    // Stopped and joined however the case ends (a failed assertion too),
    // before the file it reads is closed.
    std::jthread node([&](const std::stop_token& stop) {
        char bytes[1024];
        while (!stop.stop_requested()) {
            if (!reading.load()) {
                parked = true;
                continue;
            }
            parked = false;
            const ssize_t n = ::pread(file.Fd, bytes, sizeof bytes, 0);
            if (n < 0) continue;
            const std::string seen(bytes, static_cast<std::size_t>(n));
            ++lengths[seen.size()];
            if (seen.find_first_not_of("ab") != std::string::npos) ++odd[seen];
            ++reads;
        }
    });
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(pc::Replace_File("T.DAT", three.data(), three.size()), Dos_Status::Ok) << i;
        const int before = reads.load();
        reading = true;
        while (reads.load() == before) std::this_thread::yield();  // the node is reading the old table
        ASSERT_EQ(pc::Replace_File("T.DAT", four.data(), four.size()), Dos_Status::Ok) << i;
        reading = false;
        while (!parked.load()) std::this_thread::yield();  // a read that began is over
    }
    node.request_stop();
    node.join();
    EXPECT_EQ(Read_File("T.DAT"), four);
    EXPECT_EQ(Inode_Of("T.DAT"), inode) << "the save was not made in place";
    EXPECT_TRUE(odd.empty()) << odd.size() << " states had bytes of neither table, e.g. "
                             << (odd.empty() ? 0 : odd.begin()->first.size()) << " bytes";
    for (const auto& [length, times] : lengths)
        EXPECT_TRUE(length == three.size() || length == four.size()) << length << " bytes read " << times << " times";
}

// Flags of the file (chattr) that a new file would not have, or a flag that
// the folder hands down to a new file and the table lacks: the save keeps
// the table's flags as they were, and its content is the new one.
TEST_F(Dos_Host_Save_Test, ASaveKeepsTheTablesFlags) {
    if (Flags_Of(".") < 0) GTEST_SKIP() << "the temporary folder's file system has no file flags";
    struct Case {
        const char* what;
        long table_flags;   // set on the table before the save
        long folder_flags;  // set on its folder, handed down to new files
    };
    const Case cases[] = {
        {"no dump (d)", FS_NODUMP_FL, 0},
        {"no access time (A)", FS_NOATIME_FL, 0},
        {"synchronous (S)", FS_SYNC_FL, 0},
        {"d and A", FS_NODUMP_FL | FS_NOATIME_FL, 0},
        {"the folder hands down d, the table lacks it", 0, FS_NODUMP_FL},
        {"the folder hands down A, the table has d", FS_NODUMP_FL, FS_NOATIME_FL},
    };
    const std::string old_table(2 * 106, 'o'), new_table(3 * 106, 'n');
    for (const Case& c : cases) {
        fs::remove_all("DATA");
        fs::create_directory("DATA");
        Write_File("DATA/T.DAT", old_table);
        const long base = Flags_Of("DATA/T.DAT");
        if (const int error = Set_Flags("DATA/T.DAT", base | c.table_flags); error != 0) {
            GTEST_SKIP() << c.what << ": this file system does not take the flag: " << std::strerror(error);
        }
        if (c.folder_flags != 0) {
            ASSERT_EQ(Set_Flags("DATA", Flags_Of("DATA") | c.folder_flags), 0) << c.what;
        }
        const long before = Flags_Of("DATA/T.DAT");
        ASSERT_EQ(pc::Replace_File("DATA\\T.DAT", new_table.data(), new_table.size()), Dos_Status::Ok) << c.what;
        EXPECT_EQ(Read_File("DATA/T.DAT"), new_table) << c.what;
        EXPECT_EQ(Flags_Of("DATA/T.DAT"), before) << c.what;
        std::size_t entries = 0;
        for ([[maybe_unused]] auto& e : fs::directory_iterator("DATA")) ++entries;
        EXPECT_EQ(entries, 1u) << c.what << ": a temporary was left";
    }
}

// Trusted attributes are seen only by a user who may set them: a save by
// anyone else cannot copy them to a new file, so it keeps them by writing
// in place. One who sees them copies them.
TEST_F(Dos_Host_Save_Test, TrustedAttributesStayWhoeverSaves) {
    if (const std::string why = Other_User_Unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);  // the other user may make a temporary here
    // The other user's own table, in a folder it may write: nothing else
    // keeps its save from being a rename.
    Write_File("T.DAT", std::string(106, 'o'));
    ASSERT_EQ(::chown("T.DAT", Other_User, Other_Group), 0);
    if (::setxattr("T.DAT", "trusted.board", "node 1", 6, 0) != 0)
        GTEST_SKIP() << "no trusted attributes here: " << std::strerror(errno);
    const ino_t inode = Inode_Of("T.DAT");
    const std::string by_other = In_Child_As(Identity{}, [] {
        const std::string table(2 * 106, 'u');
        return std::string(pc::Dos_Status_Text(pc::Replace_File("T.DAT", table.data(), table.size())));
    });
    EXPECT_EQ(by_other, "no error");
    EXPECT_EQ(Read_File("T.DAT"), std::string(2 * 106, 'u'));
    EXPECT_EQ(Attribute("T.DAT", "trusted.board"), "node 1");
    EXPECT_EQ(Inode_Of("T.DAT"), inode) << "another user's save was not made in place";

    const std::string table(3 * 106, 'r');
    ASSERT_EQ(pc::Replace_File("T.DAT", table.data(), table.size()), Dos_Status::Ok);
    EXPECT_EQ(Read_File("T.DAT"), table);
    EXPECT_EQ(Attribute("T.DAT", "trusted.board"), "node 1");
    EXPECT_NE(Inode_Of("T.DAT"), inode) << "a user who sees every attribute still renames";
}

// A file system mounted read-only is named as the reason, for a file there
// and for a file to be made there; the files stay as they were.
TEST_F(Dos_Host_Save_Test, AReadOnlyMountIsNamedAsTheReason) {
    fs::create_directory("RO");
    Write_File("RO/T.DAT", "old");
    Write_File("RO/LOCKED.DAT", "old");
    Make_Read_Only("RO/LOCKED.DAT");
    const Read_Only_Mount mount((dir.Path() / "RO").string());
    if (!mount.Why_Not().empty()) GTEST_SKIP() << mount.Why_Not();
    const std::string mounted = "the file system is mounted read-only";
    struct Case {
        const char* what;
        const char* path;
        Dos_Status (*call)(const char* path);
        Dos_Status status;
        std::string reason;
    };
    const Case cases[] = {
        {"may this user write it", "RO\\T.DAT", [](const char* p) { return pc::Check_Write_Access(p); },
         Dos_Status::Access_Denied, mounted},
        {"open for writing", "RO\\T.DAT",
         [](const char* p) {
             pc::Dos_File file;
             return pc::Open_File(file, p, 1);
         },
         Dos_Status::Access_Denied, mounted},
        {"replace", "RO\\T.DAT", [](const char* p) { return pc::Replace_File(p, "new", 3); },
         Dos_Status::Access_Denied, mounted},
        {"create", "RO\\NEW.DAT",
         [](const char* p) {
             pc::Dos_File file;
             return pc::Create_File(file, p, 1);
         },
         Dos_Status::Access_Denied, mounted},
        {"replace a file not there", "RO\\NEW.DAT", [](const char* p) { return pc::Replace_File(p, "new", 3); },
         Dos_Status::Access_Denied, mounted},
        {"a read-only file there: the mount, which a chmod cannot mend", "RO\\LOCKED.DAT",
         [](const char* p) { return pc::Check_Write_Access(p); }, Dos_Status::Access_Denied, mounted},
    };
    for (const Case& c : cases) {
        const Dos_Status s = c.call(c.path);
        EXPECT_EQ(s, c.status) << c.what;
        EXPECT_EQ(pc::Dos_Status_Reason(c.path, s), c.reason) << c.what;
    }
    EXPECT_EQ(Read_File("RO/T.DAT"), "old");
    EXPECT_FALSE(fs::exists("RO/NEW.DAT"));
}

}  // namespace
