// Which open files live on a network drive, and their size and stamp as
// the server has them (pc/dos.README.md, "A board on a share", says which
// rules change there and why).
//
// The client of a remote file (the SMB redirector, and every other network
// provider) keeps pages of its own: views of a mapping of a remote file are
// not coherent with other machines' writes, and the pages are written back
// whole, over what other machines wrote to the rest of them.
#include <windows.h>

#include <string>

#include "pc/private/dos_host.h"
#include "pc/dos_host/windows/host_files.h"
#include "pc/dos_host/windows/private/windows_files.h"

namespace pc::internal {

namespace {

constexpr DWORD Share_All = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The root of the volume that holds the open file or folder, as a path
// with a drive letter (S:\) or a UNC name (\\server\share\), or "" when
// Windows does not say.
std::wstring Volume_Root_Of(HANDLE h) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    if (n >= path.size()) {
        path.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    }
    if (n == 0 || n >= path.size()) return {};
    path.resize(n);
    std::wstring root(path.size() + 1, L'\0');
    if (!GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size()))) return {};
    root.resize(wcslen(root.c_str()));
    // Without the \\?\ of the final path: GetDriveTypeW of \\?\S:\ is
    // DRIVE_FIXED under wine whatever S: is, and of S:\ the drive's own.
    if (root.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + root.substr(8);
    if (root.rfind(L"\\\\?\\", 0) == 0 && root.size() >= 6 && root[5] == L':') return root.substr(4);
    return root;
}

// The file or folder open on a remote file system. Three ways, as any one
// of them may miss: FileRemoteProtocolInfo, which Windows answers only for
// a file opened through a network redirector, from the handle itself (no
// path to go wrong, a mapped letter or a UNC name alike, and no round trip:
// the redirector knows its own files); a final path in UNC form
// (\\server\share\...), for a redirector that does not answer that class;
// and the volume's root being a drive that Windows calls remote
// (DRIVE_REMOTE), for a mapped letter of a provider that does neither. A
// file that none of them calls remote is the machine's own.
bool Remote(HANDLE h) {
    FILE_REMOTE_PROTOCOL_INFO protocol{};
    if (Current_Host_Files().Information(h, FileRemoteProtocolInfo, &protocol, sizeof protocol)) return true;
    const std::wstring root = Volume_Root_Of(h);
    if (root.empty()) return false;
    if (root.rfind(L"\\\\", 0) == 0 && root.rfind(L"\\\\?\\", 0) != 0) return true;  // a UNC name
    return GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

// A new open of the file that the handle has open, to ask the server. The
// SMB redirector may answer a query on a handle it holds from its own
// cache of the file's attributes (FileInfoCacheLifetime, 10 seconds by
// default, where the server gave it no lease that another machine's write
// would break), while a new open is a request to the server, which answers
// it with the file's size and times as they are now. INVALID_HANDLE_VALUE
// where the file cannot be opened again.
HANDLE Asked_Anew(HANDLE h) { return ReOpenFile(h, FILE_READ_ATTRIBUTES, Share_All, 0); }

}  // namespace

bool Host_File_On_Share(int handle) { return Remote(Handle_Of(handle)); }

bool Server_File_Size(int handle, std::uint64_t& bytes) {
    const HANDLE h = Handle_Of(handle);
    const HANDLE again = Asked_Anew(h);
    FILE_STANDARD_INFO info{};
    const bool known = Current_Host_Files().Information(again == INVALID_HANDLE_VALUE ? h : again, FileStandardInfo,
                                                        &info, sizeof info) != 0;
    const DWORD error = GetLastError();
    if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
    SetLastError(error);
    if (known) bytes = static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
    return known;
}

bool Server_Stamp(HANDLE h, File_Stamp& stamp) {
    const HANDLE again = Asked_Anew(h);
    const bool stamped = Stamp_Of(again == INVALID_HANDLE_VALUE ? h : again, stamp);
    const DWORD error = GetLastError();
    if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
    SetLastError(error);
    return stamped;
}

// The folder lock is a byte-range lock (LockFileEx) of a file in the
// folder, which the server of a network drive holds for every machine.
Folder_Share Host_Folder_Share(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    const std::string folder = cut == std::string::npos ? path : path.substr(0, cut + 1);
    const HANDLE h = CreateFileW(Wide(folder).c_str(), FILE_READ_ATTRIBUTES, Share_All, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Folder_Share::Local;  // no folder to share: the path's own failure says so
    const bool remote = Remote(h);
    CloseHandle(h);
    return remote ? Folder_Share::Locking_Share : Folder_Share::Local;
}

}  // namespace pc::internal
