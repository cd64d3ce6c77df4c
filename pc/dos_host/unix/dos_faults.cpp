// Set_Dos_Faults on Unix: the faults of pc/dos_faults.h as a table of host
// calls (pc/dos_host/unix/host_files.h) that fail where the faults say and otherwise
// call the host.
#include "pc/dos_faults.h"

#include <cerrno>

#include "pc/dos_host/unix/host_files.h"

namespace pc {

namespace {

Dos_Faults Active{};

bool Reaches(std::int64_t fault_offset, off_t offset, std::size_t bytes) {
    return fault_offset >= 0 && fault_offset >= offset &&
           static_cast<std::uint64_t>(fault_offset) < static_cast<std::uint64_t>(offset) + bytes;
}

ssize_t Faulty_Pread(int fd, void* buffer, std::size_t bytes, off_t offset) {
    if (Reaches(Active.Read_Fails_At, offset, bytes)) {
        errno = EIO;  // a bad sector: nothing of the call is delivered
        return -1;
    }
    return Real_Host_Files().Pread(fd, buffer, bytes, offset);
}

ssize_t Faulty_Pwrite(int fd, const void* buffer, std::size_t bytes, off_t offset) {
    if (Active.Writes_Before_Failure == 0) {
        errno = EIO;
        return -1;
    }
    if (Active.Writes_Before_Failure > 0) --Active.Writes_Before_Failure;
    if (Reaches(Active.Write_Fails_At, offset, bytes)) {
        const auto room = static_cast<std::size_t>(Active.Write_Fails_At - offset);
        if (room == 0) {
            errno = ENOSPC;
            return -1;
        }
        bytes = room;  // the bytes before the full spot are stored
    }
    return Real_Host_Files().Pwrite(fd, buffer, bytes, offset);
}

// A reservation of room beyond the full spot fails, as on a full disk.
bool Room_Beyond_Full_Spot(off_t length) {
    if (Active.Write_Fails_At < 0 || length <= Active.Write_Fails_At) return false;
    errno = ENOSPC;
    return true;
}

int Faulty_Reserve(int fd, off_t length) {
    return Room_Beyond_Full_Spot(length) ? -1 : Real_Host_Files().Reserve(fd, length);
}

int Faulty_Allocate(int fd, off_t length) {
    return Room_Beyond_Full_Spot(length) ? -1 : Real_Host_Files().Allocate(fd, length);
}

// The failing disk is a table of write calls: files are written through them
// and not through a mapping.
void* Faulty_Map(int, off_t, std::size_t) {
    errno = ENODEV;
    return nullptr;
}

int Faulty_Sync(int fd) {
    if (Active.Flush_Fails) {
        errno = EIO;
        return -1;
    }
    return Real_Host_Files().Sync(fd);
}

int Faulty_Rename(const char* from, const char* to) {
    if (Active.Rename_Fails) {
        errno = EACCES;
        return -1;
    }
    return Real_Host_Files().Rename(from, to);
}

}  // namespace

void Set_Dos_Faults(const Dos_Faults& faults) {
    Active = faults;
    if (faults == Dos_Faults{}) {
        Use_Host_Files(Real_Host_Files());
        return;
    }
    Host_Files files = Real_Host_Files();
    files.Pread = Faulty_Pread;
    files.Pwrite = Faulty_Pwrite;
    files.Reserve = Faulty_Reserve;
    files.Allocate = Faulty_Allocate;
    files.Sync = Faulty_Sync;
    files.Rename = Faulty_Rename;
    files.Map = Faulty_Map;
    Use_Host_Files(files);
}

}  // namespace pc
