// The DOS file services the programs use: open an existing file for reading
// and writing, create or empty a file, read and write fixed-size records at a
// record position, size in records, end of file, close, erase, plus the
// all-or-nothing replacement of a whole file that table saves use.
//
// Paths are DOS paths in code page 437 as the programs build them (directory
// prefix + name). The DOS rules live here and nowhere else:
//   - only the first 79 characters of a path are used;
//   - '\' and '/' separate directories; "." and ".." mean what they mean on
//     DOS, and ".." never climbs above the root of the drive the path is on;
//     a path without a drive, where no drive holds the current directory,
//     never climbs above the current directory (the board's home);
//   - a name ending in a single '.' has no extension ("USERS." is USERS);
//   - a component that does not exist with its exact spelling is matched
//     case-insensitively against the host directory; a new file gets the
//     spelling the program uses;
//   - "X:" selects drive X, whose root is the host directory that the
//     environment variable BRACKWIN_DRIVE_X names; when it is not set, a path
//     "X:\BBS\DATA\..." whose first folders are the last folders of the
//     current directory (/srv/dos/bbs) finds the drive as the rest of the
//     current directory (/srv/dos), the board being run from its home, but
//     never the host's root folder; a drive found neither way does not exist. A path starting with '\'
//     without a drive is on the mapped drive whose directory holds the
//     current directory;
//   - a file whose owner write bit is clear is read-only: it cannot be opened
//     for reading and writing, created over or erased, whoever runs the
//     program; any other file is written only where the host lets this user
//     open it for writing (owner, groups, mode, ACLs);
//   - only regular files are opened: a folder, FIFO, device or socket is
//     refused without being opened for use, and no open ever waits;
//   - run as root, a symbolic link on the way to a file (the file itself or a
//     folder of its path) is followed only when root or the owner of what it
//     points to owns it, and a file of more than one hard link that root does
//     not own is not written: a board's own account cannot send root's writes
//     elsewhere;
//   - bytes that DOS does not allow in a path (control characters and
//     * ? " < > | :) make the path invalid instead of naming some other file.
//
// Every call returns its own outcome; nothing is left pending for a later call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// DOS error codes (INT 21h extended errors) and the runtime's I/O errors.
enum class Dos_Status : std::uint8_t {
    Ok = 0,
    File_Not_Found = 2,
    Path_Not_Found = 3,
    Too_Many_Open_Files = 4,
    Access_Denied = 5,
    Invalid_Handle = 6,
    Invalid_Drive = 15,
    Lock_Violation = 33,  // a lock that another program holds (Lock_Folder_Of)
    File_Exists = 80,     // Create_New_File: a file is there (another program made it since it was looked for)
    Read_Fault = 100,   // a read that did not deliver every byte asked for
    Write_Fault = 101,  // a write that did not store every byte (disk full, device error)
    Disk_Full = 102,    // a write that ran out of space
    Not_A_File = 103,   // a folder, FIFO, device or socket where a file was wanted
    Unsafe_Link = 104,  // refused as root: a link of another user, or a shared hard link
    File_Shortened = 105,  // the file ended before a record it held when the work began (cut by another program)
    Size_Limit = 106,      // a write beyond the size that this process's files may have (a shell's ulimit -f)
};

// A few words for the user: "file not found", "access denied", ...
std::string_view Dos_Status_Text(Dos_Status status);

// Why the file failed with this status, in words for the user (a message,
// UTF-8: host names as the host has them, a DOS path as its glyphs; a screen
// shows it through Utf8_To_Cp437), without a final period; what matters first and the details in brackets, which a
// screen row may drop: "it is read-only", "you may not write it (owner bbs,
// mode 0644)", "it is a FIFO", "path not found (no folder DATA\GONE\)",
// "refused symbolic link (DATA/PROT_R.DAT is owned by bbs, its target by
// root)". Dos_Status_Text when there is nothing more to say.
std::string Dos_Status_Reason(std::string_view dos_path, Dos_Status status);

