// The main of every unit test binary: each test starts and ends with the file
// layer as a program finds it (no drive noted, no faults, the host's own
// calls), whatever the test before it left, so that a test that fails half
// way through does not hand its failing disk to the next one.
#include <gtest/gtest.h>

#include "pc/dos_faults.h"

namespace {

class File_Layer_Reset final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { pc::Reset_Dos_For_Test(); }
    void OnTestEnd(const ::testing::TestInfo&) override { pc::Reset_Dos_For_Test(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new File_Layer_Reset);
    return RUN_ALL_TESTS();
}
