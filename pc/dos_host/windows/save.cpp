// The Windows host's part of the replacement of a whole file, keeping the
// file what it was: the new content in a temporary file beside it, then
// ReplaceFileW, which gives the new file the old one's attributes and ACL;
// the old file opened for the rewrite in place (pc/replace.cpp) where it has
// more than one hard link (a replacement would part them), is on a network
// drive, or where ReplaceFileW cannot be used; and the room, cut and flush of that rewrite.
// See pc/dos.README.md.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "pc/private/dos_host.h"
#include "pc/dos_host/windows/host_files.h"
#include "pc/dos_host/windows/private/windows_files.h"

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

// The full path of the file that is there, its name spelt as the folder
// holds it: the replacement takes the name it is given, and a table the
// sysop keeps as data\prot_r.dat stays so, as a save on Unix leaves it.
std::wstring As_Spelt_There(const std::wstring& target) {
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW(target.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return target;
    FindClose(find);
    const std::size_t cut = target.find_last_of(L"\\/");
    return target.substr(0, cut == std::wstring::npos ? 0 : cut + 1) + found.cFileName;
}

// A name beside the target that no other save uses: the target's name, the
// process and a counter.
std::wstring Temporary_Beside(const std::wstring& target) {
    static std::atomic<unsigned> counter{0};
    return target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + L".tmp";
}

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
        if (exists && error == ERROR_ACCESS_DENIED) return Replace_Outcome::In_Place;
        status = From_Error(error);
        return Replace_Outcome::Done;
    }
    std::size_t written = 0;
    status = Write_At(h, data, bytes, 0, written);
    if (status == Dos_Status::Ok && !Current_Host_Files().Flush(h)) status = Dos_Status::Write_Fault;
    if (!CloseHandle(h) && status == Dos_Status::Ok) status = Dos_Status::Write_Fault;
    if (status == Dos_Status::Ok) {
        const Host_Files& host = Current_Host_Files();
        const bool moved = exists ? host.Replace(target.c_str(), temp.c_str(), nullptr,
                                                 REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                                  : host.Move(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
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
            return Replace_Outcome::In_Place;
        status = From_Error(error);
        return Replace_Outcome::Done;
    }
    DeleteFileW(temp.c_str());
    return Replace_Outcome::Done;
}

bool Cut_At(HANDLE h, std::uint64_t length) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(length);
    return SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
}

// The existing file opened for the rewrite in place.
Dos_Status Open_Old(const std::string& path, Old_File& old) {
    HANDLE h = INVALID_HANDLE_VALUE;
    if (const Dos_Status s = Open_Disk_File(path, GENERIC_READ | GENERIC_WRITE, h); s != Dos_Status::Ok) return s;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) {
        const Dos_Status s = From_Error(GetLastError());
        CloseHandle(h);
        return s;
    }
    old.Handle = Handle_Number(h);
    old.Size = static_cast<std::uint64_t>(size.QuadPart);
    old.Readable = true;
    return Dos_Status::Ok;
}

}  // namespace

// A table made anew gets its folder's inherited ACL, as Create_Host_File's;
// so does a user's text file.
Replace_Outcome Replace_By_Temporary(const std::string& path, New_File_Models_For, const void* data, std::size_t bytes,
                                     Dos_Status& status, Old_File& old) {
    status = Dos_Status::Ok;
    if (Device_Name(path)) {
        status = Dos_Status::Not_A_File;
        return Replace_Outcome::Done;
    }
    const std::wstring target = Full_Path(path);
    DWORD attributes = 0;
    const bool exists = Attributes_Of(path, attributes);
    if (!exists) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) {
            status = From_Error(error);
            return Replace_Outcome::Done;
        }
        Save_By_Replace(target, 0, false, data, bytes, status);
        return Replace_Outcome::Done;
    }
    if (attributes & Not_A_Plain_File) status = Dos_Status::Not_A_File;
    else if (attributes & FILE_ATTRIBUTE_READONLY) status = Dos_Status::Access_Denied;
    if (status != Dos_Status::Ok) return Replace_Outcome::Done;
    HANDLE h = INVALID_HANDLE_VALUE;
    if (status = Open_Disk_File(path, GENERIC_READ | GENERIC_WRITE, h); status != Dos_Status::Ok)
        return Replace_Outcome::Done;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool linked = GetFileInformationByHandle(h, &info) && info.nNumberOfLinks > 1;
    // A file on a network drive is written in place, as on every share
    // (Old_File::On_Share): what the server's file has that this machine
    // does not see stays with it.
    const bool on_share = Host_File_On_Share(Handle_Number(h));
    // Closed first: the replacement needs the file that no handle of ours holds.
    CloseHandle(h);
    if (!linked && !on_share &&
        Save_By_Replace(As_Spelt_There(target), attributes, true, data, bytes, status) == Replace_Outcome::Done)
        return Replace_Outcome::Done;
    status = Open_Old(path, old);
    old.On_Share = on_share;
    return status == Dos_Status::Ok ? Replace_Outcome::In_Place : Replace_Outcome::Done;
}

// Windows reserves room only by making the file that long.
Dos_Status Reserve_Host_Room(int handle, std::uint64_t length, bool keep_length, bool& supported) {
    supported = !keep_length;
    if (keep_length) return Dos_Status::Ok;
    LARGE_INTEGER size{};
    const HANDLE h = Handle_Of(handle);
    if (!GetFileSizeEx(h, &size)) return From_Error(GetLastError());
    if (static_cast<std::uint64_t>(size.QuadPart) >= length || Cut_At(h, length)) return Dos_Status::Ok;
    return From_Error(GetLastError());
}

Dos_Status Cut_Host_File(int handle, std::uint64_t length) {
    return Cut_At(Handle_Of(handle), length) ? Dos_Status::Ok : From_Error(GetLastError());
}

Dos_Status Flush_Host_File(int handle) {
    return Current_Host_Files().Flush(Handle_Of(handle)) ? Dos_Status::Ok : Dos_Status::Write_Fault;
}

}  // namespace pc::internal
