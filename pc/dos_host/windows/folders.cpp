// The Windows host's paths and folders, as the DOS path rules look at them:
// "C:\BBS\DATA" is the components C:, BBS, DATA; a share "\\server\board"
// is one component.
#include <windows.h>

#include "pc/private/dos_host.h"
#include "pc/dos_host/windows/private/windows_files.h"

namespace pc::internal {

namespace {

bool Is_Separator(char c) { return c == '\\' || c == '/'; }

// A path as Windows itself spells it, without the "\\?\" that the final-path
// call puts before it.
std::string Plain_Path(std::wstring path) {
    // The UNC form is tested first because it also begins with "\\?\". Eight characters go and two
    // backslashes come back, so "\\?\UNC\server\board" becomes "\\server\board"; "\\?\C:\BBS" only
    // loses its first four.
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        path = L"\\\\" + path.substr(8);
    else if (path.rfind(L"\\\\?\\", 0) == 0)
        path = path.substr(4);
    return Narrow(path);
}

// The folder as Windows spells it (its own case, links resolved); "" when
// it is no folder.
std::string Final_Folder(const std::wstring& path) {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Links are followed, since
    // FILE_FLAG_OPEN_REPARSE_POINT is not given.
    const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    std::wstring final(MAX_PATH, L'\0');
    bool ok = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    DWORD n = ok ? GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED) : 0;
    // When the buffer is too small the call returns the size it needs, otherwise the length
    // without the ending null. So n at or above the size means one more try with a larger buffer;
    // if that falls short too, the result is "".
    if (n >= final.size()) {
        final.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (!ok || n == 0 || n >= final.size()) return {};
    final.resize(n);
    return Plain_Path(final);
}

}  // namespace

Host_Components Split_Host_Path(const std::string& path) {
    Host_Components parts;
    std::size_t i = 0;
    if (path.size() >= 2 && Is_Separator(path[0]) && Is_Separator(path[1])) {
        // \\server\share: the share is the root.
        std::size_t j = 2;
        // Stops at the second separator after the leading two, or at the end. For
        // "\\server\board\DATA" j ends at 14, so the root is "\\server\board" and the loop below
        // adds DATA.
        for (int separators = 0; j < path.size(); ++j)
            if (Is_Separator(path[j]) && ++separators == 2) break;
        std::string share = path.substr(0, j);
        for (char& c : share)
            if (c == '/') c = '\\';
        parts.push_back(share);
        i = j;
    }
    // A run of separators counts as one, and a trailing one adds no empty component. "." and ".."
    // are kept as they stand.
    while (i < path.size()) {
        while (i < path.size() && Is_Separator(path[i])) ++i;
        std::size_t j = i;
        while (j < path.size() && !Is_Separator(path[j])) ++j;
        if (j > i) parts.emplace_back(path.substr(i, j - i));
        i = j;
    }
    return parts;
}

std::string Join_Host_Path(const Host_Components& parts) {
    if (parts.empty()) return "\\";
    std::string out = parts[0];
    // Without the backslash "C:" would mean the current folder of that drive, not its root. A
    // share alone gets one too.
    if (parts.size() == 1) return out + '\\';  // a drive's root: "C:\"
    for (std::size_t i = 1; i < parts.size(); ++i) {
        out += '\\';
        out += parts[i];
    }
    return out;
}

std::string Current_Directory() {
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return {};
    std::wstring path(n, L'\0');
    const DWORD got = GetCurrentDirectoryW(n, path.data());
    // The first call's count includes the ending null, this one's does not, so got reaches n only
    // if the directory changed to a longer one in between.
    if (got == 0 || got >= n) return {};
    path.resize(got);
    const std::string final = Final_Folder(path);
    // A folder that cannot be opened keeps the spelling Windows gave.
    return final.empty() ? Narrow(path) : final;
}

std::string Existing_Folder(const char* setting) {
    const std::wstring wide = Wide(setting);
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return {};
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return {};
    full.resize(got);
    // GetFullPathNameW works on the text alone; whether the folder exists is settled here.
    return Final_Folder(full);
}

std::string Native_Drive_Root(char letter) {
    const std::wstring root{static_cast<wchar_t>(letter), L':', L'\\'};
    const UINT type = GetDriveTypeW(root.c_str());
    if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) return {};
    return Narrow(root);
}

Entry_Kind Look_Up_Entry(const std::string& path) {
    DWORD attributes = 0;
    // Every failure to read the attributes counts as Absent, not just a missing entry.
    if (!Attributes_Of(path, attributes)) return Entry_Kind::Absent;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Entry_Kind::Folder : Entry_Kind::Other;
}

bool Is_Folder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so it would pass the folder test alone.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool List_Folder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    std::wstring pattern = Wide(folder);
    // "C:\" gives "C:\*" and "C:\BBS" gives "C:\BBS\*".
    if (pattern.empty() || (pattern.back() != L'\\' && pattern.back() != L'/')) pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
    // Any other error returns false, with names left empty.
    if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty drive
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(Narrow(name));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return true;
}

}  // namespace pc::internal
