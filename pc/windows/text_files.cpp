// The Windows host's text files named on a command line, and standard input
// and output as "-".
#include "pc/text_files.h"

#include <windows.h>

#include <cstring>

#include "pc/private/host_process.h"
#include "pc/program.h"
#include "pc/windows/private/windows_files.h"

namespace pc {

namespace {

using internal::Errno_Of;
using internal::Wide;

// Maps the Windows code to an errno value, whose strerror text becomes the reason. Callers fetch
// the code before another call can replace it.
Text_File_Outcome Failed(DWORD error) { return {false, std::strerror(Errno_Of(error))}; }

}  // namespace

// Appends chunk by chunk until a read gives no bytes or the pipe breaks. Every failure, early or
// halfway, returns with bytes empty, so a caller gets no partial text.
Text_File_Outcome Read_Text_File(std::string_view host_path, std::size_t max_bytes, std::string& bytes) {
    bytes.clear();
    const bool standard_input = host_path == "-";
    if (standard_input && Standard_Input_Was_Closed()) return {false, "standard input is closed"};
    HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
    if (!standard_input) {
        // Backup semantics lets CreateFileW open a folder too, so that the attribute check below
        // can name it as one; without the flag the open itself fails.
        h = CreateFileW(Wide(host_path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return Failed(GetLastError());
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            CloseHandle(h);
            return {false, "it is a folder"};
        }
    }
    Text_File_Outcome outcome{true, ""};
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) break;  // the writer's end of a pipe: its end
            outcome = Failed(GetLastError());
            break;
        }
        if (n == 0) break;
        // Checked before the append, so a text of exactly max_bytes passes. With a limit of
        // 100000, a first read of 65536 fits and a second of 40000 makes 105536 and is refused.
        if (bytes.size() + n > max_bytes) {
            outcome = {false, "it is longer than " + std::to_string(max_bytes) + " bytes"};
            break;
        }
        bytes.append(buffer, n);
    }
    if (!standard_input) CloseHandle(h);
    if (!outcome.Ok) bytes.clear();
    return outcome;
}

Text_File_Outcome Write_Text_File(std::string_view host_path, std::string_view bytes) {
    if (host_path == "-") {
        const int error = internal::Write_Standard_Output(bytes);
        return error == 0 ? Text_File_Outcome{true, ""} : Text_File_Outcome{false, std::strerror(error)};
    }
    // CREATE_ALWAYS empties an existing file at once, so a write that fails later leaves it cut
    // short. Empty bytes still make an empty file.
    const HANDLE h = CreateFileW(Wide(host_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Failed(GetLastError());
    while (!bytes.empty()) {
        DWORD n = 0;
        if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n == 0) {
            // Read before CloseHandle can replace it. A write that took nothing and left no error
            // code becomes a write fault.
            const DWORD error = n == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_WRITE_FAULT : GetLastError();
            CloseHandle(h);
            return Failed(error);
        }
        bytes.remove_prefix(n);
    }
    if (!CloseHandle(h)) return Failed(GetLastError());
    return {true, ""};
}

}  // namespace pc