// Why Erase_File failed with this status for an existing entry: what stops a
// deletion is the entry itself ("it is read-only", "it is a folder") or its
// folder ("you may not write its folder (owner bbs, group bbs, mode 0755)"),
// not whether this user may read or write the file's content.
std::string Erase_Reason(std::string_view dos_path, Dos_Status status);

// The longest path that DOS uses; characters beyond are dropped.
constexpr std::size_t Max_Path_Length = 79;

// An open file of fixed-size records (the old "file of record").
struct Dos_File {
    int Handle = -1;
    std::size_t Record_Size = 1;
    std::uint64_t Position = 0;  // in bytes
    // On a file system that other machines write too (a network or FUSE
    // file system, dos.README.md, "A board on a share"), looked at once
    // when the file is opened: its sizes and stamps are asked of the
    // server, Patch_Records writes instead of mapping, and Replace_File
    // writes in place.
    bool On_Share = false;
};

// Opens an existing file for reading and writing; position at record 0.
[[nodiscard]] Dos_Status Open_File(Dos_File& file, std::string_view dos_path, std::size_t record_size);
// Opens an existing file for reading only (a read-only file too).
[[nodiscard]] Dos_Status Open_File_Read(Dos_File& file, std::string_view dos_path, std::size_t record_size);
// Creates the file, or empties an existing one; position at record 0.
[[nodiscard]] Dos_Status Create_File(Dos_File& file, std::string_view dos_path, std::size_t record_size);
// Creates the file only where there is none, in one step with the host's
// look: File_Exists when one is there, which is left as it is.
[[nodiscard]] Dos_Status Create_New_File(Dos_File& file, std::string_view dos_path, std::size_t record_size);
[[nodiscard]] Dos_Status Close_File(Dos_File& file);
[[nodiscard]] Dos_Status Erase_File(std::string_view dos_path);

// Closes an open file when it goes out of scope, unless released first: for
// files whose outcome is settled before the close (read into memory, or a
// failure already being reported), so that no return path leaves one open.
class File_Closer {
public:
    explicit File_Closer(Dos_File& file) : file_(&file) {}
    ~File_Closer();
    File_Closer(const File_Closer&) = delete;
    File_Closer& operator=(const File_Closer&) = delete;
    // The caller closes the file itself (and looks at the outcome).
    void Release() { file_ = nullptr; }

private:
    Dos_File* file_;
};

[[nodiscard]] Dos_Status Seek_Record(Dos_File& file, std::uint64_t record);

// The outcome of a read or write of records: Bytes is how many bytes were
// moved, also when the call failed part-way.
struct Io_Result {
    Dos_Status Status = Dos_Status::Ok;
    std::size_t Bytes = 0;
};
// Reads count records from the position into buffer and moves the position
// past what was read. Ok only when every byte was read; at the end of the file
// the status is Read_Fault and Bytes tells how much there was.
[[nodiscard]] Io_Result Read_Records(Dos_File& file, void* buffer, std::size_t count);
[[nodiscard]] Io_Result Write_Records(Dos_File& file, const void* buffer, std::size_t count);
// Seek_Record to `record`, then Read_Records or Write_Records there.
[[nodiscard]] Io_Result Read_Records_At(Dos_File& file, std::uint64_t record, void* buffer, std::size_t count);
[[nodiscard]] Io_Result Write_Records_At(Dos_File& file, std::uint64_t record, const void* buffer, std::size_t count);
[[nodiscard]] inline Io_Result Read_Record(Dos_File& file, void* record) { return Read_Records(file, record, 1); }
[[nodiscard]] inline Io_Result Write_Record(Dos_File& file, const void* record) {
    return Write_Records(file, record, 1);
}

