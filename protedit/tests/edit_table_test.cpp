// The record editing screen, run in-process on the headless backend: the
// header, paging, appending, deleting, the fields' checks and what reaches
// the table file, compared byte for byte.
#include <gtest/gtest.h>

#include "console/keys.h"
#include "pc/crt.h"
#include "pc/halt.h"
#include "protedit/tests/protedit_fixture.h"

namespace protedit_testing {
namespace {

// Keys that open the upload table from the menu, and that leave the table and
// the program without saving.
void Open_Upload(Editor& e) { e.Key(Enter()); }
// The first Esc leaves the table for the menu and the second leaves the program. After F10 a
// single Esc is enough, because a save already goes back to the menu.
void Leave_Unsaved(Editor& e) { e.Key(Esc()).Key(Esc()); }
// The y answers the question that the scan code raises, so the key and its answer have to stay
// together; a y without a question would go to the field that holds the cursor.
void Yes_To(Editor& e, std::uint8_t question_scan) { e.Ext_Key(question_scan).Type("y"); }

// Two runs are needed: the first stops with the form on the screen so that its cells can be read,
// the second goes on to the program's end so that the file can be checked.
TEST(Edit_Table, AMissingTableShowsEmptyAndIsCreatedEmpty) {
    Editor e;
    Open_Upload(e);
    e.Run_Until_Waiting();
    EXPECT_EQ(e.Header(), "PROT_R.DAT Record #1 of 0");
    EXPECT_EQ(e.File_Name_Field(), std::string(12, ' '));
    EXPECT_EQ(e.Description_Field(), std::string(31, ' '));

    // Nothing is saved in this run, so the zero-length file it leaves comes from opening the table
    // alone.
    Editor again;
    Open_Upload(again);
    Leave_Unsaved(again);
    EXPECT_EQ(again.Run(), 0);
    ASSERT_TRUE(std::filesystem::exists(again.Data("PROT_R.DAT")));
    EXPECT_EQ(again.Table_File("PROT_R.DAT"), "");
}

TEST(Edit_Table, OnAnEmptyTablePagingAndDeletingDoNothing) {
    Editor e;
    e.Write_Table("PROT_R.DAT", {});
    Open_Upload(e);
    // With no entry and nothing typed there is no place to page to, so the header has to stay at
    // #1 of 0. Typed text would change this: PgDn and PgUp then turn it into entry 1.
    e.Ext_Key(scan::PgDn).Ext_Key(scan::PgUp);
    Yes_To(e, scan::Alt_D);
    e.Run_Until_Waiting();
    EXPECT_EQ(e.Header(), "PROT_R.DAT Record #1 of 0");
}

TEST(Edit_Table, AppendingToAnEmptyTableGivesABlankFirstEntry) {
    Editor e;
    e.Write_Table("PROT_R.DAT", {});
    Open_Upload(e);
    Yes_To(e, scan::Alt_A);
    e.Run_Until_Waiting();
    EXPECT_EQ(e.Header(), "PROT_R.DAT Record #1 of 1");
    // The key field holds character 0, which the screen shows blank.
    EXPECT_EQ(e.screen_.Character(27, 13), 0);
    EXPECT_EQ(e.File_Name_Field(), std::string(12, ' '));
    EXPECT_EQ(e.Description_Field(), std::string(31, ' '));
    // The form shows 43 columns of the command line (36 to 78), though the record holds up to 60
    // characters.
    EXPECT_EQ(e.Command_Line_Field(), std::string(43, ' '));

    // Saved untouched, the new entry is 106 zero bytes.
    Editor saved;
    saved.Write_Table("PROT_R.DAT", {});
    Open_Upload(saved);
    Yes_To(saved, scan::Alt_A);
    saved.Ext_Key(scan::F10).Key(Esc());
    EXPECT_EQ(saved.Run(), 0);
    // The 106 bytes are one for the key, then each text with its length byte: 1 + 31 (description)
    // + 13 (file name) + 61 (command line).
    EXPECT_EQ(saved.Table_File("PROT_R.DAT"), std::string(106, '\0'));
}

TEST(Edit_Table, SavingAnEmptyTableLeavesAZeroLengthFile) {
    struct Case {
        const char* Name;
        std::vector<ProtocolRecord> Start;  // empty: no file at all when Missing
        bool Missing;
        bool Delete_First;
    };
    // Three ways to reach a table of no entries. Each must end in a file of zero bytes, neither a
    // missing file nor a blank record of 106 bytes.
    const Case cases[] = {{"no file", {}, true, false},
                          {"empty file", {}, false, false},
                          {"only entry deleted", Numbered_Records(1), false, true}};
    for (const Case& c : cases) {
        Editor e;
        // Writing an empty list still makes a file, so the "no file" case has to skip the call
        // altogether.
        if (!c.Missing) e.Write_Table("PROT_R.DAT", c.Start);
        Open_Upload(e);
        if (c.Delete_First) Yes_To(e, scan::Alt_D);
        e.Ext_Key(scan::F10).Key(Esc());
        EXPECT_EQ(e.Run(), 0) << c.Name;
        // Checked before the size, so that a size of 0 means an empty file and not an absent one.
        ASSERT_TRUE(std::filesystem::exists(e.Data("PROT_R.DAT"))) << c.Name;
        EXPECT_EQ(e.Table_File("PROT_R.DAT").size(), 0u) << c.Name;
    }
}

// What is typed into the blank place of an empty table is kept as entry 1
// when the run goes on with the table (F10, PgDn, PgUp, Alt-A answered yes);
// Esc and a delete drop it, and a place left blank stays no entry.
TEST(Edit_Table, WhatIsTypedIntoAnEmptyTableBecomesEntryOne) {
    // The expected records start as all zeros, so a field that was not typed into must reach the
    // file as zero bytes. A typed z is expected as 'Z', since the key field stores upper case.
    ProtocolRecord typed_key{};
    typed_key.Key = 'Z';
    ProtocolRecord typed_fields{};
    typed_fields.FileName.Assign("DSZ.COM");
    typed_fields.Description.Assign("Zmodem");
    // A row is played twice, first to see where the run stands after Typing and Ending, then with
    // further keys to see what the file holds.
    struct Case {
        const char* Name;
        void (*Typing)(Editor&);
        void (*Ending)(Editor&);
        const char* Header;  // where the run stands afterwards; nullptr: back in the menu
        std::string File;    // the table file after a further F10
    };
    auto type_key = [](Editor& e) { e.Type("z"); };
    // Tab follows the form's order (key, file name, description, command line), which is not the
    // record's order, where the description comes before the file name. The key is skipped here
    // and stays 0.
    auto type_fields = [](Editor& e) { e.Key(Tab()).Type("DSZ.COM").Key(Tab()).Type("Zmodem"); };
    // An entry counts as typed by what the fields hold at the end, not by the keys pressed: an A
    // rubbed out again, or a refused 7, leaves no entry. With Alt-A the typed key becomes entry 1
    // and the new blank one entry 2, so that file is 212 bytes long.
    const Case cases[] = {
        {"key, F10", type_key, [](Editor& e) { e.Ext_Key(scan::F10); }, nullptr, Table_Bytes({typed_key})},
        {"fields, F10 in the description", type_fields, [](Editor& e) { e.Ext_Key(scan::F10); }, nullptr,
         Table_Bytes({typed_fields})},
        {"key, PgDn", type_key, [](Editor& e) { e.Ext_Key(scan::PgDn); }, "PROT_R.DAT Record #1 of 1",
         Table_Bytes({typed_key})},
        {"fields, PgUp", type_fields, [](Editor& e) { e.Ext_Key(scan::PgUp); }, "PROT_R.DAT Record #1 of 1",
         Table_Bytes({typed_fields})},
        {"key, Alt-A yes", type_key, [](Editor& e) { Yes_To(e, scan::Alt_A); }, "PROT_R.DAT Record #2 of 2",
         Table_Bytes({typed_key, ProtocolRecord{}})},
        {"key, Esc", type_key, [](Editor& e) { e.Key(Esc()); }, nullptr, ""},
        {"fields, Alt-D yes", type_fields, [](Editor& e) { Yes_To(e, scan::Alt_D); }, "PROT_R.DAT Record #1 of 0",
         ""},
        {"typed and rubbed out, F10", [](Editor& e) { e.Key(Tab()).Type("A").Key(pc::Char_Key('\b')); },
         [](Editor& e) { e.Ext_Key(scan::F10); }, nullptr, ""},
        {"a digit the key field refuses, PgDn", [](Editor& e) { e.Type("7"); },
         [](Editor& e) { e.Ext_Key(scan::PgDn); }, "PROT_R.DAT Record #1 of 0", ""},
    };
    for (const Case& c : cases) {
        Editor e;
        e.Write_Table("PROT_R.DAT", {});
        Open_Upload(e);
        c.Typing(e);
        c.Ending(e);
        e.Run_Until_Waiting();
        if (c.Header) {
            EXPECT_EQ(e.Header(), c.Header) << c.Name;
        } else {
            // The table's header stands in row 11 from column 41, so blanks from column 40 to 79
            // show that the table's form is gone.
            EXPECT_EQ(e.Cells(11, 40, 79), std::string(40, ' ')) << c.Name << ": not back in the menu";
        }

        // The same keys are played in a fresh editor. Where the ending leaves the table open, the
        // further F10 saves it; where it already went back to the menu, the file must hold what
        // the ending itself left.
        Editor saved;
        saved.Write_Table("PROT_R.DAT", {});
        Open_Upload(saved);
        c.Typing(saved);
        c.Ending(saved);
        saved.Ext_Key(scan::F10).Key(Esc()).Key(Esc());
        EXPECT_EQ(saved.Run(), 0) << c.Name;
        EXPECT_EQ(saved.Table_File("PROT_R.DAT"), c.File) << c.Name;
    }
}

// The record number does not fall to 0 with the count: an emptied table shows the same "#1 of 0"
// as one that was opened empty.
TEST(Edit_Table, DeletingTheOnlyEntryShowsRecordOneOfZero) {
    Editor e;
    e.Write_Table("PROT_R.DAT", Numbered_Records(1));
    Open_Upload(e);
    Yes_To(e, scan::Alt_D);
    e.Run_Until_Waiting();
    EXPECT_EQ(e.Header(), "PROT_R.DAT Record #1 of 0");
    EXPECT_EQ(e.Description_Field(), std::string(31, ' '));
}

TEST(Edit_Table, TheHeaderLeavesNothingOfALongerOne) {
    struct Case {
        const char* Name;
        int Page_Down, Page_Up;
        const char* Header;
    };
    // Paging stops at both ends: 9 PgDn lead from entry 1 to 10, while 14 stop at 12. Going back
    // from 10 to 9 shortens the header from 27 to 26 characters, so without blanking the rest the
    // last 2 would stay and read "of 122".
    const Case cases[] = {
        {"entry 10", 9, 0, "PROT_R.DAT Record #10 of 12"},
        {"back from 10 to 9", 9, 1, "PROT_R.DAT Record #9 of 12"},
        {"past the last entry", 14, 0, "PROT_R.DAT Record #12 of 12"},
        {"before the first entry", 0, 2, "PROT_R.DAT Record #1 of 12"},
        {"up and down again", 11, 11, "PROT_R.DAT Record #1 of 12"},
    };
    for (const Case& c : cases) {
        Editor e;
        e.Write_Table("PROT_R.DAT", Numbered_Records(12));
        Open_Upload(e);
        e.Repeat(Ext(scan::PgDn), c.Page_Down).Repeat(Ext(scan::PgUp), c.Page_Up);
        e.Run_Until_Waiting();
        const std::string header = c.Header;
        EXPECT_EQ(e.Cells(11, 41, 79), header + std::string(39 - header.size(), ' ')) << c.Name;
        // The colour is checked under the text only, for "#10 of 12" columns 41 to 67.
        EXPECT_TRUE(e.Row_Attribute_Is(11, 41, 40 + static_cast<int>(header.size()), 0x0D)) << c.Name;
        // The column between the label's colon and the header stays blank.
        EXPECT_EQ(e.Cells(11, 39, 40), ": ") << c.Name;
    }
}

TEST(Edit_Table, TheFormShowsTheEntryInItsColours) {
    Editor e;
    e.Write_Table("PROT_S.DAT", {ts::Protocol('Z', "Zmodem", "DSZ.COM", "DSZ port %1 speed %2 sz %3")});
    // The menu starts on the upload table PROT_R.DAT; one Down reaches PROT_S.DAT and two reach
    // PROT_U.DAT.
    e.Ext_Key(scan::Down).Key(Enter());
    e.Run_Until_Waiting();
    EXPECT_EQ(e.Header(), "PROT_S.DAT Record #1 of 1");
    EXPECT_EQ(e.Key_Field(), "Z");
    EXPECT_EQ(e.File_Name_Field(), "DSZ.COM     ");
    EXPECT_EQ(e.Description_Field(), "Zmodem" + std::string(25, ' '));
    EXPECT_EQ(e.Command_Line_Field(), "DSZ port %1 speed %2 sz %3" + std::string(17, ' '));
    // The run starts in the key field (white on red); the others are yellow on black.
    EXPECT_EQ(e.screen_.Attribute(27, 13), 0x4F);
    // The spans match the field widths: 12, 31 and 43 columns. These helpers take the row first,
    // while the screen's own Character and Attribute take the column first, so (27, 13) above is
    // column 27 of row 13.
    EXPECT_TRUE(e.Row_Attribute_Is(14, 33, 44, 0x0E));
    EXPECT_TRUE(e.Row_Attribute_Is(15, 35, 65, 0x0E));
    EXPECT_TRUE(e.Row_Attribute_Is(16, 36, 78, 0x0E));
}

TEST(Edit_Table, AFullTableTakesNoMoreEntriesAndSavesByteForByte) {
    const std::vector<ProtocolRecord> fifteen = Numbered_Records(15);
    struct Case {
        const char* Name;
        int Page_Down;
        const char* Header;
    };
    // The refusal must not depend on the entry shown, and must not move away from it either, so it
    // is tried on the first and on the last entry.
    for (const Case c : {Case{"shown entry 1", 0, "PROT_R.DAT Record #1 of 15"},
                         Case{"shown entry 15", 14, "PROT_R.DAT Record #15 of 15"}}) {
        Editor e;
        e.Write_Table("PROT_R.DAT", fifteen);
        Open_Upload(e);
        e.Repeat(Ext(scan::PgDn), c.Page_Down);
        Yes_To(e, scan::Alt_A);
        e.Run_Until_Waiting();
        EXPECT_EQ(e.Header(), c.Header) << c.Name;
    }
    // A save without changes writes every record back as it was, the
    // bytes after each text's end included.
    Editor e;
    e.Write_Table("PROT_R.DAT", fifteen);
    Open_Upload(e);
    // The y has to be used up even though no entry is added. If it reached the key field, entry
    // 1's key would turn from A to Y and the comparison of bytes below would fail.
    Yes_To(e, scan::Alt_A);
    e.Ext_Key(scan::PgDn).Ext_Key(scan::F10).Key(Esc());
    EXPECT_EQ(e.Run(), 0);
    EXPECT_EQ(e.Table_File("PROT_R.DAT"), Table_Bytes(fifteen));
}

TEST(Edit_Table, DeletingMovesTheLaterEntriesDownAndShowsTheFirst) {
    const std::vector<ProtocolRecord> three = Numbered_Records(3);
    Editor e;
    e.Write_Table("PROT_R.DAT", three);
    Open_Upload(e);
    // Entry 2 is deleted, so that an entry before it and one after it show what moves. The form
    // then goes to entry 1 and not to the entry that took the freed place.
    e.Ext_Key(scan::PgDn);
    Yes_To(e, scan::Alt_D);
    e.Run_Until_Waiting();
    EXPECT_EQ(e.Header(), "PROT_R.DAT Record #1 of 2");
    EXPECT_EQ(e.Description_Field(), "Protocol 1" + std::string(21, ' '));

    Editor saved;
    saved.Write_Table("PROT_R.DAT", three);
    Open_Upload(saved);
    saved.Ext_Key(scan::PgDn);
    Yes_To(saved, scan::Alt_D);
    saved.Ext_Key(scan::F10).Key(Esc());
    EXPECT_EQ(saved.Run(), 0);
    // The old third record follows the first directly, and the file shrinks from 318 to 212 bytes,
    // with no stale record left at its end.
    EXPECT_EQ(saved.Table_File("PROT_R.DAT"), Table_Bytes({three[0], three[2]}));
}

TEST(Edit_Table, AQuestionAnsweredNoChangesNothing) {
    const std::vector<ProtocolRecord> two = Numbered_Records(2);
    Editor e;
    e.Write_Table("PROT_R.DAT", two);
    Open_Upload(e);
    // Both ways to decline are tried: n for the delete and a plain Enter for the append, so Enter
    // must count as no.
    e.Ext_Key(scan::PgDn).Ext_Key(scan::Alt_D).Type("n").Ext_Key(scan::Alt_A).Key(Enter());
    e.Run_Until_Waiting();
    EXPECT_EQ(e.Header(), "PROT_R.DAT Record #2 of 2");
    // The bottom row must be blank again, with nothing of a question left on it.
    EXPECT_EQ(e.Row(24), std::string(80, ' '));
}

TEST(Edit_Table, AnAddedEntryGoesAfterTheLastAndIsShown) {
    const std::vector<ProtocolRecord> three = Numbered_Records(3);
    Editor e;
    e.Write_Table("PROT_D.DAT", three);
    e.Ext_Key(scan::Up).Key(Enter());  // the batch download table
    Yes_To(e, scan::Alt_A);
    e.Type("k").Key(Tab()).Type("HSLINK.EXE").Key(Tab()).Type("HS/Link").Key(Tab()).Type("HSLINK -P%1 %3");
    // Paging away to entry 3 and back makes the form show the new entry as the table in memory
    // holds it, not just the echo of the typing.
    e.Ext_Key(scan::PgUp).Ext_Key(scan::PgDn);
    e.Run_Until_Waiting();
    EXPECT_EQ(e.Header(), "PROT_D.DAT Record #4 of 4");
    EXPECT_EQ(e.Key_Field(), "K");

    Editor saved;
    saved.Write_Table("PROT_D.DAT", three);
    // Up on the first menu line wraps round to the last one, the table PROT_D.DAT.
    saved.Ext_Key(scan::Up).Key(Enter());
    Yes_To(saved, scan::Alt_A);
    saved.Type("k").Key(Tab()).Type("HSLINK.EXE").Key(Tab()).Type("HS/Link").Key(Tab()).Type("HSLINK -P%1 %3");
    saved.Ext_Key(scan::F10).Key(Esc());
    EXPECT_EQ(saved.Run(), 0);
    EXPECT_EQ(saved.Table_File("PROT_D.DAT"),
              Table_Bytes({three[0], three[1], three[2], ts::Protocol('K', "HS/Link", "HSLINK.EXE", "HSLINK -P%1 %3")}));
}

TEST(Edit_Table, TheKeyFieldTakesALetterUpperCaseOrAHyphen) {
    struct Case {
        const char* Typed;
        char Stored;
    };
    // The entry starts with key A, so an A in the file means that the typed character was refused.
    // In "7x" the refused 7 must not stop the x after it from being taken.
    const Case cases[] = {{"q", 'Q'}, {"Z", 'Z'}, {"-", '-'}, {"7", 'A'}, {"7x", 'X'}, {" ", 'A'}};
    for (const Case& c : cases) {
        Editor e;
        e.Write_Table("PROT_R.DAT", Numbered_Records(1));  // key 'A'
        Open_Upload(e);
        e.Type(c.Typed).Ext_Key(scan::F10).Key(Esc());
        EXPECT_EQ(e.Run(), 0) << "typed \"" << c.Typed << "\"";
        EXPECT_EQ(e.Table_File("PROT_R.DAT")[0], c.Stored) << "typed \"" << c.Typed << "\"";
    }
}

TEST(Edit_Table, ADescriptionShows31CharactersAndKeeps30) {
    const std::string typed = "0123456789abcdefghijABCDEFGHIJ!";  // 31
    ProtocolRecord blank = ts::Protocol('X', "", "X.EXE", "X %3");
    Editor e;
    e.Write_Table("PROT_R.DAT", {blank});
    Open_Upload(e);
    // Down moves between fields as Tab does: two steps from the key field lead to the description.
    e.Ext_Key(scan::Down).Ext_Key(scan::Down).Type(typed);
    e.Run_Until_Waiting();
    EXPECT_EQ(e.Description_Field(), typed);

    Editor saved;
    saved.Write_Table("PROT_R.DAT", {blank});
    Open_Upload(saved);
    saved.Ext_Key(scan::Down).Ext_Key(scan::Down).Type(typed).Ext_Key(scan::F10).Key(Esc());
    EXPECT_EQ(saved.Run(), 0);
    // The 31st character, the "!", can be seen in the field but has no room in the record, so the
    // expected text ends with J.
    blank.Description.Assign(typed.substr(0, 30));
    EXPECT_EQ(saved.Table_File("PROT_R.DAT"), Table_Bytes({blank}));
}

TEST(Edit_Table, LeavingWithEscDropsEveryChange) {
    const std::vector<ProtocolRecord> two = Numbered_Records(2);
    Editor e;
    e.Write_Table("PROT_R.DAT", two);
    Open_Upload(e);
    // Both edits are finished by leaving the field, with PgDn and with the last Tab, so Esc has to
    // drop changes already taken over and not only a field still being typed in.
    e.Key(Tab()).Type("NEW1.EXE").Ext_Key(scan::PgDn).Key(Tab()).Type("NEW2.EXE").Key(Tab());
    e.Key(Esc()).Key(Enter());  // leave, then open the table again
    e.Run_Until_Waiting();
    EXPECT_EQ(e.Header(), "PROT_R.DAT Record #1 of 2");
    // The old name shows that opening the table again starts from the file and not from the
    // entries left in memory.
    EXPECT_EQ(e.File_Name_Field(), "DRV1.EXE    ");
    EXPECT_EQ(e.Table_File("PROT_R.DAT"), Table_Bytes(two));
}

TEST(Edit_Table, F10WritesEveryEditedEntryInOrder) {
    std::vector<ProtocolRecord> three = Numbered_Records(3);
    Editor e;
    e.Write_Table("PROT_U.DAT", three);
    e.Ext_Key(scan::Down).Ext_Key(scan::Down).Key(Enter());
    // Entry 1: the old file name rubbed out with Backspace, a new one typed.
    e.Key(Tab()).Repeat(pc::Char_Key('\b'), 8).Type("ONE.EXE");
    // Paging puts the cursor back in the key field, so the Up that follows wraps round to the
    // command line, the last field, where typing goes on at the end of the old text.
    e.Ext_Key(scan::PgDn).Ext_Key(scan::PgDn);
    // Entry 3: a longer command line, the cursor left in the field by F10.
    e.Ext_Key(scan::Up).Type(" %4 %5").Ext_Key(scan::F10);
    e.Key(Esc());
    EXPECT_EQ(e.Run(), 0);
    // The expected table is the starting one with just these two fields changed; entry 2, which
    // was only paged over, must come back as it was.
    three[0].FileName.Assign("ONE.EXE");
    three[2].CommandLine.Assign("DRV3 %1 %2 %3 %4 %5");
    EXPECT_EQ(e.Table_File("PROT_U.DAT"), Table_Bytes(three));
}

}  // namespace
}  // namespace protedit_testing
