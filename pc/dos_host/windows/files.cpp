// The Windows host's files: opening, creating, reading and writing, stamps,
// the access check and the reasons, in Dos_Status terms. Read-only is the
// file's read-only attribute; a device name, a folder, a reparse point and
// anything GetFileType does not call a disk file are no file of the board.
#include <windows.h>

#include <array>
#include <cctype>

#include "pc/private/dos_host.h"
#include "pc/dos_host/windows/host_files.h"
#include "pc/dos_host/windows/private/windows_files.h"

namespace pc::internal {

namespace {

constexpr DWORD Share_All = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Last_Component(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The device a device name opens, as DOS names it: "COM1 .DAT" is COM1.
std::string Device_Of(const std::string& path) {
    std::string base = Upper(Last_Component(path));
    base = base.substr(0, base.find('.'));  // "CON.LOG" is CON as well
    while (!base.empty() && base.back() == ' ') base.pop_back();
    return base;
}

// Why an open of a file that is there failed, as Windows said it
// (GetLastError of the failed open): held by another program without
// sharing (Windows' sharing violation, DOS error 32), or no right.
std::string Open_Refusal(DWORD error, const char* no_right) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? "another program has it open" : no_right;
}

// The file's own checks before any open: there, a disk file, and (for a
// write) not read-only.
Dos_Status Check_Entry(const std::string& path, bool for_writing) {
    if (Device_Name(path)) return Dos_Status::Not_A_File;
    DWORD attributes = 0;
    if (!Attributes_Of(path, attributes)) return From_Error(GetLastError());
    if (attributes & Not_A_Plain_File) return Dos_Status::Not_A_File;
    if (for_writing && (attributes & FILE_ATTRIBUTE_READONLY)) return Dos_Status::Access_Denied;
    return Dos_Status::Ok;
}

}  // namespace

Dos_Status From_Error(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: return Dos_Status::File_Not_Found;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_DIRECTORY: return Dos_Status::Path_Not_Found;
        case ERROR_INVALID_DRIVE:
        case ERROR_NOT_READY: return Dos_Status::Invalid_Drive;
        case ERROR_TOO_MANY_OPEN_FILES: return Dos_Status::Too_Many_Open_Files;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_FILE_TOO_LARGE: return Dos_Status::Disk_Full;
        case ERROR_INVALID_HANDLE: return Dos_Status::Invalid_Handle;
        case ERROR_CRC:
        case ERROR_IO_DEVICE:
        case ERROR_WRITE_FAULT: return Dos_Status::Write_Fault;
        case ERROR_READ_FAULT: return Dos_Status::Read_Fault;
        default: return Dos_Status::Access_Denied;  // access denied, sharing violation, write protect, ...
    }
}

bool Device_Name(const std::string& path) {
    const std::string base = Device_Of(path);
    if (base == "CON" || base == "NUL" || base == "AUX" || base == "PRN" || base == "CONIN$" || base == "CONOUT$")
        return true;
    return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

bool Attributes_Of(const std::string& path, DWORD& attributes) {
    attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES;
}

Dos_Status Open_Disk_File(const std::string& path, DWORD access, HANDLE& handle) {
    handle = INVALID_HANDLE_VALUE;
    if (Device_Name(path)) return Dos_Status::Not_A_File;
    // The reparse point itself, never what it leads to; checked once more on
    // the open handle, in case the entry changed since it was looked at.
    const HANDLE h = CreateFileW(Wide(path).c_str(), access, Share_All, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return From_Error(GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & Not_A_Plain_File)) {
        CloseHandle(h);
        return Dos_Status::Not_A_File;
    }
    handle = h;
    return Dos_Status::Ok;
}

Dos_Status Write_At(HANDLE h, const void* data, std::size_t bytes, std::uint64_t offset, std::size_t& written) {
    written = 0;
    const char* p = static_cast<const char*>(data);
    while (written < bytes) {
        OVERLAPPED at{};
        const std::uint64_t position = offset + written;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const std::size_t left = bytes - written;
        const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!Current_Host_Files().Write(h, p + written, chunk, &n, &at)) return From_Error(GetLastError());
        if (n == 0) return Dos_Status::Write_Fault;
        written += n;
    }
    return Dos_Status::Ok;
}

