// What the tests of table saves under faults share (table_save_fault_test.cpp
// on every host, table_save_fault_unix_test.cpp on Unix): an old table of
// three entries, the same table edited in memory, and one save under a
// fault that must fail and leave the old file as it was.
#pragma once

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

namespace table_save_fault_cases {

using namespace protedit;

inline std::string Old_Table() {
    std::string bytes;
    for (const char key : {'Z', 'Y', 'X'})
        bytes += testing_support::Bytes_Of(
            testing_support::Protocol(key, std::string("Old protocol ") + key, "OLD.EXE", "old %1 %2 %3"));
    return bytes;
}

// Loads the old table and edits it in memory: one entry changed, one added.
inline void Load_And_Edit(std::uint8_t table) {
    ASSERT_TRUE(Load_Table(table));
    ASSERT_EQ(Protocol_Table.EntryCount, 3);
    Protocol_Table.Entries[2].Description.Assign("Edited, not yet saved");
    Protocol_Table.Entries[4] = testing_support::Protocol('N', "New entry", "NEW.EXE", "new %3");
    Protocol_Table.EntryCount = 4;
}

// The names in a folder but the folder lock's file, which a Windows save
// makes and leaves (pc/dos.README.md): no temporary file.
inline std::vector<std::string> Names_In(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename() != "PROTEDIT.LCK") names.push_back(e.path().filename().string());
    return names;
}

struct Fault_Case {
    const char* Name;
    pc::Dos_Faults Faults;
};

inline pc::Dos_Faults Faults(void (*set)(pc::Dos_Faults&)) {
    pc::Dos_Faults f;
    set(f);
    return f;
}

// A save of PROT_S.DAT under the case's faults fails, says why, leaves the
// old file byte for byte with nothing beside it and keeps the edits in
// memory: the next save, without the faults, writes them.
inline void Expect_Failed_Save_Keeps_The_Old_File(const Fault_Case& c) {
    SCOPED_TRACE(c.Name);
    testing_support::Temp_Dir dir;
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

    ASSERT_TRUE(Save_Table(2).Saved);
    ASSERT_TRUE(Load_Table(2));
    EXPECT_EQ(Protocol_Table.EntryCount, 4);
    EXPECT_EQ(Protocol_Table.Entries[2].Description.Str(), "Edited, not yet saved");
    EXPECT_EQ(Protocol_Table.Entries[4].Description.Str(), "New entry");
}

}  // namespace table_save_fault_cases
