// Root on a board whose folders the board's own account may write: a
// symbolic link on the way to a file is followed only when root or the owner
// of what it points to owns it, and a shared file of another user is not
// written. Nothing outside the board is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pc/dos.h"
#include "pc/dos_host/unix/host_files.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using pc::Dos_Status;

namespace {

constexpr uid_t Board_Account = 40001;

class Dos_Links_Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the link rules are root's: needs root";
        // The system's file outside the board, root's.
        fs::create_directories("SYSTEM/ETC");
        Write_File("SYSTEM/ETC/SHADOW", "root's own file");
        // The board, in a folder the board's account owns.
        fs::create_directories("BOARD/DATA");
        Write_File("BOARD/OWN.DAT", "the board's own file");
        Chown("BOARD/OWN.DAT", Board_Account);
        fs::current_path("BOARD");
    }

    static void Chown(const std::string& path, uid_t owner) {
        ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
    }
    static void Link(const std::string& target, const std::string& link, uid_t owner) {
        fs::create_symlink(target, link);
        Chown(link, owner);
    }
    Temp_Dir dir;
};

// Every call of the file layer on a path, as one line: the statuses of
// reading, opening, creating, replacing, erasing, checking and stamping.
std::string Every_Call(const std::string& path) {
    auto number = [](Dos_Status s) { return std::to_string(static_cast<int>(s)); };
    pc::Dos_File f;
    std::string out;
    const Dos_Status read = pc::Open_File_Read(f, path, 1);
    if (read == Dos_Status::Ok && pc::Close_File(f) != Dos_Status::Ok) out += "close failed ";
    out += number(read);
    const Dos_Status open = pc::Open_File(f, path, 1);
    if (open == Dos_Status::Ok && pc::Close_File(f) != Dos_Status::Ok) out += " close failed";
    out += " " + number(open);
    out += " " + number(pc::Check_Write_Access(path));
    pc::File_Stamp stamp;
    out += " " + number(pc::Stamp_File(path, stamp));
    out += " " + number(pc::Replace_File(path, "new", 3));
    return out;
}

TEST_F(Dos_Links_Test, RootFollowsOnlyLinksOfRootOrOfTheTargetsOwner) {
    const std::string refused = "104 104 104 104 104";
    const std::string followed = "0 0 0 0 0";
    struct Case {
        const char* what;
        const char* path;        // as the program names it
        const char* expected;    // Every_Call
        const char* reason;      // Dos_Status_Reason of a refusal, or ""
    };
    Link("../../SYSTEM/ETC/SHADOW", "DATA/PROT_R.DAT", Board_Account);
    Link("../../SYSTEM/ETC", "DATA/SUB", Board_Account);  // a folder of the path
    Link("../../SYSTEM/ETC/NOTHING", "DATA/PROT_S.DAT", Board_Account);  // a new file, made where it points
    Link("../OWN.DAT", "DATA/PROT_U.DAT", Board_Account);  // the board's link to the board's file
    Link("../SYSTEM/ETC/SHADOW", "ROOTS.DAT", 0);        // root's own link
    Link("DATA/PROT_R.DAT", "CHAIN.DAT", 0);             // root's link to the board's link
    const Case cases[] = {
        {"board's link to root's file", "DATA\\PROT_R.DAT", refused.c_str(),
         "refused symbolic link (DATA/PROT_R.DAT is owned by 40001, its target by root)"},
        {"board's link as a folder", "DATA\\SUB\\SHADOW", refused.c_str(),
         "refused symbolic link (DATA/SUB is owned by 40001, its target by root)"},
        {"board's link to nothing", "DATA\\PROT_S.DAT", refused.c_str(),
         "refused symbolic link (DATA/PROT_S.DAT is owned by 40001 and points at nothing)"},
        {"root's link to the board's link", "CHAIN.DAT", refused.c_str(),
         "refused symbolic link (DATA/PROT_R.DAT is owned by 40001, its target by root)"},
        {"board's link to the board's file", "DATA\\PROT_U.DAT", followed.c_str(), ""},
        {"root's link", "ROOTS.DAT", followed.c_str(), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Every_Call(c.path), c.expected) << c.what;
        if (*c.reason != '\0') {
            EXPECT_EQ(pc::Dos_Status_Reason(c.path, Dos_Status::Unsafe_Link), c.reason) << c.what;
        }
    }
    EXPECT_EQ(Read_File("../SYSTEM/ETC/SHADOW"), "new");  // through root's own link only
    EXPECT_FALSE(fs::exists("../SYSTEM/ETC/NOTHING"));
    EXPECT_EQ(Read_File("OWN.DAT"), "new");
    EXPECT_TRUE(fs::is_symlink("DATA/PROT_U.DAT"));

    // Erasing through a refused folder link does not reach the system's file;
    // the board's own link itself may go (it is in the board).
    Write_File("../SYSTEM/ETC/AUTOSIG.TXT", "keep");
    EXPECT_EQ(pc::Erase_File("DATA\\SUB\\AUTOSIG.TXT"), Dos_Status::Unsafe_Link);
    EXPECT_EQ(Read_File("../SYSTEM/ETC/AUTOSIG.TXT"), "keep");
    EXPECT_EQ(pc::Erase_File("DATA\\PROT_R.DAT"), Dos_Status::Ok);
    EXPECT_FALSE(fs::is_symlink("DATA/PROT_R.DAT"));
    EXPECT_EQ(Read_File("../SYSTEM/ETC/SHADOW"), "new");
}

