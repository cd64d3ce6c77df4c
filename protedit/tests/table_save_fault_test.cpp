// A table save that meets a fault: a disk that fills up, a write or flush
// that fails, a read-only table file, a missing data directory. Each save
// says it failed and why, leaves the old table file byte for byte as it was
// with nothing beside it, and keeps the edits in memory so that a save after
// the fault is gone writes them. On every host (a refused rename, which
// Unix alone fails the save for: table_save_fault_unix_test.cpp).
#include <gtest/gtest.h>

#include "protedit/tests/table_save_fault_cases.h"

using namespace protedit;
using namespace table_save_fault_cases;

namespace {

using testing_support::Temp_Dir;

TEST(TableSaveFaults, FailedSaveKeepsTheOldFileAndTellsWhy) {
    const Fault_Case cases[] = {
        {"disk full in the first record", Faults([](pc::Dos_Faults& f) { f.Write_Fails_At = 50; })},
        {"disk full in the last record", Faults([](pc::Dos_Faults& f) { f.Write_Fails_At = 4 * 106 - 1; })},
        {"every write fails", Faults([](pc::Dos_Faults& f) { f.Writes_Before_Failure = 0; })},
        {"flush fails", Faults([](pc::Dos_Faults& f) { f.Flush_Fails = true; })},
    };
    for (const Fault_Case& c : cases) Expect_Failed_Save_Keeps_The_Old_File(c);
}

TEST(TableSaveFaults, ReadOnlyTableFileIsNotReplaced) {
    Temp_Dir dir;
    Init_Config(Protedit_Config_Size);
    const std::string old = Old_Table();
    testing_support::Write_File(dir.Path() / "PROT_U.DAT", old);
    // The table loads while writable; the sysop marks it read-only before the save.
    Load_And_Edit(3);
    testing_support::Make_Read_Only(dir.Path() / "PROT_U.DAT");
    const Save_Outcome failed = Save_Table(3);
    EXPECT_FALSE(failed.Saved);
    EXPECT_FALSE(failed.Reason.empty());
    EXPECT_EQ(testing_support::Read_File(dir.Path() / "PROT_U.DAT"), old);
    EXPECT_EQ(Names_In(dir.Path()), std::vector<std::string>{"PROT_U.DAT"});
}

TEST(TableSaveFaults, MissingDataDirectoryIsReported) {
    Temp_Dir dir;
    Init_Config(Protedit_Config_Size);
    Config.DataDir.Assign("NODIR\\");
    Protocol_Table.EntryCount = 1;
    Protocol_Table.Entries[1] = testing_support::Protocol('A', "Any", "A.EXE", "a");
    const Save_Outcome failed = Save_Table(1);
    EXPECT_FALSE(failed.Saved);
    EXPECT_FALSE(failed.Reason.empty());
    EXPECT_TRUE(Names_In(dir.Path()).empty());
}

}  // namespace
