// What the tests of tables the editor may not treat as its own share
// (table_access_test.cpp on every host, table_access_unix_test.cpp on Unix):
// the menu as a refused table leaves it, and the checks of a table that
// cannot be read and of a data folder that cannot be reached.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "protedit/tests/protedit_fixture.h"

namespace protedit_testing {

// Back in the menu, the prompt row as the menu left it.
inline void Expect_Menu(const Editor& e, const std::string& what) {
    EXPECT_EQ(e.Cells(11, 40, 79), std::string(40, ' ')) << what << ": a record header is shown";
    Expect_Prompt_Row_Restored(e, what);
}

struct Unreadable_Case {
    const char* Name;
    void (*Make)(const Editor&);  // puts the thing at DATA/PROT_R.DAT
    const char* Reason;
};

// The table is not opened: the prompt row says why until a key or a click
// takes the message away, the menu then takes keys again, and nothing is
// made in the thing's place.
inline void Expect_Unreadable_Table_Refused(const Unreadable_Case& c) {
    namespace fs = std::filesystem;
    for (const bool dismissed : {false, true}) {
        Editor e;
        c.Make(e);
        const fs::file_type before = fs::symlink_status(e.Data("PROT_R.DAT")).type();
        e.Key(Enter());
        if (dismissed) e.Click(1).Ext_Key(scan::Down);
        e.Run_Until_Waiting();
        if (!dismissed) {
            Expect_Prompt_Row(e, std::string("PROT_R.DAT cannot be opened: ") + c.Reason + ".  Press a key.", c.Name);
            EXPECT_EQ(e.Cells(11, 40, 79), std::string(40, ' ')) << c.Name << ": a record header is shown";
        } else {
            Expect_Menu(e, c.Name);
            EXPECT_EQ(e.screen_.Attribute(5, 4), 0x1F) << c.Name << ": the menu does not take keys";
        }
        EXPECT_EQ(fs::symlink_status(e.Data("PROT_R.DAT")).type(), before) << c.Name;
        std::vector<fs::path> names;
        for (const auto& f : fs::directory_iterator(e.Data(""))) names.push_back(f.path().filename());
        EXPECT_EQ(names, std::vector<fs::path>{"PROT_R.DAT"}) << c.Name;
    }
}

struct Unreachable_Case {
    const char* Data_Dir;
    std::string Reason;
    std::string Err;  // standard error once the terminal is back
};

// A data folder that cannot be reached is not an empty table: the table is
// refused as an unreadable one, and nothing is made.
inline void Expect_Unreachable_Data_Folder_Refused(const Unreachable_Case& c) {
    namespace fs = std::filesystem;
    Editor e;
    ts::Write_File("CONFIG.BBS", ts::Config_File(Protedit_Config_Size, Config_Version, c.Data_Dir, ""));
    e.Key(Enter());
    e.Run_Until_Waiting();
    Expect_Prompt_Row(e, "PROT_R.DAT cannot be opened: " + c.Reason + ".  Press a key.", c.Data_Dir);
    EXPECT_EQ(e.Cells(11, 40, 79), std::string(40, ' ')) << c.Data_Dir << ": a record header is shown";
    // A key takes the message away; Esc then leaves the menu.
    Editor again;
    ts::Write_File("CONFIG.BBS", ts::Config_File(Protedit_Config_Size, Config_Version, c.Data_Dir, ""));
    again.Key(Enter()).Key(Esc()).Key(Esc());
    EXPECT_EQ(again.Run(), 0) << c.Data_Dir;
    EXPECT_EQ(std::string(again.screen_.Error_Output()), c.Err) << c.Data_Dir;
    std::vector<fs::path> names;
    for (const auto& f : fs::recursive_directory_iterator(again.dir_.Path()))
        names.push_back(fs::relative(f.path(), again.dir_.Path()));
    EXPECT_EQ(names.size(), 2u) << c.Data_Dir << ": something was made beside CONFIG.BBS and DATA";
}

}  // namespace protedit_testing