bool Stamp_Of(HANDLE h, File_Stamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return false;
    const auto join = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
    stamp.Device = info.dwVolumeSerialNumber;
    stamp.Inode = join(info.nFileIndexHigh, info.nFileIndexLow);
    stamp.Size = join(info.nFileSizeHigh, info.nFileSizeLow);
    // Hundreds of nanoseconds since 1601, as nanoseconds since 1970 (from
    // 1601 they would not fit).
    constexpr std::int64_t Ticks_1601_To_1970 = 116444736000000000;
    const auto ticks =
        static_cast<std::int64_t>(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    stamp.Modified_Ns = (ticks - Ticks_1601_To_1970) * 100;
    return true;
}

// Windows follows the links on the way itself, and a file that is a link is
// refused when it is opened: the path is taken as it is.
Dos_Status Resolve_Host_Path(const std::string& path, std::size_t, bool, std::string& resolved) {
    resolved = path;
    return Dos_Status::Ok;
}

Dos_Status Open_Host_File(const std::string& path, bool for_writing, int& handle) {
    handle = -1;
    if (const Dos_Status s = Check_Entry(path, for_writing); s != Dos_Status::Ok) return s;
    HANDLE h = INVALID_HANDLE_VALUE;
    const DWORD access = GENERIC_READ | (for_writing ? GENERIC_WRITE : 0);
    if (const Dos_Status s = Open_Disk_File(path, access, h); s != Dos_Status::Ok) return s;
    handle = Handle_Number(h);
    return Dos_Status::Ok;
}

// A new file gets its folder's inherited ACL, Windows' own way of making it
// the board's: there is no group or mode of a model file to copy.
Dos_Status Create_Host_File(const std::string& path, New_File_Models_For, bool only_new, int& handle) {
    handle = -1;
    if (Device_Name(path)) return Dos_Status::Not_A_File;
    DWORD attributes = 0;
    if (Attributes_Of(path, attributes)) {
        if (only_new) return Dos_Status::File_Exists;
        if (const Dos_Status s = Check_Entry(path, true); s != Dos_Status::Ok) return s;
        // Emptied only once it is open as the disk file it was checked as;
        // its attributes and its ACL stay.
        HANDLE h = INVALID_HANDLE_VALUE;
        if (const Dos_Status s = Open_Disk_File(path, GENERIC_READ | GENERIC_WRITE, h); s != Dos_Status::Ok) return s;
        if (!SetEndOfFile(h)) {
            const Dos_Status s = From_Error(GetLastError());
            CloseHandle(h);
            return s;
        }
        handle = Handle_Number(h);
        return Dos_Status::Ok;
    }
    const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, Share_All, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Made by another program since the look: never emptied here.
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Dos_Status::File_Exists
                                                                           : From_Error(error);
    }
    handle = Handle_Number(h);
    return Dos_Status::Ok;
}

Dos_Status Close_Host_File(int handle) {
    return CloseHandle(Handle_Of(handle)) ? Dos_Status::Ok : From_Error(GetLastError());
}

Dos_Status Erase_Host_File(const std::string& path) {
    // As every other call has it, so that the reason names the device.
    if (Device_Name(path)) return Dos_Status::Not_A_File;
    DWORD attributes = 0;
    if (!Attributes_Of(path, attributes)) return From_Error(GetLastError());
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return Dos_Status::Access_Denied;
    return DeleteFileW(Wide(path).c_str()) ? Dos_Status::Ok : From_Error(GetLastError());
}

