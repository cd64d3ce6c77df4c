// The Windows process around a program: its standard handles, and the one
// writer of standard output and error (pc/standard_streams.h).
#include <windows.h>

#include <cerrno>
#include <string>

#include "pc/private/host_process.h"
#include "pc/program.h"
#include "pc/standard_streams.h"
#include "pc/dos_host/windows/wide_text.h"

namespace pc::internal {

namespace {

bool Missing(HANDLE h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }

bool Is_Console(HANDLE h) {
    DWORD mode = 0;
    return GetConsoleMode(h, &mode) != 0;
}

// The length of utf8 without a character cut off at its end, which waits
// for the rest in the next piece.
std::size_t Whole_Characters(std::string_view utf8) {
    std::size_t end = utf8.size();
    for (std::size_t back = 1; back <= 3 && back <= utf8.size(); ++back) {
        const auto b = static_cast<unsigned char>(utf8[utf8.size() - back]);
        if ((b & 0xC0) != 0x80) {  // the last character's first byte
            const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (length > back) end = utf8.size() - back;
            break;
        }
    }
    return end;
}

// A character cut at the end of one piece of console output, for each of
// standard output and error.
std::string Output_Carry, Error_Carry;

// A standard handle's output: to a console as Unicode, whole characters
// only; to a file or a pipe as the UTF-8 bytes, as on Unix. Returns 0 or
// the C library's error number.
int Write_Standard(DWORD which, std::string& carry, std::string_view utf8) {
    const HANDLE h = GetStdHandle(which);
    if (Missing(h)) return EBADF;
    if (Is_Console(h)) {
        carry.append(utf8);
        const std::size_t whole = Whole_Characters(carry);
        const std::wstring text = Wide(std::string_view(carry).substr(0, whole));
        carry.erase(0, whole);
        std::size_t done = 0;
        while (done < text.size()) {
            DWORD written = 0;
            if (!WriteConsoleW(h, text.data() + done, static_cast<DWORD>(text.size() - done), &written, nullptr))
                return Errno_Of(GetLastError());
            if (written == 0) return EIO;
            done += written;
        }
        return 0;
    }
    while (!utf8.empty()) {
        DWORD written = 0;
        if (!WriteFile(h, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr))
            return Errno_Of(GetLastError());
        if (written == 0) return EIO;
        utf8.remove_prefix(written);
    }
    return 0;
}

}  // namespace

Closed_Standard Prepare_Process(std::string_view program_name) {
    const Closed_Standard closed{Missing(GetStdHandle(STD_INPUT_HANDLE)), Missing(GetStdHandle(STD_OUTPUT_HANDLE))};
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        if (!Missing(GetStdHandle(which))) continue;
        const HANDLE null_device = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (!Missing(null_device) && SetStdHandle(which, null_device)) continue;
        Write_Standard_Error(std::string(program_name) + ": cannot open NUL for a missing standard handle\n");
        ExitProcess(Exit_Output_Lost);
    }
    return closed;
}

// Windows has no SIGPIPE: a reader that quit is a write that fails
// (ERROR_NO_DATA), as the programs want it.
void Ignore_Broken_Pipe() {}

}  // namespace pc::internal

namespace pc {

int Write_Standard_Output(std::string_view utf8) {
    return internal::Write_Standard(STD_OUTPUT_HANDLE, internal::Output_Carry, utf8);
}
int Write_Standard_Error(std::string_view utf8) {
    return internal::Write_Standard(STD_ERROR_HANDLE, internal::Error_Carry, utf8);
}

}  // namespace pc
