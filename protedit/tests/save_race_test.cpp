// Two editors of the same table pressing F10 at once: the second save waits
// until the first one's is on the disk, then finds that table there and
// asks, instead of one edit silently writing over the other. And another
// program that makes an absent table in the instant protedit makes it: the
// editor loads what it made, the import refuses to write over it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config/config.h"
#include "pc/dos.h"
#include "pc/halt.h"
#include "pc/backends/headless/headless.h"
#include "pc/program.h"
#include "pc/dos_host/unix/host_files.h"
#include "protedit/protocol_table.h"
#include "protedit/table_commands.h"
#include "protedit/table_text.h"
#include "protedit/tests/folder_locker.h"
#include "protedit/tests/protedit_fixture.h"
#include "testing/board_files.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace protedit;
using namespace testing_support;

namespace {

// The first editor's disk is slow to flush: it says when its flush begins
// (one byte on this descriptor), then takes 300 ms.
int Flush_Begins = -1;
int Slow_Sync(int fd) {
    if (Flush_Begins >= 0) {
        const char byte = 'f';
        [[maybe_unused]] const ssize_t said = ::write(Flush_Begins, &byte, 1);
        Flush_Begins = -1;
    }
    ::usleep(300 * 1000);
    return pc::Real_Host_Files().Sync(fd);
}

std::string Bytes_Of_Table(const ProtocolTable& table) {
    std::string bytes;
    for (int i = 1; i <= table.EntryCount; ++i) bytes += Bytes_Of(table.Entries[i]);
    return bytes;
}

TEST(Two_Editors, TheSecondSaveFindsTheFirstOnesTableAndAsks) {
    struct Case {
        const char* what;
        bool second_link;  // the table has a second name: saved in place
    };
    // In place, the first save's bytes are on the file before its flush, so
    // that case also holds by the check alone; by rename they are not.
    const Case cases[] = {{"by rename", false}, {"in place", true}};
    for (const Case& c : cases) {
        const Temp_Dir dir;
        pc::Init_Dos();
        Init_Config(Protedit_Config_Size);
        Config.DataDir.Assign("DATA\\");
        fs::create_directory("DATA");
        Write_File("DATA/PROT_R.DAT", Bytes_Of(Protocol('Z', "Zmodem", "DSZ.COM", "sz %3")) +
                                          Bytes_Of(Protocol('X', "Xmodem", "DSZ.COM", "sx %3")));
        if (c.second_link) fs::create_hard_link("DATA/PROT_R.DAT", "DATA/LINK.DAT");
        ASSERT_TRUE(Load_Table(1)) << c.what;  // both editors have the table open
        ProtocolTable first_edit = Protocol_Table;
        first_edit.Entries[1].Description.Assign("First editor's Zmodem");

        int pipe_ends[2];
        ASSERT_EQ(::pipe(pipe_ends), 0);
        const pid_t first = ::fork();
        ASSERT_GE(first, 0);
        if (first == 0) {
            ::close(pipe_ends[0]);
            Protocol_Table = first_edit;
            Flush_Begins = pipe_ends[1];
            pc::Host_Files slow = pc::Real_Host_Files();
            slow.Sync = Slow_Sync;
            pc::Use_Host_Files(slow);
            ::_exit(Save_Table(1, Overwrite::Unchanged_Only).Saved ? 0 : 1);
        }
        ::close(pipe_ends[1]);
        pollfd flushing{pipe_ends[0], POLLIN, 0};
        ASSERT_EQ(::poll(&flushing, 1, 10000), 1) << c.what << ": the first save never flushed";
        ::close(pipe_ends[0]);
        // The second F10 while the first save is flushing.
        Protocol_Table.Entries[2].Description.Assign("Second editor's Xmodem");
        const Save_Outcome second = Save_Table(1, Overwrite::Unchanged_Only);
        int status = 0;
        ASSERT_EQ(::waitpid(first, &status, 0), first);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << ": the first save failed";
        EXPECT_FALSE(second.Saved) << c.what;
        EXPECT_TRUE(second.Changed_On_Disk) << c.what << ": " << second.Reason;
        EXPECT_EQ(Read_File("DATA/PROT_R.DAT"), Bytes_Of_Table(first_edit)) << c.what;

        // The second user says yes: that table is written over the first's.
        const Save_Outcome yes = Save_Table(1, Overwrite::Seen_Change);
        EXPECT_TRUE(yes.Saved) << c.what << ": " << yes.Reason;
        EXPECT_EQ(Read_File("DATA/PROT_R.DAT"), Bytes_Of_Table(Protocol_Table)) << c.what;
        pc::Init_Dos();
    }
}

// Another program that makes a table the moment protedit creates it: a
// child process waiting on a pipe, which writes its table to a temporary
// file beside it and renames that into place (as cp and mv would), then
// answers on a second pipe. protedit's create of that table (an open that
// makes a file only where there is none) tells it to go and waits for its
// answer, so the table is there when the create runs; no timing decides.
struct Other_Program {
    pid_t Pid = -1;
    int Go = -1, Done = -1;
    std::string Table;  // host path of the table, as the file layer opens it
};
Other_Program Other;

void Start_Other_Program(const std::string& table, const std::string& bytes) {
    int go[2], done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    Other.Pid = ::fork();
    ASSERT_GE(Other.Pid, 0);
    if (Other.Pid == 0) {
        char byte = 0;
        if (::read(go[0], &byte, 1) != 1) ::_exit(1);
        const std::string temporary = table + ".new";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        const bool made = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                          ::close(fd) == 0 && ::rename(temporary.c_str(), table.c_str()) == 0;
        ::_exit(made && ::write(done[1], "d", 1) == 1 ? 0 : 1);
    }
    ::close(go[0]);
    ::close(done[1]);
    Other.Go = go[1];
    Other.Done = done[0];
    Other.Table = fs::absolute(table).string();
}

int Open_After_The_Other_Program(const char* path, int flags, mode_t mode) {
    if ((flags & O_EXCL) != 0 && Other.Go >= 0 && fs::absolute(path).string() == Other.Table) {
        char byte = 'g';
        if (::write(Other.Go, &byte, 1) == 1) {
            pollfd made{Other.Done, POLLIN, 0};
            if (::poll(&made, 1, 10000) == 1) [[maybe_unused]] const ssize_t got = ::read(Other.Done, &byte, 1);
        }
        ::close(Other.Go);
        Other.Go = -1;
    }
    return pc::Real_Host_Files().Open(path, flags, mode);
}

// The other program has made its table (true) and is gone.
bool Other_Program_Made_It() {
    if (Other.Go >= 0) ::close(Other.Go);
    ::close(Other.Done);
    Other.Go = Other.Done = -1;
    int status = 0;
    return ::waitpid(Other.Pid, &status, 0) == Other.Pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Race_Creates() {
    pc::Host_Files racing = pc::Real_Host_Files();
    racing.Open = Open_After_The_Other_Program;
    pc::Use_Host_Files(racing);
}

const std::string Others_Table = Bytes_Of(Protocol('O', "Other program's", "O.EXE", "o %3"));

TEST(Create_Race, TheEditorLoadsATableThatAnotherProgramMadeAsItMadeIt) {
    const Temp_Dir dir;
    pc::Init_Dos();
    Init_Config(Protedit_Config_Size);
    Config.DataDir.Assign("DATA\\");
    fs::create_directory("DATA");
    Start_Other_Program("DATA/PROT_D.DAT", Others_Table);
    Race_Creates();
    const Load_Outcome loaded = Load_Table(4);
    pc::Use_Host_Files(pc::Real_Host_Files());
    ASSERT_TRUE(Other_Program_Made_It());
    ASSERT_TRUE(loaded) << loaded.Reason;
    EXPECT_FALSE(loaded.Absent);
    ASSERT_EQ(Protocol_Table.EntryCount, 1);
    EXPECT_EQ(Protocol_Table.Entries[1].Description.Str(), "Other program's");
    EXPECT_EQ(Read_File("DATA/PROT_D.DAT"), Others_Table);
    // What it made is what the editor's F10 is judged against.
    EXPECT_FALSE(Table_Changed_On_Disk(4));
}

void Import_While_Another_Program_Makes_The_Table() {
    Init_Config(Protedit_Config_Size);
    Load_Config();
    if (!Plan_Import(Parse_Text("[PROT_D.DAT]\nA\ta\t\t\n"))) pc::Halt(99);
    Race_Creates();
    const int code = Apply_Import();
    pc::Use_Host_Files(pc::Real_Host_Files());
    pc::Halt(code);
}

TEST(Create_Race, TheImportDoesNotWriteOverATableThatAnotherProgramMade) {
    const Temp_Dir dir;
    fs::create_directory("DATA");
    Write_File("CONFIG.BBS", Config_File(Protedit_Config_Size, 69, "DATA\\", "", 0x11));
    Start_Other_Program("DATA/PROT_D.DAT", Others_Table);
    pc::Headless_Backend backend;
    EXPECT_EQ(pc::Run_Program(backend, Import_While_Another_Program_Makes_The_Table), Exit_Table_Failed);
    ASSERT_TRUE(Other_Program_Made_It());
    EXPECT_EQ(Read_File("DATA/PROT_D.DAT"), Others_Table);
    EXPECT_NE(backend.Error_Output().find(Shown_In_Board("DATA\\PROT_D.DAT", "DATA/PROT_D.DAT") +
                                          " was not written: another program changed it"),
              std::string::npos)
        << backend.Error_Output();
}

// While F10 waits for the lock the prompt row says who holds it; keys typed
// during the wait neither dismiss the message that follows nor do anything
// else, and the holder is not called a protedit.
TEST(Lock_Wait, IsShownAndKeysTypedMeanwhileDoNotDismissWhatFollows) {
    protedit_testing::Editor e;
    const std::vector<ProtocolRecord> two = protedit_testing::Numbered_Records(2);
    e.Write_Table("PROT_R.DAT", two);
    protedit_testing::Folder_Locker locker("DATA");
    ASSERT_TRUE(locker.Holding()) << locker.Why();

    e.Key(protedit_testing::Enter()).Type("z").Ext_Key(protedit_testing::scan::F10);
    e.screen_.Type("y", 3000);  // during the wait: would answer or dismiss
    e.screen_.Key(protedit_testing::Esc(), 1000);
    e.Run_Until_Waiting();

    const std::string waiting = "Waiting for another program (" + locker.Holder() + ") to finish with DATA\\ ...";
    bool shown = false;
    for (const auto& frame : e.screen_.Shown_Frames()) {
        const std::string row(reinterpret_cast<const char*>(frame.Cells.data()) + 23 * 160, 160);
        std::string text;
        for (std::size_t i = 0; i < row.size(); i += 2) text += row[i];
        shown = shown || text == protedit_testing::Centred(waiting);
    }
    EXPECT_TRUE(shown) << "no frame showed: " << waiting;
    protedit_testing::Expect_Prompt_Row(
        e, "PROT_R.DAT was not saved: another program holds its folder's lock.  Press a key.", "after the wait");
    EXPECT_EQ(e.Table_File("PROT_R.DAT"), protedit_testing::Table_Bytes(two));
    EXPECT_NE(e.screen_.Error_Output().find("another program holds its folder's lock (" + locker.Holder() + ")"),
              std::string::npos)
        << e.screen_.Error_Output();
    EXPECT_EQ(e.screen_.Error_Output().find("protedit saving"), std::string::npos) << e.screen_.Error_Output();
}

}  // namespace
