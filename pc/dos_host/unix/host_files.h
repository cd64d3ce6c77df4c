// The Unix host calls through which the file layer changes files, as one
// table of plain functions. The real table is in force by default; a test
// puts in a table of its own to make any one step of a save fail as a
// failing disk or file system would (the file layer never asks whether it is
// under test; pc/dos_faults.h is such a table).
// Calls that only look (stat, readlink, access, reading attributes) go to the
// host directly, but for the size of an open file that Patch_Records takes
// after its stores to learn whether they stand.
// Every call answers as the host call does: -1 (or a negative count) with
// errno set on failure.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace pc {

struct Host_Files {
    int (*Open)(const char* path, int flags, mode_t mode);
    int (*Close)(int fd);
    ssize_t (*Pread)(int fd, void* buffer, std::size_t bytes, off_t offset);
    ssize_t (*Pwrite)(int fd, const void* buffer, std::size_t bytes, off_t offset);
    // Reserves disk space for bytes [0, length) without changing any byte
    // or the file's length (fallocate, FALLOC_FL_KEEP_SIZE); errno
    // EOPNOTSUPP where the file system cannot.
    int (*Reserve)(int fd, off_t length);
    // The same, making the file at least length bytes long (posix_fallocate);
    // errno EOPNOTSUPP where the file system cannot.
    int (*Allocate)(int fd, off_t length);
    int (*Truncate)(int fd, off_t length);
    int (*Sync)(int fd);
    int (*Make_Temp)(char* pattern);  // mkstemp
    int (*Change_Owner)(int fd, uid_t owner, gid_t group);
    int (*Change_Mode)(int fd, mode_t mode);
    int (*Set_Attribute)(int fd, const char* name, const void* value, std::size_t size);
    int (*Remove_Attribute)(int fd, const char* name);
    // The file's flags (chattr; FS_IOC_SETFLAGS).
    int (*Set_Flags)(int fd, int flags);
    int (*Rename)(const char* from, const char* to);
    int (*Unlink)(const char* path);
    // The file's size (fstat's st_size).
    int (*Size)(int fd, off_t& size);
    // A shared mapping of bytes [offset, offset + bytes) of the file for
    // reading and writing; nullptr (errno set) where the host cannot map it.
    // Where offset is a multiple of Map_Alignment, so is the mapping's
    // address: the host can then map a large folio of the page cache with
    // one entry, whose first store dirties the folio once instead of once
    // per page.
    void* (*Map)(int fd, off_t offset, std::size_t bytes);
    void (*Unmap)(void* mapped, std::size_t bytes);
};

// The size of the host's largest page-cache folio that one page-table entry
// maps (a PMD, 2 MB).
constexpr std::size_t Map_Alignment = std::size_t{2} << 20;

// The host's own calls.
const Host_Files& Real_Host_Files();
// The table in force; Set_Dos_Faults({}) puts the real one back.
const Host_Files& Current_Host_Files();
void Use_Host_Files(const Host_Files& files);

}  // namespace pc
