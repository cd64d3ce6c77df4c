// The Windows host's replacement of a whole file, keeping the file what it
// was: the new content in a temporary file beside it, then ReplaceFileW,
// which gives the new file the old one's attributes and ACL; in place where
// the file has more than one hard link (a replacement would part them) or
// where ReplaceFileW cannot be used. See pc/dos.README.md.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "pc/private/dos_host.h"
#include "pc/windows/private/windows_files.h"

namespace pc::internal {

namespace {

std::wstring Full_Path(const std::string& path) {
    const std::wstring wide = Wide(path);
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return wide;
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return wide;
    full.resize(got);
    return full;
}

// A name beside the target that no other save uses: the target's name, the
// process and a counter.
std::wstring Temporary_Beside(const std::wstring& target) {
    static std::atomic<unsigned> counter{0};
    return target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + L".tmp";
}

enum class Replace_Outcome : std::uint8_t { Done, In_Place_Instead };

// The save by replacement. A temporary that cannot be made (a folder this
// user may not write) or a ReplaceFileW that cannot be used sends the save
// in place, the old file untouched; every other failure is the status, with
// the old file whole and the temporary gone.
Replace_Outcome Save_By_Replace(const std::wstring& target, DWORD old_attributes, bool exists, const void* data,
                                std::size_t bytes, Dos_Status& status) {
    status = Dos_Status::Ok;
    const std::wstring temp = Temporary_Beside(target);
    const HANDLE h = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (exists && error == ERROR_ACCESS_DENIED) return Replace_Outcome::In_Place_Instead;
        status = From_Error(error);
        return Replace_Outcome::Done;
    }
    std::size_t written = 0;
    status = Write_At(h, data, bytes, 0, written);
    if (status == Dos_Status::Ok && !FlushFileBuffers(h)) status = Dos_Status::Write_Fault;
    if (!CloseHandle(h) && status == Dos_Status::Ok) status = Dos_Status::Write_Fault;
    if (status == Dos_Status::Ok) {
        const bool moved = exists ? ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                                 REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                                  : MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
        if (moved) {
            // ReplaceFileW hands the old file's attributes on; where it did
            // not (wine does not), they are set here.
            if (exists && GetFileAttributesW(target.c_str()) != old_attributes)
                SetFileAttributesW(target.c_str(), old_attributes);
            return Replace_Outcome::Done;
        }
        const DWORD error = GetLastError();
        DeleteFileW(temp.c_str());
        // The old file stays as it was when the replacement could not be
        // made (a file system without it, a file another program holds):
        // the save goes in place.
        if (exists && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
            return Replace_Outcome::In_Place_Instead;
        status = From_Error(error);
        return Replace_Outcome::Done;
    }
    DeleteFileW(temp.c_str());
    return Replace_Outcome::Done;
}

// Puts the old content back after a failed in-place write, as far as the
// host lets it; the save's own status already says that it failed.
void Restore(HANDLE h, const std::string& old_content) {
    std::size_t written = 0;
    if (Write_At(h, old_content.data(), old_content.size(), 0, written) != Dos_Status::Ok) return;
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(old_content.size());
    if (SetFilePointerEx(h, end, nullptr, FILE_BEGIN)) SetEndOfFile(h);
    FlushFileBuffers(h);
}

bool Cut_At(HANDLE h, std::uint64_t length) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(length);
    return SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
}

// The save in place: the room reserved before any byte changes (the file
// made its full length), the new content in one write, the file cut to it
// and flushed; a failing write puts the old content back.
Dos_Status Save_In_Place(HANDLE h, const void* data, std::size_t bytes) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) return From_Error(GetLastError());
    const auto old_size = static_cast<std::uint64_t>(size.QuadPart);
    std::string old_content(static_cast<std::size_t>(old_size), '\0');
    const Io_Result read = Read_Host_File(Handle_Number(h), old_content.data(), old_content.size(), 0);
    const bool kept = read.Status == Dos_Status::Ok;
    if (bytes > old_size && !Cut_At(h, bytes)) {
        const Dos_Status s = From_Error(GetLastError());
        Cut_At(h, old_size);
        return s;
    }
    std::size_t written = 0;
    Dos_Status status = Write_At(h, data, bytes, 0, written);
    if (status == Dos_Status::Ok && !Cut_At(h, bytes)) status = From_Error(GetLastError());
    if (status != Dos_Status::Ok) {
        if (kept) Restore(h, old_content);
        return status;
    }
    return FlushFileBuffers(h) ? Dos_Status::Ok : Dos_Status::Write_Fault;
}

}  // namespace

// A table made anew gets its folder's inherited ACL, as Create_Host_File's.
Dos_Status Replace_Host_File(const std::string& path, New_File_Models_For, const void* data, std::size_t bytes) {
    if (Device_Name(path)) return Dos_Status::Not_A_File;
    const std::wstring target = Full_Path(path);
    DWORD attributes = 0;
    const bool exists = Attributes_Of(path, attributes);
    if (!exists) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return From_Error(error);
        Dos_Status status = Dos_Status::Ok;
        Save_By_Replace(target, 0, false, data, bytes, status);
        return status;
    }
    if (attributes & Not_A_Plain_File) return Dos_Status::Not_A_File;
    if (attributes & FILE_ATTRIBUTE_READONLY) return Dos_Status::Access_Denied;
    HANDLE h = INVALID_HANDLE_VALUE;
    if (const Dos_Status s = Open_Disk_File(path, GENERIC_READ | GENERIC_WRITE, h); s != Dos_Status::Ok) return s;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool linked = GetFileInformationByHandle(h, &info) && info.nNumberOfLinks > 1;
    if (!linked) {
        // Closed first: the replacement needs the file that no handle of ours holds.
        CloseHandle(h);
        Dos_Status status = Dos_Status::Ok;
        if (Save_By_Replace(target, attributes, true, data, bytes, status) == Replace_Outcome::Done) return status;
        if (const Dos_Status s = Open_Disk_File(path, GENERIC_READ | GENERIC_WRITE, h); s != Dos_Status::Ok) return s;
    }
    const Dos_Status status = Save_In_Place(h, data, bytes);
    if (!CloseHandle(h) && status == Dos_Status::Ok) return Dos_Status::Write_Fault;
    return status;
}

}  // namespace pc::internal
