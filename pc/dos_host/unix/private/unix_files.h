// The calls between the Unix host's files of the file layer (pc/dos_host/unix/): the
// root and link rules, the checked open, and the host calls in Dos_Status
// terms. Not for use outside pc/dos_host/unix/.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/dos.h"
#include "pc/private/dos_host.h"
#include "pc/dos_host/unix/host_files.h"

namespace pc::internal {

// The table of host calls in force (pc/dos_host/unix/host_files.h).
inline const Host_Files& Host() { return Current_Host_Files(); }

// The DOS status for the host's error number.
Dos_Status From_Errno(int error);

// A file without its owner write bit carries the DOS read-only attribute.
inline bool Read_Only(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }
bool Root();

// A symbolic link that root does not follow: its owner is neither root nor
// the owner of what it points to (a board's own account could otherwise aim
// root's writes at any file of the system).
struct Refused_Link {
    std::string Link;  // host path of the link
    uid_t Link_Owner = 0;
    bool Target_Missing = false;
    uid_t Target_Owner = 0;
};

struct Target {
    std::string Real;      // host path with every link followed (the final name kept when absent)
    bool Exists = false;
    struct stat St{};      // of Real, when it exists
    Refused_Link Refused;  // when the status is Unsafe_Link
};

// Follows host path `host` one component at a time, every symbolic link met
// (also inside the targets of links) checked by the rule above when root
// runs the program. The final component is followed only when follow_last.
// The first `link_free` components are folders known to be no link
// (Map_Path), taken as they are.
[[nodiscard]] Dos_Status Find_Target(const std::string& host, bool follow_last, Target& out,
                                     std::size_t link_free = 0);
// The entry at a path that Find_Target resolved, as it is now (one look,
// no link followed).
[[nodiscard]] Dos_Status Look_At(const std::string& resolved, Target& out);

// Root writes a file of several names only when it owns it: another user's
// second name could be any file of theirs, or of the system's.
bool Shared_Foreign_File(const struct stat& st);
// What stops a write of an existing entry, judged on its stat: not a regular
// file, read-only, a shared file of another user for root.
[[nodiscard]] Dos_Status Writable(const struct stat& st);

// Root's checks of the links on a path are made before the open: a folder
// of the path turned into a link meanwhile would take the open elsewhere.
// What was opened is asked where it is; false when that is not the path that
// was checked (where the host cannot tell, the checks before stand).
bool Opened_Where_Checked(int fd, const std::string& checked);

// Opens an existing regular file without waiting (a FIFO or a device put
// there meanwhile does not hold the program), checks what was opened and
// leaves the descriptor blocking again. Sets fd on success, and *opened to
// the stat of what was opened when asked.
[[nodiscard]] Dos_Status Open_Existing(const Target& t, int access, bool for_writing, int& fd,
                                       struct stat* opened = nullptr);

// Writes bytes at offset, all of them or the status that stopped the write.
// Sets written.
[[nodiscard]] Dos_Status Write_At(int fd, const void* data, std::size_t bytes, std::uint64_t offset,
                                  std::size_t& written);
[[nodiscard]] Dos_Status Write_All(int fd, const void* data, std::size_t bytes);
// Reads the whole file of fd (size bytes) into out; false when it cannot.
bool Read_All(int fd, std::size_t size, std::string& out);

// The folder of a host path.
std::string Folder_Of(const std::string& path);

// The open file's stat as its server has it now (size, times, inode),
// not as the client's cache last saw it: for a file on a share
// (Host_File_On_Share), whose client may not yet know another machine's
// write. False when it cannot be taken.
bool Server_Stat(int handle, struct stat& st);

// Whether a record lock (fcntl) of a file in the open folder `handle`
// reaches the server of the share it is on, which then holds it against
// every machine: NFS (not mounted with local_lock), SMB and the cluster file
// systems do; a local disk has no other machine, and FUSE (sshfs) keeps such
// locks on this machine.
bool Share_Carries_Record_Locks(int handle);

// The file whose byte 0 the folder lock locks on such a share, the same on
// every host (the Windows host locks it everywhere).
inline constexpr char Lock_File_Name[] = "PROTEDIT.LCK";
// The record lock of byte 0 of the lock file in `folder` (made there, the
// board's, where it is not), taken at once or not at all: fd its open file
// while it is held, -1 when Ok came without it (a folder where this user may
// not make the file, a lock file this user may not write, a share without
// its lock service); Lock_Violation while another program holds it, on this
// machine or, through the server, on another.
[[nodiscard]] Dos_Status Lock_Record_Of_Folder(const std::string& folder, int& fd);

// Makes the new file fd, named path, the board's: its folder's group (and,
// made by root, its folder's owner) and the read and write bits of its
// nearest models, or of the folder when there is none. A group or owner that
// this user may not give stays as the host made it; the status of a mode
// that cannot be set.
[[nodiscard]] Dos_Status Give_To_Board(int fd, const std::string& path, const New_File_Models& models);

}  // namespace pc::internal