// Writes the same few bytes (`length`: 1, 2, 4 or 8) at `offset` within each of
// `count` records of the file, whose numbers `records` lists in ascending
// order, and no other byte: a field of many records changed while other
// programs (the board's nodes) write the rest of those records, without
// undoing their writes. The file never grows: a record that is no longer
// (wholly) in the file, because another program shortened it, is not written
// and the status is File_Shortened. The records are written in the order
// listed, each record's bytes in one store: a program stopped in between
// leaves no record with only some of them. Done is how many of the records,
// from the first, were written in full (also when the status says that the
// next one failed); when the status is not Ok, Done is less than count and
// records[Done] is the record the failure is laid on (a failure met after
// the last record's bytes, as a flush of them, is the last record's).
// Patch_Records maps the file in stretches of this many bytes that begin at
// a multiple of it (the largest folio of the Linux page cache that one
// page-table entry maps): a caller that patches a large file block by block
// does best with blocks whose bytes to patch lie within one stretch, so that
// no part of the file is mapped and made writable twice.
constexpr std::uint64_t Patch_Stretch = std::uint64_t{2} << 20;
struct Patch_Result {
    Dos_Status Status = Dos_Status::Ok;
    std::size_t Done = 0;
    // File_Shortened on a share: the file was cut while the bytes were being
    // written, a write that met the cut made it longer again (a server takes
    // a write beyond the end that another machine has just cut), and what
    // it added could not be cut off again (dos.README.md): the file now ends
    // with the last record written, records[Done].
    bool Grown_Back = false;
};
[[nodiscard]] Patch_Result Patch_Records(Dos_File& file, const std::uint64_t* records, std::size_t count,
                                         std::size_t offset, const void* bytes, std::size_t length);

// The file's length in bytes, a shorter tail included; false when it cannot
// be taken.
bool File_Bytes(const Dos_File& file, std::uint64_t& bytes);
// Cuts the file to its first `bytes` bytes (or lengthens it with zeros), as
// DOS does with a write of no bytes at a position: what puts a file back to
// the length it had before records were appended.
[[nodiscard]] Dos_Status Set_File_Bytes(Dos_File& file, std::uint64_t bytes);
// Makes what was written to the file reach the disk; Write_Fault when the
// host says it could not.
[[nodiscard]] Dos_Status Flush_File(Dos_File& file);

// Whole records in the file (a shorter tail is not a record); 0 when the size
// cannot be taken.
std::uint64_t File_Size(const Dos_File& file);
// True when the position is at or beyond the end of the file (or the file
// cannot be examined, so that a read loop always ends).
bool Eof(const Dos_File& file);

// Replaces the whole content of the file (created when absent) by the given
// bytes, keeping the file what it was: its owner, group, mode, hard links,
// ACLs, extended attributes and flags. Where a new file can be made the same
// in all of these (one link, attributes and flags copied and checked, every
// attribute visible to this user, the folder writable), the bytes go to a
// temporary file in the same folder, are flushed to the disk and the
// temporary takes the file's place in one rename: all or nothing. Otherwise
// the file is rewritten in place: the room for the new content is reserved
// first (where the host can, without changing the file's length, so that a
// reader meanwhile sees the old content), then it is written in one write, cut to its
// length and flushed; a failure before the write leaves the old content
// whole, and a failure of the write or the cut puts the old content back
// where it can. An existing file is replaced only where this user may open it
// for writing. The status says why not.
[[nodiscard]] Dos_Status Replace_File(std::string_view dos_path, const void* data, std::size_t bytes);


// Ok when this user may write the existing file: not read-only, the host lets
// this user open it for writing, and the rules for root on links hold.
// Otherwise the status that says why (Access_Denied, Not_A_File,
// Unsafe_Link, File_Not_Found, ...).
[[nodiscard]] Dos_Status Check_Write_Access(std::string_view dos_path);
// Check_Write_Access for a file that is there; for one that is absent, Ok
// when this user may make it (its folder lets this user add a file, on a
// host that can tell before the file is made), else the status that says why.
[[nodiscard]] Dos_Status Check_Create_Access(std::string_view dos_path);

