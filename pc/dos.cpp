// The DOS file services: what a program asks for by DOS path and record,
// turned into calls on the host's files (pc/private/dos_host.h) through the
// path rules (pc/dos_paths.cpp). See pc/dos.h for the rules.
#include "pc/dos.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "pc/cp437.h"
#include "pc/glyph_text.h"
#include "pc/private/dos_host.h"
#include "pc/private/dos_paths.h"

namespace pc {

namespace {

// The board's file whose permission bits new files take when no file
// nearer to them speaks for the board (Set_New_File_Model), as a DOS path;
// empty when none was named.
std::string New_File_Model;
// The names of one kind of board file (Set_New_File_Kin), upper case.
std::vector<std::string> New_File_Kin;

std::string Upper(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool Is_Kin(std::string_view name) {
    return std::find(New_File_Kin.begin(), New_File_Kin.end(), Upper(name)) != New_File_Kin.end();
}

// The files that speak for the board where a new file at `path` is made:
// the others of its kind in its folder, then the folder's other files (not
// the hidden ones: a save's temporary copy is this user's own until it is
// renamed), then the board's CONFIG.BBS as it maps now. Sorted by name, so
// that the same folder always gives the same answer.
internal::New_File_Models Models_For(const std::string& path) {
    internal::New_File_Models models;
    if (!New_File_Model.empty() && internal::Map_Path(New_File_Model, models.Config) != Dos_Status::Ok)
        models.Config.clear();
    internal::Host_Components parts = internal::Split_Host_Path(path);
    if (parts.empty()) return models;
    const std::string name = Upper(parts.back());
    parts.pop_back();
    std::vector<std::string> names;
    if (!internal::List_Folder(internal::Join_Host_Path(parts), names)) return models;
    std::sort(names.begin(), names.end());
    const bool kin = Is_Kin(name);
    for (const std::string& other : names) {
        if (other.empty() || other[0] == '.' || Upper(other) == name) continue;
        parts.push_back(other);
        std::string other_path = internal::Join_Host_Path(parts);
        parts.pop_back();
        if (other_path == models.Config) continue;
        if (kin && Is_Kin(other)) models.Kin.push_back(other_path);
        models.Neighbours.push_back(std::move(other_path));
    }
    return models;
}

void Attach(Dos_File& file, int handle, std::size_t record_size) {
    file.Handle = handle;
    file.Record_Size = record_size == 0 ? 1 : record_size;
    file.Position = 0;
    file.On_Share = internal::Host_File_On_Share(handle);
}

// The size a program decides by: on a share the server's, since the
// client's may be older than another machine's cut or append.
bool Size_Of(const Dos_File& file, std::uint64_t& bytes) {
    if (file.Handle < 0) return false;
    return file.On_Share ? internal::Server_File_Size(file.Handle, bytes)
                         : internal::Host_File_Size(file.Handle, bytes);
}

// The DOS path mapped and found on the host; follow_last false leaves a
// final link unfollowed (an erase removes the link itself).
Resolved_Path Resolve(std::string_view dos_path, bool follow_last) {
    Resolved_Path path;
    std::string mapped;
    std::size_t link_free = 0;
    internal::Drive_Choice chosen;
    path.Status = internal::Map_Path(dos_path, mapped, &link_free, &chosen);
    if (path.Status != Dos_Status::Ok) return path;
    // A file that a drive setting puts elsewhere than the board in the
    // current directory is no silent choice: the sysop learns which one.
    internal::Note_Outside_Board(dos_path, mapped, chosen);
    path.Status = internal::Resolve_Host_Path(mapped, link_free, follow_last, path.Host);
    return path;
}

Dos_Status Open_Resolved(Dos_File& file, const Resolved_Path& path, std::size_t record_size, bool for_writing) {
    file.Handle = -1;
    if (path.Status != Dos_Status::Ok) return path.Status;
    int handle = -1;
    if (const Dos_Status s = internal::Open_Host_File(path.Host, for_writing, handle); s != Dos_Status::Ok) return s;
    Attach(file, handle, record_size);
    return Dos_Status::Ok;
}

// How many of `count` records from byte `position` on lie below the
// process's file-size limit (a shell's ulimit -f): the host would store the
// part of a record below the limit and refuse the rest, leaving it torn.
std::size_t Records_Below_Size_Limit(std::uint64_t position, std::size_t count, std::size_t record_size) {
    std::uint64_t end = 0;
    if (!internal::Host_File_Size_Limit(end)) return count;
    if (position >= end || record_size == 0) return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(count, (end - position) / record_size));
}

}  // namespace

File_Closer::~File_Closer() {
    if (file_ == nullptr || file_->Handle < 0) return;
    // The one close whose outcome is not looked at: a closer serves files
    // whose outcome is settled before they are closed (read into memory, or
    // a failure already being reported), which a failing close cannot change.
    [[maybe_unused]] const Dos_Status closed = Close_File(*file_);
}

std::string_view Dos_Status_Text(Dos_Status status) {
    switch (status) {
        case Dos_Status::Ok: return "no error";
        case Dos_Status::File_Not_Found: return "file not found";
        case Dos_Status::Path_Not_Found: return "path not found";
        case Dos_Status::Too_Many_Open_Files: return "too many open files";
        case Dos_Status::Access_Denied: return "access denied";
        case Dos_Status::Invalid_Handle: return "invalid file handle";
        case Dos_Status::Invalid_Drive: return "invalid drive";
        case Dos_Status::Lock_Violation: return "lock violation";
        case Dos_Status::File_Exists: return "file exists";
        case Dos_Status::Read_Fault: return "disk read error";
        case Dos_Status::Write_Fault: return "disk write error";
        case Dos_Status::Disk_Full: return "disk full";
        case Dos_Status::Not_A_File: return "not a regular file";
        case Dos_Status::Unsafe_Link: return "refused symbolic link";
        case Dos_Status::File_Shortened: return "the file was shortened by another program";
        case Dos_Status::Size_Limit: return "the file-size limit (ulimit -f) is reached";
    }
    return "unknown error";
}

// The first folder of a DOS path that is not there, as the path spells it
// up to its separator ("DATA\GONE\"), or "" when there is none to name (every
// folder there, or a path that is no valid one).
std::string Missing_Folder(std::string_view path) {
    // Spelled as it is mapped: a folder that a ".." takes away plays no part.
    const std::string dos_path = internal::Without_Dots(path);
    std::string host;
    for (std::size_t cut = dos_path.find_first_of("\\/"); cut != std::string_view::npos;
         cut = dos_path.find_first_of("\\/", cut + 1)) {
        if (cut == 0 || (cut == 2 && dos_path[1] == ':')) continue;  // the root of a drive
        const char before = dos_path[cut - 1];
        if (before == '\\' || before == '/') return {};  // an empty name: no folder to name
        const std::string folder(dos_path.substr(0, cut + 1));
        const Dos_Status s = internal::Map_Path(folder + ".", host);
        if (s == Dos_Status::Path_Not_Found) return folder;
        if (s != Dos_Status::Ok) return {};
    }
    return {};
}

std::string Dos_Status_Reason(std::string_view dos_path, Dos_Status status) {
    if (status == Dos_Status::Lock_Violation) {
        const std::string holder = Folder_Lock_Holder_Text(Resolve_Path(dos_path));
        return "another program holds its folder's lock" + (holder.empty() ? "" : " (" + holder + ")");
    }
    // A folder of the path that is not there (a DataDir that names none):
    // which one, in brackets that a screen row may drop.
    if (status == Dos_Status::Path_Not_Found) {
        const std::string missing = Missing_Folder(dos_path);
        if (!missing.empty()) return "path not found (no folder " + Cp437_To_Utf8(missing) + ")";
    }
    // A drive that leads nowhere: the setting that would make it.
    if (status == Dos_Status::Invalid_Drive) {
        std::string reason = internal::Drive_Reason(dos_path);
        if (!reason.empty()) return reason;
    }
    std::string host;
    if (internal::Map_Path(dos_path, host) == Dos_Status::Ok) {
        std::string reason = internal::Host_Status_Reason(host, status);
        if (!reason.empty()) return reason;
    }
    return std::string(Dos_Status_Text(status));
}

std::string Erase_Reason(std::string_view dos_path, Dos_Status status) {
    if (status != Dos_Status::Access_Denied) return Dos_Status_Reason(dos_path, status);
    std::string host;
    if (internal::Map_Path(dos_path, host) == Dos_Status::Ok) {
        std::string reason = internal::Host_Erase_Reason(host);
        if (!reason.empty()) return reason;
    }
    return std::string(Dos_Status_Text(status));
}

void Init_Dos() {
    internal::Reset_Drive_Notes();
    New_File_Model.clear();
    New_File_Kin.clear();
}

void Set_New_File_Model(std::string_view model_dos_path) { New_File_Model = model_dos_path; }

void Set_New_File_Kin(std::span<const std::string_view> names) {
    New_File_Kin.clear();
    for (const std::string_view name : names) New_File_Kin.push_back(Upper(name));
}

Dos_Status Host_Path(std::string_view dos_path, std::string& host_path) {
    return internal::Map_Path(dos_path, host_path);
}

std::string Shown_Path(std::string_view dos_path) {
    if (dos_path.size() > Max_Path_Length) dos_path = dos_path.substr(0, Max_Path_Length);
    std::string shown = Cp437_To_Utf8(dos_path);
    std::string host;
    if (internal::Map_Path(dos_path, host) != Dos_Status::Ok) return shown;
    // The same name either way, also read from the current directory, needs
    // no second one.
    if (host == shown) return shown;
    const std::string cwd = internal::Current_Directory();
    if (host.size() > cwd.size() && internal::Inside_Folder(host, cwd)) {
        std::size_t from = cwd.size();
        if (host[from] == '/' || host[from] == '\\') ++from;
        if (host.compare(from, std::string::npos, shown) == 0) return shown;
    }
    return shown + " (" + Printable(host) + ")";
}

Resolved_Path Resolve_Path(std::string_view dos_path) { return Resolve(dos_path, true); }

Dos_Status Open_File(Dos_File& file, const Resolved_Path& path, std::size_t record_size) {
    return Open_Resolved(file, path, record_size, true);
}

Dos_Status Open_File_Read(Dos_File& file, const Resolved_Path& path, std::size_t record_size) {
    return Open_Resolved(file, path, record_size, false);
}

Dos_Status Open_File(Dos_File& file, std::string_view dos_path, std::size_t record_size) {
    return Open_File(file, Resolve_Path(dos_path), record_size);
}

Dos_Status Open_File_Read(Dos_File& file, std::string_view dos_path, std::size_t record_size) {
    return Open_File_Read(file, Resolve_Path(dos_path), record_size);
}

namespace {

Dos_Status Create(Dos_File& file, std::string_view dos_path, std::size_t record_size, bool only_new) {
    file.Handle = -1;
    const Resolved_Path path = Resolve_Path(dos_path);
    if (path.Status != Dos_Status::Ok) return path.Status;
    int handle = -1;
    if (const Dos_Status s = internal::Create_Host_File(path.Host, Models_For, only_new, handle);
        s != Dos_Status::Ok)
        return s;
    Attach(file, handle, record_size);
    return Dos_Status::Ok;
}

}  // namespace

Dos_Status Create_File(Dos_File& file, std::string_view dos_path, std::size_t record_size) {
    return Create(file, dos_path, record_size, false);
}

Dos_Status Create_New_File(Dos_File& file, std::string_view dos_path, std::size_t record_size) {
    return Create(file, dos_path, record_size, true);
}

Dos_Status Close_File(Dos_File& file) {
    if (file.Handle < 0) return Dos_Status::Invalid_Handle;
    const int handle = file.Handle;
    file.Handle = -1;
    return internal::Close_Host_File(handle);
}

Dos_Status Erase_File(std::string_view dos_path) {
    const Resolved_Path path = Resolve(dos_path, false);
    if (path.Status != Dos_Status::Ok) return path.Status;
    return internal::Erase_Host_File(path.Host);
}

Dos_Status Seek_Record(Dos_File& file, std::uint64_t record) {
    if (file.Handle < 0) return Dos_Status::Invalid_Handle;
    file.Position = record * file.Record_Size;
    return Dos_Status::Ok;
}

Io_Result Read_Records(Dos_File& file, void* buffer, std::size_t count) {
    if (file.Handle < 0) return {Dos_Status::Invalid_Handle, 0};
    const Io_Result r = internal::Read_Host_File(file.Handle, buffer, count * file.Record_Size, file.Position);
    file.Position += r.Bytes;
    return r;
}

Io_Result Write_Records(Dos_File& file, const void* buffer, std::size_t count) {
    if (file.Handle < 0) return {Dos_Status::Invalid_Handle, 0};
    // Whole records only: past the limit the write fails, at the first
    // record that would not fit.
    const std::size_t fits = Records_Below_Size_Limit(file.Position, count, file.Record_Size);
    Io_Result r = internal::Write_Host_File(file.Handle, buffer, fits * file.Record_Size, file.Position);
    if (r.Status == Dos_Status::Ok && fits < count) r.Status = Dos_Status::Size_Limit;
    file.Position += r.Bytes;
    return r;
}

Io_Result Read_Records_At(Dos_File& file, std::uint64_t record, void* buffer, std::size_t count) {
    if (const Dos_Status s = Seek_Record(file, record); s != Dos_Status::Ok) return {s, 0};
    return Read_Records(file, buffer, count);
}

Io_Result Write_Records_At(Dos_File& file, std::uint64_t record, const void* buffer, std::size_t count) {
    if (const Dos_Status s = Seek_Record(file, record); s != Dos_Status::Ok) return {s, 0};
    return Write_Records(file, buffer, count);
}

Patch_Result Patch_Records(Dos_File& file, const std::uint64_t* records, std::size_t count, std::size_t offset,
                           const void* bytes, std::size_t length) {
    if (file.Handle < 0) return {Dos_Status::Invalid_Handle, 0};
    if ((length != 1 && length != 2 && length != 4 && length != 8) || offset + length > file.Record_Size)
        return {Dos_Status::Write_Fault, 0};
    Patch_Result r = internal::Patch_Host_File(file.Handle, file.On_Share, file.Record_Size, records, count, offset,
                                               bytes, length);
    // A failure that the host meets after the last record's bytes (the flush
    // of the stores, the look at the file's size that says whether they
    // stand) leaves the last record not known to be written: the failure is
    // its own, so that Done always names a record of the call when the
    // status is not Ok.
    if (r.Status != Dos_Status::Ok && count > 0 && r.Done >= count) r.Done = count - 1;
    return r;
}

bool File_Bytes(const Dos_File& file, std::uint64_t& bytes) {
    return Size_Of(file, bytes);
}

Dos_Status Set_File_Bytes(Dos_File& file, std::uint64_t bytes) {
    if (file.Handle < 0) return Dos_Status::Invalid_Handle;
    return internal::Cut_Host_File(file.Handle, bytes);
}

Dos_Status Flush_File(Dos_File& file) {
    if (file.Handle < 0) return Dos_Status::Invalid_Handle;
    return internal::Flush_Host_File(file.Handle);
}

std::uint64_t File_Size(const Dos_File& file) {
    std::uint64_t bytes = 0;
    if (!Size_Of(file, bytes)) return 0;
    return bytes / file.Record_Size;
}

bool Eof(const Dos_File& file) {
    std::uint64_t bytes = 0;
    if (!Size_Of(file, bytes)) return true;
    return file.Position >= bytes;
}

Dos_Status Check_Write_Access(const Resolved_Path& path) {
    if (path.Status != Dos_Status::Ok) return path.Status;
    return internal::Check_Host_Write_Access(path.Host);
}

Dos_Status Check_Write_Access(std::string_view dos_path) { return Check_Write_Access(Resolve_Path(dos_path)); }

Dos_Status Check_Create_Access(std::string_view dos_path) {
    const Resolved_Path path = Resolve_Path(dos_path);
    if (path.Status != Dos_Status::Ok) return path.Status;
    return internal::Check_Host_Create_Access(path.Host);
}

Dos_Status Stamp_File(const Resolved_Path& path, File_Stamp& stamp) {
    stamp = File_Stamp{};
    if (path.Status != Dos_Status::Ok) return path.Status;
    return internal::Stamp_Host_File(path.Host, stamp);
}

Dos_Status Stamp_File(std::string_view dos_path, File_Stamp& stamp) { return Stamp_File(Resolve_Path(dos_path), stamp); }

Dos_Status Stamp_File(const Dos_File& file, File_Stamp& stamp) {
    stamp = File_Stamp{};
    if (file.Handle < 0) return Dos_Status::Invalid_Handle;
    return internal::Stamp_Open_File(file.Handle, stamp);
}

Dos_Status Replace_File(const Resolved_Path& path, const void* data, std::size_t bytes) {
    if (path.Status != Dos_Status::Ok) return path.Status;
    return internal::Replace_Host_File(path.Host, Models_For, data, bytes);
}

Dos_Status Replace_File(std::string_view dos_path, const void* data, std::size_t bytes) {
    return Replace_File(Resolve_Path(dos_path), data, bytes);
}

std::vector<File_Holder> Find_File_Holders(const Resolved_Path& path) {
    std::vector<File_Holder> found;
    if (path.Status != Dos_Status::Ok) return found;
    internal::Find_Host_File_Holders(path.Host, found);
    // One entry a process, its open and its locks together; a lock whose
    // holder the host does not name is said only when no holder is named.
    std::vector<File_Holder> holders;
    bool unnamed_lock = false;
    for (File_Holder& h : found) {
        if (h.Process == 0) {
            unnamed_lock = unnamed_lock || h.Locked;
            if (h.Open) holders.push_back(std::move(h));
            continue;
        }
        const auto same = std::find_if(holders.begin(), holders.end(),
                                       [&h](const File_Holder& k) { return k.Process == h.Process; });
        if (same == holders.end()) {
            holders.push_back(std::move(h));
            continue;
        }
        same->Open = same->Open || h.Open;
        same->Locked = same->Locked || h.Locked;
        if (same->Program.empty()) same->Program = std::move(h.Program);
    }
    std::stable_sort(holders.begin(), holders.end(), [](const File_Holder& a, const File_Holder& b) {
        return a.Process != 0 && (b.Process == 0 || a.Process < b.Process);
    });
    if (unnamed_lock && holders.empty()) holders.push_back(File_Holder{0, {}, false, true});
    return holders;
}

Dos_Status Lock_Folder_Of(const Resolved_Path& path, Folder_Lock& lock, Lock_Wait wait) {
    lock.Unlock();
    if (path.Status != Dos_Status::Ok) return path.Status;
    Dos_Status s = internal::Lock_Host_Folder(path.Host, lock.handle_);
    if (s != Dos_Status::Lock_Violation) return s;
    if (wait.Begins != nullptr) wait.Begins(path);
    for (unsigned waited = 0; waited < Lock_Wait_Ms && s == Dos_Status::Lock_Violation; waited += Lock_Poll_Ms) {
        if (wait.Pause != nullptr)
            wait.Pause(Lock_Poll_Ms);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(Lock_Poll_Ms));
        s = internal::Lock_Host_Folder(path.Host, lock.handle_);
    }
    return s;
}

