// A table save that meets a fault: a disk that fills up, a write or flush
// that fails, a rename that is refused, a read-only table file, a missing
// data directory. Each save says it failed and why, leaves the old table
// file byte for byte as it was with nothing beside it, and keeps the edits
// in memory so that a save after the fault is gone writes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "pc/dos.h"
#include "pc/dos_faults.h"
#include "protedit/protocol_table.h"
#include "testing/board_files.h"
#include "testing/temp_dir.h"

using namespace protedit;

namespace {

using testing_support::Temp_Dir;

std::string Old_Table() {
    std::string bytes;
    for (const char key : {'Z', 'Y', 'X'})
        bytes += testing_support::Bytes_Of(
            testing_support::Protocol(key, std::string("Old protocol ") + key, "OLD.EXE", "old %1 %2 %3"));
    return bytes;
}

// Loads the old table and edits it in memory: one entry changed, one added.
void Load_And_Edit(std::uint8_t table) {
    ASSERT_TRUE(Load_Table(table));
    ASSERT_EQ(Protocol_Table.EntryCount, 3);
    Protocol_Table.Entries[2].Description.Assign("Edited, not yet saved");
    Protocol_Table.Entries[4] = testing_support::Protocol('N', "New entry", "NEW.EXE", "new %3");
    Protocol_Table.EntryCount = 4;
}

std::vector<std::string> Names_In(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

struct Fault_Case {
    const char* Name;
    pc::Dos_Faults Faults;
};

TEST(TableSaveFaults, FailedSaveKeepsTheOldFileAndTellsWhy) {
    auto faults = [](auto set) {
        pc::Dos_Faults f;
        set(f);
        return f;
    };
    const Fault_Case cases[] = {
        {"disk full in the first record", faults([](pc::Dos_Faults& f) { f.Write_Fails_At = 50; })},
        {"disk full in the last record", faults([](pc::Dos_Faults& f) { f.Write_Fails_At = 4 * 106 - 1; })},
        {"every write fails", faults([](pc::Dos_Faults& f) { f.Writes_Before_Failure = 0; })},
        {"flush fails", faults([](pc::Dos_Faults& f) { f.Flush_Fails = true; })},
        {"rename refused", faults([](pc::Dos_Faults& f) { f.Rename_Fails = true; })},
    };
    for (const Fault_Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Temp_Dir dir;
        Init_Config(Protedit_Config_Size);
        const std::string old = Old_Table();
        testing_support::Write_File(dir.Path() / "PROT_S.DAT", old);
        Load_And_Edit(2);

        pc::Set_Dos_Faults(c.Faults);
        const Save_Outcome failed = Save_Table(2);
        pc::Set_Dos_Faults(pc::Dos_Faults{});
        EXPECT_FALSE(failed.Saved);
        EXPECT_FALSE(failed.Reason.empty());
        EXPECT_EQ(testing_support::Read_File(dir.Path() / "PROT_S.DAT"), old);
        EXPECT_EQ(Names_In(dir.Path()), std::vector<std::string>{"PROT_S.DAT"}) << "a temporary file was left";

        // The edits are still in memory: the next save writes them.
        ASSERT_TRUE(Save_Table(2).Saved);
        ASSERT_TRUE(Load_Table(2));
        EXPECT_EQ(Protocol_Table.EntryCount, 4);
        EXPECT_EQ(Protocol_Table.Entries[2].Description.Str(), "Edited, not yet saved");
        EXPECT_EQ(Protocol_Table.Entries[4].Description.Str(), "New entry");
    }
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
