/*
 * Turns the command line into one run of the signature reset. Requests for information are
 * answered first and end the program; otherwise the idle option is stored, the process is started
 * and Sigreset_Main runs on the host backend. That function takes no arguments, so the option
 * reaches it through state shared inside sigreset.cpp.
 */
#include "pc/host_backend.h"
#include "pc/program.h"
#include "pc/usage.h"
#include "sigreset/sigreset.h"

namespace {

// main looks this spelling up again with its own literal, and the usage text repeats it, so a
// renamed option has to change in all three places.
constexpr std::string_view Options[] = {"--if-idle"};

// The statuses listed here are plain text, while the run halts with the Exit_ constants, so both
// must change together. Exit_Record_Error, for one, covers a failed read, write or close and a
// signature file that stayed.
constexpr pc::Program_Info Info{.Name = "sigreset",
                                .Usage = R"(Usage: sigreset [--if-idle] [--help | /? | --version]

Removes every user's auto-signature on the Brackwin board in the current
directory: opens USERS in the data directory, deletes AUTOSIG.TXT and
AUTOSIG.MAP in the auto-signature directory and marks every user record of
USERS as having none, printing "Re-Setting: <name>" for each. When USERS
cannot be opened for writing, nothing is deleted or changed. CONFIG.BBS
names both directories and is only read. Only the two words of each user
are written, never the rest of the record, but a node writes a user's old
words back for a caller online during the run: run it with none online.
Before it changes anything it looks for other programs that have USERS open
or locked (those this user may see) and names each on standard error.

Options:
  --if-idle  when another program has USERS open or locked, change nothing
             and end with exit status 75

Arguments that do not begin with - are ignored (what a batch file passes;
/? is --help), and so is everything after --; an unknown option is refused.

Environment:
  BRACKWIN_DRIVE_<X>=<folder>  the host folder that is drive X: in the board's
                               paths (without it, found from the current
                               directory when that is the board's home)
)",
                                .Options = Options,
                                .Exit_Status = R"(Exit status:
  0    done
  1    a user record could not be read in full or its words written, USERS
       could not be closed after the writes or was cut short by another
       program, or an auto-signature file that is there could not be
       deleted (standard error names it)
  5    CONFIG.BBS cannot be read (standard error says why)
  64   an option it does not know: nothing was done
  66   "Error opening USERS.": USERS cannot be opened for writing (standard
       error says why); nothing was changed
  74   done, but standard output could not be written in full (a reader
       that quit, a full disk); every record was still reset; or this
       answer could not be written
  75   --if-idle: another program has USERS open or locked (a caller
       online); nothing was changed
  100  CONFIG.BBS is of another version
)"};

}  // namespace

int main(int argc, char** argv) {
    // The answer opens no file, so it comes before the process start: with
    // standard output closed it fails instead of going to /dev/null.
    if (const auto answered = pc::Answer_Info_Request(argc, argv, Info, pc::Host_Backend_Help(Info.Name)))
        return *answered;
    // Must come before Run_Program: Open_User_File consults the flag once it has looked for other
    // holders of USERS, and Sigreset_Main does not reset it.
    Set_If_Idle(pc::Has_Option(argc, argv, "--if-idle"));
    pc::Start_Process("sigreset");
    return pc::Run_Program(pc::Host_Backend(), Sigreset_Main);
}
