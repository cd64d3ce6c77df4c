// What the tests of mkstrings' text commands share (prompt_commands_test.cpp
// on every host, prompt_commands_unix_test.cpp on Unix): prompt records as
// bytes, the defaults, a folder with a CONFIG.BBS, and the import's steps
// in-process with something between the plan and the writes.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "mkstrings/prompt_commands.h"
#include "pc/dos_faults.h"
#include "pc/halt.h"
#include "pc/backends/headless/headless.h"
#include "pc/program.h"
#include "testing/board_files.h"
#include "testing/temp_dir.h"

namespace prompt_commands_cases {

using namespace testing_support;

inline constexpr std::size_t Record = sizeof(PromptRecord);

inline std::string Records(std::size_t first, std::size_t last, const std::string& text) {
    std::string bytes;
    for (std::size_t n = first; n <= last; ++n) bytes += Bytes_Of(Prompt(text + " " + std::to_string(n) + ": "));
    return bytes;
}

inline std::string Defaults(std::size_t count = Prompt_Count) {
    Build_Prompt_Table();
    std::string bytes;
    for (std::size_t k = 1; k <= count; ++k) bytes += Bytes_Of(PromptTable[k]);
    return bytes;
}

class Prompt_Commands : public ::testing::Test {
protected:
    void SetUp() override { Write_File("CONFIG.BBS", "the board's configuration"); }
    Temp_Dir dir;
};

struct Outcome {
    int Code;
    std::string Out, Err;
};

// The import in-process: the text planned, then `between` (another
// program's change, or the faults of a failing disk), then the writes.
inline Outcome Import_In_Process(const std::string& text, void (*between)()) {
    static std::string Text;
    static void (*Between)();
    Text = text;
    Between = between;
    pc::Headless_Backend headless;
    const int code = pc::Run_Program(headless, [] {
        if (!mkstrings::Plan_Import(mkstrings::Parse_Prompts(Text))) pc::Halt(1);
        Between();
        const int result = mkstrings::Apply_Import();
        pc::Set_Dos_Faults({});
        pc::Halt(result);
    });
    return {code, std::string(headless.Line_Output()), std::string(headless.Error_Output())};
}

}  // namespace prompt_commands_cases
