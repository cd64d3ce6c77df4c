// The real backend of the host the program is built for: the terminal
// (pc/backends/terminal/) on Unix, the console (pc/backends/windows_console/) on Windows. The build
// links exactly one of them, and that one defines Host_Backend; a program's
// main takes it in its one place.
#pragma once

#include <string_view>

#include "pc/backend.h"
#include "pc/usage.h"

namespace pc {

Backend& Host_Backend();

// What a program's --help says of this build: the settings that this
// backend reads and where the program's documents are (a man page on Unix;
// on Windows the README of the zip).
Host_Help Host_Backend_Help(std::string_view program);

}  // namespace pc