TEST_F(Dos_Links_Test, RootDoesNotWriteASharedFileOfAnotherUser) {
    Write_File("DATA/USERS", "users");
    Chown("DATA/USERS", Board_Account);
    fs::create_hard_link("DATA/USERS", "../SYSTEM/USERS.COPY");
    EXPECT_EQ(Every_Call("DATA\\USERS."), "0 104 104 0 104");  // read and stamped, never written
    EXPECT_EQ(pc::Dos_Status_Reason("DATA\\USERS.", Dos_Status::Unsafe_Link),
              "it has 2 hard links and another owner (40001)");
    pc::Dos_File f;
    EXPECT_EQ(pc::Create_File(f, "DATA\\USERS.", 1), Dos_Status::Unsafe_Link);
    EXPECT_EQ(Read_File("../SYSTEM/USERS.COPY"), "users");
    // Root's own shared file, and the board's file of one name, are written.
    fs::remove("../SYSTEM/USERS.COPY");
    EXPECT_EQ(pc::Replace_File("DATA\\USERS.", "one", 3), Dos_Status::Ok);
    Write_File("ROOTS.DAT", "root");
    fs::create_hard_link("ROOTS.DAT", "ROOTS2.DAT");
    EXPECT_EQ(pc::Replace_File("ROOTS.DAT", "both", 4), Dos_Status::Ok);
    EXPECT_EQ(Read_File("ROOTS2.DAT"), "both");
}

// The board's account swaps a checked folder for its link between root's
// check and root's open (here: just before each open or temporary file).
void Swap_Folder() {
    if (fs::is_directory("DATA") && !fs::is_symlink("DATA")) {
        fs::rename("DATA", "DATA.OLD");
        fs::create_directory_symlink("../SYSTEM/ETC", "DATA");
        ASSERT_EQ(::lchown("DATA", Board_Account, Board_Account), 0);
    }
}
int Swap_Then_Open(const char* path, int flags, mode_t mode) {
    Swap_Folder();
    return pc::Real_Host_Files().Open(path, flags, mode);
}
int Swap_Then_Make_Temp(char* pattern) {
    Swap_Folder();
    return pc::Real_Host_Files().Make_Temp(pattern);
}

TEST_F(Dos_Links_Test, AFolderTurnedIntoALinkAfterTheCheckIsStillRefused) {
    struct Case {
        const char* what;
        Dos_Status (*call)();
    };
    const Case cases[] = {
        {"open", [] {
             pc::Dos_File f;
             return pc::Open_File(f, "DATA\\SHADOW", 1);
         }},
        {"create", [] {
             pc::Dos_File f;
             return pc::Create_File(f, "DATA\\SHADOW", 1);
         }},
        {"replace", [] { return pc::Replace_File("DATA\\SHADOW", "new", 3); }},
        {"new file", [] { return pc::Replace_File("DATA\\FRESH", "new", 3); }},
    };
    for (const Case& c : cases) {
        fs::remove("DATA");  // the link of the case before
        fs::remove_all("DATA.OLD");
        fs::remove_all("DATA");
        fs::create_directory("DATA");
        if (std::string(c.what) != "new file") {
            Write_File("DATA/SHADOW", "the board's");
        }
        pc::Host_Files swapping = pc::Real_Host_Files();
        swapping.Open = Swap_Then_Open;
        swapping.Make_Temp = Swap_Then_Make_Temp;
        pc::Use_Host_Files(swapping);
        const Dos_Status s = c.call();
        EXPECT_EQ(s, Dos_Status::Unsafe_Link) << c.what;
        EXPECT_EQ(Read_File("../SYSTEM/ETC/SHADOW"), "root's own file") << c.what;
        EXPECT_FALSE(fs::exists("../SYSTEM/ETC/FRESH")) << c.what;
        std::size_t entries = 0;
        for ([[maybe_unused]] auto& e : fs::directory_iterator("../SYSTEM/ETC")) ++entries;
        EXPECT_EQ(entries, 1u) << c.what << ": something was left in the system's folder";
    }
}

// A path resolved once serves the calls of one operation, which do not look
// for links again: a folder that the board's account turns into a link in
// between is still refused by each of them, because every open asks where
// it opened.
TEST_F(Dos_Links_Test, AFolderTurnedIntoALinkAfterThePathWasResolvedIsStillRefused) {
    struct Case {
        const char* what;
        const char* dos_path;
        Dos_Status (*call)(const pc::Resolved_Path& path);
    };
    const Case cases[] = {
        {"open", "DATA\\SHADOW",
         [](const pc::Resolved_Path& path) {
             pc::Dos_File f;
             return pc::Open_File(f, path, 1);
         }},
        {"open for reading", "DATA\\SHADOW",
         [](const pc::Resolved_Path& path) {
             pc::Dos_File f;
             return pc::Open_File_Read(f, path, 1);
         }},
        {"replace", "DATA\\SHADOW", [](const pc::Resolved_Path& path) { return pc::Replace_File(path, "new", 3); }},
        {"new file", "DATA\\FRESH", [](const pc::Resolved_Path& path) { return pc::Replace_File(path, "new", 3); }},
    };
    for (const Case& c : cases) {
        fs::remove("DATA");  // the link of the case before
        fs::remove_all("DATA.OLD");
        fs::create_directory("DATA");
        Write_File("DATA/SHADOW", "the board's");
        const pc::Resolved_Path path = pc::Resolve_Path(c.dos_path);
        ASSERT_EQ(path.Status, Dos_Status::Ok) << c.what;
        Swap_Folder();
        EXPECT_EQ(c.call(path), Dos_Status::Unsafe_Link) << c.what;
        EXPECT_EQ(Read_File("../SYSTEM/ETC/SHADOW"), "root's own file") << c.what;
        std::size_t entries = 0;
        for ([[maybe_unused]] auto& e : fs::directory_iterator("../SYSTEM/ETC")) ++entries;
        EXPECT_EQ(entries, 1u) << c.what << ": something was left in the system's folder";
    }
}

}  // namespace
