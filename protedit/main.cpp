/*
 * Turns the command line into one of three ends: an answer printed at once, the full-screen table
 * editor, or a text command that exports, checks or imports the tables. Requests for information
 * are answered first, then the arguments are read and a bad command line is refused, and only
 * after that are the process and its backend started. Both kinds of work run through
 * pc::Run_Program on the same backend; they differ in the function handed to it.
 */
#include <string_view>

#include "pc/host_backend.h"
#include "pc/program.h"
#include "pc/usage.h"
#include "protedit/protedit.h"
#include "protedit/table_commands.h"

namespace {

// Info refers to this array, so it stands before it and at namespace scope, where it lives as long
// as the program.
constexpr std::string_view Commands[] = {"--export", "--check", "--import"};

// The texts are raw strings: a backslash in them prints as typed, and a closing parenthesis
// followed by a double quote would end them early. The limits they quote (15 entries, fields of
// 30, 12 and 60 characters) are written by hand and have to follow Max_Entries and ProtocolRecord.
constexpr pc::Program_Info Info{.Name = "protedit",
                                .Usage = R"(Usage: protedit [--help | /? | --version]
       protedit --export [FILE]   write the four tables as text to FILE (or -,
                                  standard output, the default)
       protedit --check FILE      say what an import of FILE would change
       protedit --import FILE     write the tables that FILE changes
FILE - is standard input for --check and --import.

Full-screen editor, at a terminal, of the four protocol tables of the
Brackwin board in the current directory: PROT_R.DAT (upload), PROT_S.DAT
(download), PROT_U.DAT, PROT_D.DAT (batch upload, download), in the data
directory that CONFIG.BBS names. CONFIG.BBS is only read; a table is written
only when F10 saves it, or an import changes it. Arguments that do not begin
with - are ignored (what a batch file passes; /? is --help), and so is
everything after --; an unknown option is refused.

The text: a section [PROT_R.DAT] (and so on) for each table, then one entry
a line, four fields separated by a TAB: key, description (30 characters),
file name (12), command line (60). Lines that begin with # are comments.
UTF-8 (text format 2), each character the code page 437 byte it shows on
the screen: a backslash is a backslash, so DOS paths are typed as they are;
a control byte is its glyph (1Bh is U+2190, the left arrow); the marks
U+2400 (00h), U+2420 (a field's last space), U+FF03 and U+FF3B (a key # or
[) carry what a glyph cannot. A table without a section is left as it is;
an entry that does not change keeps its bytes, and a table that does not
change is not written; a changed entry's key is a letter (stored upper case)
or -. An import reads the whole text first: any error, or a table it could
not write, and nothing is written. Texts of version 1.0.0 (\\ \t \xNN
escapes) are read as 1.0.0 read them.
  # Download Protocols
  [PROT_S.DAT]
  Z<TAB>Zmodem<TAB>DSZ.COM<TAB>C:\BBS\DSZ.COM port %1 speed %2 sz %3

Environment:
  BRACKWIN_DRIVE_<X>=<folder>  the host folder that is drive X: (when unset,
                               found from the current directory, the home)
)",
                                .Commands = Commands,
                                .Exit_Status = R"(Exit status:
  0    the menu was left        10   the form engine failed
  1    no terminal to draw on   100  CONFIG.BBS is of another version
  5    CONFIG.BBS cannot be read (standard error says why)
  1    --export, --check, --import: a table cannot be read (more than 15
       entries, no permission), or one that needed writing was not (could
       not be, for --check)
  64   a command line it does not take (an unknown option, a FILE missing
       or an argument too many): nothing was opened
  65   the text has errors, each on standard error as
       FILE:LINE: what is wrong
  66   the text cannot be read (standard input closed, no such file, longer
       than 1 MiB)
  74   standard output, or the FILE of --export, could not be written (the
       editor writes there only the rare lines before the screen is taken),
       or this answer
  203  out of memory
)",
                                .Backend_Settings = true};

}  // namespace

int main(int argc, char** argv) {
    // The answer opens no file, so it comes before the process start: with
    // standard output closed it fails instead of going to /dev/null.
    if (const auto answered = pc::Answer_Info_Request(argc, argv, Info, pc::Host_Backend_Help(Info.Name)))
        return *answered;
    const protedit::Command_Request request = protedit::Read_Command_Line(argc, argv);
    // An empty Problem means the arguments were accepted. The refusal comes ahead of Start_Process
    // and the backend, which keeps the promise of status 64 that nothing was opened.
    if (!request.Problem.empty()) return pc::Usage_Error(Info, request.Problem);
    pc::Start_Process("protedit");
    pc::Backend& backend = pc::Host_Backend();
    // With no text command, as for a plain "protedit", the editor runs; Protedit_Main ends through
    // pc::Halt(0) once the menu is left. With --check FILE this line is passed over.
    if (request.Command == protedit::Table_Command::None) return pc::Run_Program(backend, protedit::Protedit_Main);
    // The text commands never take the screen: the backend only carries
    // their lines.
    protedit::Choose_Table_Command(request);
    // Table_Command_Main is handed over without the request, so Choose_Table_Command has to come
    // first.
    return pc::Run_Program(backend, protedit::Table_Command_Main);
}
