// Patch_Records on Windows: a few bytes stored into many records of a file
// that other programs write at the same time, without ever writing the rest
// of those records and without ever making the file longer.
//
// The bytes are stored through a view of the file's mapping: a store changes
// only its own bytes of the pages every program of the host reads and
// writes through, so another program's write to the rest of a record
// stands; and while the view exists Windows refuses to cut the file
// (SetEndOfFile fails for every program), so no store can fall beyond its
// end. A file that cannot be mapped gets one write call per record instead,
// after a check of its size.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "pc/private/dos_host.h"
#include "pc/private/word_store.h"
#include "pc/windows/host_files.h"
#include "pc/windows/private/windows_files.h"

namespace pc::internal {

namespace {

struct Layout {
    std::size_t Record_Size, Offset, Length;
    std::uint64_t At(std::uint64_t record) const { return record * Record_Size + Offset; }
    std::uint64_t End(std::uint64_t record) const { return At(record) + Length; }
};

// How many of the records, from the first, end within `size` bytes.
std::size_t Records_Within(const Layout& l, const std::uint64_t* records, std::size_t count, std::uint64_t size) {
    return static_cast<std::size_t>(
        std::partition_point(records, records + count, [&](std::uint64_t r) { return l.End(r) <= size; }) - records);
}

// The stores through a view of [from, from + span); false when the file
// cannot be mapped (nothing stored then).
bool Store_Mapped(HANDLE h, const Layout& l, const std::uint64_t* records, std::size_t count,
                  const unsigned char* bytes, std::uint64_t from, std::size_t span, Patch_Result& r) {
    const HANDLE mapping = CreateFileMappingW(h, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    if (mapping == nullptr) return false;
    void* view = Current_Host_Files().Map_View(mapping, FILE_MAP_WRITE, static_cast<DWORD>(from >> 32),
                                               static_cast<DWORD>(from), span);
    if (view == nullptr) {
        CloseHandle(mapping);
        return false;
    }
    auto* base = static_cast<volatile char*>(view);
    for (std::size_t i = 0; i < count; ++i) {
        Store(base + (l.At(records[i]) - from), bytes, l.Length);
        r.Done = i + 1;
    }
    // The stores reach the file with the view's flush; a failure there is
    // the disk's.
    const bool flushed = FlushViewOfFile(view, span) != 0;
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    if (!flushed) r.Status = From_Error(GetLastError());
    return true;
}

// One write call per record.
Patch_Result Write_Each(HANDLE h, const Layout& l, const std::uint64_t* records, std::size_t count,
                        const unsigned char* bytes) {
    Patch_Result r;
    for (; r.Done < count; ++r.Done) {
        std::size_t written = 0;
        r.Status = Write_At(h, bytes, l.Length, l.At(records[r.Done]), written);
        if (r.Status != Dos_Status::Ok) return r;
    }
    return r;
}

}  // namespace

Patch_Result Patch_Host_File(int handle, std::size_t record_size, const std::uint64_t* records, std::size_t count,
                             std::size_t offset, const void* bytes, std::size_t length) {
    if (count == 0) return {};
    const HANDLE h = Handle_Of(handle);
    const Layout l{record_size, offset, length};
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::uint64_t size = 0;
    if (!Host_File_Size(handle, size)) return {From_Error(GetLastError()), 0};
    // Records that end beyond the file are not written: a write there would
    // make the file longer again.
    const std::size_t inside = Records_Within(l, records, count, size);
    Patch_Result r;
    if (inside > 0) {
        SYSTEM_INFO system{};
        GetSystemInfo(&system);
        const std::uint64_t granularity = system.dwAllocationGranularity;  // where a view may begin
        const std::uint64_t from = l.At(records[0]) / granularity * granularity;
        const auto span = static_cast<std::size_t>(l.End(records[inside - 1]) - from);
        if (!Store_Mapped(h, l, records, inside, data, from, span, r)) r = Write_Each(h, l, records, inside, data);
        if (r.Status != Dos_Status::Ok) return r;
    }
    if (inside < count) r.Status = Dos_Status::File_Shortened;
    return r;
}

}  // namespace pc::internal
