// mkstrings --import in-process on a disk that fails while it writes, on
// every host (the commands through the real program: prompt_commands_unix_test.cpp).
#include "mkstrings/prompt_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mkstrings/tests/prompt_commands_cases.h"
#include "pc/dos_faults.h"
#include "testing/board_files.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using namespace prompt_commands_cases;

namespace {

// A disk that fails while the import writes: what it wrote is put back where
// it can be, so the file is as it was, the tail after its last record
// included; where it cannot, the message says so.
TEST_F(Prompt_Commands, AFailingWriteIsPutBackOrSaid) {
    struct Case {
        const char* what;
        std::string before, text;
        void (*faults)();
        std::string err;
        std::string after;
    };
    const std::string mine = Records(1, 100, "mine");
    std::string half = mine;
    half.replace(2 * Record, Record, Bytes_Of(Prompt("three")));
    const Case cases[] = {
        {"disk full while adding", mine + "a tail", "3\tthree\n200\tlast\n",
         [] {
             pc::Dos_Faults full;  // no room beyond record 150
             full.Write_Fails_At = 150 * Record;
             pc::Set_Dos_Faults(full);
         },
         "mkstrings: STRINGS.DAT was not written: cannot add prompts 101-200: disk full; it is as it was\n",
         mine + "a tail"},
        {"a disk that fails for good after the first record", mine, "3\tthree\n7\tseven\n",
         [] {
             pc::Dos_Faults broken;
             broken.Writes_Before_Failure = 1;
             pc::Set_Dos_Faults(broken);
         },
         "mkstrings: STRINGS.DAT was not written: cannot write prompt 7: disk write error; it could not be put back "
         "as it was: compare mkstrings --export with the text\n",
         half},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("STRINGS.DAT");
        Write_File("STRINGS.DAT", c.before);
        const Outcome run = Import_In_Process(c.text, c.faults);
        EXPECT_EQ(run.Code, 1);
        EXPECT_EQ(run.Err, c.err);
        EXPECT_TRUE(Read_File("STRINGS.DAT") == c.after);
    }
}

}  // namespace
