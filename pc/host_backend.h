// The real backend of the host the program is built for: the terminal
// (pc/terminal/) on Unix, the console (pc/wincon/) on Windows. The build
// links exactly one of them, and that one defines Host_Backend; a program's
// main takes it in its one place.
#pragma once

#include "pc/backend.h"

namespace pc {

Backend& Host_Backend();

}  // namespace pc
