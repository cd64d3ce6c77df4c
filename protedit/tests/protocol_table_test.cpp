// The protocol table files: loading, saving, and what neither may do to a
// table file it cannot handle.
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
#include "testing/board_files.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace protedit;
using namespace testing_support;

namespace {

class Protocol_Table_Test : public ::testing::Test {
protected:
    void SetUp() override {
        Init_Config(Protedit_Config_Size);
        Config.DataDir.Assign("DATA\\");
        fs::create_directory("DATA");
    }
    Temp_Dir dir;
};

// n distinct records; record i's description and command line leave old
// bytes after their ends, as an edit that shortened them would.
std::string Records(int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) {
        ProtocolRecord r = Protocol(static_cast<char>('A' + i), "Protocol number " + std::to_string(i + 1),
                                    "DRV" + std::to_string(i) + ".COM", "port %1 speed %2 file %3 long tail");
        r.Description.Length = 10;
        r.CommandLine.Length = 6;
        bytes += Bytes_Of(r);
    }
    return bytes;
}

TEST_F(Protocol_Table_Test, LoadTakesEveryRecordOfAFileUpToFifteen) {
    struct Case {
        const char* what;
        std::optional<std::string> file;  // nullopt: no file
        bool loaded;
        int entries;
        std::optional<std::size_t> size_after;  // nullopt: still no file
    };
    const std::string partial = Records(3) + std::string(40, 'x');
    const Case cases[] = {
        {"no file: created empty", std::nullopt, true, 0, 0},
        {"empty file", std::string(), true, 0, 0},
        {"one record", Records(1), true, 1, 106},
        {"fifteen records", Records(15), true, 15, 15 * 106},
        {"sixteen records: refused", Records(16), false, 0, 16 * 106},
        {"fifteen and a partial one: refused", Records(15) + "xyz", false, 0, 15 * 106 + 3},
        {"a short last record counts", partial, true, 4, partial.size()},
    };
    for (const Case& c : cases) {
        fs::remove("DATA/PROT_S.DAT");
        if (c.file) Write_File("DATA/PROT_S.DAT", *c.file);
        Protocol_Table.EntryCount = 7;  // whatever an earlier table left
        EXPECT_EQ(Load_Table(2).Loaded(), c.loaded) << c.what;
        EXPECT_EQ(Protocol_Table.EntryCount, c.entries) << c.what;
        ASSERT_TRUE(fs::exists("DATA/PROT_S.DAT")) << c.what;
        EXPECT_EQ(fs::file_size("DATA/PROT_S.DAT"), *c.size_after) << c.what;
        if (c.file) {
            EXPECT_EQ(Read_File("DATA/PROT_S.DAT"), *c.file) << c.what << ": the load changed the file";
        }
    }
    // The short last record: its 40 bytes, the rest zero.
    Write_File("DATA/PROT_S.DAT", partial);
    ASSERT_TRUE(Load_Table(2));
    const std::string fourth = Bytes_Of(Protocol_Table.Entries[4]);
    EXPECT_EQ(fourth, std::string(40, 'x') + std::string(66, '\0'));
    EXPECT_EQ(Protocol_Table.Entries[1].Key, 'A');
    EXPECT_EQ(Protocol_Table.Entries[3].FileName.View(), "DRV2.COM");
}

TEST_F(Protocol_Table_Test, EachTableHasItsFileInTheDataDirectory) {
    const char* names[] = {"", "PROT_R.DAT", "PROT_S.DAT", "PROT_U.DAT", "PROT_D.DAT"};
    for (std::uint8_t n = 1; n <= 4; ++n) {
        EXPECT_EQ(TableFileNames[n].View(), names[n]);
        Write_File(std::string("DATA/") + names[n], Records(n));
        ASSERT_TRUE(Load_Table(n));
        EXPECT_EQ(Protocol_Table.EntryCount, n);
    }
    // The directory is a plain prefix: empty means here, no backslash joins
    // the name onto the directory's own.
    Config.DataDir.Assign("");
    Write_File("PROT_R.DAT", Records(2));
    ASSERT_TRUE(Load_Table(1));
    EXPECT_EQ(Protocol_Table.EntryCount, 2);
    Config.DataDir.Assign("DATA");
    ASSERT_TRUE(Load_Table(1));
    EXPECT_EQ(Protocol_Table.EntryCount, 0);
    EXPECT_TRUE(fs::exists("DATAPROT_R.DAT"));
}

