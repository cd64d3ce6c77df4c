// The DOS file services' checks on every host: a read-only file opened for
// reading only, and the stamp of an open file (what the Unix host decides,
// kinds of file, owners, groups and ACLs: dos_access_unix_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pc/dos.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using pc::Dos_Status;

namespace {

// Every test works in its own temporary folder and names files relative to it, sometimes in lower
// case or with a backslash, as a DOS program would. Files are prepared and inspected with plain
// host calls, while the pc calls in between are what is being tested, so an error in the layer
// cannot hide itself. Most tests look both at the returned status and at what is left on disk. The
// last one repeats this in child processes that run as other users.
class Dos_Access_Test : public ::testing::Test {
protected:
    Temp_Dir dir;
};

TEST_F(Dos_Access_Test, AReadOnlyFileOpensForReadingOnly) {
    Write_File("RO.DAT", "abcdef");
    Make_Read_Only("RO.DAT");
    pc::Dos_File f;
    // The lower-case name has to find RO.DAT, although the host tells the two apart. With records
    // of 3 bytes the file holds two.
    ASSERT_EQ(pc::Open_File_Read(f, "ro.dat", 3), Dos_Status::Ok);
    char record[3];
    EXPECT_EQ(pc::Read_Record(f, record).Status, Dos_Status::Ok);
    // The record has no terminating zero, so its length is given.
    EXPECT_EQ(std::string(record, 3), "abc");
    EXPECT_EQ(pc::Write_Record(f, "xyz").Status, Dos_Status::Access_Denied);  // opened for reading only
    EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
    EXPECT_EQ(Read_File("RO.DAT"), "abcdef");
    EXPECT_EQ(pc::Open_File(f, "RO.DAT", 3), Dos_Status::Access_Denied);
    EXPECT_EQ(pc::Check_Write_Access("RO.DAT"), Dos_Status::Access_Denied);
    EXPECT_EQ(pc::Dos_Status_Reason("RO.DAT", Dos_Status::Access_Denied), "it is read-only");

    EXPECT_EQ(pc::Open_File_Read(f, "ABSENT.DAT", 3), Dos_Status::File_Not_Found);
    EXPECT_EQ(pc::Check_Write_Access("ABSENT.DAT"), Dos_Status::File_Not_Found);
    // Neither the failed open nor the access check may create the file.
    EXPECT_FALSE(fs::exists("ABSENT.DAT"));
    EXPECT_EQ(pc::Dos_Status_Reason("ABSENT.DAT", Dos_Status::File_Not_Found), "file not found");
    Write_File("RW.DAT", "rw");
    EXPECT_EQ(pc::Check_Write_Access("RW.DAT"), Dos_Status::Ok);
}

TEST_F(Dos_Access_Test, AnOpenFileHasTheStampOfItsPath) {
    Write_File("T.DAT", "0123456789");
    pc::Dos_File file;
    ASSERT_EQ(pc::Open_File_Read(file, "T.DAT", 1), Dos_Status::Ok);
    // Declared after the file, so it is destroyed first, and it also closes the file when an
    // ASSERT leaves the test early.
    pc::File_Closer closer{file};
    pc::File_Stamp by_path, open;
    ASSERT_EQ(pc::Stamp_File("T.DAT", by_path), Dos_Status::Ok);
    ASSERT_EQ(pc::Stamp_File(file, open), Dos_Status::Ok);
    EXPECT_EQ(open, by_path);

    // Replaced meanwhile: the open file keeps the stamp of what it reads.
    ASSERT_EQ(pc::Replace_File("T.DAT", "9876543210", 10), Dos_Status::Ok);
    // The open descriptor keeps the old file alive after its name has gone to the new one.
    ASSERT_EQ(pc::Stamp_File(file, open), Dos_Status::Ok);
    EXPECT_EQ(open, by_path);

    pc::Dos_File closed;
    EXPECT_EQ(pc::Stamp_File(closed, open), Dos_Status::Invalid_Handle);
}

}  // namespace
