// Saves that fail and tables too large to edit: the editor says so on the
// prompt row, waits for a key, gives the row back and keeps the user's work
// and the file as they were; on every host (under wine too; table names
// that links lead to one file: refused_files_unix_test.cpp).
#include <gtest/gtest.h>

#include "console/keys.h"
#include "pc/dos_faults.h"
#include "pc/halt.h"
#include "protedit/tests/protedit_fixture.h"

namespace protedit_testing {
namespace {

struct Failure_Case {
    const char* Name;
    const char* Reason;
    // Makes the save fail: at once, or through what another program does
    // once the table is open (Another_Program, done at the F1 that
    // Open_Table sends).
    void (*Arrange)(Editor& e);
    // The table is gone from under the editor: F10 first asks whether to
    // overwrite, and y is the answer.
    bool Asks = false;
};

// F10, and y when the case asks first.
Editor& Save(Editor& e, const Failure_Case& c) {
    e.Ext_Key(scan::F10);
    return c.Asks ? e.Type("y") : e;
}

// Enter on the first table, then F1, where another program may act.
Editor& Open_Table(Editor& e) { return e.Key(Enter()).Ext_Key(0x3B); }

const Failure_Case Failures[] = {
    {"disk full", "disk full",
     [](Editor&) {
         pc::Dos_Faults f;
         f.Write_Fails_At = 0;
         pc::Set_Dos_Faults(f);
     }},
    {"flush fails", "disk write error",
     [](Editor&) {
         pc::Dos_Faults f;
         f.Flush_Fails = true;
         pc::Set_Dos_Faults(f);
     }},
    {"read-only table", "it is read-only", [](Editor& e) { ts::Make_Read_Only(e.Data("PROT_R.DAT")); }},
    {"data directory gone while the table is open", "path not found (no folder DATA\\)",
     [](Editor& e) { Another_Program = [data = e.Data("")] { std::filesystem::remove_all(data); }; }, true},
};

TEST(Failed_Save, IsReportedOnThePromptRowAndTheFileStaysWhole) {
    const std::vector<ProtocolRecord> two = Numbered_Records(2);
    for (const Failure_Case& c : Failures) {
        Editor e;
        e.Write_Table("PROT_R.DAT", two);
        c.Arrange(e);
        Save(Open_Table(e).Type("z"), c);
        e.Run_Until_Waiting();
        Expect_Prompt_Row(e, std::string("PROT_R.DAT was not saved: ") + c.Reason + ".  Press a key.", c.Name);
        if (std::filesystem::exists(e.Data("PROT_R.DAT"))) {
            EXPECT_EQ(e.Table_File("PROT_R.DAT"), Table_Bytes(two)) << c.Name;
        }
        // No temporary file is left beside the table (the folder lock's file
        // that a Windows save makes and leaves, pc/dos.README.md, is none).
        if (std::filesystem::exists(e.Data(""))) {
            for (const auto& f : std::filesystem::directory_iterator(e.Data(""))) {
                if (f.path().filename() != "PROTEDIT.LCK") {
                    EXPECT_EQ(f.path().filename(), "PROT_R.DAT") << c.Name;
                }
            }
        }
    }
}

TEST(Failed_Save, KeepsTheEditsOnTheSameEntryAndEscStillLeavesUnsaved) {
    const std::vector<ProtocolRecord> two = Numbered_Records(2);
    for (const Failure_Case& c : {Failures[0], Failures[3]}) {
        Editor e;
        e.Write_Table("PROT_R.DAT", two);
        c.Arrange(e);
        Save(Open_Table(e).Ext_Key(scan::PgDn).Type("z").Ext_Key(scan::Down).Ext_Key(scan::Down).Type("Fast"), c);
        e.Ext_Key(scan::Home);  // the key that takes the message away
        e.Run_Until_Waiting();
        Expect_Prompt_Row_Restored(e, c.Name);
        EXPECT_EQ(e.Header(), "PROT_R.DAT Record #2 of 2") << c.Name;
        EXPECT_EQ(e.Key_Field(), "Z") << c.Name;
        EXPECT_EQ(e.Description_Field().substr(0, 4), "Prot") << c.Name;
        EXPECT_NE(e.Description_Field().find("Fast"), std::string::npos) << c.Name;
    }

    // Leaving after the failure: the program ends normally, the file as it was.
    Editor e;
    e.Write_Table("PROT_R.DAT", two);
    Failures[0].Arrange(e);
    e.Key(Enter()).Type("z").Ext_Key(scan::F10).Ext_Key(scan::Home).Key(Esc()).Key(Esc());
    EXPECT_EQ(e.Run(), 0);
    EXPECT_EQ(e.Table_File("PROT_R.DAT"), Table_Bytes(two));
}

// A hand resting on the mouse moves it: a message stays until a key or a
// click, whatever the moves in between.
TEST(Failed_Save, TheMessageOutlastsMouseMovesAndGoesOnAClick) {
    const std::vector<ProtocolRecord> two = Numbered_Records(2);
    struct Case {
        const char* Name;
        std::string Bytes;
        void (*Arrange)(Editor&);
        const char* Message;
    };
    const Case cases[] = {
        {"failed save", Table_Bytes(two),
         [](Editor& e) { e.Key(Enter()).Ext_Key(scan::F10); }, "PROT_R.DAT was not saved: disk full.  Press a key."},
        {"refused table", Table_Bytes(Numbered_Records(16)), [](Editor& e) { e.Key(Enter()); },
         "PROT_R.DAT holds more than 15 entries and is not opened.  Press a key."},
    };
    for (const Case& c : cases) {
        for (const bool click : {false, true}) {
            Editor e;
            ts::Write_File(e.Data("PROT_R.DAT"), c.Bytes);
            Failures[0].Arrange(e);
            c.Arrange(e);
            // One cell up or left is already a move; down and right need three.
            e.Mouse_Move(0, -1).Mouse_Move(0, 1).Mouse_Move(-1, 0).Mouse_Move(1, 0);
            e.Mouse_Move(0, 3).Mouse_Move(0, -3).Mouse_Move(3, 0).Mouse_Move(-3, 0);
            if (click) e.Click(1);
            e.Run_Until_Waiting();
            if (!click) {
                Expect_Prompt_Row(e, c.Message, c.Name);
            } else {
                Expect_Prompt_Row_Restored(e, std::string(c.Name) + ", clicked");
            }
        }
    }
}

TEST(Failed_Save, AfterTheCauseIsFixedF10SavesTheEdits) {
    std::vector<ProtocolRecord> two = Numbered_Records(2);
    Editor e;
    e.Write_Table("PROT_R.DAT", two);
    Failures[0].Arrange(e);
    // The user frees the disk while the message shows (the key that takes
    // the message away), then saves again with F10.
    e.Key(Enter()).Type("z").Ext_Key(scan::F10).Meanwhile([] { pc::Set_Dos_Faults({}); });
    e.Ext_Key(scan::F10).Key(Esc());
    EXPECT_EQ(e.Run(), 0);
    two[0].Key = 'Z';
    EXPECT_EQ(e.Table_File("PROT_R.DAT"), Table_Bytes(two));
}

// A bad sector in the table's record 4, which appears once the configuration
// has been read (the fault would hit CONFIG.BBS at the same offset).
void Editor_With_Bad_Sector() {
    Protedit_Start_Up();
    pc::Dos_Faults bad_sector;
    bad_sector.Read_Fails_At = 3 * 106 + 10;
    pc::Set_Dos_Faults(bad_sector);
    Table_Menu();
    pc::Halt(0);
}

TEST(Refused_Table, IsNotOpenedAndTheMenuReturns) {
    struct Case {
        const char* Name;
        std::string Bytes;
        void (*Body)();
        const char* Message;
    };
    const std::string sixteen = Table_Bytes(Numbered_Records(16));
    const Case cases[] = {
        {"16 records", sixteen, Protedit_Main,
         "PROT_R.DAT holds more than 15 entries and is not opened.  Press a key."},
        {"15 records and a partial one", sixteen.substr(0, 15 * 106 + 40), Protedit_Main,
         "PROT_R.DAT holds more than 15 entries and is not opened.  Press a key."},
        {"a bad sector in record 4", Table_Bytes(Numbered_Records(5)), Editor_With_Bad_Sector,
         "PROT_R.DAT has a record that cannot be read and is not opened.  Press a key."},
    };
    for (const Case& c : cases) {
        {
            Editor e;
            ts::Write_File(e.Data("PROT_R.DAT"), c.Bytes);
            e.Key(Enter());
            EXPECT_THROW(pc::Run_Program(e.screen_, c.Body), pc::Script_Exhausted) << c.Name;
            Expect_Prompt_Row(e, c.Message, c.Name);
            // No record header was written.
            EXPECT_EQ(e.Cells(11, 40, 79), std::string(40, ' ')) << c.Name;
        }
        Editor e;
        ts::Write_File(e.Data("PROT_R.DAT"), c.Bytes);
        e.Key(Enter()).Ext_Key(scan::F10).Ext_Key(scan::Down);
        EXPECT_THROW(pc::Run_Program(e.screen_, c.Body), pc::Script_Exhausted) << c.Name;
        Expect_Prompt_Row_Restored(e, c.Name);
        // Back in the menu: the next key moved the highlight.
        EXPECT_EQ(e.screen_.Attribute(5, 4), 0x1F) << c.Name;
        pc::Set_Dos_Faults({});
        EXPECT_EQ(e.Table_File("PROT_R.DAT"), c.Bytes) << c.Name;
    }
}

}  // namespace
}  // namespace protedit_testing
