// Two editors of the same table pressing F10 at once: the second save waits
// until the first one's is on the disk, then finds that table there and
// asks, instead of one edit silently writing over the other.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config/config.h"
#include "pc/dos.h"
#include "pc/unix/host_files.h"
#include "protedit/protocol_table.h"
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

}  // namespace
