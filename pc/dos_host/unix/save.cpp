// The Unix host's part of the replacement of a whole file, keeping the file
// what it was: by rename where the new file can be made the same as the old
// one, else the old file opened for the rewrite in place (pc/replace.cpp),
// and the reservation, cut and flush that rewrite uses. See
// pc/dos.README.md.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <utility>

#include "pc/private/dos_host.h"
#include "pc/dos_host/unix/private/unix_files.h"

namespace pc::internal {

namespace {

// The extended attributes of a file (ACLs among them), by name.
using Attributes = std::map<std::string, std::string>;

bool Read_Attributes(int fd, Attributes& out) {
    out.clear();
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a file system without attributes: there are none to lose
    if (size == 0) return true;
    std::string names(static_cast<std::size_t>(size), '\0');
    size = ::flistxattr(fd, names.data(), names.size());
    if (size < 0) return false;
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < names.size();) {
        const std::string name = names.c_str() + i;
        i += name.size() + 1;
        const ssize_t length = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (length < 0) return false;
        std::string value(static_cast<std::size_t>(length), '\0');
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0) return false;
        value.resize(static_cast<std::size_t>(got));
        out.emplace(name, std::move(value));
    }
    return true;
}

// The flags (chattr) that say how a file is to be kept, which a new file
// gets only from its folder: S, d, A and the like. Flags of how the file
// system stores it (extents, inline data, encryption) are its own business.
constexpr int Kept_Flags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_IMMUTABLE_FL | FS_APPEND_FL |
                           FS_NODUMP_FL | FS_NOATIME_FL | FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL |
                           FS_NOCOW_FL | FS_DAX_FL;

// The file's flags, 0 on a file system that has none.
bool Read_Flags(int fd, int& flags) {
    flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) return true;
    return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL;  // no flags here: none to lose
}

// Trusted attributes (trusted.*) are listed only to a process that may set
// them (CAP_SYS_ADMIN in the first user namespace); to anyone else a file
// may have some that no listing shows and that a new file would lack. Asked
// of the new file itself by setting one, as the host judges it; a file
// system without them has none to lose. The one set is no attribute of the
// old file: it goes again at once.
bool Sees_Trusted_Attributes(int fd) {
    if (::fsetxattr(fd, "trusted.brackwin-probe", "", 0, 0) == 0)
        return ::fremovexattr(fd, "trusted.brackwin-probe") == 0;
    return errno == ENOTSUP;
}

// Makes the new file `fd` what the old one is: owner, group, attributes
// (ACLs), flags and mode, then checks that it is so. False when it cannot be
// made the same: the save must then be made in place.
bool Make_Same(int fd, const struct stat& old, const Attributes& old_attributes, int old_flags) {
    struct stat now{};
    if (::fstat(fd, &now) != 0) return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && Host().Change_Owner(fd, old.st_uid, old.st_gid) != 0)
        return false;
    if (!Sees_Trusted_Attributes(fd)) return false;
    Attributes present;
    if (!Read_Attributes(fd, present)) return false;
    for (const auto& [name, value] : present)  // what the folder handed down (a default ACL) and the file lacks
        if (old_attributes.count(name) == 0 && Host().Remove_Attribute(fd, name.c_str()) != 0) return false;
    for (const auto& [name, value] : old_attributes)
        if (Host().Set_Attribute(fd, name.c_str(), value.data(), value.size()) != 0) return false;
    // Flags the folder handed down and the file lacks go, the file's own come.
    int flags = 0;
    if (!Read_Flags(fd, flags)) return false;
    if ((flags & Kept_Flags) != (old_flags & Kept_Flags) &&
        Host().Set_Flags(fd, (flags & ~Kept_Flags) | (old_flags & Kept_Flags)) != 0)
        return false;
    // The mode last: a change of owner clears set-id bits, an ACL sets the group bits.
    if (Host().Change_Mode(fd, old.st_mode & 07777) != 0) return false;
    if (::fstat(fd, &now) != 0 || !Read_Attributes(fd, present) || !Read_Flags(fd, flags)) return false;
    return now.st_uid == old.st_uid && now.st_gid == old.st_gid && (now.st_mode & 07777) == (old.st_mode & 07777) &&
           present == old_attributes && (flags & Kept_Flags) == (old_flags & Kept_Flags);
}

// Flushes the folder, so that the rename is on the disk too. The save
// is complete whatever this says, so it does not make the save fail.
void Flush_Folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    Host().Sync(fd);  // a failure leaves nothing to undo: the rename is made, only its durability is unknown
    Host().Close(fd);
}

// A user's text file is made with the user's umask, as any program of theirs
// makes one.
Dos_Status Give_To_User(int fd) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return Host().Change_Mode(fd, 0666 & ~mask) == 0 ? Dos_Status::Ok : From_Errno(errno);
}

enum class Rename_Outcome : std::uint8_t { Done, In_Place_Instead };

