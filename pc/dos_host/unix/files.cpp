// The Unix host's files: opening, creating, reading and writing, stamps and
// the access check, in Dos_Status terms.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pc/private/dos_host.h"
#include "pc/dos_host/unix/private/unix_files.h"

namespace pc::internal {

namespace {

File_Stamp Stamp_Of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

Dos_Status From_Errno(int error) {
    switch (error) {
        case ENOENT: return Dos_Status::File_Not_Found;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return Dos_Status::Path_Not_Found;
        case EMFILE:
        case ENFILE: return Dos_Status::Too_Many_Open_Files;
        case ENOSPC:
        case EDQUOT: return Dos_Status::Disk_Full;
        case EFBIG: return Dos_Status::Size_Limit;
        case EBADF: return Dos_Status::Invalid_Handle;
        case EIO: return Dos_Status::Write_Fault;
        case EISDIR:
        case ENXIO:  // a FIFO without a reader, a device without its hardware
        case ENODEV: return Dos_Status::Not_A_File;
        default: return Dos_Status::Access_Denied;  // EACCES, EPERM, EROFS, EBUSY, ...
    }
}

Dos_Status Write_At(int fd, const void* data, std::size_t bytes, std::uint64_t offset, std::size_t& written) {
    written = 0;
    const char* p = static_cast<const char*>(data);
    while (written < bytes) {
        const ssize_t n = Host().Pwrite(fd, p + written, bytes - written, static_cast<off_t>(offset + written));
        if (n < 0) {
            if (errno == EINTR) continue;
            // A descriptor that takes no writes was opened for reading only.
            return errno == EBADF ? Dos_Status::Access_Denied : From_Errno(errno);
        }
        if (n == 0) return Dos_Status::Write_Fault;
        written += static_cast<std::size_t>(n);
    }
    return Dos_Status::Ok;
}

Dos_Status Write_All(int fd, const void* data, std::size_t bytes) {
    std::size_t written = 0;
    return Write_At(fd, data, bytes, 0, written);
}

bool Read_All(int fd, std::size_t size, std::string& out) {
    out.assign(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = Host().Pread(fd, out.data() + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}


std::string Folder_Of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Opened after the checks that need no open.
Dos_Status Open_Host_File(const std::string& path, bool for_writing, int& handle) {
    handle = -1;
    Target t;
    if (const Dos_Status s = Look_At(path, t); s != Dos_Status::Ok) return s;
    if (!t.Exists) return Dos_Status::File_Not_Found;
    if (const Dos_Status s = for_writing ? Writable(t.St) : (S_ISREG(t.St.st_mode) ? Dos_Status::Ok : Dos_Status::Not_A_File);
        s != Dos_Status::Ok)
        return s;
    return Open_Existing(t, for_writing ? O_RDWR : O_RDONLY, for_writing, handle);
}

Dos_Status Create_Host_File(const std::string& path, New_File_Models_For models, bool only_new, int& handle) {
    handle = -1;
    Target t;
    if (const Dos_Status s = Look_At(path, t); s != Dos_Status::Ok) return s;
    int fd = -1;
    if (t.Exists && only_new) return Dos_Status::File_Exists;
    if (t.Exists) {
        if (const Dos_Status s = Writable(t.St); s != Dos_Status::Ok) return s;
        // Emptied only once it is known to be the writable file it was checked as.
        if (const Dos_Status s = Open_Existing(t, O_RDWR, true, fd); s != Dos_Status::Ok) return s;
        if (Host().Truncate(fd, 0) != 0) {
            const Dos_Status s = From_Errno(errno);
            Host().Close(fd);
            return s;
        }
    } else {
        // Made by another program since the look: never emptied here.
        fd = Host().Open(t.Real.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return errno == EEXIST ? Dos_Status::File_Exists : From_Errno(errno);
        if (!Opened_Where_Checked(fd, t.Real)) {  // made elsewhere: take it away again
            Host().Close(fd);
            return Dos_Status::Unsafe_Link;
        }
        if (const Dos_Status s = Give_To_Board(fd, t.Real, models(t.Real)); s != Dos_Status::Ok) {
            Host().Close(fd);
            Host().Unlink(t.Real.c_str());  // just made, empty: nobody's loss
            return s;
        }
    }
    handle = fd;
    return Dos_Status::Ok;
}

Dos_Status Close_Host_File(int handle) { return Host().Close(handle) == 0 ? Dos_Status::Ok : From_Errno(errno); }

Dos_Status Erase_Host_File(const std::string& path) {
    Target t;
    if (const Dos_Status s = Look_At(path, t); s != Dos_Status::Ok) return s;
    if (!t.Exists) return Dos_Status::File_Not_Found;
    if (S_ISDIR(t.St.st_mode) || (S_ISREG(t.St.st_mode) && Read_Only(t.St))) return Dos_Status::Access_Denied;
    return Host().Unlink(t.Real.c_str()) == 0 ? Dos_Status::Ok : From_Errno(errno);
}

Io_Result Read_Host_File(int handle, void* buffer, std::size_t bytes, std::uint64_t offset) {
    Io_Result r;
    char* p = static_cast<char*>(buffer);
    while (r.Bytes < bytes) {
        const ssize_t n = Host().Pread(handle, p + r.Bytes, bytes - r.Bytes, static_cast<off_t>(offset + r.Bytes));
        if (n < 0) {
            if (errno == EINTR) continue;
            r.Status = Dos_Status::Read_Fault;
            break;
        }
        if (n == 0) {
            r.Status = Dos_Status::Read_Fault;  // end of file before the last byte
            break;
        }
        r.Bytes += static_cast<std::size_t>(n);
    }
    return r;
}

Io_Result Write_Host_File(int handle, const void* buffer, std::size_t bytes, std::uint64_t offset) {
    Io_Result r;
    r.Status = Write_At(handle, buffer, bytes, offset, r.Bytes);
    return r;
}

bool Host_File_Size(int handle, std::uint64_t& bytes) {
    struct stat st{};
    if (::fstat(handle, &st) != 0) return false;
    bytes = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool Host_File_Size_Limit(std::uint64_t& bytes) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    bytes = static_cast<std::uint64_t>(limit.rlim_cur);
    return true;
}

Dos_Status Check_Host_Write_Access(const std::string& path) {
    Target t;
    if (const Dos_Status s = Look_At(path, t); s != Dos_Status::Ok) return s;
    if (!t.Exists) return Dos_Status::File_Not_Found;
    if (const Dos_Status s = Writable(t.St); s != Dos_Status::Ok) return s;
    // As the host judges an open for writing: effective user, groups, mode, ACLs.
    return ::faccessat(AT_FDCWD, t.Real.c_str(), W_OK, AT_EACCESS) == 0 ? Dos_Status::Ok : From_Errno(errno);
}

Dos_Status Check_Host_Create_Access(const std::string& path) {
    Target t;
    if (const Dos_Status s = Look_At(path, t); s != Dos_Status::Ok) return s;
    if (t.Exists) return Check_Host_Write_Access(path);
    // A new file: its folder decides, as the host judges a create (a
    // read-only mount included).
    return ::faccessat(AT_FDCWD, Folder_Of(t.Real).c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? Dos_Status::Ok
                                                                                         : From_Errno(errno);
}

Dos_Status Stamp_Host_File(const std::string& path, File_Stamp& stamp) {
    Target t;
    if (const Dos_Status s = Look_At(path, t); s != Dos_Status::Ok) return s;
    if (!t.Exists) return Dos_Status::File_Not_Found;
    stamp = Stamp_Of(t.St);
    if (!S_ISREG(t.St.st_mode)) return Dos_Status::Not_A_File;
    // On a share the look above may be the client's cache of the file, older
    // than another machine's save: there the server is asked (Server_Stat
    // opens the file for that; a file this user may not read keeps the
    // look's stamp). The place of the file, never through a link, says
    // where it is without opening it.
    const int fd = ::open(t.Real.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Dos_Status::Ok;
    struct stat st{};
    if (Host_File_On_Share(fd) && Server_Stat(fd, st) && S_ISREG(st.st_mode)) stamp = Stamp_Of(st);
    ::close(fd);
    return Dos_Status::Ok;
}

Dos_Status Stamp_Open_File(int handle, File_Stamp& stamp) {
    struct stat st{};
    if (Host_File_On_Share(handle) ? !Server_Stat(handle, st) : ::fstat(handle, &st) != 0) return From_Errno(errno);
    stamp = Stamp_Of(st);
    return Dos_Status::Ok;
}

}  // namespace pc::internal
