// mkstrings' commands beside its plain run: --export, --check and --import
// of the prompts as text (mkstrings/prompt_text.h), and --show, the prompts
// in the board's colours. None takes the screen or reads CONFIG.BBS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mkstrings/prompt_text.h"
#include "pc/text_commands.h"

namespace mkstrings {

enum class Prompt_Command : std::uint8_t { None, Export, Check, Import, Show };

struct Command_Request {
    Prompt_Command Command = Prompt_Command::None;
    bool Defaults = false;             // --defaults: the built-in prompts instead of STRINGS.DAT
    std::string File = "-";            // a host path; "-" standard input or output
    std::vector<std::size_t> Numbers;  // --show's prompts, in the order asked; empty: all
    std::string Problem;               // not empty: the command line is refused, and why
};

// The exit codes of the commands beside the plain run's.
using pc::Exit_No_Text;
using pc::Exit_Text_Error;

// The longest text read: every prompt a text may name, in any spelling.
constexpr std::size_t Max_Text_Bytes = 4 << 20;

// What the command line asks for: the plain run (no command), or one of the
// four with what follows it. A command must be the first argument.
Command_Request Read_Command_Line(int argc, const char* const* argv);

// The command that Prompt_Command_Main runs.
void Choose_Prompt_Command(const Command_Request& request);
// The program body of a command; it ends the program with its exit code.
void Prompt_Command_Main();

// The steps of --import, apart so that what happens between them can be
// tested: Plan_Import reads STRINGS.DAT and decides what the text changes
// (false, said on standard error, when the file cannot be read),
// Apply_Import writes the records that change and gives the exit code.
bool Plan_Import(const Parsed_Prompts& text);
int Apply_Import();

}  // namespace mkstrings
