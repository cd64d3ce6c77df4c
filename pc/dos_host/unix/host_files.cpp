// The real host calls behind pc/dos_host/unix/host_files.h.
#include "pc/dos_host/unix/host_files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace pc {

namespace {

int Real_Reserve(int fd, off_t length) {
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0) return 0;
    if (errno == EINVAL || errno == ENOSYS) errno = EOPNOTSUPP;  // no such call here, or not this mode
    return -1;
}

int Real_Allocate(int fd, off_t length) {
    // posix_fallocate returns its error and leaves errno alone, so errno is set by hand to answer
    // as the table's other calls do.
    const int error = ::posix_fallocate(fd, 0, length);
    if (error == 0) return 0;
    errno = error == EINVAL ? EOPNOTSUPP : error;  // EINVAL: this file system has no such call
    return -1;
}

int Real_Size(int fd, off_t& size) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) return -1;
    size = st.st_size;
    return 0;
}

// The address range is reserved with room for the alignment, the file
// mapped over its aligned part and the rest given back.
void* Real_Map(int fd, off_t offset, std::size_t bytes) {
    // One alignment more than asked for: wherever the host puts the range, an aligned start with
    // all the bytes behind it fits inside.
    const std::size_t room = bytes + Map_Alignment;
    void* reserved = ::mmap(nullptr, room, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(reserved);
    // Rounded up to the next multiple of 2 MB: a start of 0x30001000 gives 0x30200000, and the
    // 0x1FF000 bytes before it are given back below.
    const std::uintptr_t at = (start + Map_Alignment - 1) / Map_Alignment * Map_Alignment;
    // MAP_FIXED replaces whatever is mapped at the address; here that is only the range reserved
    // above.
    void* mapped = ::mmap(reinterpret_cast<void*>(at), bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, offset);
    if (mapped == MAP_FAILED) {
        // Kept because munmap may change errno, and the caller is to see why the mapping failed.
        const int error = errno;
        ::munmap(reserved, room);
        errno = error;
        return nullptr;
    }
    if (at > start) ::munmap(reserved, at - start);
    const std::uintptr_t end = at + bytes;
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The mapping takes whole pages, so the tail starts at the next page boundary: with 4096-byte
    // pages, 5000 bytes keep 8192.
    const std::uintptr_t after = (end + page - 1) / page * page;
    if (start + room > after) ::munmap(reinterpret_cast<void*>(after), start + room - after);
    return mapped;
}

// The spare room went back in Real_Map, so the address and size of the mapping are enough here.
void Real_Unmap(void* mapped, std::size_t bytes) { ::munmap(mapped, bytes); }
int Real_Set_Flags(int fd, int flags) { return ::ioctl(fd, FS_IOC_SETFLAGS, &flags); }

int Real_Set_Attribute(int fd, const char* name, const void* value, std::size_t size) {
    return ::fsetxattr(fd, name, value, size, 0);
}

// Open needs the lambda because ::open is variadic and does not fit the table's pointer type.
const Host_Files Real{
    .Open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    .Close = ::close,
    .Pread = ::pread,
    .Pwrite = ::pwrite,
    .Reserve = Real_Reserve,
    .Allocate = Real_Allocate,
    .Truncate = ::ftruncate,
    .Sync = ::fsync,
    .Make_Temp = ::mkstemp,
    .Change_Owner = ::fchown,
    .Change_Mode = ::fchmod,
    .Set_Attribute = Real_Set_Attribute,
    .Remove_Attribute = ::fremovexattr,
    .Set_Flags = Real_Set_Flags,
    .Rename = ::rename,
    .Unlink = ::unlink,
    .Size = Real_Size,
    .Map = Real_Map,
    .Unmap = Real_Unmap,
};

Host_Files Current = Real;

}  // namespace

const Host_Files& Real_Host_Files() { return Real; }
const Host_Files& Current_Host_Files() { return Current; }
// The table is copied, so the caller's own may go away afterwards, as the local one in
// Set_Dos_Faults does.
void Use_Host_Files(const Host_Files& files) { Current = files; }

}  // namespace pc
