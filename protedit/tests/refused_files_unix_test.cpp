// A table whose name leads to another table's file (a DataDir whose length
// cuts the names to one, or links of the Unix host) is not opened (what every
// host does with saves that fail and tables refused: refused_files_test.cpp).
#include <gtest/gtest.h>

#include "console/keys.h"
#include "protedit/tests/protedit_fixture.h"

namespace protedit_testing {
namespace {

// Table names that lead to one file (a DataDir whose length cuts them to
// one name, or links): the table is not opened, nothing is made, and a table
// with a file of its own opens as ever.
TEST(Refused_Table, WhoseNameLeadsToAnothersFileIsNotOpened) {
    const std::string xs(68, 'X');
    struct Case {
        const char* Name;
        void (*Arrange)(Editor&);
        const char* Message;
        bool Others_Open;  // PROT_U.DAT has a file of its own
    };
    const Case cases[] = {
        {"a DataDir of 74 characters",
         [](Editor& e) {
             const std::string xs(68, 'X');
             std::filesystem::create_directories(e.Data(xs));
             ts::Write_File("CONFIG.BBS",
                            ts::Config_File(Protedit_Config_Size, Config_Version, "DATA\\" + xs + "\\", ""));
         },
         "DataDir is 74 characters long: the four names cut to one file.  Press a key.", false},
        {"PROT_S.DAT a link to PROT_R.DAT",
         [](Editor& e) {
             e.Write_Table("PROT_R.DAT", Numbered_Records(2));
             std::filesystem::create_symlink("PROT_R.DAT", e.Data("PROT_S.DAT"));
         },
         "PROT_R.DAT and PROT_S.DAT are one file (links).  Press a key.", true},
        {"PROT_S.DAT a second name of PROT_R.DAT",
         [](Editor& e) {
             e.Write_Table("PROT_R.DAT", Numbered_Records(2));
             std::filesystem::create_hard_link(e.Data("PROT_R.DAT"), e.Data("PROT_S.DAT"));
         },
         "PROT_R.DAT and PROT_S.DAT are one file (links).  Press a key.", true},
    };
    for (const Case& c : cases) {
        {
            Editor e;
            c.Arrange(e);
            e.Key(Enter());
            e.Run_Until_Waiting();
            Expect_Prompt_Row(e, c.Message, c.Name);
            EXPECT_EQ(e.Cells(11, 40, 79), std::string(40, ' ')) << c.Name;
        }
        Editor e;
        c.Arrange(e);
        const std::string before = e.Table_File("PROT_R.DAT");
        // Past the notice, to the batch upload table.
        e.Key(Enter()).Ext_Key(scan::F10).Ext_Key(scan::Down).Ext_Key(scan::Down).Key(Enter());
        e.Run_Until_Waiting();
        if (c.Others_Open) {
            EXPECT_EQ(e.Header(), "PROT_U.DAT Record #1 of 0") << c.Name;
            EXPECT_EQ(e.Table_File("PROT_R.DAT"), before) << c.Name;
        } else {
            Expect_Prompt_Row(e, c.Message, c.Name);
            EXPECT_TRUE(std::filesystem::is_empty(e.Data(xs))) << c.Name << ": a table file was made";
        }
    }
}

}  // namespace
}  // namespace protedit_testing
