// What the configuration's tests share (config_test.cpp on every host,
// config_unix_test.cpp on Unix): CONFIG.BBS loaded by a program run on the
// headless backend, what it says and the exit code.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "config/config.h"
#include "pc/backends/headless/headless.h"
#include "pc/program.h"
#include "testing/board_files.h"
#include "testing/temp_dir.h"

namespace config_cases {

inline std::size_t Size_For_Run = Sigreset_Config_Size;

inline void Load_Body() {
    Init_Config(Size_For_Run);
    Load_Config();
}

struct Outcome {
    int Code;
    std::string Out, Err;
};

inline Outcome Load(std::size_t record_size) {
    Size_For_Run = record_size;
    pc::Headless_Backend headless;
    const int code = pc::Run_Program(headless, Load_Body);
    return {code, std::string(headless.Line_Output()), std::string(headless.Error_Output())};
}

inline const std::string Not_Found = "CONFIG.BBS not found!  Please run CONFIG.EXE to setup Brackwin!\n";

inline std::string Mismatch(const std::string& file, const std::string& version) {
    return "\nAccording to the version code in " + file + ", your system was set up using\n"
           "Brackwin version 0." + version + ", the current version is 0.69\n\n"
           "If you do not have a configuration conversion program, you must\n"
           "delete " + file + " and redo your configuration!\n";
}

class Config_Test : public ::testing::Test {
protected:
    testing_support::Temp_Dir dir;
};

}  // namespace config_cases
