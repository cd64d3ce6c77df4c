// What the file layer lets a user do with a file on Unix, and the words it
// has for why not: regular files only and never a wait, the host's
// judgement of a write by another user, stamps of a file's content to the
// nanosecond, and the closer of an open file (a read-only file and an open
// file's stamp on every host: dos_access_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pc/dos.h"
#include "testing/identity.h"
#include "testing/host_tools.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using testing_support::Identity;
using pc::Dos_Status;

namespace {

// The tests share this fixture but not its state: each gets a fresh object, and so a directory of
// its own.
class Dos_Access_Test : public ::testing::Test {
protected:
    Temp_Dir dir;
};

// The child process can hand back only a string, so a status travels as its number.
std::string Status_Number(Dos_Status s) { return std::to_string(static_cast<int>(s)); }

// Binding creates the name in the file system, and it stays there after the descriptor is closed,
// which is all the test needs.
void Make_Socket(const std::string& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST_F(Dos_Access_Test, WhatIsNoRegularFileIsRefusedAtOnceAndSaysWhatItIs) {
    fs::create_directory("FOLDER.DAT");
    ASSERT_EQ(::mkfifo("FIFO.DAT", 0666), 0);  // no writer: an open that waited would hang the test
    Make_Socket("SOCKET.DAT");
    // The link is followed to what it leads to: the expected answer is a device, not a refused
    // link.
    fs::create_symlink("/dev/null", "DEVICE.DAT");
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"FOLDER.DAT", "it is a folder"},
        {"FIFO.DAT", "it is a FIFO"},
        {"SOCKET.DAT", "it is a socket"},
        {"DEVICE.DAT", "it is a device"},
    };
    for (const Case& c : cases) {
        pc::Dos_File f;
        EXPECT_EQ(pc::Open_File_Read(f, c.name, 1), Dos_Status::Not_A_File) << c.name;
        EXPECT_EQ(pc::Open_File(f, c.name, 1), Dos_Status::Not_A_File) << c.name;
        EXPECT_EQ(pc::Create_File(f, c.name, 1), Dos_Status::Not_A_File) << c.name;
        // A refused open or creation must leave no handle behind that a later close could take for
        // an open file.
        EXPECT_EQ(f.Handle, -1) << c.name;
        EXPECT_EQ(pc::Replace_File(c.name, "x", 1), Dos_Status::Not_A_File) << c.name;
        EXPECT_EQ(pc::Check_Write_Access(c.name), Dos_Status::Not_A_File) << c.name;
        pc::File_Stamp stamp;
        EXPECT_EQ(pc::Stamp_File(c.name, stamp), Dos_Status::Not_A_File) << c.name;
        EXPECT_EQ(pc::Dos_Status_Reason(c.name, Dos_Status::Not_A_File), c.reason);
    }
    // Replace_File and Create_File were refused, so they must not have put a regular file in the
    // place of these.
    EXPECT_TRUE(fs::is_fifo("FIFO.DAT"));
    EXPECT_TRUE(fs::is_directory("FOLDER.DAT"));
    EXPECT_EQ(pc::Dos_Status_Text(Dos_Status::Not_A_File), "not a regular file");
    EXPECT_EQ(pc::Dos_Status_Text(Dos_Status::Unsafe_Link), "refused symbolic link");
}

