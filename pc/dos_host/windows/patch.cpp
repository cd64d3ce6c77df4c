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
// write call per record from pc/patch.cpp instead, as does a file on a
// network drive, whose views are not coherent with other machines' writes
// (shares.cpp); its size is then the server's.
//
// A page of the view that the host cannot bring in or store (a network
// drive gone, a disk full under a sparse file) raises an in-page error at
// the store. While the stores run, a vectored exception handler of the
// call's own turns such an exception in the view into the end of the
// stores: it puts private memory where the view was, so that the store goes
// on there and reaches no file, and the stores stop before the next record;
// pc/patch.cpp then looks at the file's size.
#include <windows.h>

#include "pc/private/dos_host.h"
#include "pc/private/word_store.h"
#include "pc/dos_host/windows/host_files.h"
#include "pc/dos_host/windows/private/windows_files.h"

namespace pc::internal {

Dos_Status Patch_Host_Size(int handle, bool on_share, std::uint64_t& bytes) {
    if (on_share) return Server_File_Size(handle, bytes) ? Dos_Status::Ok : From_Error(GetLastError());
    LARGE_INTEGER size{};
    if (!Current_Host_Files().Size(Handle_Of(handle), &size)) return From_Error(GetLastError());
    bytes = static_cast<std::uint64_t>(size.QuadPart);
    return Dos_Status::Ok;
}

namespace {

// The stores under way, for the exception handler.
struct View_Guard {
    volatile char* volatile From = nullptr;  // the view; an exception elsewhere is not ours
    volatile char* volatile To = nullptr;
    std::size_t Span = 0;
    DWORD Thread = 0;
    volatile bool Faulted = false;  // the view is private memory now
    Dos_Status Status = Dos_Status::Ok;
};
View_Guard Guard;

// STATUS_DISK_FULL, which ntstatus.h defines only without windows.h's own codes.
constexpr auto Status_Disk_Full = static_cast<NTSTATUS>(0xC000007FL);

// An in-page error (Windows), or the access violation that wine raises in
// its place for a page the file no longer holds, at an address of the view,
// on the thread that stores.
LONG CALLBACK On_View_Exception(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& e = *exception->ExceptionRecord;
    if (e.ExceptionCode != EXCEPTION_IN_PAGE_ERROR && e.ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
        return EXCEPTION_CONTINUE_SEARCH;
    if (e.NumberParameters < 2 || Guard.From == nullptr || Guard.Faulted || GetCurrentThreadId() != Guard.Thread)
        return EXCEPTION_CONTINUE_SEARCH;
    const auto* at = reinterpret_cast<volatile char*>(e.ExceptionInformation[1]);
    if (at < Guard.From || at >= Guard.To) return EXCEPTION_CONTINUE_SEARCH;
    // The store that met the page, and only it, goes on into memory of the
    // process's own at the same address; without that the program ends as
    // it would have.
    void* view = const_cast<char*>(Guard.From);
    if (!UnmapViewOfFile(view) ||
        VirtualAlloc(view, Guard.Span, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE) != view)
        return EXCEPTION_CONTINUE_SEARCH;
    // The disk's own word, where the host gives one.
    const bool full = e.ExceptionCode == EXCEPTION_IN_PAGE_ERROR && e.NumberParameters >= 3 &&
                      static_cast<NTSTATUS>(e.ExceptionInformation[2]) == Status_Disk_Full;
    Guard.Status = full ? Dos_Status::Disk_Full : Dos_Status::Write_Fault;
    Guard.Faulted = true;
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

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
    Guard.From = base;
    Guard.To = base + span;
    Guard.Span = span;
    Guard.Thread = GetCurrentThreadId();
    Guard.Faulted = false;
    Guard.Status = Dos_Status::Ok;
    void* handler = AddVectoredExceptionHandler(1, On_View_Exception);
    for (std::size_t i = 0; i < count; ++i) {
        Store(base + (l.At(records[i]) - from), bytes, l.Length);
        if (Guard.Faulted) break;  // that record's bytes went to no file
        stored.Done = i + 1;
    }
    if (handler != nullptr) RemoveVectoredExceptionHandler(handler);
    Guard.From = nullptr;
    Guard.To = nullptr;
    if (Guard.Faulted) {
        stored.Status = Guard.Status;
        VirtualFree(view, 0, MEM_RELEASE);
    } else {
        // A failure of the flush is the disk's.
        if (!Current_Host_Files().Flush_View(view, span)) stored.Status = From_Error(GetLastError());
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return stored;
}

}  // namespace pc::internal
