// The four protocol tables of the board: record files of 106-byte entries in
// the data directory, loaded whole into one table in memory and saved whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/counted_string.h"
#include "pc/dos.h"

namespace protedit {

struct ProtocolRecord {
    char Key;                        // letter (upper case) or '-'; 0 in a fresh entry
    CountedString<30> Description;
    CountedString<12> FileName;
    CountedString<60> CommandLine;
};
static_assert(sizeof(ProtocolRecord) == 106);
static_assert(offsetof(ProtocolRecord, Key) == 0);
static_assert(offsetof(ProtocolRecord, Description) == 1);
static_assert(offsetof(ProtocolRecord, FileName) == 32);
static_assert(offsetof(ProtocolRecord, CommandLine) == 45);

constexpr std::uint8_t Max_Entries = 15;

struct ProtocolTable {
    ProtocolRecord Entries[Max_Entries + 1] = {};  // places 1..15; slot 0 unused
    std::uint8_t EntryCount = 0;
};

// The one table in memory, shared by all four tables.
extern ProtocolTable Protocol_Table;

// File names by table number 1..4 (upload, download, batch upload, batch download).
extern const CountedString<12> TableFileNames[5];

// Table n's DOS path: the data directory as a plain prefix, then the name.
std::string Table_Path(std::uint8_t n);

// Tables whose paths name one file: the DataDir so long that the names come
// out the same after the DOS path's 79-character cut, or links that lead two
// names to one file. A save of one would write the others unseen, so such a
// table is neither opened nor imported.
struct Shared_File {
    std::uint8_t Tables = 0;  // bit n set: table n is one of them; 0 when table n has a file of its own
    bool Cut = false;         // the same DOS path after the cut (else one host file)
    std::string Path;         // the DOS path they come out as (Cut)
    explicit operator bool() const { return Tables != 0; }
};
// The tables that share table n's file, n among them.
Shared_File Table_Shares_File(std::uint8_t n);
// What to tell the user, in code page 437 ("DataDir is 74 characters long:
// the four table names cut to one file DATA\XX...\PROT_"); brief, without
// the path, for the one row of the screen.
std::string Shared_File_Text(const Shared_File& shared, bool brief = false);

// Why a table file was not loaded.
enum class Table_Refusal : std::uint8_t {
    None,
    Too_Many_Entries,   // more than 15 records: a save would lose the rest
    Unreadable_Record,  // a record could not be read: a save would lose it
    Unreadable_File,    // the file cannot be read at all (see Reason)
    No_Such_Table,      // a table number other than 1..4
};

struct Load_Outcome {
    Table_Refusal Refusal = Table_Refusal::None;
    // Loaded, but this user cannot write the file: shown for viewing only.
    bool Read_Only = false;
    // There was no table file (Absent_Table::Create made an empty one).
    bool Absent = false;
    // Why the file cannot be read (Unreadable_File) or written (Read_Only),
    // in words for the user, without a final period.
    std::string Reason;
    bool Loaded() const { return Refusal == Table_Refusal::None; }
    explicit operator bool() const { return Loaded(); }
};

// What a load does when the table's file is not there.
enum class Absent_Table : std::uint8_t {
    Create,  // the editor: an empty file is made, as the board expects one
    Leave,   // the text commands: nothing is made
};

// Loads table n. A file that is not there, in a data folder that is, is
// created empty (EntryCount 0), or with Absent_Table::Leave left absent; one
// that another program makes in the instant between the look and the
// create is loaded as it is, never emptied. A
// file that cannot be read (no permission, a folder, a FIFO, a device, a
// refused link, a data folder or drive that cannot be reached) or that the
// table cannot hold whole (more than 15 records,
// or a record that cannot be read) is refused: the file is not touched,
// nothing is created, the table in memory is left empty and the outcome says
// why. A file that can be read but not written is loaded as read-only.
// Opening never waits. What was loaded is remembered for
// Table_Changed_On_Disk.
Load_Outcome Load_Table(std::uint8_t n, Absent_Table when_absent = Absent_Table::Create);

// Makes table n's file, empty, where there is none, as the editor makes one
// it opens absent (the board's owner and mode); true when this made it, and
// that empty file is then what later saves are judged against. A file that
// another program made since the table was loaded is left as it is, and
// stays a change on disk for Table_Changed_On_Disk and Save_Table.
bool Create_Absent_Table(std::uint8_t n);

// True when table n's file is no longer what Load_Table found there (or what
// it held after the last save of it, good or failed): another size,
// modification time, inode or content, or a file removed or newly made
// since. Each table's last load or save is remembered; a table never loaded
// counts as changed.
bool Table_Changed_On_Disk(std::uint8_t n);

// Table n's file found on the disk once, for one save: Table_Changed_On_Disk
// and Save_Table given it do not look for the file again.
pc::Resolved_Path Find_Table_File(std::uint8_t n);
bool Table_Changed_On_Disk(std::uint8_t n, const pc::Resolved_Path& file);

// Which file a save may write over.
enum class Overwrite : std::uint8_t {
    Always,          // whatever is there now
    Unchanged_Only,  // only the file as it was loaded or last saved (Table_Changed_On_Disk)
    Seen_Change,     // only the file as the last save refused for a change found it: the change the user was asked about
};

struct Save_Outcome {
    bool Saved = false;
    // Nothing written: the file is not the one Overwrite allows (another
    // program changed it). The change found is what Seen_Change then allows.
    bool Changed_On_Disk = false;
    std::string Reason;  // why not, in words for the user, when Saved and Changed_On_Disk are false
};

// Replaces table n's file by entries 1..EntryCount, keeping the file what it
// was (owner, mode, links); a failed save leaves the old content whole.
// The check of what is there and the write are one step: every protedit
// holds the lock of the table's folder from the check to the end of the
// write (pc::Lock_Folder_Of), so a second editor's save waits for the first
// and finds its table.
Save_Outcome Save_Table(std::uint8_t n, Overwrite overwrite = Overwrite::Always);
// What a save does while another program holds its folder's lock: the
// editor shows the wait on its prompt row, the text commands on standard
// error; silent until one sets it.
extern pc::Lock_Wait Save_Lock_Wait;
// What such a wait says, in code page 437, naming the folder and who holds
// its lock where the host tells ("Waiting for another program (flock,
// process 4711) to finish with DATA\ ..."), at most `width` characters.
std::string Lock_Wait_Text(const pc::Resolved_Path& path, std::size_t width = std::string::npos);
Save_Outcome Save_Table(std::uint8_t n, const pc::Resolved_Path& file, Overwrite overwrite = Overwrite::Always);

// What the editor says when it opens a table whose folder is on a share
// that carries no locks (pc::Folder_Share::Lockless_Share), in code page
// 437, naming the folder as the board does: "DATA\ is on a share without
// locks: another machine's save is not seen until F10 asks"; at most
// `width` characters (shorter words, then the folder's start cut).
std::string Lockless_Share_Text(std::size_t width = std::string::npos);

}  // namespace protedit
