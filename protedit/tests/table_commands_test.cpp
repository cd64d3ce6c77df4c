// protedit --import in-process, on every host: the race it guards against,
// another program writing a table between the plan and the write (the
// commands through the real program, run by the Unix host's child-process
// harness: table_commands_unix_test.cpp).
#include "protedit/table_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/config.h"
#include "pc/halt.h"
#include "pc/backends/headless/headless.h"
#include "pc/program.h"
#include "protedit/table_text.h"
#include "protedit/tests/table_commands_cases.h"
#include "testing/board_files.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using namespace table_commands_cases;

namespace protedit {
namespace {

class Table_Commands_Test : public ::testing::Test {
protected:
    Temp_Dir dir;

    void SetUp() override {
        fs::create_directories("DATA");
        Write_File("CONFIG.BBS", Config_File(Protedit_Config_Size, 69, "DATA\\", "", 0x11));
    }
};

// The race --import guards against, in-process: another program writes a
// table between the plan and the write.
std::string Race_Text;
int Race_Code = -1;

// Does in one process what --import does, with the other program's write placed exactly between
// the two steps, which a child process could not be timed to do. It takes no arguments, so the
// text comes in through Race_Text. Apply_Import takes none either and works from what Plan_Import
// left behind.
void Import_With_A_Write_Between() {
    Init_Config(Protedit_Config_Size);
    Load_Config();
    const Parsed_Text parsed = Parse_Text(Race_Text);
    // A plan that fails ends with 99 rather than the Exit_Table_Failed the test expects, so that
    // it is not mistaken for the refused write.
    if (!Plan_Import(parsed)) pc::Halt(99);
    // One record in place of three, so the file differs from the planned one in size as well as
    // content.
    Write_File("DATA/PROT_R.DAT", Record_Bytes(Protocol('O', "Other program", "", "")));
    Race_Code = Apply_Import();
    pc::Halt(Race_Code);
}

TEST_F(Table_Commands_Test, ATableChangedBetweenThePlanAndTheWriteIsNotOverwritten) {
    Make_Board();
    Race_Text = "[PROT_R.DAT]\nA\ta\t\t\n[PROT_S.DAT]\nB\tb\t\t\n";
    pc::Headless_Backend backend;
    EXPECT_EQ(pc::Run_Program(backend, Import_With_A_Write_Between), Exit_Table_Failed);
    EXPECT_EQ(Read_File("DATA/PROT_R.DAT"), Record_Bytes(Protocol('O', "Other program", "", "")));
    EXPECT_EQ(Read_File("DATA/PROT_S.DAT"), Record_Bytes(Protocol('B', "b", "", "")));
    EXPECT_NE(backend.Error_Output().find(Shown_In_Board("DATA\\PROT_R.DAT", "DATA/PROT_R.DAT") +
                                          " was not written: another program changed it"),
              std::string::npos)
        << backend.Error_Output();
}

}  // namespace
}  // namespace protedit
