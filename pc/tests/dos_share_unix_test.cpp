// The file layer on a network share (testing/ssh_share.h: a folder served by
// an sshd of the test's own, mounted with sshfs): a file there is known as
// one on a share, and Patch_Records writes it record by record within the
// end the server gives, never through a mapping (which the client writes
// back in whole pages), and cuts off again what a write that met another
// machine's cut added.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/dos_host/unix/host_files.h"
#include "pc/tests/dos_cases.h"
#include "testing/ssh_share.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using namespace dos_cases;
using pc::Dos_Status;

namespace {

// Another machine cuts the server's file to Cut_To bytes just before the
// first write of the call reaches it: the write is in flight.
std::string Cut_Path;
off_t Cut_To = -1;
int Maps = 0;
ssize_t Cut_Then_Write(int fd, const void* buffer, std::size_t bytes, off_t offset) {
    if (Cut_To >= 0 && ::truncate(Cut_Path.c_str(), Cut_To) != 0) ADD_FAILURE() << "truncate " << Cut_Path;
    Cut_To = -1;
    return pc::Real_Host_Files().Pwrite(fd, buffer, bytes, offset);
}
void* Counted_Map(int fd, off_t offset, std::size_t bytes) {
    ++Maps;
    return pc::Real_Host_Files().Map(fd, offset, bytes);
}
int Cut_Fails(int, off_t) {
    errno = EIO;
    return -1;
}
int Flush_Fails(int) {
    errno = EIO;
    return -1;
}

class Dos_Share_Test : public ::testing::Test {
protected:
    void SetUp() override { pc::Init_Dos(); }
    void TearDown() override { pc::Init_Dos(); }
    Temp_Dir dir;
};

// The current folder, back in the test's own before the share goes (a
// mount that is some process's current folder cannot be unmounted).
struct Current_Folder {
    fs::path Back;
    ~Current_Folder() { fs::current_path(Back); }
};

TEST_F(Dos_Share_Test, AFileOnAShareIsKnownAsOne) {
    Ssh_Share share(dir.Path());
    if (!share.Why_Not().empty()) GTEST_SKIP() << share.Why_Not();
    const Current_Folder back{dir.Path()};
    Write_File(share.Served() / "USERS", std::string(Record, 'u'));
    for (const auto& [folder, shared] : {std::pair{dir.Path(), false}, std::pair{share.Served(), false},
                                         std::pair{share.Mount_A(), true}, std::pair{share.Mount_B(), true}}) {
        SCOPED_TRACE(folder.string());
        fs::current_path(folder);
        if (!shared) Write_File("USERS", std::string(Record, 'u'));
        pc::Dos_File f;
        ASSERT_EQ(pc::Open_File(f, "USERS", Record), Dos_Status::Ok);
        EXPECT_EQ(f.On_Share, shared);
        EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
    }
}

TEST_F(Dos_Share_Test, PatchRecordsWritesWithinTheServersEndAndCutsOffWhatAWriteInFlightAdded) {
    Ssh_Share share(dir.Path());
    if (!share.Why_Not().empty()) GTEST_SKIP() << share.Why_Not();
    const std::string original = Numbered(40, 100);
    std::vector<std::uint64_t> odd;  // records 1, 3, ..., 39
    for (std::uint64_t r = 1; r < 40; r += 2) odd.push_back(r);
    const std::size_t whole = original.size();
    // What a write beyond the cut leaves: the file's bytes up to the cut,
    // then zeros with the patched bytes of the records written after it.
    const auto regrown = [&](std::size_t cut, std::size_t stored, std::size_t size) {
        std::string bytes = Patched(original, cut, odd, stored);
        bytes.resize(size, '\0');
        for (std::uint64_t r : odd)
            if (r * Record >= cut && r * Record + Offset + 4 <= size)
                std::memcpy(bytes.data() + r * Record + Offset, Bytes, sizeof Bytes);
        return bytes;
    };
    struct Case {
        const char* what;
        std::size_t tail;     // bytes after the 40 records
        off_t cut_before;     // the server's file cut before the call (the client still has the old size), or -1
        off_t cut_in_flight;  // cut as the first write goes, or -1
        bool cut_fails;       // the file cannot be cut back
        bool flush_fails;     // the writes cannot be flushed to the server
        Dos_Status status;
        std::size_t done;
        bool grown_back;
        std::string after;
    };
    const Case cases[] = {
        {"no cut", 100, -1, -1, false, false, Dos_Status::Ok, odd.size(), false, Patched(original, whole, odd, odd.size())},
        {"cut to 10 records and 30 bytes before the call: the server's end, not the client's", 100, 10 * Record + 30, -1,
         false, false, Dos_Status::File_Shortened, 5, false, Patched(original, 10 * Record + 30, odd, 5)},
        {"cut to 3 records as the first write goes: what the writes added is cut off again", 100, -1, 3 * Record,
         false, false, Dos_Status::File_Shortened, 1, false, Patched(original, 3 * Record, odd, 1)},
        {"the same where the last record written ends the file: the writes make it as long as it was", 0, -1,
         3 * Record, false, false, Dos_Status::File_Shortened, 1, false, Patched(original, 3 * Record, odd, 1)},
        {"cut as the first write goes where the file cannot be cut: it ends with the last record written, which says "
         "so", 100, -1,
         3 * Record, true, false, Dos_Status::File_Shortened, odd.size() - 1, true,
         regrown(3 * Record, 1, 40 * Record)},
        {"the writes not known to be on the server: the failure is the last record's", 100, -1, -1, false, true,
         Dos_Status::Write_Fault, odd.size() - 1, false, Patched(original, whole, odd, odd.size())},
    };
    const Current_Folder back{dir.Path()};
    fs::current_path(share.Mount_A());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A name of its own: the client has seen no other size of it.
        const std::string name = "FILE" + std::to_string(++n) + ".DAT";
        Cut_Path = (share.Served() / name).string();
        const std::string file = Numbered(40, c.tail);
        Write_File(Cut_Path, file);
        pc::Host_Files host = pc::Real_Host_Files();
        host.Pwrite = Cut_Then_Write;
        host.Map = Counted_Map;
        if (c.cut_fails) host.Truncate = Cut_Fails;
        if (c.flush_fails) host.Sync = Flush_Fails;
        pc::Use_Host_Files(host);
        Maps = 0;
        Cut_To = c.cut_in_flight;
        pc::Dos_File f;
        ASSERT_EQ(pc::Open_File(f, name, Record), Dos_Status::Ok);
        ASSERT_TRUE(f.On_Share);
        ASSERT_EQ(fs::file_size(name), file.size());  // what the client keeps for 20 s
        if (c.cut_before >= 0) fs::resize_file(Cut_Path, static_cast<std::uintmax_t>(c.cut_before));
        const pc::Patch_Result r = pc::Patch_Records(f, odd.data(), odd.size(), Offset, Bytes, 4);
        EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
        pc::Init_Dos();
        EXPECT_EQ(r.Status, c.status);
        EXPECT_EQ(r.Done, c.done);
        EXPECT_EQ(r.Grown_Back, c.grown_back);
        EXPECT_EQ(Maps, 0) << "a file on a share was mapped";
        const std::string after = Read_File(Cut_Path);
        EXPECT_EQ(after.size(), c.after.size());
        EXPECT_TRUE(after == c.after) << "bytes other than the patch";
    }
}

}  // namespace
