// How far a path may climb on a mapped drive, on every host: ".." never
// leaves the folder of the drive the path is on. Without a drive around the
// current directory the bounds are the Unix host's (path_bounds_unix_test.cpp;
// on Windows the current directory is always on a drive of its own).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pc/dos.h"
#include "pc/tests/dos_cases.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using namespace dos_cases;
using pc::Dos_Status;

namespace {

TEST_F(Path_Bounds_Test, DotDotStopsAtTheDriveOrTheBoardsHome) {
    const std::string climb = "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\";
    const Bounds_Case cases[] = {
        // C: mapped to dos/: ".." stops at dos/, whatever the path starts with.
        {"C mapped", "dos/bbs", climb + "outside\\data\\USERS.", Dos_Status::Path_Not_Found, ""},
        {"C mapped", "dos/bbs", climb + "bbs\\data\\USERS.", Dos_Status::Ok, "dos/bbs/data/USERS"},
        {"C mapped", "dos/bbs", "C:\\" + climb + "USERS.", Dos_Status::Ok, "dos/USERS"},
        {"C mapped", "dos/bbs", "\\" + climb + "BBS\\DATA\\USERS.", Dos_Status::Ok, "dos/bbs/data/USERS"},
        {"C mapped", "dos/bbs", "C:" + climb + "X", Dos_Status::Ok, "dos/X"},
        {"C mapped", "dos/bbs", "DATA\\" + climb + "X", Dos_Status::Ok, "dos/X"},
    };
    Expect_Bounds(dir_.Path(), root_, std::begin(cases), std::end(cases));
}

}  // namespace
