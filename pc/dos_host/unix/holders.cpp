// Find_Host_File_Holders on Unix: the other processes that have a file open
// or locked, as far as this user may see them. Nothing here takes a lock
// that another program could meet, except where the kernel's list of locks
// cannot be read (below).
//   - The record locks, both kinds: a test with fcntl (F_GETLK, which names
//     the process of a classic lock; F_OFD_GETLK, whose locks belong to an
//     open file and name no process). Each test reports one lock, the first
//     in the file that would conflict.
//   - /proc/locks, the kernel's list of every lock (classic, open-file and
//     flock), with the process that took each where the kernel knows it.
//   - /proc/<pid>/fd of each process that this user may read (its own
//     processes; root: all), each descriptor compared with the file by
//     device and inode.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/private/dos_host.h"
#include "pc/dos_host/unix/private/unix_files.h"

namespace pc::internal {

namespace {

// The name of a process as the kernel keeps it (up to 15 bytes); "" when
// it cannot be read.
std::string Program_Name(std::uint64_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!std::getline(comm, name)) return {};
    return name;
}

void Add(std::vector<File_Holder>& holders, long pid, bool open, bool locked) {
    File_Holder h;
    if (pid > 0) {
        h.Process = static_cast<std::uint64_t>(pid);
        h.Program = Program_Name(h.Process);
    }
    h.Open = open;
    h.Locked = locked;
    holders.push_back(std::move(h));
}

// A lock that a write lock of the whole file would meet, by the test of
// that kind of lock (F_GETLK or F_OFD_GETLK); false when there is none or
// the test is not there.
bool Lock_Test(int fd, int command, long& pid) {
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end of the file, however far it grows
    lock.l_pid = 0;  // F_OFD_GETLK asks for 0
    if (::fcntl(fd, command, &lock) != 0 || lock.l_type == F_UNLCK) return false;
    pid = lock.l_pid;  // -1 for a lock of an open file: it belongs to no process
    return true;
}

// The locks of the kernel's list on this file: every kind, each with the
// process that took it (-1 where the kernel names none). False when the
// list cannot be read.
bool Listed_Locks(const struct stat& file, std::vector<File_Holder>& holders) {
    std::ifstream list("/proc/locks");
    if (!list) return false;
    // "1: FLOCK  ADVISORY  WRITE 4711 fe:00:11003819 0 EOF"; a line of a
    // process waiting for the lock has "->" after its number.
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(file.st_dev), minor(file.st_dev),
                  static_cast<unsigned long long>(file.st_ino));
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        if (!(fields >> number >> kind)) continue;
        if (kind == "->") continue;
        if (!(fields >> mode >> access >> pid >> where) || where != wanted) continue;
        Add(holders, std::strtol(pid.c_str(), nullptr, 10), false, true);
    }
    return true;
}

// Where the list of locks cannot be read, a flock of another program is
// found by asking for a shared one without waiting: only an exclusive one
// refuses it. The shared lock is given back at once; for that moment only
// another program's wish for an exclusive flock would have to wait.
void Flock_Test(int fd, std::vector<File_Holder>& holders) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return;
    }
    if (errno == EWOULDBLOCK) Add(holders, 0, false, true);
}

// Whether an entry of /proc/<pid>/fd leads to the file. The device and inode
// are the open file's own, so they are asked without a round trip to a file
// system's server (AT_STATX_DONT_SYNC): another process's descriptor may be
// on a share whose server is slow or gone, and sigreset's start must not
// wait on it.
bool Same_File(const std::string& entry, const struct stat& file) {
    struct statx sx{};
    if (::statx(AT_FDCWD, entry.c_str(), AT_STATX_DONT_SYNC, STATX_INO, &sx) == 0)
        return makedev(sx.stx_dev_major, sx.stx_dev_minor) == file.st_dev && sx.stx_ino == file.st_ino;
    if (errno != ENOSYS) return false;
    struct stat st{};
    return ::stat(entry.c_str(), &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino;
}

// The processes of /proc that this user may read and that have the file open.
void Open_In_Processes(const struct stat& file, std::vector<File_Holder>& holders) {
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return;
    const long self = static_cast<long>(::getpid());
    while (const dirent* p = ::readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(p->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self) continue;
        const std::string folder = std::string("/proc/") + p->d_name + "/fd";
        DIR* fds = ::opendir(folder.c_str());
        if (fds == nullptr) continue;  // another user's: not this user's to see
        bool open = false;
        for (const dirent* f = ::readdir(fds); f != nullptr && !open; f = ::readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            const std::string entry = folder + "/" + f->d_name;
            open = Same_File(entry, file);
        }
        ::closedir(fds);
        if (open) Add(holders, pid, true, false);
    }
    ::closedir(processes);
}

}  // namespace

void Find_Host_File_Holders(const std::string& path, std::vector<File_Holder>& holders) {
    int fd = -1;
    if (Open_Host_File(path, false, fd) != Dos_Status::Ok) return;
    struct stat file{};
    if (::fstat(fd, &file) == 0) {
        long pid = 0;
        if (Lock_Test(fd, F_GETLK, pid)) Add(holders, pid, false, true);
        if (Lock_Test(fd, F_OFD_GETLK, pid)) Add(holders, pid, false, true);
        if (!Listed_Locks(file, holders)) Flock_Test(fd, holders);
        Open_In_Processes(file, holders);
    }
    // Closing gives back no lock of this process's: it took none.
    [[maybe_unused]] const Dos_Status closed = Close_Host_File(fd);
}

void Find_Host_Folder_Lock_Holders(const std::string& path, std::vector<File_Holder>& holders) {
    struct stat folder{};
    if (::stat(Folder_Of(path).c_str(), &folder) == 0) (void)Listed_Locks(folder, holders);
}

}  // namespace pc::internal
