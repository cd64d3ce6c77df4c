// The Windows host's folder lock (Lock_Folder_Of): a byte-range lock
// (LockFileEx) of PROTEDIT.LCK, an empty hidden file in the folder, made by
// the first lock taken there and left for the next. Not the folder itself:
// Windows locks no range of a folder. Not the table: a save by ReplaceFileW
// puts a new file in its place, as a rename does on Unix, and its lock would
// go with the old one. Not a named mutex: its name is known only on one
// machine (and only within one logon session, unless made global, which
// needs a privilege), while the server of a network share holds a byte-range
// lock for every machine that opens the file there. Windows drops the lock
// of a program that ends, however it ends, so none is left held. The wait
// for another holder is the file layer's (pc/dos.cpp): this tries once.
#include <windows.h>

#include <cstdint>
#include <string>

#include "pc/private/dos_host.h"
#include "pc/dos_host/windows/private/windows_files.h"

namespace pc::internal {

namespace {

constexpr char Lock_File_Name[] = "PROTEDIT.LCK";

std::string Lock_File_Of(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    return (cut == std::string::npos ? std::string() : path.substr(0, cut + 1)) + Lock_File_Name;
}

HANDLE Handle_From(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

Dos_Status Lock_Host_Folder(const std::string& path, std::intptr_t& handle) {
    handle = -1;
    // Reading is all a lock needs, so a lock file that another user made is
    // locked as well. Shared every way: it holds no data, and only the lock
    // of a range keeps one holder at a time. A reparse point of that name is
    // opened itself, never what it leads to (no file is made there).
    const HANDLE h = ::CreateFileW(Wide(Lock_File_Of(path)).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_PATH_NOT_FOUND) return Dos_Status::Path_Not_Found;
        if (error == ERROR_TOO_MANY_OPEN_FILES) return Dos_Status::Too_Many_Open_Files;
        // A folder this user may not make the lock file in (none there yet),
        // a folder of that name: no lock to be had.
        return Dos_Status::Ok;
    }
    OVERLAPPED at{};
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        handle = reinterpret_cast<std::intptr_t>(h);
        return Dos_Status::Ok;
    }
    const bool held_elsewhere = ::GetLastError() == ERROR_LOCK_VIOLATION;
    ::CloseHandle(h);
    // A file system without byte-range locks: the save goes on as it would without the lock.
    return held_elsewhere ? Dos_Status::Lock_Violation : Dos_Status::Ok;
}

void Unlock_Host_Folder(std::intptr_t handle) {
    // Let go first: Windows drops the locks of a closed handle only when it
    // gets round to it, and the next editor should not wait for that.
    OVERLAPPED at{};
    ::UnlockFileEx(Handle_From(handle), 0, 1, 0, &at);
    ::CloseHandle(Handle_From(handle));
}

}  // namespace pc::internal
