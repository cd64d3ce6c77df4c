// protedit's second way in, without the screen: --export, --check and
// --import of the four tables as text (protedit/table_text.h), with the same
// file rules as the editor's F10.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>

#include "pc/text_commands.h"
#include "protedit/table_text.h"

namespace protedit {

enum class Table_Command : std::uint8_t { None, Export, Check, Import };

struct Command_Request {
    Table_Command Command = Table_Command::None;
    std::string File = "-";  // a host path; "-" standard input or output
    std::string Problem;     // not empty: the command line is refused, and why
};

// The exit codes of the commands beside the editor's.
constexpr int Exit_Table_Failed = 1;  // a table could not be read, or one that needed writing was not written
using pc::Exit_No_Text;
using pc::Exit_Text_Error;

// The longest text read: far more than four full tables in any spelling.
constexpr std::size_t Max_Text_Bytes = 1 << 20;

// What the command line asks for: no command (the editor), or one of the
// three with its FILE. A command must be the first argument and takes
// nothing after its FILE.
Command_Request Read_Command_Line(int argc, const char* const* argv);

// The command that Table_Command_Main runs.
void Choose_Table_Command(const Command_Request& request);
// The program body of a command: CONFIG.BBS as the editor loads it, then the
// command; it ends the program with its exit code and never takes the screen.
void Table_Command_Main();

// The steps of --import, apart so that what happens between them can be
// tested: Plan_Import reads the text's tables and decides (false when one
// of them cannot be read), Apply_Import writes those that changed and gives
// the exit code.
bool Plan_Import(const Parsed_Text& text);
int Apply_Import();

}  // namespace protedit
