// The Unix host's folder lock (Lock_Folder_Of): flock on the folder itself.
// Not on the table: a save by rename puts a new file in its place, and an
// editor waiting on the old one's lock would then hold a lock of a file that
// is gone while a third one locks the new. Not a lock file beside it: that
// needs a folder the user may write, and a save in place is made just where
// the user may not. flock and the record locks (fcntl) through which DOS
// emulators pass on the board's own locks do not meet, so a board node is
// never held up by it.
//
// flock stays on the machine that takes it on a network file system (and an
// NFS client refuses an exclusive one on a folder). Where the folder is on a
// share whose record locks reach the server (NFS, SMB), the lock is also a
// record lock of byte 0 of PROTEDIT.LCK in the folder, the file and byte the
// Windows host locks: the server holds it for every machine, so editors on
// two machines take turns, and a Windows editor with them where the server
// lets its locks meet.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "pc/private/dos_host.h"
#include "pc/dos_host/unix/private/unix_files.h"

namespace pc::internal {

namespace {

// The locks this program holds, by handle: the folder's flock, and the
// record lock's file on a share (-1 where there is none).
struct Held_Lock {
    int Folder = -1;
    int Record = -1;
};
std::vector<Held_Lock> Held;

std::intptr_t Hold(int folder, int record) {
    for (std::size_t i = 0; i < Held.size(); ++i)
        if (Held[i].Folder < 0) {
            Held[i] = {folder, record};
            return static_cast<std::intptr_t>(i);
        }
    Held.push_back({folder, record});
    return static_cast<std::intptr_t>(Held.size() - 1);
}

// flock on the open folder, tried once: Ok, Lock_Violation, or (a file
// system without flock) Ok with taken false.
Dos_Status Flock_Folder(int fd, bool& taken) {
    int result = 0;
    do result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    taken = result == 0;
    return result != 0 && errno == EWOULDBLOCK ? Dos_Status::Lock_Violation : Dos_Status::Ok;
}

}  // namespace

Dos_Status Lock_Record_Of_Folder(const std::string& folder, int& fd) {
    fd = -1;
    const std::string path = folder + (folder.ends_with('/') ? "" : "/") + Lock_File_Name;
    // Never through a link, never waiting on what is no regular file.
    int file = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0 && errno == ENOENT) {
        file = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        // The board's, so that every sysop of its group may lock it too.
        if (file >= 0) (void)Give_To_Board(file, path, New_File_Models{});
        else if (errno == EEXIST)  // another editor made it meanwhile
            file = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    // A folder where this user may not make it, a lock file this user may
    // not write (a write lock needs a file open for writing): no lock.
    if (file < 0) return errno == EMFILE || errno == ENFILE ? Dos_Status::Too_Many_Open_Files : Dos_Status::Ok;
    struct stat st{};
    if (::fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(file);
        return Dos_Status::Ok;
    }
    struct flock byte{};
    byte.l_type = F_WRLCK;
    byte.l_whence = SEEK_SET;
    byte.l_start = 0;
    byte.l_len = 1;
    // A lock of this open file, not of the process: no other close of the
    // file by this program lets it go. A host without such locks takes the
    // process's kind.
    int result = ::fcntl(file, F_OFD_SETLK, &byte);
    if (result != 0 && errno == EINVAL) result = ::fcntl(file, F_SETLK, &byte);
    if (result == 0) {
        fd = file;
        return Dos_Status::Ok;
    }
    const bool held_elsewhere = errno == EAGAIN || errno == EACCES;
    ::close(file);
    // ENOLCK: a share mounted without its lock service; the save goes on as
    // it would without the lock.
    return held_elsewhere ? Dos_Status::Lock_Violation : Dos_Status::Ok;
}

Dos_Status Lock_Host_Folder(const std::string& path, std::intptr_t& handle) {
    handle = -1;
    const std::string folder = Folder_Of(path);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return Dos_Status::Path_Not_Found;
        if (errno == EMFILE || errno == ENFILE) return Dos_Status::Too_Many_Open_Files;
        return Dos_Status::Ok;  // a folder this user may search but not read: no lock to be had
    }
    bool flocked = false;
    if (Flock_Folder(fd, flocked) == Dos_Status::Lock_Violation) {
        ::close(fd);
        return Dos_Status::Lock_Violation;
    }
    int record = -1;
    if (Share_Carries_Record_Locks(fd)) {
        const Dos_Status s = Lock_Record_Of_Folder(folder, record);
        if (s != Dos_Status::Ok) {
            ::close(fd);
            return s;
        }
    }
    if (!flocked && record < 0) {
        // A file system without flock: the save goes on as it would without the lock.
        ::close(fd);
        return Dos_Status::Ok;
    }
    handle = Hold(fd, record);
    return Dos_Status::Ok;
}

void Unlock_Host_Folder(std::intptr_t handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= Held.size()) return;
    Held_Lock& held = Held[static_cast<std::size_t>(handle)];
    if (held.Record >= 0) ::close(held.Record);
    if (held.Folder >= 0) ::close(held.Folder);
    held = Held_Lock{};
}

}  // namespace pc::internal

