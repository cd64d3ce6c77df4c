// Find_File_Holders on Windows: a file that another handle holds open (this
// test's own, which Windows judges like any program's) is refused to an open
// without sharing, and so seen as held; a file nobody holds is not.
#include <gtest/gtest.h>

#include <vector>

#include "pc/dos.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::Temp_Dir;
using testing_support::Write_File;

TEST(Windows_File_Holders, AFileHeldOpenIsSeenAndOneNobodyHoldsIsNot) {
    Temp_Dir dir;
    Write_File("USERS", std::string(906, 'u'));
    const pc::Resolved_Path users = pc::Resolve_Path("USERS.");
    ASSERT_EQ(users.Status, pc::Dos_Status::Ok);
    EXPECT_TRUE(pc::Find_File_Holders(users).empty());

    pc::Dos_File held;
    ASSERT_EQ(pc::Open_File(held, users, 453), pc::Dos_Status::Ok);
    const std::vector<pc::File_Holder> holders = pc::Find_File_Holders(users);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].Process, 0u) << "Windows names no process here";
    EXPECT_TRUE(holders[0].Open);
    EXPECT_FALSE(holders[0].Locked);
    // The look left the holder's handle as it was.
    EXPECT_EQ(pc::File_Size(held), 2u);
    EXPECT_EQ(pc::Close_File(held), pc::Dos_Status::Ok);
    EXPECT_TRUE(pc::Find_File_Holders(users).empty());

    // A path that names no file has no holders.
    EXPECT_TRUE(pc::Find_File_Holders(pc::Resolve_Path("ABSENT.")).empty());
}

}  // namespace
