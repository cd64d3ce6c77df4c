// Lock_Folder_Of on Windows: not taken yet. The save goes on as it would
// without the lock (Ok, no handle), as on a Unix file system without flock,
// so two editors saving the same table at once on Windows can still both
// pass their check.
#include <cstdint>
#include <string>

#include "pc/private/dos_host.h"

namespace pc::internal {

Dos_Status Lock_Host_Folder(const std::string&, std::intptr_t& handle) {
    handle = -1;
    return Dos_Status::Ok;
}

void Unlock_Host_Folder(std::intptr_t) {}

}  // namespace pc::internal
