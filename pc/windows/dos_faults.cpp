// The tests' failing disk on Windows: none yet. The fault tests are the Unix
// host's (its table of failing calls, pc/unix/host_files.h); on Windows no
// faults is the only setting, and a test that asks for one is stopped
// rather than passed without its fault.
#include "pc/dos_faults.h"

#include <cstdio>
#include <cstdlib>

namespace pc {

void Set_Dos_Faults(const Dos_Faults& faults) {
    if (faults == Dos_Faults{}) return;
    std::fputs("Set_Dos_Faults: the Windows file layer has no failing disk for tests\n", stderr);
    std::abort();
}

}  // namespace pc