// What identifies a file's present content on the host: a file changed or
// replaced by another program since gets another stamp.
struct File_Stamp {
    std::uint64_t Device = 0, Inode = 0, Size = 0;
    std::int64_t Modified_Ns = 0;
    friend bool operator==(const File_Stamp&, const File_Stamp&) = default;
};
// The file's stamp; File_Not_Found when it is absent, Not_A_File (with the
// stamp set) when it is no regular file.
[[nodiscard]] Dos_Status Stamp_File(std::string_view dos_path, File_Stamp& stamp);
// The stamp of a file that is open (a regular file, as every open is).
[[nodiscard]] Dos_Status Stamp_File(const Dos_File& file, File_Stamp& stamp);

// A DOS path found on the host once, for the calls of one operation (a
// table's save: the check for another program's change, the save, the stamp
// after it), which then start from the file found instead of finding it
// again. The rules on links are applied when it is found; every open still
// asks the host whether it opened the file found, so a folder turned into a
// link since is refused as before. A call given a path that was not found
// returns the status that says why.
struct Resolved_Path {
    Dos_Status Status = Dos_Status::Path_Not_Found;  // Ok: Host names the file, there or not
    std::string Host;                                // every link on the way followed
};
[[nodiscard]] Resolved_Path Resolve_Path(std::string_view dos_path);

[[nodiscard]] Dos_Status Open_File(Dos_File& file, const Resolved_Path& path, std::size_t record_size);
[[nodiscard]] Dos_Status Open_File_Read(Dos_File& file, const Resolved_Path& path, std::size_t record_size);
[[nodiscard]] Dos_Status Check_Write_Access(const Resolved_Path& path);
[[nodiscard]] Dos_Status Stamp_File(const Resolved_Path& path, File_Stamp& stamp);
[[nodiscard]] Dos_Status Replace_File(const Resolved_Path& path, const void* data, std::size_t bytes);

// How long Lock_Folder_Of waits for another holder, and how often it looks
// again meanwhile: a save is over in well under a second, even on a slow disk.
constexpr unsigned Lock_Wait_Ms = 10000;
constexpr unsigned Lock_Poll_Ms = 10;

// What the caller does while Lock_Folder_Of waits: Begins once, when the
// lock is found held by another program (to say so), and Pause for each
// Lock_Poll_Ms of the wait (the program's own clock, keys typed meanwhile
// taken in); without them the wait is silent and the host's clock passes.
struct Lock_Wait {
    void (*Begins)(const Resolved_Path& path) = nullptr;
    void (*Pause)(unsigned milliseconds) = nullptr;
};

// A lock on the folder of a file, held while it lives (or until Unlock):
// what protedit holds from its check of a table to the end of its save, so
// that two editors' saves take turns. Only these programs take it; the
// board's own programs need not know of it.
class Folder_Lock {
public:
    Folder_Lock() = default;
    ~Folder_Lock() { Unlock(); }
    Folder_Lock(const Folder_Lock&) = delete;
    Folder_Lock& operator=(const Folder_Lock&) = delete;
    void Unlock();
    bool Held() const { return handle_ >= 0; }

private:
    friend Dos_Status Lock_Folder_Of(const Resolved_Path& path, Folder_Lock& lock, Lock_Wait wait);
    std::intptr_t handle_ = -1;
};
// Takes the lock of the folder of the file the path names (links followed
// by the rules), waiting up to Lock_Wait_Ms for another holder to finish;
// Lock_Violation when it does not. Ok without the lock (Held() false) where
// the host offers none: a folder this user may not read (on Windows: one
// without the lock file that this user may not make it in), a file system
// without locks; the path's own failures (Path_Not_Found, Invalid_Drive,
// Unsafe_Link) are the status.
[[nodiscard]] Dos_Status Lock_Folder_Of(std::string_view dos_path, Folder_Lock& lock, Lock_Wait wait = {});
[[nodiscard]] Dos_Status Lock_Folder_Of(const Resolved_Path& path, Folder_Lock& lock, Lock_Wait wait = {});

