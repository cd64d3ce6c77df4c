#include "mkstrings/mkstrings.h"
#include "pc/host_backend.h"
#include "pc/program.h"
#include "pc/usage.h"

namespace {

constexpr pc::Program_Info Info{.Name = "mkstrings",
                                .Usage = R"(Usage: mkstrings [--help | /? | --version]

Creates the prompt file STRINGS.DAT of the Brackwin board in the current
directory, or completes a shorter one, with the 181 default prompts. It only
appends: prompts already in the file are never changed. It reads no
configuration, no settings and prints nothing; only when there is no
CONFIG.BBS in the current directory does it say on standard error which
file it made or completed there. Arguments that do not begin with - are
ignored (what a batch file passes; /? is --help), and so is everything
after --; an unknown option is refused.
)",
                                .Exit_Status = R"(Exit status:
  0    STRINGS.DAT holds at least 181 prompts
  1    STRINGS.DAT lacks prompts and cannot be opened for writing, created
       or written (standard error says why)
  64   an option it does not know: nothing was done
  74   standard output could not be closed (it writes nothing there), or
       this answer could not be written
)"};

}  // namespace

int main(int argc, char** argv) {
    // The answer opens no file, so it comes before the process start: with
    // standard output closed it fails instead of going to /dev/null.
    if (const auto answered = pc::Answer_Info_Request(argc, argv, Info, pc::Host_Backend_Help(Info.Name)))
        return *answered;
    pc::Start_Process("mkstrings");
    return pc::Run_Program(pc::Host_Backend(), Mkstrings_Main);
}
