// The Unix host's folder lock (Lock_Folder_Of): flock on the folder itself.
// Not on the table: a save by rename puts a new file in its place, and an
// editor waiting on the old one's lock would then hold a lock of a file that
// is gone while a third one locks the new. Not a lock file beside it: that
// needs a folder the user may write, and a save in place is made just where
// the user may not. flock and the record locks (fcntl) through which DOS
// emulators pass on the board's own locks do not meet, so a board node is
// never held up by it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pc/private/dos_host.h"
#include "pc/dos_host/unix/private/unix_files.h"

namespace pc::internal {

Dos_Status Lock_Host_Folder(const std::string& path, std::intptr_t& handle) {
    handle = -1;
    const int fd = ::open(Folder_Of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return Dos_Status::Path_Not_Found;
        if (errno == EMFILE || errno == ENFILE) return Dos_Status::Too_Many_Open_Files;
        return Dos_Status::Ok;  // a folder this user may search but not read: no lock to be had
    }
    int taken = 0;
    do taken = ::flock(fd, LOCK_EX | LOCK_NB);
    while (taken != 0 && errno == EINTR);
    if (taken == 0) {
        handle = fd;
        return Dos_Status::Ok;
    }
    const bool held_elsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    // A file system without flock: the save goes on as it would without the lock.
    return held_elsewhere ? Dos_Status::Lock_Violation : Dos_Status::Ok;
}

void Unlock_Host_Folder(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

}  // namespace pc::internal
