// What the Windows host's files share: handles as the DOS layer holds them,
// Windows' errors as DOS statuses, and what a path must not name (and the
// text conversions of pc/dos_host/windows/wide_text.h). Not for use outside
// pc/dos_host/windows/.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "pc/dos.h"
#include "pc/dos_host/windows/wide_text.h"

namespace pc::internal {

// A handle as Dos_File keeps it (an int), and back: Windows' handles keep
// their value in 32 bits, so that they can be passed so.
inline int Handle_Number(HANDLE h) { return static_cast<int>(HandleToLong(h)); }
inline HANDLE Handle_Of(int number) { return LongToHandle(number); }

// The DOS status of a failed Windows call (GetLastError).
Dos_Status From_Error(DWORD error);

// Whether the last component of the path is a DOS device name (CON, NUL,
// AUX, PRN, COM1 to COM9, LPT1 to LPT9, in any case, with or without an
// extension): opening one opens the device, not a file.
bool Device_Name(const std::string& path);

// The entry's attributes without following a final link; false when it is
// not there (the error in GetLastError).
bool Attributes_Of(const std::string& path, DWORD& attributes);

// What is not a plain disk file: a folder, or a reparse point (a symbolic
// link, a junction, a mount point).
constexpr DWORD Not_A_Plain_File = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

// Opens an existing disk file (never a device, a pipe, a folder or what a
// reparse point leads to) with this access; the handle, or the status.
Dos_Status Open_Disk_File(const std::string& path, DWORD access, HANDLE& handle);

// Writes all bytes at the offset; the status, and the bytes written.
Dos_Status Write_At(HANDLE h, const void* data, std::size_t bytes, std::uint64_t offset, std::size_t& written);

// The stamp of an open file (volume serial, file index, size, last write).
bool Stamp_Of(HANDLE h, File_Stamp& stamp);
// The stamp of an open file on a network drive as its server has it now
// (shares.cpp).
bool Server_Stamp(HANDLE h, File_Stamp& stamp);

}  // namespace pc::internal
