// The table menu and the program's start and end, run in-process on the
// headless backend.
#include <gtest/gtest.h>

#include "protedit/screen_image.h"
#include "protedit/tests/protedit_fixture.h"

namespace protedit_testing {
namespace {

// Index 0 is a filler, so that the index is the entry number. Each text is padded to 26
// characters, the width of columns 4 to 29 that Expect_Highlight compares.
constexpr const char* Entry_Texts[5] = {"", " Upload Protocols         ", " Download Protocols       ",
                                        " Batch Upload Protocols   ", " Batch Download Protocols "};

// Every entry shows its text, the highlighted one in 1Fh and the others in
// 09h. (The leading blank of an entry not yet drawn over keeps the picture's
// dark grey; a blank shows the same in either colour.)
void Expect_Highlight(const Editor& e, int highlighted, const std::string& what) {
    for (int entry = 1; entry <= 4; ++entry) {
        const int row = entry + 2;
        EXPECT_EQ(e.Cells(row, 4, 29), Entry_Texts[entry]) << what << ", entry " << entry;
        if (entry == highlighted) {
            EXPECT_TRUE(e.Row_Attribute_Is(row, 4, 29, 0x1F)) << what << ", entry " << entry << " not highlighted";
        } else {
            EXPECT_TRUE(e.Row_Attribute_Is(row, 5, 29, 0x09)) << what << ", entry " << entry << " not plain";
        }
    }
    // The picture's brackets around the entries stay as drawn.
    EXPECT_EQ(e.Cells(3, 1, 3), "\xB3 [") << what;
    EXPECT_EQ(e.Cells(3, 30, 32), "] \xB3") << what;
}

TEST(Table_Menu, StartsOnThePictureWithTheFirstEntryHighlighted) {
    Editor e;
    e.Run_Until_Waiting();
    Expect_Highlight(e, 1, "at start");
    EXPECT_NE(e.Row(5).find("Brackwin Protocol Editor v1.0"), std::string::npos);
    // Rows the picture does not reach show the blue-on-black clear screen.
    EXPECT_EQ(e.Row(24), std::string(80, ' '));
    EXPECT_TRUE(e.Row_Attribute_Is(24, 1, 80, 0x01));
}

TEST(Table_Menu, MovesWrapAroundAndOtherKeysDoNothing) {
    struct Move {
        int Columns, Rows;
    };
    struct Case {
        const char* Name;
        std::vector<pc::Keystroke> Keys;
        std::vector<Move> Mouse;
        int Highlighted;
    };
    // Each case starts on entry 1. Up wraps to 4, and four Downs go 2, 3, 4 and back to 1. With
    // the mouse, three rows down make a single step to entry 2, one row down is too little to
    // move, and one row up already wraps to 4.
    const Case cases[] = {
        {"Up on entry 1", {Ext(scan::Up)}, {}, 4},
        {"Down once", {Ext(scan::Down)}, {}, 2},
        {"Down on entry 4", {Ext(scan::Down), Ext(scan::Down), Ext(scan::Down), Ext(scan::Down)}, {}, 1},
        {"Up twice", {Ext(scan::Up), Ext(scan::Up)}, {}, 3},
        {"Up then Down", {Ext(scan::Up), Ext(scan::Down)}, {}, 1},
        {"Left, Right, PgDn, letters, Tab, F1",
         {Ext(scan::Left), Ext(scan::Right), Ext(scan::PgDn), pc::Char_Key('x'), pc::Char_Key('Q'), Tab(),
          Ext(0x3B)},
         {},
         1},
        {"mouse moved up", {}, {{0, -1}}, 4},
        {"mouse moved down three rows", {}, {{0, 3}}, 2},
        {"mouse moved one row down", {}, {{0, 1}}, 1},
        {"mouse moved left and right", {}, {{-3, 0}, {3, 0}}, 1},
    };
    for (const Case& c : cases) {
        Editor e;
        for (const pc::Keystroke& k : c.Keys) e.Key(k);
        for (const Move& m : c.Mouse) e.Mouse_Move(m.Columns, m.Rows);
        e.Run_Until_Waiting();
        Expect_Highlight(e, c.Highlighted, c.Name);
    }
}

// Typed characters whose codes are those of the menu's mouse codes neither
// move, open nor leave: each is followed by Down, which must find entry 1.
TEST(Table_Menu, TypedCharactersNeverActAsTheMouse) {
    const struct {
        const char* Name;
        std::uint8_t Typed;
    } cases[] = {{"\x80, mouse up", 0x80}, {"\x81, mouse down", 0x81}, {"\x84, right button", 0x84},
                 {"\x85, left button", 0x85}, {"\xC8, Up", 0xC8}, {"\xD0, Down", 0xD0}};
    for (const auto& c : cases) {
        Editor e;
        // Table 1 gets a record, so that a byte taken for the left button would open a table with
        // a header to show, which the last check would catch.
        e.Write_Table("PROT_R.DAT", Numbered_Records(1));
        // The Down tells the outcomes apart. From entry 1 it ends on 2; had the byte acted as Up
        // (to 4), it would wrap to 1, and had it acted as Down (to 2), it would end on 3.
        e.Key({c.Typed, 0}).Ext_Key(scan::Down);
        e.Run_Until_Waiting();
        Expect_Highlight(e, 2, c.Name);
        EXPECT_EQ(e.Header(), "") << c.Name << ": no table was opened";
    }
}

TEST(Table_Menu, ComingBackFromATableRedrawsThePictureAndKeepsTheChoice) {
    Editor e;
    e.Write_Table("PROT_U.DAT", Numbered_Records(2));
    // Two Downs lead to entry 3, whose file is PROT_U.DAT; Enter opens it and Esc returns. A menu
    // that started afresh would highlight entry 1.
    e.Ext_Key(scan::Down).Ext_Key(scan::Down).Key(Enter()).Key(Esc());
    e.Run_Until_Waiting();
    Expect_Highlight(e, 3, "back from table 3");
    // The header and the fields are gone: the picture's blanks are back.
    EXPECT_EQ(e.Cells(11, 40, 79), std::string(40, ' '));
    // Blanks left in a table's colours would pass the text check above, so the attribute is
    // compared as well.
    EXPECT_TRUE(e.Row_Attribute_Is(11, 40, 79, 0x06));
    for (int row = 13; row <= 16; ++row) {
        EXPECT_EQ(e.Cells(row, 36, 79), std::string(44, ' ')) << "row " << row;
        EXPECT_TRUE(e.Row_Attribute_Is(row, 36, 79, 0x06)) << "row " << row;
    }
}

TEST(Table_Menu, EnterAndTheLeftButtonOpenTheHighlightedTable) {
    struct Case {
        const char* Name;
        bool Mouse;
    };
    for (const Case c : {Case{"Enter", false}, Case{"left button", true}}) {
        Editor e;
        e.Write_Table("PROT_S.DAT", Numbered_Records(3));
        // Moving to entry 2 first shows that the highlighted table is opened, not simply the
        // first.
        e.Ext_Key(scan::Down);
        if (c.Mouse)
            e.Click(1);
        else
            e.Key(Enter());
        e.Run_Until_Waiting();
        EXPECT_EQ(e.Header(), "PROT_S.DAT Record #1 of 3") << c.Name;
    }
}

TEST(Table_Menu, EscOrTheRightButtonLeaveWithTheBanner) {
    struct Case {
        const char* Name;
        bool Mouse;
    };
    for (const Case c : {Case{"Esc", false}, Case{"right button", true}}) {
        Editor e;
        if (c.Mouse)
            e.Click(2);
        else
            e.Key(Esc());
        EXPECT_EQ(e.Run(), 0) << c.Name;
        // The text takes 30 bytes with E1h as its last, so 50 blanks fill the 80 columns. On row 2
        // the notice must not exceed 80 characters, because the subtraction is unsigned.
        EXPECT_EQ(e.Row(1), std::string("Brackwin Protocol Editor v1.0\xE1") + std::string(50, ' ')) << c.Name;
        EXPECT_EQ(e.Row(2), std::string(Maker_Notice) + std::string(80 - Maker_Notice.size(), ' ')) << c.Name;
        for (int row = 1; row <= 25; ++row) {
            if (row > 2) {
                EXPECT_EQ(e.Row(row), std::string(80, ' ')) << c.Name << ", row " << row;
            }
            EXPECT_TRUE(e.Row_Attribute_Is(row, 1, 80, 0x09)) << c.Name << ", row " << row;
        }
        // The shell's prompt follows on row 3.
        EXPECT_EQ(e.screen_.Last_Frame().Cursor_Row, 3) << c.Name;
        EXPECT_EQ(e.screen_.Last_Frame().Cursor_Column, 1) << c.Name;
    }
}

TEST(Start_Up, ABadConfigurationEndsTheProgramBeforeTheScreen) {
    struct Case {
        const char* Name;
        bool Present;
        std::uint8_t Version;
        int Exit_Code;
    };
    // The 69 of the missing file is not used. A missing file must give exit code 5, and version 68
    // must give 100.
    for (const Case c : {Case{"missing", false, 69, 5}, Case{"version 68", true, 68, 100}}) {
        Editor e;
        // The path is relative, so the test relies on the current directory being the one where
        // the program looks for its configuration.
        std::filesystem::remove("CONFIG.BBS");
        if (c.Present) ts::Write_File("CONFIG.BBS", ts::Config_File(Protedit_Config_Size, c.Version, "DATA\\", ""));
        // Esc is queued so that a program that did reach the menu would leave it with code 0 and
        // fail the check, not wait for a key.
        e.Key(Esc());
        EXPECT_EQ(e.Run(), c.Exit_Code) << c.Name;
        EXPECT_FALSE(e.screen_.Screen_Was_Taken()) << c.Name;
        EXPECT_FALSE(std::filesystem::exists(e.Data("PROT_R.DAT"))) << c.Name;
    }
}

}  // namespace
}  // namespace protedit_testing
