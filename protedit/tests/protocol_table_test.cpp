// The protocol table files: loading, saving, and what neither may do to a
// table file it cannot handle, on every host (under wine too; what the Unix
// host decides, kinds of file, links and modes: protocol_table_unix_test.cpp).
#include "protedit/protocol_table.h"

#include <gtest/gtest.h>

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

// What the editor says of a data folder on a share without locks: whole
// on standard error; on the row whole where it fits, else in shorter words,
// and the folder's end where even those do not fit.
TEST_F(Protocol_Table_Test, TheNoticeOfAShareWithoutLocksFitsTheRow) {
    struct Case {
        const char* data_dir;
        const char* row;  // at 80 characters
    };
    const Case cases[] = {
        {"DATA\\", "DATA\\ is on a share without locks: F10 finds other machines' saves"},
        {"", "the current folder is on a share without locks: F10 finds other machines' saves"},
        {"C:\\BBS\\NORTH\\SHARED\\DATA\\FILE-TRANSFER\\",
         "...A\\FILE-TRANSFER\\ is on a share without locks: F10 finds other machines' saves"},
    };
    for (const Case& c : cases) {
        Config.DataDir.Assign(c.data_dir);
        const std::string folder = *c.data_dir == '\0' ? "the current folder" : c.data_dir;
        EXPECT_EQ(Lockless_Share_Text(),
                  folder + " is on a share without locks: another machine's save is not seen until F10 asks");
        EXPECT_EQ(Lockless_Share_Text(80), c.row);
        EXPECT_LE(Lockless_Share_Text(80).size(), 80u);
    }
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
    // The folder lock's file that a Windows save makes and leaves
    // (pc/dos.README.md) is no temporary.
    for (const auto& e : fs::directory_iterator("DATA"))
        if (e.path().filename() != "PROTEDIT.LCK") ++files;
    EXPECT_EQ(files, 1u) << "a temporary file was left behind";

    Config.DataDir.Assign("GONE\\");
    saved = Save_Table(2);
    EXPECT_FALSE(saved.Saved);
    EXPECT_EQ(saved.Reason, "path not found (no folder GONE\\)");
}

}  // namespace