TEST_F(Protocol_Table_Test, ATableThatCanBeReadButNotWrittenLoadsReadOnly) {
    Write_File("DATA/PROT_U.DAT", Records(3));
    Make_Read_Only("DATA/PROT_U.DAT");
    const Load_Outcome loaded = Load_Table(3);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded.Read_Only);
    EXPECT_EQ(loaded.Reason, "it is read-only");
    EXPECT_EQ(Protocol_Table.EntryCount, 3);
    EXPECT_EQ(Protocol_Table.Entries[3].FileName.View(), "DRV2.COM");
    EXPECT_EQ(Read_File("DATA/PROT_U.DAT"), Records(3));
    // A writable table is not read-only.
    Write_File("DATA/PROT_D.DAT", Records(1));
    const Load_Outcome writable = Load_Table(4);
    EXPECT_TRUE(writable && !writable.Read_Only) << writable.Reason;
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

TEST_F(Protocol_Table_Test, WhatASaveWroteIsWhatTheNextSaveIsJudgedAgainst) {
    Write_File("DATA/PROT_R.DAT", Records(2));
    ASSERT_TRUE(Load_Table(1));
    Protocol_Table.EntryCount = 1;
    ASSERT_TRUE(Save_Table(1).Saved);
    EXPECT_FALSE(Table_Changed_On_Disk(1));
    Write_File("DATA/PROT_R.DAT", Records(2));
    EXPECT_TRUE(Table_Changed_On_Disk(1));
    // Another table than the one loaded is never taken for unchanged.
    EXPECT_TRUE(Table_Changed_On_Disk(2));

    // A save that fails leaves its own traces (here a table with a second
    // name, written in place, the old content put back): no other program's.
    Write_File("DATA/PROT_R.DAT", Records(2));
    fs::create_hard_link("DATA/PROT_R.DAT", "DATA/OTHER.DAT");
    ASSERT_TRUE(Load_Table(1));
    Protocol_Table.EntryCount = 3;
    pc::Dos_Faults disk_full;
    disk_full.Write_Fails_At = 250;
    pc::Set_Dos_Faults(disk_full);
    EXPECT_FALSE(Save_Table(1).Saved);
    pc::Set_Dos_Faults({});
    EXPECT_EQ(Read_File("DATA/PROT_R.DAT"), Records(2));
    EXPECT_FALSE(Table_Changed_On_Disk(1));
}

// The user is asked about each change another program made: a yes writes
// over the change that was asked about, and a later one is asked about
// again.
TEST_F(Protocol_Table_Test, ASaveWritesOverOnlyAChangeTheUserWasAskedAbout) {
    Write_File("DATA/PROT_R.DAT", Records(2));
    ASSERT_TRUE(Load_Table(1));
    Protocol_Table.EntryCount = 1;
    struct Step {
        const char* what;
        int other_program_writes;  // records another program writes first; 0: it writes nothing
        Overwrite overwrite;
        bool saved;
        int records_after;
    };
    const Step steps[] = {
        {"another program's change", 3, Overwrite::Unchanged_Only, false, 3},
        {"yes, but a second change came meanwhile", 4, Overwrite::Seen_Change, false, 4},
        {"yes to that one", 0, Overwrite::Seen_Change, true, 1},
        {"nothing changed since the save", 0, Overwrite::Unchanged_Only, true, 1},
    };
    for (const Step& step : steps) {
        if (step.other_program_writes > 0) Write_File("DATA/PROT_R.DAT", Records(step.other_program_writes));
        const Save_Outcome saved = Save_Table(1, step.overwrite);
        EXPECT_EQ(saved.Saved, step.saved) << step.what << ": " << saved.Reason;
        EXPECT_EQ(saved.Changed_On_Disk, !step.saved) << step.what;
        EXPECT_EQ(Read_File("DATA/PROT_R.DAT"), Records(step.records_after)) << step.what;
    }
    EXPECT_FALSE(Table_Changed_On_Disk(1));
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

TEST_F(Protocol_Table_Test, AFailedSaveSaysWhyAndLeavesTheOldTableWhole) {
    Write_File("DATA/PROT_S.DAT", Records(6));
    ASSERT_TRUE(Load_Table(2));
    Protocol_Table.EntryCount = 3;

    pc::Dos_Faults disk_full;
    disk_full.Write_Fails_At = 200;
    pc::Set_Dos_Faults(disk_full);
    Save_Outcome saved = Save_Table(2);
    pc::Set_Dos_Faults({});
    EXPECT_FALSE(saved.Saved);
    EXPECT_EQ(saved.Reason, "disk full");

    Make_Read_Only("DATA/PROT_S.DAT");
    saved = Save_Table(2);
    EXPECT_FALSE(saved.Saved);
    EXPECT_EQ(saved.Reason, "it is read-only");
    EXPECT_EQ(Read_File("DATA/PROT_S.DAT"), Records(6));
    std::size_t files = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator("DATA")) ++files;
    EXPECT_EQ(files, 1u) << "a temporary file was left behind";

    Config.DataDir.Assign("GONE\\");
    saved = Save_Table(2);
    EXPECT_FALSE(saved.Saved);
    EXPECT_EQ(saved.Reason, "path not found (no folder GONE\\)");
}

}  // namespace
