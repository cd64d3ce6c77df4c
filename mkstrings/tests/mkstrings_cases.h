// What mkstrings' tests share (mkstrings_test.cpp on every host,
// mkstrings_unix_test.cpp on Unix): the default prompts as bytes, a
// board's own prompts, and mkstrings run on the headless backend in a board
// home.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "mkstrings/mkstrings.h"
#include "pc/backends/headless/headless.h"
#include "pc/program.h"
#include "testing/board_files.h"
#include "testing/temp_dir.h"

namespace mkstrings_cases {

inline constexpr std::size_t Record = sizeof(PromptRecord);

inline std::string Defaults_From(std::size_t first_record) {
    Build_Prompt_Table();
    std::string bytes;
    for (std::size_t k = first_record + 1; k <= Prompt_Count; ++k) bytes += testing_support::Bytes_Of(PromptTable[k]);
    return bytes;
}

inline std::string Custom_Records(std::size_t n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) bytes += testing_support::Bytes_Of(testing_support::Prompt("|15My own prompt " + std::to_string(i + 1) + ": "));
    return bytes;
}

struct Outcome {
    int Code;
    std::string Out;
    std::string Err;
};

inline Outcome Run_Mkstrings() {
    pc::Headless_Backend headless;
    const int code = pc::Run_Program(headless, Mkstrings_Main);
    return {code, std::string(headless.Line_Output()), std::string(headless.Error_Output())};
}

class Mkstrings_Test : public ::testing::Test {
protected:
    void SetUp() override {
        Build_Prompt_Table();
        // The board's home: mkstrings only looks whether the file is there.
        testing_support::Write_File("CONFIG.BBS", "the board's configuration");
    }
    testing_support::Temp_Dir dir;
};

}  // namespace mkstrings_cases
