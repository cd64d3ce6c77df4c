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
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "pc/private/dos_host.h"

namespace pc::internal {

namespace {

// statfs f_type of the file systems whose files other machines write too
// (linux/magic.h and the file systems' own sources).
constexpr std::uint32_t Shared_File_Systems[] = {
    0x6969,      // NFS
    0x517B,      // SMB (smbfs)
    0xFE534D42,  // SMB2
    0xFF534D42,  // CIFS
    0x65735546,  // FUSE: sshfs, smbnetfs, virtiofs, rclone and the like
    0x5346414F,  // AFS (kAFS)
    0x6B414653,  // AFS (OpenAFS)
    0x00C36400,  // Ceph
    0x01021997,  // 9p (v9fs)
    0x73757245,  // Coda
    0x564C,      // NCP (NetWare)
    0x7461636F,  // OCFS2
    0x01161970,  // GFS2
    0x0BD00BD0,  // Lustre
    0x47504653,  // GPFS
    0x20030528,  // OrangeFS
    0x786F4256,  // VirtualBox shared folders
    0x7C7C6673,  // Parallels shared folders
    0x13661366,  // BeeGFS
};

}  // namespace

bool Host_File_On_Share(int handle) {
    struct statfs fs{};
    if (::fstatfs(handle, &fs) != 0) return false;
    const auto type = static_cast<std::uint32_t>(fs.f_type);
    return std::find(std::begin(Shared_File_Systems), std::end(Shared_File_Systems), type) !=
           std::end(Shared_File_Systems);
}

bool Server_File_Size(int handle, std::uint64_t& bytes) {
    // A new open of the same file asks the server (NFS revalidates on open;
    // sshfs takes the file's attributes anew, which it otherwise answers
    // from a cache of its own for 20 seconds, even to a forced statx), and
    // statx with AT_STATX_FORCE_SYNC asks past the kernel's attribute cache.
    // The open goes through /proc/self/fd, so it is this very file.
    const std::string self = "/proc/self/fd/" + std::to_string(handle);
    const int again = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    const int asked = again >= 0 ? again : handle;
    struct statx sx{};
    bool known = ::statx(asked, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &sx) == 0 &&
                 (sx.stx_mask & STATX_SIZE) != 0;
    if (known) {
        bytes = sx.stx_size;
    } else {
        struct stat st{};
        known = ::fstat(asked, &st) == 0;
        if (known) bytes = static_cast<std::uint64_t>(st.st_size);
    }
    if (again >= 0) ::close(again);
    return known;
}

}  // namespace pc::internal
