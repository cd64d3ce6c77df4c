/*
 * Checks a command's FILE argument, moves its text in or out whole, and words the messages. A bad
 * argument comes back as a string for the caller to report, while a failed read or write is
 * reported here and halts the program, so callers handle no failure of their own. Read and write
 * messages take the file's name from Text_Name, which turns "-" into the stream's name.
 */
#include "pc/text_commands.h"

#include "pc/crt.h"
#include "pc/glyph_text.h"
#include "pc/halt.h"
#include "pc/program.h"
#include "pc/text_files.h"

namespace pc {

std::string Text_Name(std::string_view file, bool output) {
    if (file != "-") return Printable(file);
    return output ? "(standard output)" : "(standard input)";
}

std::string File_Argument_Problem(std::string_view command, std::string_view file) {
    // Tested first, because the next check reads file[0].
    if (file.empty()) return std::string(command) + " needs a FILE, not an empty name";
    if (file[0] == '-' && file != "-")
        return std::string(command) + " takes a FILE, not the option " + std::string(file) +
               " (name a file that begins with - as ./" + std::string(file) + ")";
    return {};
}

std::string Read_Command_Text(std::string_view program, std::string_view file, std::size_t max_bytes, int exit_code) {
    std::string bytes;
    const Text_File_Outcome read = Read_Text_File(file, max_bytes, bytes);
    if (!read.Ok) {
        Error_Line_Utf8(std::string(program) + ": cannot read " + Text_Name(file) + ": " + read.Reason);
        Halt(exit_code);
    }
    return bytes;
}

void Write_Command_Text(std::string_view program, std::string_view file, std::string_view text) {
    const Text_File_Outcome written = Write_Text_File(file, text);
    if (!written.Ok) {
        Error_Line_Utf8(std::string(program) + ": cannot write " + Text_Name(file, true) + ": " + written.Reason);
        Halt(Exit_Output_Lost);
    }
}

void Text_Fault_Line(std::string_view name, std::size_t line, std::string_view what) {
    std::string text(name);
    if (line > 0) {
        text += ':';
        text += std::to_string(line);
    }
    text += ": ";
    text += what;
    Error_Line_Utf8(text);
}

}  // namespace pc
