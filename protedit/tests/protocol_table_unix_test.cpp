// The protocol table files on the Unix host: what is no table to read (a
// FIFO, a device, links), a change on disk told by the modification time to
// the nanosecond, and the modes a save keeps (what every host does:
// protocol_table_test.cpp).
#include "protedit/protocol_table.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "config/config.h"
#include "pc/dos.h"
#include "pc/dos_faults.h"
#include "protedit/tests/protocol_table_cases.h"
#include "testing/board_files.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace protedit;
using namespace testing_support;
using namespace protocol_table_cases;

namespace {

// The file's modification time, and setting it back.
timespec Modified(const char* path) {
    struct stat st {};
    ::stat(path, &st);
    return st.st_mtim;
}
void Set_Modified(const char* path, timespec when) {
    const timespec times[2] = {when, when};
    ::utimensat(AT_FDCWD, path, times, 0);
}

TEST_F(Protocol_Table_Test, AChangeOnDiskSinceTheLoadOrTheSaveIsSeen) {
    static constexpr const char* Path = "DATA/PROT_S.DAT";
    struct Case {
        const char* Name;
        bool Loaded_Absent;  // no file when the table was loaded (it is then created empty)
        void (*Change)();
        bool Changed;
    };
    const Case cases[] = {
        {"nothing done", false, [] {}, false},
        {"read by another program", false, [] { (void)Read_File(Path); }, false},
        {"the same bytes written again, the time put back", false,
         [] {
             const timespec t = Modified(Path);
             Write_File(Path, Records(3));
             Set_Modified(Path, t);
         },
         false},
        {"one byte changed, same size, the time put back", false,
         [] {
             const timespec t = Modified(Path);
             std::string bytes = Records(3);
             bytes[107] = 'Q';
             Write_File(Path, bytes);
             Set_Modified(Path, t);
         },
         true},
        {"touched, one nanosecond later", false,
         [] {
             timespec t = Modified(Path);
             t.tv_nsec = t.tv_nsec == 999999999 ? 0 : t.tv_nsec + 1;
             Set_Modified(Path, t);
         },
         true},
        {"replaced by a copy, the time put back", false,
         [] {
             const timespec t = Modified(Path);
             Write_File("DATA/copy", Records(3));
             Set_Modified("DATA/copy", t);
             fs::rename("DATA/copy", Path);
         },
         true},
        {"a record appended", false, [] { Write_File(Path, Records(4)); }, true},
        {"removed", false, [] { fs::remove(Path); }, true},
        {"created empty at the load, untouched", true, [] {}, false},
        {"created empty at the load, then written", true, [] { Write_File(Path, Records(1)); }, true},
    };
    // Judged against what the load read, and against what a save of the
    // same entries then wrote (the same bytes again).
    for (const bool after_save : {false, true}) {
        for (const Case& c : cases) {
            const std::string name = std::string(c.Name) + (after_save ? ", after a save" : "");
            fs::remove(Path);
            if (!c.Loaded_Absent) Write_File(Path, Records(3));
            ASSERT_TRUE(Load_Table(2)) << name;
            if (after_save) {
                ASSERT_TRUE(Save_Table(2).Saved) << name;
            }
            c.Change();
            EXPECT_EQ(Table_Changed_On_Disk(2), c.Changed) << name;
        }
    }
}

TEST_F(Protocol_Table_Test, ATableThatCannotBeReadIsRefusedAndNothingIsMade) {
    struct Case {
        const char* Name;
        void (*Make)();  // puts the thing at DATA/PROT_R.DAT
        const char* Reason;
    };
    const Case cases[] = {
        {"a folder", [] { fs::create_directory("DATA/PROT_R.DAT"); }, "it is a folder"},
        {"a FIFO, never waited on", [] { ASSERT_EQ(::mkfifo("DATA/PROT_R.DAT", 0644), 0); }, "it is a FIFO"},
        {"a link to a device", [] { fs::create_symlink("/dev/null", "DATA/PROT_R.DAT"); }, "it is a device"},
    };
    for (const Case& c : cases) {
        fs::remove_all("DATA");
        fs::create_directory("DATA");
        c.Make();
        const auto before = fs::symlink_status("DATA/PROT_R.DAT").type();
        Protocol_Table.EntryCount = 7;
        const Load_Outcome loaded = Load_Table(1);
        EXPECT_EQ(loaded.Refusal, Table_Refusal::Unreadable_File) << c.Name;
        EXPECT_EQ(loaded.Reason, c.Reason) << c.Name;
        EXPECT_EQ(Protocol_Table.EntryCount, 0) << c.Name;
        EXPECT_EQ(fs::symlink_status("DATA/PROT_R.DAT").type(), before) << c.Name;
        std::size_t names = 0;
        for ([[maybe_unused]] auto& e : fs::directory_iterator("DATA")) ++names;
        EXPECT_EQ(names, 1u) << c.Name << ": something was made beside it";
    }
    // A data folder or drive that cannot be reached is no empty table:
    // refused with the reason, and nothing is made anywhere.
    const struct {
        const char* Data_Dir;
        const char* Reason;
    } unreachable[] = {
        {"GONE\\", "path not found (no folder GONE\\)"},
        {"GONE\\DATA\\", "path not found (no folder GONE\\)"},
        {"DATA\\GONE\\", "path not found (no folder DATA\\GONE\\)"},
        {"GONE\\..\\DATA\\X\\", "path not found (no folder DATA\\X\\)"},  // the folder the path is read as
        {"Q:\\BBS\\DATA\\", "invalid drive: set BRACKWIN_DRIVE_Q"},
    };
    for (const auto& c : unreachable) {
        Config.DataDir.Assign(c.Data_Dir);
        Protocol_Table.EntryCount = 7;
        const Load_Outcome gone = Load_Table(3);
        EXPECT_EQ(gone.Refusal, Table_Refusal::Unreadable_File) << c.Data_Dir;
        EXPECT_EQ(gone.Reason, c.Reason) << c.Data_Dir;
        EXPECT_EQ(Protocol_Table.EntryCount, 0) << c.Data_Dir;
        EXPECT_FALSE(fs::exists("GONE")) << c.Data_Dir;
    }
    (void)pc::Take_Drive_Notes();
    // A record that cannot be read: refused, not cut short.
    Config.DataDir.Assign("DATA\\");
    Write_File("DATA/PROT_D.DAT", Records(5));
    pc::Dos_Faults faults;
    faults.Read_Fails_At = 3 * 106 + 5;
    pc::Set_Dos_Faults(faults);
    EXPECT_EQ(Load_Table(4).Refusal, Table_Refusal::Unreadable_Record);
    EXPECT_EQ(Protocol_Table.EntryCount, 0);
    EXPECT_EQ(Read_File("DATA/PROT_D.DAT"), Records(5));
}

TEST_F(Protocol_Table_Test, SaveWritesTheEntriesInUseByteForByte) {
    for (int n : {0, 1, 15}) {
        Write_File("DATA/PROT_R.DAT", Records(n));
        ASSERT_TRUE(Load_Table(1));
        const Save_Outcome saved = Save_Table(1);
        EXPECT_TRUE(saved.Saved) << saved.Reason;
        EXPECT_EQ(Read_File("DATA/PROT_R.DAT"), Records(n)) << n << " records";  // spare bytes too
    }
    // Fewer entries than the file had (a delete), then a new one (an append).
    Write_File("DATA/PROT_R.DAT", Records(4));
    ASSERT_TRUE(Load_Table(1));
    Protocol_Table.EntryCount = 2;
    ASSERT_TRUE(Save_Table(1).Saved);
    EXPECT_EQ(Read_File("DATA/PROT_R.DAT"), Records(2));
    Protocol_Table.Entries[3] = ProtocolRecord{};
    Protocol_Table.EntryCount = 3;
    ASSERT_TRUE(Save_Table(1).Saved);
    EXPECT_EQ(Read_File("DATA/PROT_R.DAT"), Records(2) + std::string(106, '\0'));
    // The permission bits of the table stay.
    fs::permissions("DATA/PROT_R.DAT", fs::perms(0604));
    ASSERT_TRUE(Save_Table(1).Saved);
    EXPECT_EQ(fs::status("DATA/PROT_R.DAT").permissions(), fs::perms(0604));
}

}  // namespace
