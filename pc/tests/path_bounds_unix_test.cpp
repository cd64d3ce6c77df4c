// How far a path may climb on Unix, where a drive is a setting or found
// from the current directory (on a mapped drive: path_bounds_test.cpp).
// With no drive around the current directory, a relative path
// never leaves the board's home (the current directory); a drive found from
// the current directory is found from the path as DOS reads its "..", so
// that it leads into the home, and is never the host's root folder. A
// board's CONFIG.BBS cannot point a program at a file outside the board.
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

class Unix_Path_Bounds_Test : public Path_Bounds_Test {};

// The components of the test folder as a DOS path without a drive root:
// "TMP\BRACKWIN-TEST-X1Y2Z3" for /tmp/brackwin-test-x1y2z3.
std::string Dos_Folders(const std::string& host) {
    std::string out;
    for (const auto& part : fs::path(host).relative_path()) out += (out.empty() ? "" : "\\") + part.string();
    return out;
}

TEST_F(Unix_Path_Bounds_Test, DotDotStopsAtTheDriveOrTheBoardsHome) {
    const std::string climb = "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\";
    const std::string all = Dos_Folders(root_);  // every folder above the board, from the host's root
    const Bounds_Case cases[] = {
        // No drive around the current directory: the board's home is the floor.
        {"none", "dos/bbs", climb + "outside\\data\\USERS.", Dos_Status::Path_Not_Found, ""},
        {"none", "dos/bbs", climb + "data\\USERS.", Dos_Status::Ok, "dos/bbs/data/USERS"},
        {"none", "dos/bbs", "..\\X", Dos_Status::Ok, "dos/bbs/X"},
        {"none", "dos/bbs", "DATA\\..\\..\\X", Dos_Status::Ok, "dos/bbs/X"},
        {"none", "dos/bbs", climb + all + "\\outside\\data\\USERS.", Dos_Status::Path_Not_Found, ""},
        // A drive found from the current directory is the rest of it, found
        // from the path with its ".." taken as DOS takes them: the path
        // then leads into the board's home or finds no drive, as the same
        // place spelled without ".." does. It is never the host's root folder.
        {"none", "dos/bbs", "C:\\BBS\\" + climb + "X", Dos_Status::Invalid_Drive, ""},
        {"none", "dos/bbs", "C:\\BBS\\..\\..\\OUTSIDE\\DATA\\USERS.", Dos_Status::Invalid_Drive, ""},
        {"none", "dos/bbs", "C:\\DOS\\BBS\\..\\..\\OUTSIDE\\DATA\\USERS.", Dos_Status::Invalid_Drive, ""},
        {"none", "dos/bbs", "C:\\OUTSIDE\\DATA\\USERS.", Dos_Status::Invalid_Drive, ""},
        {"none", "dos/bbs", "C:\\DOS\\BBS\\DATA\\..\\..\\BBS\\DATA\\USERS.", Dos_Status::Ok, "dos/bbs/data/USERS"},
        {"none", "dos/bbs", "C:\\DOS\\..\\BBS\\DATA\\USERS.", Dos_Status::Ok, "dos/bbs/data/USERS"},
        {"none", "dos/bbs", "C:\\" + all + "\\DOS\\BBS\\DATA\\USERS.", Dos_Status::Invalid_Drive, ""},
        {"none", "dos/bbs", "C:\\" + all + "\\DOS\\BBS\\" + climb + "X", Dos_Status::Invalid_Drive, ""},
        // C: mapped to the host's root by a setting: the sysop's own choice.
        {"C is /", "dos/bbs", "C:\\" + all + "\\outside\\data\\USERS.", Dos_Status::Ok, "outside/data/USERS"},
    };
    Expect_Bounds(dir_.Path(), root_, std::begin(cases), std::end(cases));
}

// What a program does with such a path: the file outside the board is
// neither opened nor erased.
TEST_F(Path_Bounds_Test, AFileOutsideTheBoardIsNeverOpenedThroughDotDot) {
    fs::current_path("dos/bbs");
    for (const std::string& dos : {std::string("..\\..\\outside\\data\\USERS."),
                                  "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\" + Dos_Folders(root_) +
                                      "\\outside\\data\\USERS.",
                                  "C:\\" + Dos_Folders(root_) + "\\DOS\\BBS\\..\\..\\OUTSIDE\\DATA\\USERS."}) {
        pc::Dos_File f;
        EXPECT_NE(pc::Open_File(f, dos, 1), Dos_Status::Ok) << dos;
        EXPECT_NE(pc::Erase_File(dos), Dos_Status::Ok) << dos;
        EXPECT_EQ(Read_File(dir_.Path() / "outside/data/USERS"), "not the board's") << dos;
    }
}

}  // namespace