Dos_Status Lock_Folder_Of(std::string_view dos_path, Folder_Lock& lock, Lock_Wait wait) {
    return Lock_Folder_Of(Resolve_Path(dos_path), lock, wait);
}

std::vector<File_Holder> Find_Folder_Lock_Holders(const Resolved_Path& path) {
    std::vector<File_Holder> holders;
    if (path.Status == Dos_Status::Ok) internal::Find_Host_Folder_Lock_Holders(path.Host, holders);
    return holders;
}

std::string Folder_Lock_Holder_Text(const Resolved_Path& path) {
    const std::vector<File_Holder> holders = Find_Folder_Lock_Holders(path);
    for (const File_Holder& h : holders)
        if (h.Program == "protedit") return "a protedit saving there";
    for (const File_Holder& h : holders) {
        if (h.Process == 0) continue;
        const bool plain = !h.Program.empty() && std::all_of(h.Program.begin(), h.Program.end(), [](char c) {
            return c >= 0x20 && c < 0x7F;
        });
        return (plain ? h.Program + ", process " : "process ") + std::to_string(h.Process);
    }
    return {};
}

Folder_Share Share_Of_Folder(const Resolved_Path& path) {
    return path.Status == Dos_Status::Ok ? internal::Host_Folder_Share(path.Host) : Folder_Share::Local;
}

void Folder_Lock::Unlock() {
    if (handle_ < 0) return;
    internal::Unlock_Host_Folder(handle_);
    handle_ = -1;
}

}  // namespace pc
