// The replacement of a whole file, the same on every host: by a temporary
// file that takes the file's place where the host can make one the same as
// the old file, else in place, with the room reserved before any byte
// changes and the old bytes and length put back when the new ones cannot be
// written whole. The host's part is behind private/dos_host.h. See
// dos.README.md.
#include <algorithm>
#include <string>

#include "pc/private/dos_host.h"
#include "pc/private/dos_paths.h"

namespace pc::internal {

namespace {

// Reserves the room for `room` bytes before any byte of the file changes,
// so that a full disk (or a file-size limit) fails the save first. Where the
// file system can, the file keeps its length meanwhile, and a board node
// reading it sees the old content; elsewhere the file grows to that length
// first (zeros after the old content until the write) or, with no
// reservation at all, is cut longer. A reservation that fails part-way may
// have made the file longer: it is cut back to its old length, which holds
// the old bytes unchanged.
Dos_Status Reserve_Room(const Old_File& old, std::uint64_t room) {
    if (room == 0) return Dos_Status::Ok;
    bool supported = true;
    Dos_Status s = Reserve_Host_Room(old.Handle, room, true, supported);
    if (!supported) s = Reserve_Host_Room(old.Handle, room, false, supported);
    if (!supported) s = room > old.Size ? Cut_Host_File(old.Handle, room) : Dos_Status::Ok;
    if (s != Dos_Status::Ok) (void)Cut_Host_File(old.Handle, old.Size);
    return s;
}

bool Read_Old(const Old_File& old, std::string& content) {
    content.assign(static_cast<std::size_t>(old.Size), '\0');
    return Read_Host_File(old.Handle, content.data(), content.size(), 0).Status == Dos_Status::Ok;
}

// Puts the old length back after a failed write in place, and the old bytes
// where they could be read first, as far as the host lets it. The save's own
// status already says that it failed, so what cannot be put back leaves
// nothing more to report.
void Restore(const Old_File& old, const std::string* content) {
    if (content != nullptr) (void)Write_Host_File(old.Handle, content->data(), content->size(), 0);
    if (Cut_Host_File(old.Handle, old.Size) == Dos_Status::Ok) (void)Flush_Host_File(old.Handle);
}

// The rewrite in place: the room reserved, the new content in one write,
// the file cut to it and flushed.
Dos_Status Rewrite_In_Place(const Old_File& old, const void* data, std::size_t bytes) {
    if (const Dos_Status s = Reserve_Room(old, std::max<std::uint64_t>(old.Size, bytes)); s != Dos_Status::Ok)
        return s;
    std::string old_content;
    const bool kept = old.Readable && Read_Old(old, old_content);
    Dos_Status status = Write_Host_File(old.Handle, data, bytes, 0).Status;
    if (status == Dos_Status::Ok) status = Cut_Host_File(old.Handle, bytes);
    if (status != Dos_Status::Ok) {
        Restore(old, kept ? &old_content : nullptr);
        return status;
    }
    return Flush_Host_File(old.Handle) == Dos_Status::Ok ? Dos_Status::Ok : Dos_Status::Write_Fault;
}

}  // namespace

Dos_Status Replace_Host_File(const std::string& path, New_File_Models_For models, const void* data,
                             std::size_t bytes) {
    Dos_Status status = Dos_Status::Ok;
    Old_File old;
    if (Replace_By_Temporary(path, models, data, bytes, status, old) == Replace_Outcome::Done) return status;
    status = Rewrite_In_Place(old, data, bytes);
    if (Close_Host_File(old.Handle) != Dos_Status::Ok && status == Dos_Status::Ok) status = Dos_Status::Write_Fault;
    if (status == Dos_Status::Ok && old.On_Share) Note_Saved_In_Place_On_Share(path);
    return status;
}

}  // namespace pc::internal
