// A table save whose final rename is refused: Unix has no other way to put
// the new table in place, so the save fails like any other fault (on
// Windows it goes on in place: pc/dos_host/windows/tests/windows_files_test.cpp).
#include <gtest/gtest.h>

#include "protedit/tests/table_save_fault_cases.h"

using namespace table_save_fault_cases;

namespace {

TEST(TableSaveFaults, ARefusedRenameFailsTheSaveAndKeepsTheOldFile) {
    Expect_Failed_Save_Keeps_The_Old_File(
        {"rename refused", Faults([](pc::Dos_Faults& f) { f.Rename_Fails = true; })});
}

}  // namespace
