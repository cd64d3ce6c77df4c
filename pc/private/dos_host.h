// What the DOS file layer needs from the host it runs on. pc/dos.cpp and
// pc/dos_paths.cpp hold the DOS rules and include no host header; each host
// implements these calls in a folder of its own (pc/dos_host/unix/, pc/dos_host/windows/), which CMake
// picks. Not for use outside pc/.
//
// A host path is a path in the host's own spelling, absolute, as
// Join_Host_Path makes it. Handles are the host's open files, as Dos_File
// holds them. The host decides who may do what with a file (its permissions,
// its rules on links) and how a whole file is replaced; every call answers
// with a Dos_Status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos.h"

namespace pc::internal {

// --- Host paths and folders, for mapping DOS paths ------------------------

// The folders and the name of a host path, from its root; and back.
using Host_Components = std::vector<std::string>;
Host_Components Split_Host_Path(const std::string& path);
std::string Join_Host_Path(const Host_Components& parts);
// The current directory, or "" when the host cannot tell.
std::string Current_Directory();
// The folder a drive setting names, canonical; "" when it names no folder.
std::string Existing_Folder(const char* setting);
// The root of drive letter (A..Z) on a host that has drives of its own
// (Windows: "C:\" when there is a drive C); "" for a drive the host does not
// have, and on a host without drive letters (Unix).
std::string Native_Drive_Root(char letter);
// What the entry is, a final link not followed; and whether the path leads
// to a folder, links followed.
enum class Entry_Kind : std::uint8_t { Absent, Folder, Other };
Entry_Kind Look_Up_Entry(const std::string& path);
bool Is_Folder(const std::string& path);
// The names in a folder (not "." and ".."); false when it cannot be read.
bool List_Folder(const std::string& folder, std::vector<std::string>& names);

// --- Files, by host path ---------------------------------------------------

// The board's files whose read and write bits a new file takes, nearest
// first, as host paths: other files of its kind in its folder (the other
// tables beside a table), then the folder's other files, then the board's
// CONFIG.BBS. The first of these that holds a regular file decides, by the
// bits the most of its files have. A host without modes has no use for it.
struct New_File_Models {
    std::vector<std::string> Kin;
    std::vector<std::string> Neighbours;
    std::string Config;
};
// Gives the models of a new file at this host path; asked only when a file
// is made anew (finding them lists its folder).
using New_File_Models_For = New_File_Models (*)(const std::string& path);

// The file a mapped host path names, as the host finds it: every link on
// the way followed (the final one only when follow_last) by the host's
// rules, or the status that refuses it. The first `link_free` components
// are folders known to be no link (Map_Path). The calls below take the
// resolved path this gives and do not look for links again; their opens
// check that they opened the file resolved.
[[nodiscard]] Dos_Status Resolve_Host_Path(const std::string& path, std::size_t link_free, bool follow_last,
                                           std::string& resolved);

// Opens an existing regular file for reading, or for reading and writing.
[[nodiscard]] Dos_Status Open_Host_File(const std::string& path, bool for_writing, int& handle);
// Creates the file, or empties an existing one (only_new: File_Exists
// instead, the file untouched), for reading and writing. A new file is made
// the board's (pc::Set_New_File_Model): the group of its folder, the read
// and write bits of its models (none there: of the folder), the folder's
// owner when root makes it.
[[nodiscard]] Dos_Status Create_Host_File(const std::string& path, New_File_Models_For models, bool only_new,
                                          int& handle);
[[nodiscard]] Dos_Status Close_Host_File(int handle);
[[nodiscard]] Dos_Status Erase_Host_File(const std::string& path);
// Reads or writes bytes at offset: all of them, or the status that stopped
// the call with the bytes moved before it.
[[nodiscard]] Io_Result Read_Host_File(int handle, void* buffer, std::size_t bytes, std::uint64_t offset);
[[nodiscard]] Io_Result Write_Host_File(int handle, const void* buffer, std::size_t bytes, std::uint64_t offset);
// The size in bytes of an open file; false when it cannot be taken.
bool Host_File_Size(int handle, std::uint64_t& bytes);
// Whether the open file lives on a file system that other machines write
// too (a network or FUSE file system), whose client keeps sizes and pages
// of its own and writes a shared mapping back in whole pages; asked once,
// when the file is opened (Dos_File::On_Share).
bool Host_File_On_Share(int handle);
// The size of such a file as its server has it now, not as the client last
// saw it; false when it cannot be taken.
bool Server_File_Size(int handle, std::uint64_t& bytes);
// Share_Of_Folder (pc/dos.h) for the folder of the file at the resolved
// host path.
Folder_Share Host_Folder_Share(const std::string& path);
// The size no file of this process may grow beyond (a shell's ulimit -f);
// false when there is none.
bool Host_File_Size_Limit(std::uint64_t& bytes);
[[nodiscard]] Dos_Status Stamp_Host_File(const std::string& path, File_Stamp& stamp);
[[nodiscard]] Dos_Status Stamp_Open_File(int handle, File_Stamp& stamp);
[[nodiscard]] Dos_Status Check_Host_Write_Access(const std::string& path);
// Check_Host_Write_Access for a file that is there; for one that is not,
// whether this user may make it in its folder.
[[nodiscard]] Dos_Status Check_Host_Create_Access(const std::string& path);
// The lock of Lock_Folder_Of on the folder of the file at path (resolved),
// taken at once or not at all (Lock_Violation: another holds it; the wait is
// Lock_Folder_Of's): handle is the host's handle of the lock, -1 when Ok
// came without one.
[[nodiscard]] Dos_Status Lock_Host_Folder(const std::string& path, std::intptr_t& handle);
void Unlock_Host_Folder(std::intptr_t handle);
// Replace_File on a host path (pc/replace.cpp, for every host): by a
// temporary file beside it that takes its place, else rewritten in place
// with the room reserved first and the old bytes and length put back on a
// failure. A file made anew is the board's, as by Create_Host_File, after
// the models that `models` gives (asked only then: finding them costs a
// walk of its path and a listing of its folder, which a save over an
// existing file does not need). With no models, the file is a text file of
// the user's named on a command line: a new one is made with the user's
// umask, and the board's rules of writing (the read-only attribute, root
// and other users' hard links) are not asked.
[[nodiscard]] Dos_Status Replace_Host_File(const std::string& path, New_File_Models_For models, const void* data,
                                           std::size_t bytes);

// --- The steps of Replace_Host_File that are the host's ---------------------

// An existing file that is to keep its own identity, open for writing.
struct Old_File {
    int Handle = -1;
    std::uint64_t Size = 0;
    bool Readable = false;  // also open for reading, so that its bytes can be put back
    // On a share whose client may not show every name, ACL and attribute
    // of the server's file: rewritten in place for that alone, and said.
    bool On_Share = false;
};
enum class Replace_Outcome : std::uint8_t { Done, In_Place };
// The replacement by a temporary file beside the target that takes its
// place in one step: Done, with its status, when it was made or failed
// leaving the old file whole and no temporary behind; In_Place, with the old
// file open in `old`, where a new file cannot be made the same as the old
// one (more than one name, an owner or attribute this user cannot give, a
// folder this user may not write) or cannot be known to be (a share that
// may not show all of them: old.On_Share) and so the file must be
// rewritten.
[[nodiscard]] Replace_Outcome Replace_By_Temporary(const std::string& path, New_File_Models_For models,
                                                   const void* data, std::size_t bytes, Dos_Status& status,
                                                   Old_File& old);
// Reserves disk space for bytes [0, length) of an open file: keeping its
// length (keep_length), or making it at least that long. `supported` false
// where the host or its file system has no such call (the status then Ok).
// A reservation that fails part-way may have made the file longer.
[[nodiscard]] Dos_Status Reserve_Host_Room(int handle, std::uint64_t length, bool keep_length, bool& supported);
// Makes the open file exactly `length` bytes long.
[[nodiscard]] Dos_Status Cut_Host_File(int handle, std::uint64_t length);
// Flushes the open file's content to the disk.
[[nodiscard]] Dos_Status Flush_Host_File(int handle);

// A text file named on a command line as the host finds it (links
// followed): `resolved` the path of the file itself, or of the name it
// would be made with; `plain` when that is a regular file or nothing yet,
// which Replace_Host_File then replaces, and false for what is written as
// it is (a FIFO, a device, a terminal, /dev/stdout).
[[nodiscard]] Dos_Status Find_Text_File(std::string_view typed, std::string& resolved, bool& plain);
// Writes bytes to such a file that is no regular one, as it is.
[[nodiscard]] Dos_Status Write_Through(const std::string& path, const void* data, std::size_t bytes);
// Patch_Records (pc/dos.h) on the open file `handle` of records of
// `record_size` bytes, the arguments checked (pc/patch.cpp, for every host:
// the size checks, File_Shortened and Done; the host's part is below).
// On a share (Dos_File::On_Share) the file is not mapped.
[[nodiscard]] Patch_Result Patch_Host_File(int handle, bool on_share, std::size_t record_size,
                                           const std::uint64_t* records, std::size_t count, std::size_t offset,
                                           const void* bytes, std::size_t length);

// --- The steps of Patch_Host_File that are the host's -----------------------

// Where a record's bytes to patch lie in the file.
struct Patch_Layout {
    std::size_t Record_Size, Offset, Length;
    std::uint64_t At(std::uint64_t record) const { return record * Record_Size + Offset; }
    std::uint64_t End(std::uint64_t record) const { return At(record) + Length; }
};
// The size of the open file as Patch_Records takes it, before its stores and
// after them, through the host's table of calls (where a test changes it);
// on a share, the server's (Server_File_Size).
[[nodiscard]] Dos_Status Patch_Host_Size(int handle, bool on_share, std::uint64_t& bytes);
// What the stores through a view of the file did.
struct Host_Stores {
    bool Mapped = false;   // false: the host could not map the file, and nothing was stored
    std::size_t Done = 0;  // records stored in full, from the first
    // Ok, or why the stores ended before the record records[Done] (a page
    // the host could not store: perhaps one the file no longer reaches), or
    // why the stores of every record may not reach the file (the view's
    // flush failed).
    Dos_Status Status = Dos_Status::Ok;
};
// Stores the bytes into each of the `count` records, all of which end
// within the file when the call starts, through one view of the file that
// spans them, each record's bytes in one store (private/word_store.h), in
// the order listed, and no other byte; then ends the view. The file may be
// cut by another program meanwhile: a store that then falls beyond its end
// ends the stores (or is lost with the page), and Patch_Host_File's look at
// the size afterwards tells.
[[nodiscard]] Host_Stores Store_Host_Records(int handle, const Patch_Layout& layout, const std::uint64_t* records,
                                             std::size_t count, const unsigned char* bytes);

// Find_File_Holders (pc/dos.h) for the resolved host path: the other
// programs that have the file open or locked, as this host lets one see
// them, in any order and a process perhaps more than once.
void Find_Host_File_Holders(const std::string& path, std::vector<File_Holder>& holders);
// The programs that hold the lock of Lock_Folder_Of on the folder of the
// file at path, as far as the host names them.
void Find_Host_Folder_Lock_Holders(const std::string& path, std::vector<File_Holder>& holders);

// Why the file at the mapped host path failed with status, in the words of
// Dos_Status_Reason (a refused link named, so these look for links
// themselves); "" when the host has nothing to add to Dos_Status_Text.
std::string Host_Status_Reason(const std::string& path, Dos_Status status);
// Why the entry at the mapped host path may not be erased (Access_Denied),
// in the words of Erase_Reason; "" when the host has nothing to add.
std::string Host_Erase_Reason(const std::string& path);

}  // namespace pc::internal
