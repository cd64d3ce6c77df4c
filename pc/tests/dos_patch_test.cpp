// Patch_Records on every host: a failing disk stops at the record it fails
// in, and what it stored before stays (the mapping, a cut file and the
// host's own calls: dos_patch_unix_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/dos_faults.h"
#include "pc/tests/dos_cases.h"
#include "testing/temp_dir.h"

using namespace testing_support;
using namespace dos_cases;
using pc::Dos_Status;

namespace {

class Dos_Patch_Test : public ::testing::Test {
protected:
    void SetUp() override { pc::Init_Dos(); }
    void TearDown() override { pc::Init_Dos(); }
    Temp_Dir dir;
};

TEST_F(Dos_Patch_Test, AFailingDiskStopsAtTheRecordItFailsIn) {
    const std::string original = Numbered(20, 0);
    const std::vector<std::uint64_t> records = {2, 5, 6, 19};
    struct Case {
        std::int64_t write_fails_at;
        Dos_Status status;
        std::size_t done;
        std::size_t bytes_of_failing;  // of the failing record's bytes, how many were stored
    };
    const Case cases[] = {
        {6 * Record + Offset + 1, Dos_Status::Disk_Full, 2, 1},  // inside record 6's bytes
        {6 * Record, Dos_Status::Ok, 4, 0},                      // a byte no patch writes
        {19 * Record + Offset, Dos_Status::Disk_Full, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write_fails_at);
        Write_File("FILE.DAT", original);
        pc::Dos_Faults faults;
        faults.Write_Fails_At = c.write_fails_at;
        pc::Set_Dos_Faults(faults);
        pc::Dos_File f;
        ASSERT_EQ(pc::Open_File(f, "FILE.DAT", Record), Dos_Status::Ok);
        const pc::Patch_Result r = pc::Patch_Records(f, records.data(), records.size(), Offset, Bytes, 4);
        EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
        pc::Init_Dos();
        EXPECT_EQ(r.Status, c.status);
        EXPECT_EQ(r.Done, c.done);
        std::string expected = Patched(original, original.size(), records, c.done);
        if (c.done < records.size())
            std::memcpy(expected.data() + records[c.done] * Record + Offset, Bytes, c.bytes_of_failing);
        EXPECT_TRUE(Read_File("FILE.DAT") == expected);
    }
}

}  // namespace
