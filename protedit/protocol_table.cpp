#include "protedit/protocol_table.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "config/config.h"
#include "pc/dos.h"

namespace protedit {

ProtocolTable Protocol_Table{};
pc::Lock_Wait Save_Lock_Wait{};

const CountedString<12> TableFileNames[5] = {
    CountedString<12>(""),            // no table 0
    CountedString<12>("PROT_R.DAT"),  // 1 upload
    CountedString<12>("PROT_S.DAT"),  // 2 download
    CountedString<12>("PROT_U.DAT"),  // 3 batch upload
    CountedString<12>("PROT_D.DAT"),  // 4 batch download
};

namespace {

constexpr std::size_t Record_Size = sizeof(ProtocolRecord);
// The most a loaded table file holds: 15 records, the last maybe shorter.
constexpr std::size_t Max_Table_Bytes = Max_Entries * Record_Size;

bool Valid_Table(std::uint8_t n) { return n >= 1 && n <= 4; }


// What the last load found in the table file, or what the last save wrote:
// its stamp and its bytes, so that a save can tell whether another program
// has changed the file since.
struct Disk_Image {
    std::uint8_t Table = 0;  // 0: nothing known
    bool Present = false;    // there was a file (a stamp was taken)
    pc::File_Stamp Stamp{};
    std::string Bytes;
};
Disk_Image On_Disk[5];  // by table number
// What a save refused for a change found in place of On_Disk: the change the
// user is asked about, which Overwrite::Seen_Change writes over.
Disk_Image Seen_Change[5];

// The file's stamp as it is now; false when there is no file to stamp.
bool Stamp_Now(const pc::Resolved_Path& path, pc::File_Stamp& stamp) {
    return pc::Stamp_File(path, stamp) == pc::Dos_Status::Ok;
}

// The whole file of the given size, read again; false when it cannot be.
bool Read_Whole(const pc::Resolved_Path& path, std::uint64_t size, std::string& bytes) {
    if (size > Max_Table_Bytes) return false;
    pc::Dos_File file;
    if (pc::Open_File_Read(file, path, 1) != pc::Dos_Status::Ok) return false;
    pc::File_Closer closer{file};
    bytes.assign(static_cast<std::size_t>(size), '\0');
    const pc::Io_Result r = pc::Read_Records(file, bytes.data(), bytes.size());
    return r.Status == pc::Dos_Status::Ok && r.Bytes == bytes.size();
}

Load_Outcome Refused(Table_Refusal why, std::string reason = {}) {
    Load_Outcome outcome;
    outcome.Refusal = why;
    outcome.Reason = std::move(reason);
    return outcome;
}

// Table n's file as it is now.
Disk_Image Image_Now(std::uint8_t n, const pc::Resolved_Path& path) {
    Disk_Image image;
    image.Table = n;
    image.Present = Stamp_Now(path, image.Stamp);
    if (image.Present && !Read_Whole(path, image.Stamp.Size, image.Bytes)) image.Bytes.clear();
    return image;
}

// A table that this program makes takes its permission bits from the other
// tables beside it before any other file of the board: on a board that its
// group shares, a new table is then as writable as the tables there.
void Name_Tables_As_Kin() {
    static constexpr std::string_view Tables[] = {"PROT_R.DAT", "PROT_S.DAT", "PROT_U.DAT", "PROT_D.DAT"};
    pc::Set_New_File_Kin(Tables);
}

// The file as it is now becomes what later saves are judged against: after
// this program's own save, or a failed one, whatever it left on the file (a
// new time, content written in place and put back) is its own doing.
void Remember_Current(std::uint8_t n, const pc::Resolved_Path& path) { On_Disk[n] = Image_Now(n, path); }

// True when the file is no longer what `known` found there.
bool Differs(const Disk_Image& known, const pc::Resolved_Path& path) {
    pc::File_Stamp now{};
    const bool present = Stamp_Now(path, now);
    if (present != known.Present) return true;  // removed, or made anew
    if (!present) return false;                  // still not there
    if (!(now == known.Stamp)) return true;
    // The same stamp: the bytes themselves decide, for a change within the
    // clock's resolution or one whose writer put the time back. A file that
    // cannot be read again leaves the stamp to decide.
    std::string bytes;
    if (!Read_Whole(path, now.Size, bytes)) return false;
    return bytes != known.Bytes;
}

// Makes the table's file, empty, only where there is none: a file another
// program made since it was looked for is never emptied (File_Exists).
pc::Dos_Status Create_Empty(const std::string& path) {
    Name_Tables_As_Kin();
    pc::Dos_File file;
    const pc::Dos_Status created = pc::Create_New_File(file, path, Record_Size);
    // Nothing was written that a failing close could lose.
    if (created == pc::Dos_Status::Ok) {
        const pc::File_Closer close_now{file};
    }
    return created;
}

}  // namespace

std::string Table_Path(std::uint8_t n) { return Config.DataDir.Str() + TableFileNames[n].Str(); }

namespace {

// The DOS path of table n as the file layer takes it: its first 79 characters.
std::string Used_Path(std::uint8_t n) { return Table_Path(n).substr(0, pc::Max_Path_Length); }

// Whether two tables' paths lead to one host file: the same host path once
// the links are followed, or two names of one file (hard links).
bool Same_Host_File(std::uint8_t a, std::uint8_t b) {
    const pc::Resolved_Path first = pc::Resolve_Path(Table_Path(a));
    const pc::Resolved_Path second = pc::Resolve_Path(Table_Path(b));
    if (first.Status != pc::Dos_Status::Ok || second.Status != pc::Dos_Status::Ok) return false;
    if (first.Host == second.Host) return true;
    pc::File_Stamp x{}, y{};
    return pc::Stamp_File(first, x) == pc::Dos_Status::Ok && pc::Stamp_File(second, y) == pc::Dos_Status::Ok &&
           x.Device == y.Device && x.Inode == y.Inode;
}

// "PROT_R.DAT", "PROT_R.DAT and PROT_S.DAT", "PROT_R.DAT, PROT_S.DAT and
// PROT_U.DAT", or "the four table names".
std::string Table_List(std::uint8_t tables) {
    if (tables == 0x1E) return "the four table names";
    std::string list;
    int left = 0;
    for (std::uint8_t n = 1; n <= 4; ++n) left += (tables >> n) & 1;
    for (std::uint8_t n = 1; n <= 4; ++n) {
        if (((tables >> n) & 1) == 0) continue;
        list += TableFileNames[n].Str();
        --left;
        list += left > 1 ? ", " : left == 1 ? " and " : "";
    }
    return list;
}

}  // namespace

Shared_File Table_Shares_File(std::uint8_t n) {
    Shared_File shared;
    if (!Valid_Table(n)) return shared;
    for (std::uint8_t other = 1; other <= 4; ++other) {
        if (other == n) continue;
        if (Used_Path(other) == Used_Path(n)) {
            shared.Cut = true;
            shared.Tables |= static_cast<std::uint8_t>(1u << other);
        }
    }
    if (!shared.Cut)
        for (std::uint8_t other = 1; other <= 4; ++other)
            if (other != n && Same_Host_File(n, other)) shared.Tables |= static_cast<std::uint8_t>(1u << other);
    if (shared.Tables != 0) shared.Tables |= static_cast<std::uint8_t>(1u << n);
    if (shared.Cut) shared.Path = Used_Path(n);
    return shared;
}

std::string Shared_File_Text(const Shared_File& shared, bool brief) {
    if (!shared.Cut) return Table_List(shared.Tables) + (brief ? " are one file (links)" : " are one file under several names (links)");
    const std::string tables = brief && shared.Tables == 0x1E ? "the four names" : Table_List(shared.Tables);
    return "DataDir is " + std::to_string(Config.DataDir.Length) + " characters long: " + tables + " cut to one file" +
           (brief ? "" : " " + shared.Path);
}

std::string Lock_Wait_Text(const pc::Resolved_Path& path, std::size_t width) {
    const std::string holder = pc::Folder_Lock_Holder_Text(path);
    std::string folder = Config.DataDir.Length == 0 ? "the current folder" : Config.DataDir.Str();
    const bool protedit = holder == "a protedit saving there";
    const std::string who = protedit || holder.empty() ? "" : " (" + holder + ")";
    const std::string head = protedit ? "Waiting for another protedit to finish saving in "
                                      : "Waiting for another program" + who + " to finish with ";
    constexpr std::string_view Tail = " ...";
    std::string text = head + folder + std::string(Tail);
    if (text.size() <= width) return text;
    // Too long for the row: the holder goes first, then the folder's start.
    const std::string shorter = protedit ? head : "Waiting for another program to finish with ";
    const std::size_t fixed = shorter.size() + Tail.size() + 3;
    if (shorter.size() + folder.size() + Tail.size() > width)
        folder = "..." + folder.substr(folder.size() - std::min(folder.size(), width > fixed ? width - fixed : 0));
    return shorter + folder + std::string(Tail);
}

std::string Lockless_Share_Text(std::size_t width) {
    std::string folder = Config.DataDir.Length == 0 ? "the current folder" : Config.DataDir.Str();
    const std::string head = " is on a share without locks: ";
    std::string text = folder + head + "another machine's save is not seen until F10 asks";
    if (text.size() <= width) return text;
    constexpr std::string_view Shorter = "F10 finds other machines' saves";
    const std::size_t fixed = head.size() + Shorter.size();
    if (folder.size() + fixed > width)
        folder = "..." + folder.substr(folder.size() - std::min(folder.size(), width > fixed + 3 ? width - fixed - 3 : 0));
    return folder + head + std::string(Shorter);
}

Load_Outcome Load_Table(std::uint8_t n, Absent_Table when_absent) {
    Protocol_Table.EntryCount = 0;
    if (!Valid_Table(n)) return Refused(Table_Refusal::No_Such_Table);
    On_Disk[n] = Disk_Image{};
    Seen_Change[n] = Disk_Image{};
    const std::string path = Table_Path(n);
    // Found once for the open, the stamp and the access check.
    const pc::Resolved_Path found = pc::Resolve_Path(path);

    // Read only: a table that this user may read but not write can still be
    // shown, and opening a FIFO or a device never waits.
    pc::Dos_File file;
    const pc::Dos_Status opened = pc::Open_File_Read(file, found, Record_Size);
    if (opened != pc::Dos_Status::Ok) {
        // Only a table that is not there, in a data folder that is, is new
        // and empty. A folder or drive that cannot be reached is no empty
        // table: showing one would hide the fault until a save.
        if (opened != pc::Dos_Status::File_Not_Found)
            return Refused(Table_Refusal::Unreadable_File, pc::Dos_Status_Reason(path, opened));
        Load_Outcome absent;
        absent.Absent = true;
        if (when_absent == Absent_Table::Create) {
            const pc::Dos_Status created = Create_Empty(path);
            // Another program made the table meanwhile: what it made is the table.
            if (created == pc::Dos_Status::File_Exists) return Load_Table(n, Absent_Table::Leave);
            if (created == pc::Dos_Status::Unsafe_Link || created == pc::Dos_Status::Not_A_File)
                return Refused(Table_Refusal::Unreadable_File, pc::Dos_Status_Reason(path, created));
        }
        Remember_Current(n, found);
        return absent;
    }
    pc::File_Closer closer{file};
    pc::File_Stamp stamp{};
    // The stamp of what is read, taken from the open file rather than by
    // finding the file again.
    const bool stamped = pc::Stamp_File(file, stamp) == pc::Dos_Status::Ok;

    // The number of entries, a shorter last record counted as one. More than
    // the table holds would lose the rest at the next save: refuse instead.
    const std::uint64_t whole = pc::File_Size(file);
    if (pc::Seek_Record(file, whole) != pc::Dos_Status::Ok) return Refused(Table_Refusal::Unreadable_Record);
    const bool partial_tail = !pc::Eof(file);
    const std::uint64_t entries = whole + (partial_tail ? 1 : 0);
    if (entries > Max_Entries) return Refused(Table_Refusal::Too_Many_Entries);

    if (pc::Seek_Record(file, 0) != pc::Dos_Status::Ok) return Refused(Table_Refusal::Unreadable_Record);
    std::string bytes;
    std::uint8_t count = 0;
    while (count < entries) {
        ProtocolRecord incoming{};  // the bytes a short last record lacks are zero
        const pc::Io_Result r = pc::Read_Record(file, &incoming);
        const bool last = count + 1u == entries;
        if (r.Status != pc::Dos_Status::Ok && !(last && partial_tail && r.Bytes > 0)) {
            // An unreadable record: saving what could be read would drop it.
            return Refused(Table_Refusal::Unreadable_Record);
        }
        Protocol_Table.Entries[count + 1] = incoming;
        bytes.append(reinterpret_cast<const char*>(&incoming), r.Bytes);
        ++count;
    }
    Protocol_Table.EntryCount = count;

    Disk_Image& image = On_Disk[n];
    image.Table = n;
    image.Present = stamped;
    image.Stamp = stamp;
    image.Bytes = std::move(bytes);

    Load_Outcome outcome;
    const pc::Dos_Status writable = pc::Check_Write_Access(found);
    if (writable != pc::Dos_Status::Ok) {
        outcome.Read_Only = true;
        outcome.Reason = pc::Dos_Status_Reason(path, writable);
    }
    return outcome;
}

bool Create_Absent_Table(std::uint8_t n) {
    if (!Valid_Table(n)) return false;
    const pc::Resolved_Path found = Find_Table_File(n);
    if (Create_Empty(Table_Path(n)) != pc::Dos_Status::Ok) return false;
    Remember_Current(n, found);
    return true;
}

pc::Resolved_Path Find_Table_File(std::uint8_t n) { return pc::Resolve_Path(Valid_Table(n) ? Table_Path(n) : ""); }

bool Table_Changed_On_Disk(std::uint8_t n) { return Table_Changed_On_Disk(n, Find_Table_File(n)); }

bool Table_Changed_On_Disk(std::uint8_t n, const pc::Resolved_Path& path) {
    if (!Valid_Table(n) || On_Disk[n].Table != n) return true;
    return Differs(On_Disk[n], path);
}

Save_Outcome Save_Table(std::uint8_t n, Overwrite overwrite) {
    return Save_Table(n, Find_Table_File(n), overwrite);
}

Save_Outcome Save_Table(std::uint8_t n, const pc::Resolved_Path& path, Overwrite overwrite) {
    if (!Valid_Table(n)) return {false, false, "no such table"};
    const std::size_t count = Protocol_Table.EntryCount > Max_Entries ? Max_Entries : Protocol_Table.EntryCount;
    std::string bytes(count * Record_Size, '\0');
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(bytes.data() + i * Record_Size, &Protocol_Table.Entries[i + 1], Record_Size);

    // Held until the save is over and its result stamped: another
    // protedit's check waits here, and then finds this save's table. A path
    // that leads to no folder is left to the check and the save, which meet
    // it and say so; only another holder of the lock stops the save here.
    pc::Folder_Lock lock;
    if (const pc::Dos_Status locked = pc::Lock_Folder_Of(path, lock, Save_Lock_Wait);
        locked == pc::Dos_Status::Lock_Violation)
        return {false, false, pc::Dos_Status_Reason(Table_Path(n), locked)};
    if (overwrite != Overwrite::Always) {
        const Disk_Image& allowed = overwrite == Overwrite::Seen_Change ? Seen_Change[n] : On_Disk[n];
        if (allowed.Table != n || Differs(allowed, path)) {
            Seen_Change[n] = Image_Now(n, path);
            return {false, true, ""};
        }
    }
    Name_Tables_As_Kin();
    const pc::Dos_Status s = pc::Replace_File(path, bytes.data(), bytes.size());
    if (s != pc::Dos_Status::Ok) {
        Remember_Current(n, path);
        return {false, false, pc::Dos_Status_Reason(Table_Path(n), s)};
    }
    // What the file holds is what was just written; only its new stamp is
    // looked at, under the lock, so no other protedit's save comes between.
    // Should another program write it before that look, its bytes differ
    // from these, and the next save sees the change.
    Disk_Image& image = On_Disk[n];
    image = Disk_Image{};
    image.Table = n;
    image.Present = Stamp_Now(path, image.Stamp);
    if (image.Present) image.Bytes = std::move(bytes);
    return {true, false, ""};
}

}  // namespace protedit
