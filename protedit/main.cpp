#include "pc/host_backend.h"
#include "pc/program.h"
#include "pc/usage.h"
#include "protedit/protedit.h"

namespace {

constexpr pc::Program_Info Info{"protedit", R"(Usage: protedit [--help | --version]

Full-screen editor, at a terminal, of the four protocol tables of the
Brackwin board in the current directory: PROT_R.DAT (upload), PROT_S.DAT
(download), PROT_U.DAT, PROT_D.DAT (batch upload, download), in the data
directory that CONFIG.BBS names. CONFIG.BBS is only read; a table is written
only when F10 saves it. Arguments that do not begin with - are ignored (what a batch file
passes), and so is everything after --; an unknown option is refused.

Environment:
  BRACKWIN_DRIVE_<X>=<folder>  the host folder that is drive X: (when unset,
                               found from the current directory, the home)
  BRACKWIN_ESC_DELAY=<ms>      a lone Esc's wait, 0 to 2000 (25; SSH 100)
  BRACKWIN_SEQUENCE_DELAY=<ms> a begun key sequence's wait (400; SSH 1000)
  BRACKWIN_COLOURS=<n>         8, 16 or truecolour (else from TERM, COLORTERM;
                               none with NO_COLOR)
  BRACKWIN_CHARSET=<set>       utf-8, iso-8859-1, iso-8859-15 or ascii (else
                               from LC_ALL, LC_CTYPE, LANG)
  BRACKWIN_MOUSE=off|on        no mouse, or the mouse inside GNU screen
                               too (off there: screen holds Esc back)

Exit status:
  0    the menu was left        10   the form engine failed
  1    no terminal to draw on   100  CONFIG.BBS is of another version
  5    CONFIG.BBS cannot be read (standard error says why)
  64   an option it does not know: nothing was opened
  74   standard output could not be written (only the rare lines before
       the screen is taken go there), or this answer
  203  out of memory

Manual: man protedit
)"};

}  // namespace

int main(int argc, char** argv) {
    // The answer opens no file, so it comes before the process start: with
    // standard output closed it fails instead of going to /dev/null.
    if (const auto answered = pc::Answer_Info_Request(argc, argv, Info)) return *answered;
    pc::Start_Process("protedit");
    return pc::Run_Program(pc::Host_Backend(), protedit::Protedit_Main);
}