Io_Result Read_Host_File(int handle, void* buffer, std::size_t bytes, std::uint64_t offset) {
    Io_Result r;
    char* p = static_cast<char*>(buffer);
    while (r.Bytes < bytes) {
        OVERLAPPED at{};
        const std::uint64_t position = offset + r.Bytes;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const std::size_t left = bytes - r.Bytes;
        const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!Current_Host_Files().Read(Handle_Of(handle), p + r.Bytes, chunk, &n, &at) || n == 0) {
            r.Status = Dos_Status::Read_Fault;  // a failed read, or the end of the file before the last byte
            break;
        }
        r.Bytes += n;
    }
    return r;
}

Io_Result Write_Host_File(int handle, const void* buffer, std::size_t bytes, std::uint64_t offset) {
    Io_Result r;
    r.Status = Write_At(Handle_Of(handle), buffer, bytes, offset, r.Bytes);
    return r;
}

bool Host_File_Size(int handle, std::uint64_t& bytes) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(Handle_Of(handle), &size)) return false;
    bytes = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

// Windows has no limit of a process's file size.
bool Host_File_Size_Limit(std::uint64_t&) { return false; }

Dos_Status Stamp_Host_File(const std::string& path, File_Stamp& stamp) {
    if (Device_Name(path)) return Dos_Status::Not_A_File;
    DWORD attributes = 0;
    if (!Attributes_Of(path, attributes)) return From_Error(GetLastError());
    const HANDLE h = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, Share_All, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return From_Error(GetLastError());
    const bool stamped = Stamp_Of(h, stamp);
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    if (!stamped) return Dos_Status::Access_Denied;
    return disk && !(attributes & Not_A_Plain_File) ? Dos_Status::Ok : Dos_Status::Not_A_File;
}

Dos_Status Stamp_Open_File(int handle, File_Stamp& stamp) {
    // On a network drive, as the server has the file now (shares.cpp).
    const HANDLE h = Handle_Of(handle);
    const bool stamped = Host_File_On_Share(handle) ? Server_Stamp(h, stamp) : Stamp_Of(h, stamp);
    return stamped ? Dos_Status::Ok : From_Error(GetLastError());
}

Dos_Status Check_Host_Write_Access(const std::string& path) {
    if (const Dos_Status s = Check_Entry(path, true); s != Dos_Status::Ok) return s;
    // As Windows judges an open for writing: the file's ACL, the user's
    // rights, another program holding it without sharing.
    HANDLE h = INVALID_HANDLE_VALUE;
    if (const Dos_Status s = Open_Disk_File(path, GENERIC_WRITE, h); s != Dos_Status::Ok) return s;
    CloseHandle(h);
    return Dos_Status::Ok;
}

Dos_Status Check_Host_Create_Access(const std::string& path) {
    DWORD attributes = 0;
    if (Device_Name(path) || Attributes_Of(path, attributes)) return Check_Host_Write_Access(path);
    // A new file: Windows judges it by the folder's ACL only when it is
    // made, and the save that makes it says why it could not.
    return Dos_Status::Ok;
}

std::string Host_Status_Reason(const std::string& path, Dos_Status status) {
    if (Device_Name(path)) return "it is the DOS device " + Device_Of(path);
    DWORD attributes = 0;
    if (!Attributes_Of(path, attributes)) return {};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder";
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "it is a link (a reparse point)";
    if (status == Dos_Status::Not_A_File) return "it is not a disk file";
    if (status != Dos_Status::Access_Denied) return {};
    if (attributes & FILE_ATTRIBUTE_READONLY) return "it is read-only";
    HANDLE h = INVALID_HANDLE_VALUE;
    if (Open_Disk_File(path, GENERIC_READ, h) != Dos_Status::Ok) return Open_Refusal(GetLastError(), "you may not read it");
    CloseHandle(h);
    if (Open_Disk_File(path, GENERIC_WRITE, h) == Dos_Status::Ok) {
        CloseHandle(h);
        return {};
    }
    return Open_Refusal(GetLastError(), "you may not write it");
}

std::string Host_Erase_Reason(const std::string& path) {
    DWORD attributes = 0;
    if (!Attributes_Of(path, attributes)) return {};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder";
    if (attributes & FILE_ATTRIBUTE_READONLY) return "it is read-only";
    return {};
}

}  // namespace pc::internal
