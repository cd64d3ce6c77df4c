// The Windows half of Patch_Records (the sequence is pc/patch.cpp's): the
// stores through a view of the file's mapping, and the size of the open
// file, through the host's table of calls.
//
// A store changes only its own bytes of the pages every program of the host
// reads and writes through, so another program's write to the rest of a
// record stands; and while the view exists Windows refuses to cut the file
// (SetEndOfFile fails for every program), so no store can fall beyond its
// end. The stores reach the file with the view's flush. A file that cannot
// be mapped (and the tests' failing disk, which makes no view) gets one
// write call per record from pc/patch.cpp instead.
#include <windows.h>

#include "pc/private/dos_host.h"
#include "pc/private/word_store.h"
#include "pc/dos_host/windows/host_files.h"
#include "pc/dos_host/windows/private/windows_files.h"

namespace pc::internal {

Dos_Status Patch_Host_Size(int handle, std::uint64_t& bytes) {
    LARGE_INTEGER size{};
    if (!Current_Host_Files().Size(Handle_Of(handle), &size)) return From_Error(GetLastError());
    bytes = static_cast<std::uint64_t>(size.QuadPart);
    return Dos_Status::Ok;
}

Host_Stores Store_Host_Records(int handle, const Patch_Layout& l, const std::uint64_t* records, std::size_t count,
                               const unsigned char* bytes) {
    Host_Stores stored;
    // The view begins where a view may begin (the allocation granularity's
    // boundary at or before the first record) and ends with the last
    // record's bytes, within the file as a view must.
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const std::uint64_t granularity = system.dwAllocationGranularity;
    const std::uint64_t from = l.At(records[0]) / granularity * granularity;
    const auto span = static_cast<std::size_t>(l.End(records[count - 1]) - from);
    const HANDLE mapping = CreateFileMappingW(Handle_Of(handle), nullptr, PAGE_READWRITE, 0, 0, nullptr);
    if (mapping == nullptr) return stored;
    void* view = Current_Host_Files().Map_View(mapping, FILE_MAP_WRITE, static_cast<DWORD>(from >> 32),
                                               static_cast<DWORD>(from), span);
    if (view == nullptr) {
        CloseHandle(mapping);
        return stored;
    }
    stored.Mapped = true;
    auto* base = static_cast<volatile char*>(view);
    for (std::size_t i = 0; i < count; ++i) {
        Store(base + (l.At(records[i]) - from), bytes, l.Length);
        stored.Done = i + 1;
    }
    // A failure of the flush is the disk's.
    if (!Current_Host_Files().Flush_View(view, span)) stored.Status = From_Error(GetLastError());
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return stored;
}

}  // namespace pc::internal
