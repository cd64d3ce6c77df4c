// The real host calls behind pc/dos_host/windows/host_files.h.
#include "pc/dos_host/windows/host_files.h"

namespace pc {

const Host_Files& Real_Host_Files() {
    // Built at the first call, so it is ready for Current below and for other files' static
    // initializers.
    static const Host_Files real{
        .Read = ReadFile,
        .Write = WriteFile,
        .Flush = FlushFileBuffers,
        .Replace = ReplaceFileW,
        .Move = MoveFileExW,
        .Map_View = MapViewOfFile,
        .Flush_View = FlushViewOfFile,
        .Size = GetFileSizeEx,
        .Information = GetFileInformationByHandleEx,
    };
    return real;
}

namespace {

// A copy, so that Use_Host_Files replaces this table and leaves the real one as it was.
Host_Files Current = Real_Host_Files();

}  // namespace

const Host_Files& Current_Host_Files() { return Current; }
void Use_Host_Files(const Host_Files& files) { Current = files; }

}  // namespace pc
