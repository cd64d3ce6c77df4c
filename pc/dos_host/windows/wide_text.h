// The Windows host's text and error numbers, shared by its file layer
// (pc/dos_host/windows/) and its console backend (pc/backends/windows_console/): text between UTF-8 and
// the UTF-16 of Windows' W calls, and Windows' error codes as the C
// library's numbers, for messages made with strerror.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace pc {

// UTF-8 to UTF-16; an invalid byte becomes U+FFFD, as the console would show it.
std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// The C library's number for a failed Windows call (GetLastError).
int Errno_Of(DWORD error);

}  // namespace pc
