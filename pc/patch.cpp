// Patch_Records, the same on every host: a few bytes stored into many
// records of a file that other programs write at the same time, without ever
// writing the rest of those records and without ever making the file longer.
//
// The host stores the bytes through a view of the file where it can map it
// (a store changes only its own bytes of the pages every program of the host
// reads and writes through, so another program's write to the rest of a
// record stands); a file it cannot map gets one write call per record. Here
// are the bounds and the outcome: which records the file still holds before
// the stores, and whether the stores stand after them. The host's part is
// behind private/dos_host.h. See dos.README.md.
#include <algorithm>

#include "pc/private/dos_host.h"

namespace pc::internal {

namespace {

// How many of the records, from the first, end within `size` bytes.
std::size_t Records_Within(const Patch_Layout& l, const std::uint64_t* records, std::size_t count,
                           std::uint64_t size) {
    return static_cast<std::size_t>(
        std::partition_point(records, records + count, [&](std::uint64_t r) { return l.End(r) <= size; }) - records);
}

// One write call per record. A cut in the instant between the size check
// and a write could still make the file longer by the rest of one record:
// only where the host cannot map the file.
Patch_Result Write_Each(int handle, const Patch_Layout& l, const std::uint64_t* records, std::size_t count,
                        const unsigned char* bytes) {
    Patch_Result r;
    for (; r.Done < count; ++r.Done) {
        r.Status = Write_Host_File(handle, bytes, l.Length, l.At(records[r.Done])).Status;
        if (r.Status != Dos_Status::Ok) return r;
    }
    return r;
}

}  // namespace

Patch_Result Patch_Host_File(int handle, std::size_t record_size, const std::uint64_t* records, std::size_t count,
                             std::size_t offset, const void* bytes, std::size_t length) {
    if (count == 0) return {};
    const Patch_Layout l{record_size, offset, length};
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::uint64_t size = 0;
    if (const Dos_Status s = Patch_Host_Size(handle, size); s != Dos_Status::Ok) return {s, 0};
    // Records that end beyond the file are not written: a write there would
    // make the file longer again.
    const std::size_t inside = Records_Within(l, records, count, size);
    Patch_Result r;
    if (inside > 0) {
        const Host_Stores stored = Store_Host_Records(handle, l, records, inside, data);
        if (!stored.Mapped) {
            r = Write_Each(handle, l, records, inside, data);
            if (r.Status != Dos_Status::Ok) return r;
        } else {
            r.Done = stored.Done;
            // Stores beyond the file's new end are lost, and stores that
            // stopped early met either a page the file no longer reaches or
            // the host failing to store it: the file's size now tells which.
            if (const Dos_Status s = Patch_Host_Size(handle, size); s != Dos_Status::Ok) return {s, r.Done};
            const std::size_t kept = Records_Within(l, records, inside, size);
            if (kept < r.Done || (r.Done < inside && kept <= r.Done))
                return {Dos_Status::File_Shortened, std::min(r.Done, kept)};
            if (stored.Status != Dos_Status::Ok) return {stored.Status, r.Done};
        }
    }
    if (inside < count) r.Status = Dos_Status::File_Shortened;
    return r;
}

}  // namespace pc::internal
