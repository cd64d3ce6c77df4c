// On Windows the programs' backend is the console.
#include "pc/host_backend.h"

#include "pc/wincon/console_backend.h"

namespace pc {

Backend& Host_Backend() {
    static Console_Backend backend;
    return backend;
}

}  // namespace pc
