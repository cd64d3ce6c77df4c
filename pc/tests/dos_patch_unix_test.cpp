// Patch_Records on Unix: a few bytes written into many records of a file,
// and no other byte; a file cut by another program during the writes is
// never made longer again; the same outcome through the mapping and without
// it, through the Unix host's calls (a failing disk on every host:
// dos_patch_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/dos_faults.h"
#include "pc/tests/dos_cases.h"
#include "pc/dos_host/unix/host_files.h"
#include "testing/temp_dir.h"

using namespace testing_support;
using namespace dos_cases;
using pc::Dos_Status;

namespace {

// How the host maps the file, for a case.
enum class Mapping { Real, None, Cut_After_Map, Other_Memory, Size_Lost_After_Stores };

off_t Cut_To = 0;
int Empty_File = -1;
void* Map_Then_Cut(int fd, off_t offset, std::size_t bytes) {
    void* m = pc::Real_Host_Files().Map(fd, offset, bytes);
    // Another program cuts the file between the size check and the stores.
    if (m != nullptr && ::ftruncate(fd, Cut_To) != 0) ADD_FAILURE() << "ftruncate";
    return m;
}
// A mapping whose pages the host cannot give (an empty file): every store
// faults while the file itself is as long as ever, as a disk that fails.
void* Map_Nothing(int, off_t, std::size_t bytes) {
    void* m = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, Empty_File, 0);
    return m == MAP_FAILED ? nullptr : m;
}

// The file's size can be taken before the stores and not after them (a
// network file system that lost the server): what the stores left is not
// known.
int Size_Calls = 0;
int Size_Then_Fail(int fd, off_t& size) {
    if (++Size_Calls > 1) {
        errno = EIO;
        return -1;
    }
    return pc::Real_Host_Files().Size(fd, size);
}

class Dos_Patch_Test : public ::testing::Test {
protected:
    void SetUp() override { pc::Init_Dos(); }
    void TearDown() override { pc::Init_Dos(); }
    Temp_Dir dir;
};

TEST_F(Dos_Patch_Test, OnlyThePatchedBytesChangeAndTheFileNeverGrows) {
    const std::string original = Numbered(40, 100);
    std::vector<std::uint64_t> odd;  // records 1, 3, ..., 39: every page has some
    for (std::uint64_t r = 1; r < 40; r += 2) odd.push_back(r);
    struct Case {
        const char* what;
        Mapping mapping;
        std::vector<std::uint64_t> records;
        std::size_t size_before;  // the file when the call starts
        off_t cut_to;             // Cut_After_Map: the file's size from then on
        Dos_Status status;
        std::size_t done;
        std::size_t size_after;
    };
    const std::size_t whole = original.size();
    const Case cases[] = {
        {"every other record", Mapping::Real, odd, whole, 0, Dos_Status::Ok, odd.size(), whole},
        {"the same without a mapping", Mapping::None, odd, whole, 0, Dos_Status::Ok, odd.size(), whole},
        {"none", Mapping::Real, {}, whole, 0, Dos_Status::Ok, 0, whole},
        {"the file already cut to 10 records and 30 bytes", Mapping::Real, odd, 10 * Record + 30, 0,
         Dos_Status::File_Shortened, 5, 10 * Record + 30},
        {"the same without a mapping", Mapping::None, odd, 10 * Record + 30, 0, Dos_Status::File_Shortened, 5,
         10 * Record + 30},
        {"cut to 3 records after the check: the stores meet pages the file left", Mapping::Cut_After_Map, odd,
         whole, 3 * Record, Dos_Status::File_Shortened, 1, 3 * Record},
        {"cut before the last record's bytes after the check: its store is lost within the page", Mapping::Cut_After_Map,
         odd, whole, 39 * Record + Offset, Dos_Status::File_Shortened, odd.size() - 1, 39 * Record + Offset},
        {"stores the host cannot make", Mapping::Other_Memory, odd, whole, 0, Dos_Status::Write_Fault, 0, whole},
        // The failure comes after the last record's store: it is laid on
        // that record, so that Done names a record of the call.
        {"the size lost after every store", Mapping::Size_Lost_After_Stores, odd, whole, 0, Dos_Status::Write_Fault,
         odd.size() - 1, whole},
    };
    struct sigaction before{};
    ASSERT_EQ(::sigaction(SIGBUS, nullptr, &before), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write_File("FILE.DAT", original.substr(0, c.size_before));
        pc::Host_Files host = pc::Real_Host_Files();
        if (c.mapping == Mapping::None) host.Map = [](int, off_t, std::size_t) -> void* { return nullptr; };
        if (c.mapping == Mapping::Cut_After_Map) host.Map = Map_Then_Cut;
        if (c.mapping == Mapping::Size_Lost_After_Stores) host.Size = Size_Then_Fail;
        Size_Calls = 0;
        if (c.mapping == Mapping::Other_Memory) {
            Write_File("EMPTY", "");
            Empty_File = ::open("EMPTY", O_RDWR | O_CLOEXEC);
            host.Map = Map_Nothing;
        }
        Cut_To = c.cut_to;
        pc::Use_Host_Files(host);
        pc::Dos_File f;
        ASSERT_EQ(pc::Open_File(f, "FILE.DAT", Record), Dos_Status::Ok);
        const pc::Patch_Result r = pc::Patch_Records(f, c.records.data(), c.records.size(), Offset, Bytes, 4);
        EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
        pc::Init_Dos();
        if (Empty_File >= 0) ::close(Empty_File);
        Empty_File = -1;
        EXPECT_EQ(r.Status, c.status);
        EXPECT_EQ(r.Done, c.done);
        const std::string after = Read_File("FILE.DAT");
        EXPECT_EQ(after.size(), c.size_after);
        // A failure leaves what the stores before it made, and nothing else.
        std::size_t stored = c.status == Dos_Status::Write_Fault ? 0 : c.done;
        if (c.mapping == Mapping::Size_Lost_After_Stores) stored = c.records.size();
        EXPECT_TRUE(after == Patched(original, c.size_after, c.records, stored)) << "bytes other than the patch";
        struct sigaction now{};
        ASSERT_EQ(::sigaction(SIGBUS, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, before.sa_handler) << "SIGBUS is left handled";
    }
}

}  // namespace
