// The Windows process around a program: its standard handles, and its
// messages on them.
#include <windows.h>

#include <cerrno>
#include <string>

#include "pc/private/host_process.h"
#include "pc/program.h"
#include "pc/windows/private/windows_files.h"

namespace pc::internal {

namespace {

// GetStdHandle gives null when the process has no such handle and INVALID_HANDLE_VALUE when the
// call fails. CreateFileW fails with the latter, so the test serves for NUL too.
bool Missing(HANDLE h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }

}  // namespace

int Errno_Of(DWORD error) {
    // Anything not listed becomes EIO, so the result is never 0, which Write_Standard's callers
    // read as success.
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

int Write_Standard(DWORD which, std::string_view utf8) {
    const HANDLE h = GetStdHandle(which);
    if (Missing(h)) return EBADF;
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console, and WriteConsoleW fails on a file or pipe, so
    // this call picks the way to write.
    if (GetConsoleMode(h, &mode)) {
        const std::wstring text = Wide(utf8);
        std::size_t done = 0;
        while (done < text.size()) {
            DWORD n = 0;
            if (!WriteConsoleW(h, text.data() + done, static_cast<DWORD>(text.size() - done), &n, nullptr))
                return Errno_Of(GetLastError());
            // A success that wrote nothing would repeat this loop forever.
            if (n == 0) return EIO;
            done += n;
        }
        return 0;
    }
    while (!utf8.empty()) {
        DWORD n = 0;
        if (!WriteFile(h, utf8.data(), static_cast<DWORD>(utf8.size()), &n, nullptr)) return Errno_Of(GetLastError());
        if (n == 0) return EIO;
        utf8.remove_prefix(n);
    }
    return 0;
}

Closed_Standard Prepare_Process(std::string_view program_name) {
    // Noted before the loop, because afterwards a missing handle holds NUL and no longer looks
    // missing.
    const Closed_Standard closed{Missing(GetStdHandle(STD_INPUT_HANDLE)), Missing(GetStdHandle(STD_OUTPUT_HANDLE))};
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        if (!Missing(GetStdHandle(which))) continue;
        // Opened for both reading and writing, so the same call serves input and output. The
        // handle stays open, as it becomes the process's standard handle.
        const HANDLE null_device = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (!Missing(null_device) && SetStdHandle(which, null_device)) continue;
        // Standard error is handled last, so it may itself be missing here; the message is then
        // lost and only the exit code tells of the failure.
        Write_Standard(STD_ERROR_HANDLE,
                       std::string(program_name) + ": cannot open NUL for a missing standard handle\n");
        ExitProcess(Exit_Output_Lost);
    }
    return closed;
}

// Windows has no SIGPIPE: a reader that quit is a write that fails
// (ERROR_NO_DATA), as the programs want it.
void Ignore_Broken_Pipe() {}

int Write_Standard_Output(std::string_view text) { return Write_Standard(STD_OUTPUT_HANDLE, text); }
int Write_Standard_Error(std::string_view text) { return Write_Standard(STD_ERROR_HANDLE, text); }

}  // namespace pc::internal
