// The DOS file services the programs use: open an existing file for reading
// and writing, create or empty a file, read and write fixed-size records at a
// record position, size in records, end of file, close, erase, plus the
// all-or-nothing replacement of a whole file that table saves use.
//
// Paths are DOS paths in code page 437 as the programs build them (directory
// prefix + name). The DOS rules live here and nowhere else:
//   - only the first 79 characters of a path are used;
//   - '\' and '/' separate directories; "." and ".." mean what they mean on
//     DOS, and ".." never climbs above the root of a drive;
//   - a name ending in a single '.' has no extension ("USERS." is USERS);
//   - a component that does not exist with its exact spelling is matched
//     case-insensitively against the host directory; a new file gets the
//     spelling the program uses;
//   - "X:" selects drive X, whose root is the host directory that the
//     environment variable BRACKWIN_DRIVE_X names; when it is not set, a path
//     "X:\BBS\DATA\..." whose first folders are the last folders of the
//     current directory (/srv/dos/bbs) finds the drive as the rest of the
//     current directory (/srv/dos), the board being run from its home; a
//     drive found neither way does not exist. A path starting with '\'
//     without a drive is on the mapped drive whose directory holds the
//     current directory;
//   - a file whose owner write bit is clear is read-only: it cannot be opened
//     for reading and writing, created over or erased, whoever runs the
//     program;
//   - bytes that DOS does not allow in a path (control characters and
//     * ? " < > | :) make the path invalid instead of naming some other file.
//
// Every call returns its own outcome; nothing is left pending for a later call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
    Read_Fault = 100,   // a read that did not deliver every byte asked for
    Write_Fault = 101,  // a write that did not store every byte (disk full, device error)
    Disk_Full = 102,    // a write that ran out of space
};

// A few words for the user: "file not found", "access denied", ...
std::string_view Dos_Status_Text(Dos_Status status);

// The longest path that DOS uses; characters beyond are dropped.
constexpr std::size_t Max_Path_Length = 79;

// An open file of fixed-size records (the old "file of record").
struct Dos_File {
    int Handle = -1;
    std::size_t Record_Size = 1;
    std::uint64_t Position = 0;  // in bytes
};

// Opens an existing file for reading and writing; position at record 0.
Dos_Status Open_File(Dos_File& file, std::string_view dos_path, std::size_t record_size);
// Creates the file, or empties an existing one; position at record 0.
Dos_Status Create_File(Dos_File& file, std::string_view dos_path, std::size_t record_size);
Dos_Status Close_File(Dos_File& file);
Dos_Status Erase_File(std::string_view dos_path);

Dos_Status Seek_Record(Dos_File& file, std::uint64_t record);

// The outcome of a read or write of records: Bytes is how many bytes were
// moved, also when the call failed part-way.
struct Io_Result {
    Dos_Status Status = Dos_Status::Ok;
    std::size_t Bytes = 0;
};
// Reads count records from the position into buffer and moves the position
// past what was read. Ok only when every byte was read; at the end of the file
// the status is Read_Fault and Bytes tells how much there was.
Io_Result Read_Records(Dos_File& file, void* buffer, std::size_t count);
Io_Result Write_Records(Dos_File& file, const void* buffer, std::size_t count);
inline Io_Result Read_Record(Dos_File& file, void* record) { return Read_Records(file, record, 1); }
inline Io_Result Write_Record(Dos_File& file, const void* record) { return Write_Records(file, record, 1); }

// Whole records in the file (a shorter tail is not a record); 0 when the size
// cannot be taken.
std::uint64_t File_Size(const Dos_File& file);
// True when the position is at or beyond the end of the file (or the file
// cannot be examined, so that a read loop always ends).
bool Eof(const Dos_File& file);

// Replaces the whole content of the file (created when absent) by the given
// bytes, all or nothing: the bytes go to a temporary file in the same
// directory, are flushed to the disk and the temporary then takes the file's
// place, with the old file's permission bits. On any failure the old file is
// left whole, the temporary is removed and the status says why.
Dos_Status Replace_File(std::string_view dos_path, const void* data, std::size_t bytes);

// The host path a DOS path maps to, for messages and tests. Returns the
// status of the mapping (a missing final name is not a failure: that is the
// name a create would use).
Dos_Status Host_Path(std::string_view dos_path, std::string& host_path);

// The drives that paths named since the last call but that lead to no host
// folder (not set, and not found from the current directory; or set to no
// folder): one line each (UTF-8, '\n' ended) naming the drive and the
// setting to make, "" when there were none. Run_Program shows them on
// standard error when the program ends, after the screen is given back.
std::string Take_Drive_Notes();

// Faults for tests, in the file layer so that every program meets them the
// way it would meet a failing disk. Offsets are byte offsets within a file;
// -1 switches a fault off.
struct Dos_Faults {
    // A read whose range reaches this offset fails as a whole (a bad sector),
    // with nothing delivered.
    std::int64_t Read_Fails_At = -1;
    // A write whose range reaches this offset stores the bytes before it and
    // then fails with Disk_Full (the disk filled up there).
    std::int64_t Write_Fails_At = -1;
    // After this many more successful write calls, every write fails as a
    // whole with Write_Fault.
    std::int64_t Writes_Before_Failure = -1;
    // The flush of Replace_File fails, or its final rename does.
    bool Flush_Fails = false;
    bool Rename_Fails = false;
};
void Set_Dos_Faults(const Dos_Faults& faults);

// The file layer's start-up: no faults.
void Init_Dos();

}  // namespace pc
