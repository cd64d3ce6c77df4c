// Find_Host_File_Holders on Windows: the file opened for reading without
// sharing, which Windows refuses (a sharing violation) while any other
// program has it open. Windows does not say which program that is here, and
// the handle is closed at once: for that moment another program's open of
// the file would be refused in turn.
#include <windows.h>

#include "pc/private/dos_host.h"
#include "pc/dos_host/windows/private/windows_files.h"

namespace pc::internal {

void Find_Host_File_Holders(const std::string& path, std::vector<File_Holder>& holders) {
    DWORD attributes = 0;
    if (Device_Name(path) || !Attributes_Of(path, attributes) || (attributes & Not_A_Plain_File)) return;
    const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return;
    }
    if (GetLastError() == ERROR_SHARING_VIOLATION) holders.push_back(File_Holder{0, {}, true, false});
}

// Windows does not say which program holds a byte-range lock, so the
// holder of a folder's lock (PROTEDIT.LCK, folder_lock.cpp) is not named.
void Find_Host_Folder_Lock_Holders(const std::string&, std::vector<File_Holder>&) {}

}  // namespace pc::internal
