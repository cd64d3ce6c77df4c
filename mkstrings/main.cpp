/*
 * Settles the command line before any prompt file is touched, then runs one of two program bodies.
 * Requests for information are answered first, and a faulty command line is refused next. With no
 * prompt command the run completes STRINGS.DAT; otherwise the parsed request is stored for the
 * command body, which picks it up from there. Both bodies run under pc::Run_Program, whose result
 * becomes the exit code.
 */
#include <string_view>

#include "mkstrings/mkstrings.h"
#include "mkstrings/prompt_commands.h"
#include "pc/host_backend.h"
#include "pc/program.h"
#include "pc/usage.h"

namespace {

// Read_Command_Line matches the same four names in a table of its own. A name added only here
// would come back from it as None, and main would then go on to complete STRINGS.DAT.
constexpr std::string_view Commands[] = {"--export", "--check", "--import", "--show"};

// The raw strings keep their line breaks and columns as typed. The 181 and the exit codes in them
// are plain text, so a change to Prompt_Count or Exit_Prompt_File_Error has to be repeated here by
// hand.
constexpr pc::Program_Info Info{.Name = "mkstrings",
                                .Usage = R"(Usage: mkstrings [--help | /? | --version]
       mkstrings --export [--defaults] [FILE]  write the prompts as text to
                                  FILE (or -, standard output, the default);
                                  --defaults: the 181 built-in prompts
       mkstrings --check FILE     say what an import of FILE would change
       mkstrings --import FILE    write the prompts that FILE changes
       mkstrings --show [--defaults] [N | N-M ...]  the prompts (all, or
                                  those named) in the board's colours
FILE - is standard input for --check and --import.

With no option: creates the prompt file STRINGS.DAT of the Brackwin board in
the current directory, or completes a shorter one, with the 181 default
prompts. It only appends: prompts already in the file are never changed. It
reads no configuration, no settings and prints nothing; only when there is
no CONFIG.BBS in the current directory does it say on standard error which
file it made or completed there. Arguments that do not begin with - are
ignored (what a batch file passes; /? is --help), and so is everything
after --; an unknown option is refused.

The text: one prompt a line, its number, a TAB and its text, each character
its code page 437 byte as the board's screen shows it; a blank that ends a
prompt is written as ␠, a zero byte as ␀. Lines that begin with # are
comments. A text may hold every prompt or some; an import writes only the
records of prompts whose text changes, adds records up to the highest
number named, and reads the whole text first: any error, and nothing is
written.
  27<TAB>|15■|07■|08■|B1|09▌ |15Stroke Me! |09▐|B0|08■|07■|15■

--show colours |00 to |15 as the board does and shows every other code dim,
on a terminal that has colours (not with NO_COLOR set); elsewhere it
writes the prompts as they are.
)",
                                .Commands = Commands,
                                .Exit_Status = R"(Exit status:
  0    done: STRINGS.DAT holds at least 181 prompts (with no option)
  1    STRINGS.DAT lacks prompts and cannot be opened for writing, created
       or written; for a command: it cannot be read, or an import could
       not write it (standard error says why)
  64   a command line it does not take (an unknown option, a FILE missing
       or an argument too many): nothing was done
  65   the text has errors, each on standard error as FILE:LINE: what
  66   the text cannot be read (standard input closed, no such file)
  74   standard output, or the FILE of --export, could not be written, or
       this answer
)"};

}  // namespace

int main(int argc, char** argv) {
    // The answer opens no file, so it comes before the process start: with
    // standard output closed it fails instead of going to /dev/null.
    if (const auto answered = pc::Answer_Info_Request(argc, argv, Info, pc::Host_Backend_Help(Info.Name)))
        return *answered;
    // Only parses: "--show 5-3" comes back with a Problem because the range runs backwards, while
    // "--export" without a FILE is accepted.
    const mkstrings::Command_Request request = mkstrings::Read_Command_Line(argc, argv);
    if (!request.Problem.empty()) return pc::Usage_Error(Info, request.Problem);
    pc::Start_Process("mkstrings");
    // None also stands for a first argument that is no prompt command; Read_Command_Line looks at
    // nothing after it.
    if (request.Command == mkstrings::Prompt_Command::None) return pc::Run_Program(pc::Host_Backend(), Mkstrings_Main);
    // Must come before Run_Program: Prompt_Command_Main takes no arguments and reads the stored
    // copy.
    mkstrings::Choose_Prompt_Command(request);
    return pc::Run_Program(pc::Host_Backend(), mkstrings::Prompt_Command_Main);
}