// The save by rename: the new content in a temporary file beside the target,
// made the same as the old file (old) when there is one, else the board's
// (Give_To_Board, after `models`) or, with none, the user's own; flushed
// and renamed over it. A temporary that cannot be made, or made the same, sends
// the save in place (In_Place_Instead; status Ok); every other failure is
// the status, with the old file whole and the temporary gone. The old file's
// descriptor (old_fd, open for the save in place that may be needed) is
// closed just before the rename and set to -1.
Rename_Outcome Save_By_Rename(const std::string& target, const struct stat* old, const Attributes& old_attributes,
                              const New_File_Models* models, int old_flags, int* old_fd, const void* data,
                              std::size_t bytes, Dos_Status& status) {
    status = Dos_Status::Ok;
    const std::size_t slash = target.rfind('/');
    std::string temp = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
    const int fd = Host().Make_Temp(temp.data());
    if (fd < 0) {
        const int error = errno;
        if (old != nullptr && (error == EACCES || error == EPERM || error == EROFS))
            return Rename_Outcome::In_Place_Instead;  // a folder this user may not write
        status = From_Errno(error);
        return Rename_Outcome::Done;
    }
    if (!Opened_Where_Checked(fd, temp)) {  // the folder is not the one checked any more
        Host().Close(fd);
        Host().Unlink(temp.c_str());
        status = Dos_Status::Unsafe_Link;
        return Rename_Outcome::Done;
    }
    // The content first: a write clears set-id bits and file capabilities,
    // which Make_Same then puts back.
    status = Write_All(fd, data, bytes);
    if (status == Dos_Status::Ok && old != nullptr && !Make_Same(fd, *old, old_attributes, old_flags)) {
        Host().Close(fd);
        Host().Unlink(temp.c_str());
        return Rename_Outcome::In_Place_Instead;
    }
    if (status == Dos_Status::Ok && old == nullptr)
        status = models != nullptr ? Give_To_Board(fd, target, *models) : Give_To_User(fd);
    if (status == Dos_Status::Ok && Host().Sync(fd) != 0) status = Dos_Status::Write_Fault;
    if (Host().Close(fd) != 0 && status == Dos_Status::Ok) status = Dos_Status::Write_Fault;
    // No name of the old file is open here when the new one takes its name:
    // a FUSE client (sshfs) keeps a file that is open while its name goes by
    // renaming it to .fuse_hidden... first, and in that instant the table
    // has no name for any other machine. Nothing was written through this
    // descriptor, so its close has nothing to lose.
    if (status == Dos_Status::Ok && old_fd != nullptr && *old_fd >= 0) {
        Host().Close(*old_fd);
        *old_fd = -1;
    }
    if (status == Dos_Status::Ok && Host().Rename(temp.c_str(), target.c_str()) != 0) status = From_Errno(errno);
    if (status != Dos_Status::Ok) {
        Host().Unlink(temp.c_str());
        return Rename_Outcome::Done;
    }
    Flush_Folder(Folder_Of(target));
    return Rename_Outcome::Done;
}

}  // namespace

Replace_Outcome Replace_By_Temporary(const std::string& path, New_File_Models_For models, const void* data,
                                     std::size_t bytes, Dos_Status& status, Old_File& old) {
    const bool board_file = models != nullptr;
    Target t;
    if (status = Look_At(path, t); status != Dos_Status::Ok) return Replace_Outcome::Done;
    if (!t.Exists) {
        const New_File_Models board_models = board_file ? models(t.Real) : New_File_Models{};
        Save_By_Rename(t.Real, nullptr, {}, board_file ? &board_models : nullptr, 0, nullptr, data, bytes, status);
        return Replace_Outcome::Done;
    }
    if (board_file && (status = Writable(t.St)) != Dos_Status::Ok) return Replace_Outcome::Done;

    // The host's own judgement of this user's right to write the file: the
    // rename below would replace it whatever the file's permissions say.
    int fd = -1;
    struct stat st{};
    old.Readable = true;
    status = Open_Existing(t, O_RDWR, board_file, fd, &st);
    if (status == Dos_Status::Access_Denied) {
        old.Readable = false;  // a file this user may write but not read
        status = Open_Existing(t, O_WRONLY, board_file, fd, &st);
    }
    if (status != Dos_Status::Ok) return Replace_Outcome::Done;
    old.Handle = fd;
    old.Size = static_cast<std::uint64_t>(st.st_size);
    // A share may not show this machine every name, ACL and attribute of
    // the server's file (sshfs gives one link and no attributes at all): a
    // new file made the same as what is seen could lose the rest, while the
    // old file written in place keeps it, whatever it is.
    if (Host_File_On_Share(fd)) {
        old.On_Share = true;
        return Replace_Outcome::In_Place;
    }
    Attributes attributes;
    int flags = 0;
    const bool one_name = st.st_nlink == 1;  // a rename would split a file of several names
    if (!one_name || !Read_Attributes(fd, attributes) || !Read_Flags(fd, flags) ||
        Save_By_Rename(t.Real, &st, attributes, nullptr, flags, &fd, data, bytes, status) ==
            Rename_Outcome::In_Place_Instead)
        return Replace_Outcome::In_Place;
    if (fd >= 0 && Host().Close(fd) != 0 && status == Dos_Status::Ok) status = Dos_Status::Write_Fault;
    old.Handle = -1;
    return Replace_Outcome::Done;
}

Dos_Status Reserve_Host_Room(int handle, std::uint64_t length, bool keep_length, bool& supported) {
    supported = true;
    const auto room = static_cast<off_t>(length);
    if ((keep_length ? Host().Reserve(handle, room) : Host().Allocate(handle, room)) == 0) return Dos_Status::Ok;
    if (errno != EOPNOTSUPP) return From_Errno(errno);
    supported = false;
    return Dos_Status::Ok;
}

Dos_Status Cut_Host_File(int handle, std::uint64_t length) {
    return Host().Truncate(handle, static_cast<off_t>(length)) == 0 ? Dos_Status::Ok : From_Errno(errno);
}

Dos_Status Flush_Host_File(int handle) { return Host().Sync(handle) == 0 ? Dos_Status::Ok : Dos_Status::Write_Fault; }

}  // namespace pc::internal