// Another program that has a file open or holds a lock on it, as far as the
// host lets this one see: sigreset looks for the board's nodes with USERS
// open before it changes anything.
struct File_Holder {
    std::uint64_t Process = 0;  // its process number; 0 when the host does not say which
    std::string Program;        // its name as the host gives it (raw bytes), "" when not known
    bool Open = false;          // seen with the file open
    bool Locked = false;        // holds a lock on the file or a part of it
};
// The other programs holding the file that the path names, one entry a
// process (this program never among them), in the order of their process
// numbers, a lock of a program the host does not name last. Empty when none
// is seen, and when the path names no file that this user may read. Looked
// for before this program opens the file itself: on a host that sees other
// programs only by opening the file without sharing, its own open would
// hide them.
[[nodiscard]] std::vector<File_Holder> Find_File_Holders(const Resolved_Path& path);
// The programs that hold the lock of Lock_Folder_Of on the folder of the
// file the path names, as far as the host names them (Locked set).
[[nodiscard]] std::vector<File_Holder> Find_Folder_Lock_Holders(const Resolved_Path& path);
// Who holds that lock, in words: "a protedit saving there" where one is
// seen, else "flock, process 4711" (a name the host gives that is printable
// ASCII), "process 4711", or "" when the host names none.
std::string Folder_Lock_Holder_Text(const Resolved_Path& path);

// What the folder of a file is to other machines: a disk of this machine's
// own (Local); a share whose server holds the folder lock for every machine
// that saves there (Locking_Share: NFS, SMB), so that editors on two
// machines take turns; or a share that carries no locks to its server
// (Lockless_Share: sshfs and other FUSE file systems), where two machines'
// saves do not take turns and another machine's save is met only by the
// check of a table against what was loaded. dos.README.md, "A board on a
// share".
enum class Folder_Share : std::uint8_t { Local, Locking_Share, Lockless_Share };
[[nodiscard]] Folder_Share Share_Of_Folder(const Resolved_Path& path);

// The host path a DOS path maps to, for messages and tests. Returns the
// status of the mapping (a missing final name is not a failure: that is the
// name a create would use).
[[nodiscard]] Dos_Status Host_Path(std::string_view dos_path, std::string& host_path);

// A board file as a message names it (UTF-8): the DOS path, and where the
// host's name for that file differs, the host path after it in brackets
// ("C:\BBS\DATA\USERS. (/srv/dos/bbs/DATA/USERS)"): the folder as the host
// names it, the name as found. The DOS path alone when it is the host's
// name too (CONFIG.BBS in the current directory), or maps to no host path.
std::string Shown_Path(std::string_view dos_path);

// The drives that paths named since the last call but that lead to no host
// folder (not set, and not found from the current directory; or set to no
// folder): one line each (UTF-8, '\n' ended) naming the drive and the
// setting to make, "" when there were none. Also, once a run for each
// drive, a file that a drive's setting or the drive found from the current
// directory put outside the current directory (the board's home), with the
// setting that chose it. Run_Program shows them on
// standard error when the program ends, after the screen is given back.
std::string Take_Drive_Notes();

// Files the programs create belong to the board, whoever runs them: a new
// file takes the group of its folder and the read and write bits of the
// nearest board files: the others of its kind in its folder
// (Set_New_File_Kin), else the folder's other files (not in a sticky
// folder, where they are anybody's), else the board's file at
// `model_dos_path` (its CONFIG.BBS), where several decide, the bits the most
// of them have; never without its owner's write bit (a new file is no
// read-only one); created by root, its owner is the folder's owner. Where
// none of those files is there, the folder's own bits less its execute bits
// give the mode, less the group's and others' write bits in a sticky folder.
// A file that is there keeps its owner, group and mode. Until Init_Dos.
void Set_New_File_Model(std::string_view model_dos_path);
// The names of one kind of board file (protedit's four tables): a new file
// of one of these names takes its bits from the others of them in its
// folder first. Matched ignoring case. Until Init_Dos.
void Set_New_File_Kin(std::span<const std::string_view> names);

// The file layer's start-up: no drive noted yet. Start_Machine calls it.
void Init_Dos();

}  // namespace pc
