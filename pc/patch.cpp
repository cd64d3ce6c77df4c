// Patch_Records, the same on every host: a few bytes stored into many
// records of a file that other programs write at the same time, without ever
// writing the rest of those records and without ever making the file longer.
//
// The host stores the bytes through a view of the file where it can map it
// (a store changes only its own bytes of the pages every program of the host
// reads and writes through, so another program's write to the rest of a
// record stands); a file it cannot map gets one write call per record. A file
// on a share is never mapped: its client writes a mapping back in whole
// pages, over what other machines wrote to the rest of them, so it gets one
// write call per record too, within the end that the server gives. Here are
// the bounds and the outcome: which records the file still holds before the
// stores, and whether the stores stand after them. The host's part is behind
// private/dos_host.h. See dos.README.md.
#include <algorithm>
#include <vector>

#include "pc/private/dos_host.h"

namespace pc::internal {

namespace {

// How many of the records, from the first, end within `size` bytes.
std::size_t Records_Within(const Patch_Layout& l, const std::uint64_t* records, std::size_t count,
                           std::uint64_t size) {
    return static_cast<std::size_t>(
        std::partition_point(records, records + count, [&](std::uint64_t r) { return l.End(r) <= size; }) - records);
}

// One write call per record, all of them within the end taken before. A
// cut in the instant between that look and a write still makes the file
// longer again, up to the end of the record written: no write call can be
// told to stop at the end. Where the file is mapped (below), no such
// instant is left.
Patch_Result Write_Each(int handle, const Patch_Layout& l, const std::uint64_t* records, std::size_t count,
                        const unsigned char* bytes) {
    Patch_Result r;
    for (; r.Done < count; ++r.Done) {
        r.Status = Write_Host_File(handle, bytes, l.Length, l.At(records[r.Done])).Status;
        if (r.Status != Dos_Status::Ok) return r;
    }
    return r;
}

// Whether record k of a file `size` bytes long holds nothing but zeros and,
// at the patched bytes, zeros or `bytes`: what a write beyond the end makes
// of a record that the file no longer had.
bool Only_Patched_Bytes(const Patch_Layout& l, std::uint64_t k, const unsigned char* record, std::size_t held,
                        const unsigned char* bytes) {
    const std::uint64_t from = l.At(k) - k * l.Record_Size;
    bool patched = true, zero = true;
    for (std::size_t i = 0; i < held; ++i) {
        const bool in_patch = i >= from && i < from + l.Length;
        if (!in_patch && record[i] != 0) return false;
        if (in_patch) {
            zero = zero && record[i] == 0;
            patched = patched && record[i] == bytes[i - from];
        }
    }
    return zero || patched;
}

// Whether the file, `size` bytes long, ends with the patched bytes of record
// `last` and that record holds more than zeros and those bytes: then a
// write there that met a cut would leave the file as long as it was, and
// only that record's bytes would tell.
bool Ends_With_Own_Record(int handle, const Patch_Layout& l, std::uint64_t last, const unsigned char* bytes,
                          std::uint64_t size) {
    if (l.End(last) != size) return false;
    std::vector<unsigned char> record(l.Record_Size);
    const auto held = static_cast<std::size_t>(size - last * l.Record_Size);
    return Read_Host_File(handle, record.data(), held, last * l.Record_Size).Status == Dos_Status::Ok &&
           !Only_Patched_Bytes(l, last, record.data(), held, bytes);
}

// The file on a share was cut by another machine while the writes went to
// it, and a write that met the cut in flight made it longer again (a server
// takes a write beyond the end that another machine has just cut): what
// that write added is a run of records at the end that hold nothing but
// zeros and the patched bytes. They are cut off again, back to the last
// record that holds anything else, if the file is still `size` bytes long
// just before; `size` is then the new length. False when the file could
// not be read or cut, or changed meanwhile: it is left as it is.
bool Cut_Back(int handle, const Patch_Layout& l, const unsigned char* bytes, std::uint64_t& size) {
    constexpr std::size_t Chunk_Records = 2048;
    std::vector<unsigned char> chunk(Chunk_Records * l.Record_Size);
    std::uint64_t keep = size;  // the file's first `keep` bytes hold more than the writes added
    std::uint64_t k = (size + l.Record_Size - 1) / l.Record_Size;  // records, the last perhaps in part
    bool other = false;
    // The last record alone first: where no write met a cut, it is a record
    // of the file's own.
    for (std::uint64_t take = 1; k > 0 && !other; take = Chunk_Records) {
        const std::uint64_t first = k > take ? k - take : 0;
        const std::uint64_t from = first * l.Record_Size;
        const auto bytes_read = static_cast<std::size_t>(std::min<std::uint64_t>(size, k * l.Record_Size) - from);
        if (Read_Host_File(handle, chunk.data(), bytes_read, from).Status != Dos_Status::Ok) return false;
        for (; k > first; --k) {
            const std::uint64_t at = (k - 1) * l.Record_Size;
            const auto held = static_cast<std::size_t>(std::min<std::uint64_t>(l.Record_Size, size - at));
            if (!Only_Patched_Bytes(l, k - 1, chunk.data() + (at - from), held, bytes)) {
                other = true;
                break;
            }
            keep = at;
        }
    }
    if (keep == size) return true;
    std::uint64_t now = 0;
    if (Patch_Host_Size(handle, true, now) != Dos_Status::Ok || now != size) return false;
    if (Cut_Host_File(handle, keep) != Dos_Status::Ok) return false;
    size = keep;
    return true;
}

}  // namespace

Patch_Result Patch_Host_File(int handle, bool on_share, std::size_t record_size, const std::uint64_t* records,
                             std::size_t count, std::size_t offset, const void* bytes, std::size_t length) {
    if (count == 0) return {};
    const Patch_Layout l{record_size, offset, length};
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::uint64_t size = 0;
    if (const Dos_Status s = Patch_Host_Size(handle, on_share, size); s != Dos_Status::Ok) return {s, 0};
    // Records that end beyond the file are not written: a write there would
    // make the file longer again.
    const std::size_t inside = Records_Within(l, records, count, size);
    Patch_Result r;
    if (inside > 0) {
        const Host_Stores stored = on_share ? Host_Stores{} : Store_Host_Records(handle, l, records, inside, data);
        // A cut met by the writes that brings the file back to the length
        // it had shows only in its last record.
        const bool own_end = on_share && Ends_With_Own_Record(handle, l, records[inside - 1], data, size);
        if (!stored.Mapped) {
            r = Write_Each(handle, l, records, inside, data);
            if (r.Status != Dos_Status::Ok) return r;
            if (on_share) {
                // The writes are on the server before its end is asked
                // again: a client may hold them back (NFS sends them later;
                // sshfs answers a write before the server has it, and a write
                // the server refused is said here). Another machine may have
                // cut the file meanwhile: what the server holds now says
                // which writes stand, once what a write that met the cut
                // added is cut off again.
                if (const Dos_Status s = Flush_Host_File(handle); s != Dos_Status::Ok) return {s, r.Done};
                std::uint64_t now = 0;
                if (const Dos_Status s = Patch_Host_Size(handle, true, now); s != Dos_Status::Ok) return {s, r.Done};
                if ((now < size || (own_end && now == size)) && !Cut_Back(handle, l, data, now))
                    return {Dos_Status::File_Shortened, r.Done - 1, now == l.End(records[r.Done - 1])};
                const std::size_t kept = Records_Within(l, records, r.Done, now);
                if (kept < r.Done) return {Dos_Status::File_Shortened, kept};
            }
        } else {
            r.Done = stored.Done;
            // Stores beyond the file's new end are lost, and stores that
            // stopped early met either a page the file no longer reaches or
            // the host failing to store it: the file's size now tells which.
            if (const Dos_Status s = Patch_Host_Size(handle, false, size); s != Dos_Status::Ok) return {s, r.Done};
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
