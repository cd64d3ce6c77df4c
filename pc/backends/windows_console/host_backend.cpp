// On Windows the programs' backend is the console.
#include "pc/host_backend.h"

#include <string>

#include "pc/backends/windows_console/console_backend.h"

namespace pc {

Backend& Host_Backend() {
    static Console_Backend backend;
    return backend;
}

Host_Help Host_Backend_Help(std::string_view program) {
    // The console reads only the mouse setting; the documents are those
    // that the zip holds beside the programs.
    static constexpr std::string_view Settings = R"(  BRACKWIN_MOUSE=off           no mouse
)";
    return {Settings, "Manual: README.md, in the zip beside " + std::string(program) + ".exe (LICENSE too)\n"};
}

}  // namespace pc
