// Which open files live on a file system shared with other machines, and
// their size as the server has it. The one list of such file systems is
// here (pc/dos.README.md says which rules change there and why).
//
// A client of a network or FUSE file system keeps pages and sizes of its
// own: it writes a shared mapping back in whole pages (undoing what other
// machines wrote to the rest of a page meanwhile), and answers fstat from a
// cache that another machine's cut does not reach.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "pc/private/dos_host.h"
#include "pc/dos_host/unix/private/unix_files.h"

namespace pc::internal {

namespace {

// A file system whose files other machines write too, by its statfs f_type
// (linux/magic.h and the file systems' own sources), and whether a record
// lock (fcntl) taken on it reaches its server, which then holds it against
// every machine. Where that is not sure, it is taken as not.
struct Shared_File_System {
    std::uint32_t Magic;
    bool Locks_Reach_Server;
};
constexpr Shared_File_System Shared_File_Systems[] = {
    {0x6969, true},       // NFS (not where mounted with local_lock=posix or all)
    {0x517B, true},       // SMB (smbfs)
    {0xFE534D42, true},   // SMB2
    {0xFF534D42, true},   // CIFS
    {0x65735546, false},  // FUSE: sshfs, smbnetfs, virtiofs, rclone and the like
    {0x5346414F, false},  // AFS (kAFS): byte-range locks stay on the client
    {0x6B414653, false},  // AFS (OpenAFS)
    {0x00C36400, true},   // Ceph
    {0x01021997, false},  // 9p (v9fs)
    {0x73757245, false},  // Coda
    {0x564C, false},      // NCP (NetWare)
    {0x7461636F, true},   // OCFS2
    {0x01161970, true},   // GFS2
    {0x0BD00BD0, false},  // Lustre: only when mounted with flock
    {0x47504653, true},   // GPFS
    {0x20030528, false},  // OrangeFS
    {0x786F4256, false},  // VirtualBox shared folders
    {0x7C7C6673, false},  // Parallels shared folders
    {0x13661366, false},  // BeeGFS: only with its global file locks on
};
constexpr std::uint32_t Nfs_Magic = 0x6969;

const Shared_File_System* Shared_System_Of(int handle) {
    struct statfs fs{};
    if (::fstatfs(handle, &fs) != 0) return nullptr;
    const auto type = static_cast<std::uint32_t>(fs.f_type);
    const auto* found = std::find_if(std::begin(Shared_File_Systems), std::end(Shared_File_Systems),
                                     [type](const Shared_File_System& s) { return s.Magic == type; });
    return found == std::end(Shared_File_Systems) ? nullptr : found;
}

// An NFS mount whose record locks its client keeps (local_lock=posix or
// all, as nolock gives), from the mount's options in /proc/self/mountinfo.
bool Nfs_Keeps_Locks_Local(int handle) {
    struct stat st{};
    if (::fstat(handle, &st) != 0) return false;
    const std::string device = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        if (!(fields >> id >> parent >> numbers) || numbers != device) continue;
        return line.find("local_lock=posix") != std::string::npos || line.find("local_lock=all") != std::string::npos;
    }
    return false;
}

}  // namespace

bool Host_File_On_Share(int handle) { return Shared_System_Of(handle) != nullptr; }

bool Share_Carries_Record_Locks(int handle) {
    const Shared_File_System* shared = Shared_System_Of(handle);
    if (shared == nullptr || !shared->Locks_Reach_Server) return false;
    return shared->Magic != Nfs_Magic || !Nfs_Keeps_Locks_Local(handle);
}

Folder_Share Host_Folder_Share(const std::string& path) {
    const int fd = ::open(Folder_Of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Folder_Share::Local;  // no folder to share: the path's own failure says so
    const Folder_Share share = !Host_File_On_Share(fd)            ? Folder_Share::Local
                               : Share_Carries_Record_Locks(fd) ? Folder_Share::Locking_Share
                                                                : Folder_Share::Lockless_Share;
    ::close(fd);
    return share;
}

bool Server_Stat(int handle, struct stat& st) {
    // A new open of the same file asks the server (NFS revalidates on open;
    // sshfs takes the file's attributes anew, which it otherwise answers
    // from a cache of its own for 20 seconds, even to a forced statx), and
    // statx with AT_STATX_FORCE_SYNC asks past the kernel's attribute cache.
    // The open goes through /proc/self/fd, so it is this very file.
    const std::string self = "/proc/self/fd/" + std::to_string(handle);
    const int again = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    const int asked = again >= 0 ? again : handle;
    // What the kernel cached, then what the server said over it, as far
    // as it said.
    bool known = ::fstat(asked, &st) == 0;
    struct statx sx{};
    if (known && ::statx(asked, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &sx) == 0) {
        if ((sx.stx_mask & STATX_INO) != 0) st.st_ino = static_cast<ino_t>(sx.stx_ino);
        if ((sx.stx_mask & STATX_NLINK) != 0) st.st_nlink = sx.stx_nlink;
        if ((sx.stx_mask & STATX_SIZE) != 0) st.st_size = static_cast<off_t>(sx.stx_size);
        if ((sx.stx_mask & STATX_MTIME) != 0) {
            st.st_mtim.tv_sec = sx.stx_mtime.tv_sec;
            st.st_mtim.tv_nsec = sx.stx_mtime.tv_nsec;
        }
    }
    if (again >= 0) ::close(again);
    return known;
}

bool Server_File_Size(int handle, std::uint64_t& bytes) {
    struct stat st{};
    if (!Server_Stat(handle, st)) return false;
    bytes = static_cast<std::uint64_t>(st.st_size);
    return true;
}

}  // namespace pc::internal
