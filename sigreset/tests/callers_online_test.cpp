// The real sigreset beside a program that holds USERS as a node of the board
// does while a caller is online: open, under a classic record lock, an
// open-file lock or a flock. Each holder is named on standard error, and
// the run goes on; with --if-idle it changes nothing and ends with 75. Run
// as another user, sigreset cannot see which files the holder (root's
// process) has open, only its locks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "config/config.h"
#include "sigreset/sigreset.h"
#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/identity.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

enum class Hold { Nothing, Open, Record_Lock, Open_File_Lock, Flock };

// USERS held by this test process, as a node would hold it, while it lives.
class Holder {
public:
    explicit Holder(Hold how) {
        if (how == Hold::Nothing) return;
        fd_ = ::open("DATA/USERS", O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd_, 0);
        struct flock lock{};
        lock.l_whence = SEEK_SET;
        lock.l_start = User_Record_Size;  // record 1, the caller's
        lock.l_len = User_Record_Size;
        switch (how) {
            case Hold::Record_Lock:
                lock.l_type = F_RDLCK;
                EXPECT_EQ(::fcntl(fd_, F_SETLK, &lock), 0);
                break;
            case Hold::Open_File_Lock:
                lock.l_type = F_WRLCK;
                EXPECT_EQ(::fcntl(fd_, F_OFD_SETLK, &lock), 0);
                break;
            case Hold::Flock:
                EXPECT_EQ(::flock(fd_, LOCK_SH), 0);
                break;
            default:
                break;
        }
    }
    ~Holder() {
        if (fd_ >= 0) ::close(fd_);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

private:
    int fd_ = -1;
};

// This process under the name of an emulator that runs a node, while it lives.
class Named_Process {
public:
    explicit Named_Process(const char* name) {
        ::prctl(PR_GET_NAME, old_);
        ::prctl(PR_SET_NAME, name);
    }
    ~Named_Process() { ::prctl(PR_SET_NAME, old_); }
    Named_Process(const Named_Process&) = delete;
    Named_Process& operator=(const Named_Process&) = delete;

private:
    char old_[17] = {};
};

struct Board_State {
    std::string Users;
    bool Text, Map;
    friend bool operator==(const Board_State&, const Board_State&) = default;
};
Board_State Board_Now() {
    return {Read_File("DATA/USERS"), fs::exists("DATA/AUTOSIG/AUTOSIG.TXT"), fs::exists("DATA/AUTOSIG/AUTOSIG.MAP")};
}

TEST(Callers_Online, AHolderOfUsersIsNamedAndIfIdleThenChangesNothing) {
    Temp_Dir dir;
    const Named_Process node("dosbox");
    const std::string pid = std::to_string(::getpid());
    const std::string keeps = ": a caller online keeps an auto-signature\n";
    const std::string open_line = "sigreset: USERS is open in process " + pid + " (dosbox)" + keeps;
    const std::string locked_line = "sigreset: USERS is locked by process " + pid + " (dosbox)" + keeps;
    const std::string refused = "sigreset: --if-idle: nothing was changed; run it again with no caller online\n";
    struct Case {
        const char* what;
        Hold hold;
        bool other_user;
        std::string line;  // what standard error says of the holder ("": nothing seen)
    };
    const Case cases[] = {
        {"nobody holds it", Hold::Nothing, false, ""},
        {"open", Hold::Open, false, open_line},
        {"a classic record lock", Hold::Record_Lock, false, open_line},
        {"an open-file lock", Hold::Open_File_Lock, false, open_line},
        {"a flock", Hold::Flock, false, open_line},
        // Another user's sigreset may not look into root's descriptors: an
        // open alone goes unseen, and of the locks only open-file locks
        // belong to no process that the kernel could name.
        {"open, seen by another user", Hold::Open, true, ""},
        {"a classic record lock, seen by another user", Hold::Record_Lock, true, locked_line},
        {"an open-file lock, seen by another user", Hold::Open_File_Lock, true,
         "sigreset: USERS is locked by another program" + keeps},
        {"a flock, seen by another user", Hold::Flock, true, locked_line},
    };
    const std::string users = Bytes_Of(User("SYSOP", 1, 1)) + Bytes_Of(User("Fay", 3, 3));
    const std::string reset = Bytes_Of(User("SYSOP", 1, 1)) + Bytes_Of(User("Fay", -1, -1));
    for (const Case& c : cases) {
        if (c.other_user) {
            if (const std::string why = Other_User_Unavailable(); !why.empty()) {
                std::printf("case \"%s\" skipped: %s\n", c.what, why.c_str());
                continue;
            }
        }
        for (const bool if_idle : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (if_idle ? ", --if-idle" : ""));
            fs::remove_all("DATA");
            fs::create_directories("DATA/AUTOSIG");
            Write_File("CONFIG.BBS", Config_File(Sigreset_Config_Size, 69, "DATA\\", "DATA\\AUTOSIG\\"));
            Write_File("DATA/USERS", users);
            Write_File("DATA/AUTOSIG/AUTOSIG.TXT", "signatures");
            Write_File("DATA/AUTOSIG/AUTOSIG.MAP", "map");
            // The other user may do all that the run needs.
            fs::permissions(dir.Path(), fs::perms(0755));
            fs::permissions("DATA", fs::perms(0755));
            fs::permissions("DATA/AUTOSIG", fs::perms(0777));
            fs::permissions("DATA/USERS", fs::perms(0666));
            const Board_State before = Board_Now();
            const Holder holder(c.hold);

            Launch how;
            how.Program = Program_Path("sigreset");
            if (if_idle) how.Args = {"--if-idle"};
            how.As_Other_User = c.other_user;
            const Program_Run run = Run_To_End(how);
            ASSERT_EQ(run.Start_Error, "");
            if (if_idle && !c.line.empty()) {
                EXPECT_EQ(run.Exit_Code, Exit_Callers_Online);
                EXPECT_EQ(run.Out, "");
                EXPECT_EQ(run.Err, c.line + refused);
                EXPECT_TRUE(Board_Now() == before) << "a board file changed";
            } else {
                EXPECT_EQ(run.Exit_Code, 0);
                EXPECT_EQ(run.Out, "Re-Setting: Fay\n");
                EXPECT_EQ(run.Err, c.line);
                EXPECT_TRUE(Board_Now() == (Board_State{reset, false, false})) << "the users were not reset";
            }
        }
    }
}

}  // namespace
