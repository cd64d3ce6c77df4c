// How far a path may climb: ".." never leaves the folder of the drive the
// path is on; with no drive around the current directory, a relative path
// never leaves the board's home (the current directory); a drive found from
// the current directory is found from the path as DOS reads its "..", so
// that it leads into the home, and is never the host's root folder. A
// board's CONFIG.BBS cannot point a program at a file outside the board.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "pc/dos.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using pc::Dos_Status;

namespace {

void No_Drives() {
    for (char d = 'A'; d <= 'Z'; ++d) unsetenv((std::string("BRACKWIN_DRIVE_") + d).c_str());
}

class Path_Bounds_Test : public ::testing::Test {
protected:
    void SetUp() override {
        pc::Init_Dos();
        No_Drives();
        root_ = fs::canonical(dir_.Path()).string();
        // dos/ is a drive whose board home is dos/bbs; outside/ lies beside
        // the drive, and a file of the same name waits there.
        fs::create_directories("dos/bbs/data");
        fs::create_directories("outside/data");
        Write_File("dos/bbs/data/USERS", "board");
        Write_File("outside/data/USERS", "not the board's");
    }
    void TearDown() override {
        fs::current_path(dir_.Path());
        No_Drives();
        (void)pc::Take_Drive_Notes();
    }
    Temp_Dir dir_;
    std::string root_;
};

// The components of the test folder as a DOS path without a drive root:
// "TMP\BRACKWIN-TEST-X1Y2Z3" for /tmp/brackwin-test-x1y2z3.
std::string Dos_Folders(const std::string& host) {
    std::string out;
    for (const auto& part : fs::path(host).relative_path()) out += (out.empty() ? "" : "\\") + part.string();
    return out;
}

TEST_F(Path_Bounds_Test, DotDotStopsAtTheDriveOrTheBoardsHome) {
    const std::string climb = "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\";
    const std::string all = Dos_Folders(root_);  // every folder above the board, from the host's root
    struct Case {
        const char* where;         // how the drives are set
        const char* cwd;           // below the test folder
        std::string dos;
        Dos_Status status;
        std::string host;          // below the test folder, when Ok
    };
    const Case cases[] = {
        // C: mapped to dos/: ".." stops at dos/, whatever the path starts with.
        {"C mapped", "dos/bbs", climb + "outside\\data\\USERS.", Dos_Status::Path_Not_Found, ""},
        {"C mapped", "dos/bbs", climb + "bbs\\data\\USERS.", Dos_Status::Ok, "dos/bbs/data/USERS"},
        {"C mapped", "dos/bbs", "C:\\" + climb + "USERS.", Dos_Status::Ok, "dos/USERS"},
        {"C mapped", "dos/bbs", "\\" + climb + "BBS\\DATA\\USERS.", Dos_Status::Ok, "dos/bbs/data/USERS"},
        {"C mapped", "dos/bbs", "C:" + climb + "X", Dos_Status::Ok, "dos/X"},
        {"C mapped", "dos/bbs", "DATA\\" + climb + "X", Dos_Status::Ok, "dos/X"},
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
    for (const Case& c : cases) {
        No_Drives();
        if (std::string(c.where) == "C mapped") setenv("BRACKWIN_DRIVE_C", (root_ + "/dos").c_str(), 1);
        if (std::string(c.where) == "C is /") setenv("BRACKWIN_DRIVE_C", "/", 1);
        fs::current_path(dir_.Path() / c.cwd);
        std::string host;
        const Dos_Status s = pc::Host_Path(c.dos, host);
        EXPECT_EQ(s, c.status) << c.where << ", from " << c.cwd << ": " << c.dos;
        if (c.status == Dos_Status::Ok) {
            EXPECT_EQ(host, root_ + "/" + c.host) << c.where << ": " << c.dos;
        }
    }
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
