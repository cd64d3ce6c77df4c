// The Windows host's text files named on a command line: reading one (or
// standard input as "-"), finding one to be written, and writing what is no
// plain disk file (pc/text_files.cpp writes the rest).
#include "pc/text_files.h"

#include <windows.h>

#include <cstring>

#include "pc/private/dos_host.h"
#include "pc/program.h"
#include "pc/dos_host/windows/private/windows_files.h"

namespace pc {

namespace {

// Moves whole texts between memory and host paths, standard input or devices through Win32
// handles. Reading collects blocks up to a caller's limit and gives either the complete text or a
// strerror message with no bytes. For output, Find_Text_File tells a plain or new file from
// anything else, and Write_Through pushes bytes into a path until none are left. Both of these
// answer with a Dos_Status.
Text_File_Outcome Failed(DWORD error) { return {false, std::strerror(Errno_Of(error))}; }

}  // namespace

Text_File_Outcome Read_Text_File(std::string_view host_path, std::size_t max_bytes, std::string& bytes) {
    bytes.clear();
    const bool standard_input = host_path == "-";
    if (standard_input && Standard_Input_Was_Closed()) return {false, "standard input is closed"};
    HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
    if (!standard_input) {
        // Without FILE_FLAG_BACKUP_SEMANTICS a folder would not open at all, and the attribute
        // check below could not name it as one.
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
        // Tested before the append, so a text of exactly max_bytes passes. With a limit of 100000,
        // a block of 65536 fits, and a next one of 34465 makes 100001 and ends the read.
        if (bytes.size() + n > max_bytes) {
            outcome = {false, "it is longer than " + std::to_string(max_bytes) + " bytes"};
            break;
        }
        bytes.append(buffer, n);
    }
    if (!standard_input) CloseHandle(h);
    // A read that failed midway leaves no partial text with the caller.
    if (!outcome.Ok) bytes.clear();
    return outcome;
}

}  // namespace pc

namespace pc::internal {

Dos_Status Find_Text_File(std::string_view typed, std::string& resolved, bool& plain) {
    resolved = std::string(typed);
    plain = false;
    if (Device_Name(resolved)) return Dos_Status::Ok;  // NUL, CON, COM1: the device, written as it is
    DWORD attributes = 0;
    if (Attributes_Of(resolved, attributes)) {
        plain = (attributes & Not_A_Plain_File) == 0;
        return Dos_Status::Ok;
    }
    const DWORD error = GetLastError();
    // Only the last name may be missing, which makes a new plain file; a missing folder is
    // ERROR_PATH_NOT_FOUND and is returned as a failure.
    if (error != ERROR_FILE_NOT_FOUND) return From_Error(error);
    plain = true;
    return Dos_Status::Ok;
}

Dos_Status Write_Through(const std::string& path, const void* data, std::size_t bytes) {
    const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return From_Error(GetLastError());
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        DWORD n = 0;
        if (!WriteFile(h, p, static_cast<DWORD>(bytes), &n, nullptr) || n == 0) {
            // A write that takes nothing can leave no error code, so a fault is put in its place.
            // The code is read before CloseHandle, which may change it.
            const DWORD error = n == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_WRITE_FAULT : GetLastError();
            CloseHandle(h);
            return From_Error(error);
        }
        p += n;
        bytes -= n;
    }
    // A failed close also fails the write.
    return CloseHandle(h) ? Dos_Status::Ok : From_Error(GetLastError());
}

}  // namespace pc::internal
