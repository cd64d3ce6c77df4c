// On Unix the programs' backend is the terminal.
#include "pc/host_backend.h"

#include <string>

#include "pc/backends/terminal/terminal.h"

namespace pc {

Backend& Host_Backend() {
    static Terminal_Backend backend;
    return backend;
}

Host_Help Host_Backend_Help(std::string_view program) {
    // The settings of pc/backends/terminal/settings.cpp, as the Environment list has them.
    static constexpr std::string_view Settings = R"(  BRACKWIN_ESC_DELAY=<ms>      a lone Esc's wait, 0 to 2000 (25; SSH 100)
  BRACKWIN_SEQUENCE_DELAY=<ms> a begun key sequence's wait (400; SSH 1000)
  BRACKWIN_COLOURS=<n>         8, 16 or truecolour (else from TERM, COLORTERM;
                               none with NO_COLOR)
  BRACKWIN_CHARSET=<set>       utf-8, iso-8859-1, iso-8859-15 or ascii (else
                               from LC_ALL, LC_CTYPE, LANG)
  BRACKWIN_MOUSE=off|on        no mouse, or the mouse inside GNU screen
                               too (off there: screen holds Esc back)
)";
    return {Settings, "Manual: man " + std::string(program) + "\n"};
}

}  // namespace pc
