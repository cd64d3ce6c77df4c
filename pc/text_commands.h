// What the programs' text commands (protedit's and mkstrings' --export,
// --check, --import) share around their texts: the FILE argument, the
// text's name in messages, reading and writing it whole with the program's
// message and exit code when that cannot be done, and a fault's line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

// The exit codes of the text commands, the same in every program.
constexpr int Exit_Text_Error = 65;  // the text has errors (each listed as FILE:LINE: what)
constexpr int Exit_No_Text = 66;     // the text file cannot be read

// The text's name in messages: FILE as given (a control character in it as
// its glyph, pc::Printable), "-" as grep names standard input or output.
std::string Text_Name(std::string_view file, bool output = false);

// Why FILE is refused as the argument of `command` ("" when it is taken):
// an empty name, or an option (a name that begins with '-', other than "-").
std::string File_Argument_Problem(std::string_view command, std::string_view file);

// The command's text, whole (pc::Read_Text_File, at most max_bytes). When it
// cannot be had: "<program>: cannot read <name>: <reason>" on standard error
// and the program ends with exit_code.
std::string Read_Command_Text(std::string_view program, std::string_view file, std::size_t max_bytes, int exit_code);

// Writes the text whole (pc::Write_Text_File). When it cannot:
// "<program>: cannot write <name>: <reason>" on standard error and the
// program ends with Exit_Output_Lost.
void Write_Command_Text(std::string_view program, std::string_view file, std::string_view text);

// One fault of a text on standard error: "NAME:LINE: what", or "NAME: what"
// for line 0 (the text as a whole).
void Text_Fault_Line(std::string_view name, std::size_t line, std::string_view what);

// Every fault listed (each with Line and What) and the count of those not
// listed, on standard error, for the text of FILE.
template <class Faults>
void Report_Text_Faults(std::string_view file, const Faults& faults, std::size_t unlisted) {
    const std::string name = Text_Name(file);
    for (const auto& fault : faults) Text_Fault_Line(name, fault.Line, fault.What);
    if (unlisted > 0) Text_Fault_Line(name, 0, std::to_string(unlisted) + " more errors not listed");
}

}  // namespace pc
