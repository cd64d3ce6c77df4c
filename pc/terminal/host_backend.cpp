// On Unix the programs' backend is the terminal.
#include "pc/host_backend.h"

#include "pc/terminal/terminal.h"

namespace pc {

Backend& Host_Backend() {
    static Terminal_Backend backend;
    return backend;
}

}  // namespace pc