TEST_F(Dos_Access_Test, AStampChangesWithTheContentOrTheFile) {
    Write_File("T.DAT", "0123456789");
    pc::File_Stamp first, again;
    ASSERT_EQ(pc::Stamp_File("T.DAT", first), Dos_Status::Ok);
    // The name in small letters has to find the same file, though the host tells the two spellings
    // apart.
    ASSERT_EQ(pc::Stamp_File("t.dat", again), Dos_Status::Ok);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first.Size, 10u);

    // The same length written again within the same second: only the
    // nanoseconds tell.
    struct stat st{};
    ASSERT_EQ(::stat("T.DAT", &st), 0);
    timespec times[2] = {st.st_atim, st.st_mtim};
    // The remainder keeps the value legal: 999999999 becomes 0 and not 1000000000. The seconds
    // stay as they are, so a stamp of whole seconds would miss the change.
    times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, "T.DAT", times, 0), 0);
    ASSERT_EQ(pc::Stamp_File("T.DAT", again), Dos_Status::Ok);
    EXPECT_NE(first, again);

    ASSERT_EQ(pc::Replace_File("T.DAT", "9876543210", 10), Dos_Status::Ok);  // a new file in its place
    pc::File_Stamp replaced;
    ASSERT_EQ(pc::Stamp_File("T.DAT", replaced), Dos_Status::Ok);
    // A different inode shows that the content went into a new file and was not written over the
    // old one.
    EXPECT_NE(replaced.Inode, first.Inode);

    EXPECT_EQ(pc::Stamp_File("GONE.DAT", again), Dos_Status::File_Not_Found);
    // A failed call clears the stamp: again held a valid one before, and old values must not pass
    // for those of the missing file.
    EXPECT_EQ(again, pc::File_Stamp{});
}

TEST_F(Dos_Access_Test, TheCloserClosesAtTheEndOfItsScopeUnlessReleased) {
    Write_File("C.DAT", "c");
    // Kept outside the block, because f is gone by the time the descriptor is tested.
    int handle = -1;
    {
        pc::Dos_File f;
        ASSERT_EQ(pc::Open_File_Read(f, "C.DAT", 1), Dos_Status::Ok);
        pc::File_Closer closer{f};
        handle = f.Handle;
    }
    // On a closed descriptor fcntl fails, so -1 here means that the closer did its work.
    EXPECT_EQ(::fcntl(handle, F_GETFD), -1);  // closed
    pc::Dos_File kept;
    {
        ASSERT_EQ(pc::Open_File_Read(kept, "C.DAT", 1), Dos_Status::Ok);
        pc::File_Closer closer{kept};
        // From here on the test owns the file again and has to close it itself.
        closer.Release();
    }
    EXPECT_NE(::fcntl(kept.Handle, F_GETFD), -1);
    EXPECT_EQ(pc::Close_File(kept), Dos_Status::Ok);
}

