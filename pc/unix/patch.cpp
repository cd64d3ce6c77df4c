// Patch_Records on Unix: a few bytes stored into many records of a file
// that other programs write at the same time, without ever writing the rest
// of those records and without ever making the file longer.
//
// The bytes are stored through a shared mapping of the records' span, one
// block of records per call: a store changes only its own bytes of the page
// that every program of the host reads and writes through, so another
// program's write to the rest of a record stands. A write call per record
// would do the same but costs one system call each; a write of whole blocks
// would put back what another program wrote between the read and the write.
// A store into a page the file no longer reaches raises SIGBUS; while the
// stores run, that signal ends them instead of the program, and the file's
// new size says what happened. A host that cannot map the file (and the
// tests' failing disk, which is a table of write calls) gets one write call
// per record instead, after a check of the file's size.
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/private/dos_host.h"
#include "pc/private/word_store.h"
#include "pc/unix/private/unix_files.h"

namespace pc::internal {

namespace {

// The stores under way, for the bus error handler.
struct Bus_Guard {
    sigjmp_buf Jump;
    const volatile char* volatile From = nullptr;  // the mapping; a fault outside it is not ours
    const volatile char* volatile To = nullptr;
    volatile std::size_t Done = 0;  // records stored in full
    struct sigaction Previous{};
};
Bus_Guard Guard;

void On_Bus_Error(int signal, siginfo_t* info, void*) {
    const auto* at = static_cast<const volatile char*>(info->si_addr);
    if (Guard.From != nullptr && at >= Guard.From && at < Guard.To) siglongjmp(Guard.Jump, 1);
    // Not one of the stores: the signal does what it did before.
    ::sigaction(signal, &Guard.Previous, nullptr);
    ::raise(signal);
}

bool Size_Of(int fd, std::uint64_t& size) {
    off_t bytes = 0;
    if (Host().Size(fd, bytes) != 0) return false;
    size = static_cast<std::uint64_t>(bytes);
    return true;
}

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

Dos_Status Status_Of(int error) { return error == EBADF ? Dos_Status::Access_Denied : From_Errno(error); }

// One write call per record.
Patch_Result Write_Each(int fd, const Layout& l, const std::uint64_t* records, std::size_t count,
                        const unsigned char* bytes) {
    Patch_Result r;
    for (; r.Done < count; ++r.Done) {
        std::size_t written = 0;
        while (written < l.Length) {
            const ssize_t n = Host().Pwrite(fd, bytes + written, l.Length - written,
                                            static_cast<off_t>(l.At(records[r.Done]) + written));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                r.Status = n < 0 ? Status_Of(errno) : Dos_Status::Write_Fault;
                return r;
            }
            written += static_cast<std::size_t>(n);
        }
    }
    return r;
}

// The stores through a mapping of [from, from + span) of the file. False
// when the host cannot map it.
bool Store_Mapped(int fd, const Layout& l, const std::uint64_t* records, std::size_t count,
                  const unsigned char* bytes, std::uint64_t from, std::size_t span, bool& faulted) {
    void* mapped = Host().Map(fd, static_cast<off_t>(from), span);
    if (mapped == nullptr) return false;
    auto* base = static_cast<volatile char*>(mapped);
    struct sigaction on_bus{};
    on_bus.sa_sigaction = On_Bus_Error;
    on_bus.sa_flags = SA_SIGINFO | SA_NODEFER;  // not blocked after the jump out of the handler
    sigemptyset(&on_bus.sa_mask);
    ::sigaction(SIGBUS, &on_bus, &Guard.Previous);
    Guard.Done = 0;
    Guard.From = base;
    Guard.To = base + span;
    // Between here and the end of the stores nothing is made that the jump
    // back would have to unwind; the stores are volatile, so that Done never
    // counts a record whose bytes are not stored.
    if (sigsetjmp(Guard.Jump, 0) == 0) {
        for (std::size_t i = 0; i < count; ++i) {
            Store(base + (l.At(records[i]) - from), bytes, l.Length);
            Guard.Done = i + 1;
        }
    }
    faulted = Guard.Done < count;
    Guard.From = nullptr;
    Guard.To = nullptr;
    ::sigaction(SIGBUS, &Guard.Previous, nullptr);
    Host().Unmap(mapped, span);
    return true;
}

// Why the host could not store a page that the file still reaches: a store
// into a hole (a sparse file) needs blocks, and a file system with less room
// than the largest folio it may need is full; anything else is a fault of
// the disk.
Dos_Status Store_Fault(int fd) {
    struct statvfs vfs{};
    if (::fstatvfs(fd, &vfs) != 0) return Dos_Status::Write_Fault;
    const std::uint64_t blocks = Root() ? vfs.f_bfree : vfs.f_bavail;
    return blocks * vfs.f_frsize < Map_Alignment ? Dos_Status::Disk_Full : Dos_Status::Write_Fault;
}

}  // namespace

Patch_Result Patch_Host_File(int fd, std::size_t record_size, const std::uint64_t* records, std::size_t count,
                             std::size_t offset, const void* bytes, std::size_t length) {
    if (count == 0) return {};
    const Layout l{record_size, offset, length};
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::uint64_t size = 0;
    if (!Size_Of(fd, size)) return {Status_Of(errno), 0};
    // Records that end beyond the file are not written: a write there would
    // make the file longer again.
    const std::size_t inside = Records_Within(l, records, count, size);
    Patch_Result r;
    if (inside > 0) {
        // The mapping starts and ends on the alignment of the host's largest
        // folios (beyond the file's end too: no store goes there), so that a
        // folio of the page cache that large is mapped whole by its first
        // store; stores into a folio mapped page by page cost the file
        // system's work on the whole folio at every page.
        static_assert(Patch_Stretch % Map_Alignment == 0);
        const std::uint64_t align = Patch_Stretch;
        const std::uint64_t from = l.At(records[0]) / align * align;
        const std::uint64_t to = (l.End(records[inside - 1]) + align - 1) / align * align;
        const auto span = static_cast<std::size_t>(to - from);
        bool faulted = false;
        if (Store_Mapped(fd, l, records, inside, data, from, span, faulted)) {
            r.Done = Guard.Done;
            // Stores beyond the file's end are lost, and a fault is either a
            // page the file no longer reaches or the host failing to store it.
            if (!Size_Of(fd, size)) return {Status_Of(errno), r.Done};
            const std::size_t kept = Records_Within(l, records, inside, size);
            if (kept < r.Done || (faulted && kept <= r.Done)) {
                r.Done = std::min(r.Done, kept);
                return {Dos_Status::File_Shortened, r.Done};
            }
            if (faulted) return {Store_Fault(fd), r.Done};
        } else {
            r = Write_Each(fd, l, records, inside, data);
            if (r.Status != Dos_Status::Ok) return r;
        }
    }
    if (inside < count) r.Status = Dos_Status::File_Shortened;
    return r;
}

}  // namespace pc::internal
