// The Unix half of Patch_Records (the sequence is pc/patch.cpp's): the
// stores through a shared mapping of the records' span, one block of
// records per call, and the size of the open file through the host's table
// of calls.
//
// A store changes only its own bytes of the page that every program of the
// host reads and writes through, so another program's write to the rest of
// a record stands. A store into a page the file no longer reaches raises
// SIGBUS; while the stores run, that signal ends them instead of the
// program, and the file's new size says what happened. The tests' failing
// disk is a table of write calls: it maps nothing, and pc/patch.cpp then
// writes each record.
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "pc/private/dos_host.h"
#include "pc/private/word_store.h"
#include "pc/dos_host/unix/private/unix_files.h"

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

Dos_Status Status_Of(int error) { return error == EBADF ? Dos_Status::Access_Denied : From_Errno(error); }

// The stores through a mapping of [from, from + span) of the file. False
// when the host cannot map it.
bool Store_Mapped(int fd, const Patch_Layout& l, const std::uint64_t* records, std::size_t count,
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

Dos_Status Patch_Host_Size(int handle, bool on_share, std::uint64_t& bytes) {
    if (on_share) return Server_File_Size(handle, bytes) ? Dos_Status::Ok : Status_Of(errno);
    off_t size = 0;
    if (Host().Size(handle, size) != 0) return Status_Of(errno);
    bytes = static_cast<std::uint64_t>(size);
    return Dos_Status::Ok;
}

Host_Stores Store_Host_Records(int handle, const Patch_Layout& l, const std::uint64_t* records, std::size_t count,
                               const unsigned char* bytes) {
    // The mapping starts and ends on the alignment of the host's largest
    // folios (beyond the file's end too: no store goes there), so that a
    // folio of the page cache that large is mapped whole by its first
    // store; stores into a folio mapped page by page cost the file system's
    // work on the whole folio at every page.
    static_assert(Patch_Stretch % Map_Alignment == 0);
    const std::uint64_t align = Patch_Stretch;
    const std::uint64_t from = l.At(records[0]) / align * align;
    const std::uint64_t to = (l.End(records[count - 1]) + align - 1) / align * align;
    const auto span = static_cast<std::size_t>(to - from);
    Host_Stores stored;
    bool faulted = false;
    stored.Mapped = Store_Mapped(handle, l, records, count, bytes, from, span, faulted);
    if (!stored.Mapped) return stored;
    stored.Done = Guard.Done;
    if (faulted) stored.Status = Store_Fault(handle);
    return stored;
}

}  // namespace pc::internal