// Owner, folder and who asks: the host decides, by groups and ACLs too.
TEST_F(Dos_Access_Test, AnotherUsersFileIsWrittenOnlyWhereTheHostLetsThatUserWriteIt) {
    // Only root can become the users below; elsewhere the test is skipped with the reason.
    if (const std::string why = testing_support::Other_User_Unavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // Bare numbers are enough, as the host judges by number and needs no account for them.
    const Identity board{40001, 40001, {}};
    const Identity member{40002, 40002, {40001}};  // in the board's group
    const Identity stranger{40003, 40003, {}};
    // The other users must be able to pass through this directory to reach DATA at all.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    fs::create_directory("DATA");
    ASSERT_EQ(::chown("DATA", board.User, board.Group), 0);
    // This lets the member rename a new file over the table even at mode 0644. The file layer must
    // still refuse, so the file's own permission has to be asked and not just the folder's.
    ASSERT_EQ(::chmod("DATA", 0775), 0);  // the group may write the folder
    const bool have_setfacl = !testing_support::Host_Tool("setfacl").empty();

    struct Case {
        const char* what;
        mode_t mode;
        const char* acl;  // setfacl -m entry, or nullptr
        Identity who;
        // Expected twice: from the check beforehand and from the save itself, so that the two
        // cannot disagree.
        Dos_Status access;
        const char* reason;  // for a refusal
    };
    const Case cases[] = {
        {"0644, group member", 0644, nullptr, member, Dos_Status::Access_Denied,
         "you may not write it (owner 40001, group 40001, mode 0644)"},
        {"0600, group member may not even read", 0600, nullptr, member, Dos_Status::Access_Denied,
         "you may not read it (owner 40001, group 40001, mode 0600)"},
        {"0664, group member", 0664, nullptr, member, Dos_Status::Ok, ""},
        {"0664, stranger", 0664, nullptr, stranger, Dos_Status::Access_Denied,
         "you may not write it (owner 40001, group 40001, mode 0664)"},
        {"0644 and an ACL for the stranger", 0644, "u:40003:rw", stranger, Dos_Status::Ok, ""},
        {"0644, the owner", 0644, nullptr, board, Dos_Status::Ok, ""},
    };
    const std::string table = "the board's four entries";
    for (const Case& c : cases) {
        // A missing tool fails the test instead of skipping the case, so the ACL case cannot drop
        // out unnoticed.
        if (c.acl != nullptr && !have_setfacl) {
            ADD_FAILURE() << c.what << ": setfacl is missing (scripts/install-deps.sh installs it)";
            continue;
        }
        // A fresh file for each case, so that no content, mode or ACL of the case before carries
        // over.
        fs::remove("DATA/PROT_R.DAT");
        Write_File("DATA/PROT_R.DAT", table);
        ASSERT_EQ(::chown("DATA/PROT_R.DAT", board.User, board.Group), 0);
        // Set explicitly, because the mode a new file gets depends on the umask.
        ASSERT_EQ(::chmod("DATA/PROT_R.DAT", c.mode), 0);
        if (c.acl != nullptr) {
            ASSERT_EQ(testing_support::Run_Tool("setfacl", {"-m", c.acl, "DATA/PROT_R.DAT"}), 0);
        }
        struct stat before{};
        // Taken after setfacl: with rw for the stranger the mask becomes rw, so 0644 reads as 0664
        // here, and c.mode would be the wrong value to compare with.
        ASSERT_EQ(::stat("DATA/PROT_R.DAT", &before), 0);  // an ACL shows its mask in the group bits
        // All three calls run in the child, so the check, the reason and the save are judged by
        // the host as that user's. The backslash is the DOS separator for the file made above with
        // a slash.
        const std::string answer = testing_support::In_Child_As(c.who, [&] {
            const Dos_Status access = pc::Check_Write_Access("DATA\\PROT_R.DAT");
            const std::string reason =
                access == Dos_Status::Ok ? "" : pc::Dos_Status_Reason("DATA\\PROT_R.DAT", access);
            // Tried even after a refusal, to show that the save itself refuses too. The stranger
            // with the ACL may write the file but not the folder, so that save has to succeed
            // without making a new file in DATA.
            const Dos_Status saved = pc::Replace_File("DATA\\PROT_R.DAT", "one", 3);
            return Status_Number(access) + "|" + reason + "|" + Status_Number(saved);
        });
        EXPECT_EQ(answer, Status_Number(c.access) + "|" + c.reason + "|" + Status_Number(c.access)) << c.what;
        // A refused save must leave the old content whole, neither emptied nor partly written.
        EXPECT_EQ(Read_File("DATA/PROT_R.DAT"), c.access == Dos_Status::Ok ? "one" : table) << c.what;
        struct stat st{};
        ASSERT_EQ(::stat("DATA/PROT_R.DAT", &st), 0);
        // The member cannot give a file of his own to the board, so his save has to keep the
        // existing file.
        EXPECT_EQ(st.st_uid, board.User) << c.what;  // whoever saved, the table stays the board's
        EXPECT_EQ(st.st_gid, board.Group) << c.what;
        EXPECT_EQ(st.st_mode & 07777, before.st_mode & 07777) << c.what;
        std::size_t entries = 0;
        for ([[maybe_unused]] auto& e : fs::directory_iterator("DATA")) ++entries;
        // The table alone may remain, after a refused save as after a successful one.
        EXPECT_EQ(entries, 1u) << c.what << ": a temporary was left";
    }
}

}  // namespace
