// Text between UTF-8 and UTF-16, and Windows' error codes as the C
// library's numbers (pc/dos_host/windows/wide_text.h).
#include "pc/dos_host/windows/wide_text.h"

#include <cerrno>

namespace pc {

// Converts by calling Windows twice, first without a buffer to learn the length, then to fill a
// string of that size. Lengths are passed explicitly, so no terminator is counted: the two UTF-8
// bytes of "é" give one UTF-16 unit. A conversion that fails gives an empty string.
std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view wide) {
    // Windows refuses a length of zero, so empty text returns early.
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Several Windows codes share one number, so the mapping can't be reversed; any code not listed,
// even ERROR_SUCCESS, becomes EIO.
int Errno_Of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return EPIPE;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_INVALID_HANDLE: return EBADF;
        case ERROR_DIRECTORY: return EISDIR;
        default: return EIO;
    }
}

}  // namespace pc
