// Tables the editor may not treat as its own: one that can be read but not
// written opens for viewing and says so; one that cannot be read is not
// opened and nothing is made in its place; one that another program changed
// since it was opened is not overwritten unasked. On every host (a FIFO, a
// device, a drive that no folder maps, and other users:
// table_access_unix_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "protedit/tests/protedit_fixture.h"
#include "protedit/tests/table_access_cases.h"

namespace protedit_testing {
namespace {

namespace fs = std::filesystem;

const std::string Read_Only_Notice = "Opened read-only: it is read-only.";

TEST(Read_Only_Table, OpensForViewingSaysWhyAndIsNotSaved) {
    const std::vector<ProtocolRecord> two = Numbered_Records(2);
    struct Stage {
        const char* Name;
        void (*Keys)(Editor&);
        const char* Header;      // nullptr: back in the menu
        std::string Prompt_Row;  // when in the table
    };
    const Stage stages[] = {
        {"opened", [](Editor&) {}, "PROT_R.DAT Record #1 of 2  [read-only]", Read_Only_Notice},
        {"paged and edited", [](Editor& e) { e.Ext_Key(scan::PgDn).Type("q"); }, "PROT_R.DAT Record #2 of 2  [read-only]",
         Read_Only_Notice},
        {"a question answered no",
         [](Editor& e) { e.Ext_Key(scan::Alt_D).Type("n"); }, "PROT_R.DAT Record #1 of 2  [read-only]", Read_Only_Notice},
        {"F10", [](Editor& e) { e.Type("q").Ext_Key(scan::F10); }, "PROT_R.DAT Record #1 of 2  [read-only]",
         "PROT_R.DAT was not saved: it is read-only.  Press a key."},
        {"F10, then a key", [](Editor& e) { e.Type("q").Ext_Key(scan::F10).Ext_Key(scan::Home); },
         "PROT_R.DAT Record #1 of 2  [read-only]", Read_Only_Notice},
        {"left with Esc", [](Editor& e) { e.Type("q").Ext_Key(scan::F10).Ext_Key(scan::Home).Key(Esc()); },
         nullptr, ""},
    };
    for (const Stage& s : stages) {
        Editor e;
        e.Write_Table("PROT_R.DAT", two);
        ts::Make_Read_Only(e.Data("PROT_R.DAT"));
        e.Key(Enter());
        s.Keys(e);
        e.Run_Until_Waiting();
        if (s.Header) {
            EXPECT_EQ(e.Header(), s.Header) << s.Name;
            Expect_Prompt_Row(e, s.Prompt_Row, s.Name);
        } else {
            Expect_Menu(e, s.Name);
        }
        EXPECT_EQ(e.Table_File("PROT_R.DAT"), Table_Bytes(two)) << s.Name;
    }
    // The entries are the file's.
    Editor e;
    e.Write_Table("PROT_R.DAT", two);
    ts::Make_Read_Only(e.Data("PROT_R.DAT"));
    e.Key(Enter()).Ext_Key(scan::PgDn);
    e.Run_Until_Waiting();
    EXPECT_EQ(e.File_Name_Field(), "DRV2.EXE    ");
    EXPECT_EQ(e.Description_Field(), "Protocol 2" + std::string(21, ' '));
}

// The header's mark fits beside two-digit numbers with one blank before it.
TEST(Read_Only_Table, TheHeaderMarkFitsAFullTable) {
    Editor e;
    e.Write_Table("PROT_R.DAT", Numbered_Records(15));
    ts::Make_Read_Only(e.Data("PROT_R.DAT"));
    e.Key(Enter());
    for (int i = 0; i < 9; ++i) e.Ext_Key(scan::PgDn);
    e.Run_Until_Waiting();
    EXPECT_EQ(e.Header(), "PROT_R.DAT Record #10 of 15 [read-only]");
}

TEST(Unreadable_Table, AFolderIsNotOpenedTheMenuReturnsAndNothingIsMade) {
    Expect_Unreadable_Table_Refused(
        {"a folder", [](const Editor& e) { fs::create_directory(e.Data("PROT_R.DAT")); }, "it is a folder"});
}

// A data folder that cannot be reached is not an empty table: the table is
// refused as an unreadable one, nothing is made, and the folder's name that
// the row has no room for goes to standard error once the terminal is back.
TEST(Unreachable_Data_Folder, IsRefusedLikeAnUnreadableTableAndNothingIsMade) {
    const Unreachable_Case cases[] = {
        {"GONE\\", "path not found (no folder GONE\\)", ""},
        {"DATA\\GONE\\", "path not found",
         "protedit: DATA\\GONE\\PROT_R.DAT cannot be opened: path not found (no folder DATA\\GONE\\)\n"},
    };
    for (const Unreachable_Case& c : cases) Expect_Unreachable_Data_Folder_Refused(c);
}

// The table that another program leaves, and what it does to the file.
struct Change_Case {
    const char* Name;
    bool Loaded_Absent;                  // no file when the table was opened
    void (*Change)(const fs::path& table);
    std::optional<std::string> Theirs;   // the file after the change; nullopt: none
};

std::string Their_Table() { return Table_Bytes({ts::Protocol('T', "Theirs", "THEIRS.EXE", "theirs %3")}); }

const Change_Case Changes[] = {
    {"a second editor saved its table", false, [](const fs::path& t) { ts::Write_File(t, Their_Table()); },
     Their_Table()},
    {"removed", false, [](const fs::path& t) { fs::remove(t); }, std::nullopt},
    {"made where there was none", true, [](const fs::path& t) { ts::Write_File(t, Their_Table()); },
     Their_Table()},
};

std::string Question() { return "Another program changed PROT_R.DAT since it was opened. Overwrite it? [y/N]: "; }

TEST(Changed_On_Disk, F10AsksAndOnlyYesOverwrites) {
    struct Answer {
        const char* Name;
        void (*Give)(Editor&);
        bool Overwrites;
    };
    const Answer answers[] = {
        {"y", [](Editor& e) { e.Type("y"); }, true},
        {"Y", [](Editor& e) { e.Type("Y"); }, true},
        {"n", [](Editor& e) { e.Type("n"); }, false},
        {"Enter", [](Editor& e) { e.Key(Enter()); }, false},
        {"a click", [](Editor& e) { e.Click(1); }, false},
        {"Esc", [](Editor& e) { e.Key(Esc()); }, false},
    };
    const std::vector<ProtocolRecord> mine_before = Numbered_Records(2);
    std::vector<ProtocolRecord> mine = mine_before;
    mine[0].Key = 'Z';
    ProtocolRecord typed{};
    typed.Key = 'Z';
    for (const Change_Case& c : Changes) {
        const std::string edited = c.Loaded_Absent ? Table_Bytes({typed}) : Table_Bytes(mine);
        // The question, on the entry, before any answer.
        {
            Editor e;
            if (!c.Loaded_Absent) e.Write_Table("PROT_R.DAT", mine_before);
            const fs::path table = e.Data("PROT_R.DAT");
            e.Key(Enter()).Meanwhile([&c, table] { c.Change(table); }).Type("z").Ext_Key(scan::F10);
            e.Run_Until_Waiting();
            Expect_Prompt_Row(e, Question(), c.Name);
            // The header is still the one drawn when the entry was shown.
            EXPECT_EQ(e.Header(), c.Loaded_Absent ? "PROT_R.DAT Record #1 of 0" : "PROT_R.DAT Record #1 of 2")
                << c.Name;
        }
        for (const Answer& a : answers) {
            const std::string what = std::string(c.Name) + ", answered " + a.Name;
            Editor e;
            if (!c.Loaded_Absent) e.Write_Table("PROT_R.DAT", mine_before);
            const fs::path table = e.Data("PROT_R.DAT");
            e.Key(Enter()).Meanwhile([&c, table] { c.Change(table); }).Type("z").Ext_Key(scan::F10);
            a.Give(e);
            e.Run_Until_Waiting();
            if (a.Overwrites) {
                Expect_Menu(e, what);
                EXPECT_EQ(e.Table_File("PROT_R.DAT"), edited) << what;
                continue;
            }
            // Nothing written; the editor stays on the entry with the edits.
            EXPECT_EQ(e.Header(), c.Loaded_Absent ? "PROT_R.DAT Record #1 of 1" : "PROT_R.DAT Record #1 of 2")
                << what;
            EXPECT_EQ(e.Key_Field(), "Z") << what;
            EXPECT_EQ(e.Row(24), std::string(80, ' ')) << what;
            EXPECT_EQ(fs::exists(table), c.Theirs.has_value()) << what;
            if (c.Theirs) {
                EXPECT_EQ(e.Table_File("PROT_R.DAT"), *c.Theirs) << what;
            }
        }
    }
}

TEST(Changed_On_Disk, TheQuestionComesAgainAtTheNextF10AndIgnoresMouseMoves) {
    Editor e;
    e.Write_Table("PROT_R.DAT", Numbered_Records(2));
    const fs::path table = e.Data("PROT_R.DAT");
    e.Key(Enter()).Meanwhile([table] { ts::Write_File(table, Their_Table()); });
    e.Ext_Key(scan::F10).Type("n").Ext_Key(scan::F10).Mouse_Move(0, -1).Mouse_Move(-1, 0);
    e.Run_Until_Waiting();
    Expect_Prompt_Row(e, Question(), "the second F10");
    EXPECT_EQ(e.Table_File("PROT_R.DAT"), Their_Table());
}

}  // namespace
}  // namespace protedit_testing
