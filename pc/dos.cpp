// DOS file services over the host's files. See pc/dos.h for the rules.
#include "pc/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pc/cp437.h"

namespace pc {

namespace {

struct Dos_State {
    Dos_Faults Faults{};
    // Drives that paths named but that lead to no host folder: one line for
    // the user each, kept until the program ends (Take_Drive_Notes).
    std::uint32_t Noted_Drives = 0;  // bit n: drive 'A' + n
    std::string Drive_Notes;
};
Dos_State Dos{};

// ---------------------------------------------------------------------------
// Path mapping

using Components = std::vector<std::string>;

Components Split_Host(const std::string& absolute) {
    Components parts;
    std::size_t i = 0;
    while (i < absolute.size()) {
        while (i < absolute.size() && absolute[i] == '/') ++i;
        std::size_t j = i;
        while (j < absolute.size() && absolute[j] != '/') ++j;
        if (j > i) parts.emplace_back(absolute.substr(i, j - i));
        i = j;
    }
    return parts;
}

std::string Join_Host(const Components& parts) {
    if (parts.empty()) return "/";
    std::string out;
    for (const auto& p : parts) {
        out += '/';
        out += p;
    }
    return out;
}

std::string Current_Directory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return {};
    return buffer;
}

// The folder a BRACKWIN_DRIVE_X setting names, canonical, or empty when it
// names no existing folder.
std::string Canonical_Folder(const char* value) {
    char resolved[PATH_MAX];
    if (::realpath(value, resolved) == nullptr) return {};
    struct stat st{};
    if (::stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return resolved;
}

// The setting that maps drive letter (A..Z), or null when it is not set.
const char* Drive_Setting(char letter) {
    const std::string variable = std::string("BRACKWIN_DRIVE_") + letter;
    const char* value = std::getenv(variable.c_str());
    return value == nullptr || *value == '\0' ? nullptr : value;
}

// The host directory of drive letter (A..Z), canonical, or empty when the
// drive is not mapped to an existing directory.
std::string Drive_Root(char letter) {
    const char* value = Drive_Setting(letter);
    return value == nullptr ? std::string() : Canonical_Folder(value);
}

// Tells the user once per drive, at the program's end, what to set.
void Note_Drive(char letter, std::string_view dos_path, const char* setting) {
    const std::uint32_t bit = 1u << (letter - 'A');
    if ((Dos.Noted_Drives & bit) != 0) return;
    Dos.Noted_Drives |= bit;
    const std::string drive = std::string(1, letter) + ":";
    const std::string variable = std::string("BRACKWIN_DRIVE_") + letter;
    std::string& out = Dos.Drive_Notes;
    if (setting == nullptr) {
        out += Cp437_To_Utf8(dos_path) + " is on drive " + drive + ", which is mapped to no folder: set " +
               variable + "=<folder>, the host folder that is " + drive + "\\\n";
    } else {
        out += variable + "=" + setting + " is no folder, so " + Cp437_To_Utf8(dos_path) +
               " cannot be reached: set it to the host folder that is " + drive + "\\\n";
    }
}

bool Inside(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// The root of the mapped drive that holds the current directory (the
// deepest one), or empty when it is on none.
std::string Current_Drive_Root(const std::string& cwd) {
    std::string best;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string root = Drive_Root(letter);
        if (root.empty() || !Inside(cwd, root)) continue;
        if (best.empty() || root.size() > best.size()) best = std::move(root);
    }
    return best;
}

bool Allowed_In_Path(unsigned char c) {
    if (c < 0x20) return false;  // NUL and control characters
    switch (c) {
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
        case ':':
            return false;
        default:
            return true;
    }
}

bool Ascii_Equal_Ignoring_Case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The entry of directory dir that is name: the exact spelling if it exists,
// else the first (in byte order) that matches ignoring case, else empty.
std::string Find_Entry(const std::string& dir, const std::string& name) {
    struct stat st{};
    const std::string exact = (dir == "/" ? "" : dir) + "/" + name;
    if (::lstat(exact.c_str(), &st) == 0) return name;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return {};
    std::string best;
    while (const dirent* e = ::readdir(d)) {
        const std::string candidate = e->d_name;
        if (candidate == "." || candidate == "..") continue;
        if (Ascii_Equal_Ignoring_Case(candidate, name) && (best.empty() || candidate < best)) best = candidate;
    }
    ::closedir(d);
    return best;
}

// A DOS name component as the host spells it: one final '.' (an empty
// extension) dropped, code page 437 turned into UTF-8. Empty when the
// component is not a valid name.
std::string Host_Name(std::string_view component) {
    if (!component.empty() && component.back() == '.') component.remove_suffix(1);
    if (component.empty() || component.back() == '.') return {};
    return Cp437_To_Utf8(component);
}

struct Mapped_Path {
    std::string Host;     // full host path of the named file
    bool Exists = false;  // an entry of that name is there
    bool Names_Directory = false;  // the path ends in "." or ".."
};

bool Is_Separator(char c) { return c == '\\' || c == '/'; }

// The components of a path between separators ('\' or '/', as DOS takes
// either).
std::vector<std::string_view> Split_Dos(std::string_view rest) {
    std::vector<std::string_view> parts;
    while (true) {
        std::size_t cut = 0;
        while (cut < rest.size() && !Is_Separator(rest[cut])) ++cut;
        parts.push_back(rest.substr(0, cut));
        if (cut == rest.size()) break;
        rest.remove_prefix(cut + 1);
    }
    return parts;
}

// Walks the components from the host directory `at`, of which the first
// `floor` components are the drive's root that ".." never climbs above.
Dos_Status Walk(Components at, std::size_t floor, const std::vector<std::string_view>& parts, Mapped_Path& out) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part == "." || part == "..") {
            if (part == ".." && at.size() > floor) at.pop_back();
            if (last) {
                out.Host = Join_Host(at);
                out.Exists = true;
                out.Names_Directory = true;
                return Dos_Status::Ok;
            }
            continue;
        }
        if (part.empty() && last) return Dos_Status::File_Not_Found;  // "DIR\": no file named
        const std::string name = Host_Name(part);
        if (name.empty()) return Dos_Status::Path_Not_Found;
        const std::string dir = Join_Host(at);
        const std::string found = Find_Entry(dir, name);
        if (last) {
            at.push_back(found.empty() ? name : found);
            out.Host = Join_Host(at);
            out.Exists = !found.empty();
            return Dos_Status::Ok;
        }
        if (found.empty()) return Dos_Status::Path_Not_Found;
        at.push_back(found);
        struct stat st{};
        if (::stat(Join_Host(at).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Dos_Status::Path_Not_Found;
    }
    return Dos_Status::Path_Not_Found;  // not reached: the last part returns
}

// A drive that no setting maps, found from the current directory: the board
// is run from its home folder, so when the folders of "X:\BBS\DATA\..."
// begin with the last folders of the current directory (/srv/dos/bbs), the
// drive is the rest of it (/srv/dos). The most folders in common come first;
// the first root from which the whole path's folders are there is taken.
// Returns false when no root fits.
bool Walk_Found_Drive(const std::string& cwd, const std::vector<std::string_view>& parts, Mapped_Path& out,
                      Dos_Status& status) {
    const Components home = Split_Host(cwd);
    const std::size_t folders = parts.size() - 1;  // the last part is the file's name
    bool fits = false;
    for (std::size_t k = std::min(folders, home.size()); k >= 1; --k) {
        bool same = true;
        for (std::size_t i = 0; i < k && same; ++i)
            same = Ascii_Equal_Ignoring_Case(home[home.size() - k + i], Host_Name(parts[i]));
        if (!same) continue;
        const Components root(home.begin(), home.end() - static_cast<std::ptrdiff_t>(k));
        Mapped_Path candidate;
        const Dos_Status s = Walk(root, root.size(), parts, candidate);
        if (!fits || s == Dos_Status::Ok) {
            out = candidate;
            status = s;
        }
        fits = true;
        if (s == Dos_Status::Ok) break;
    }
    return fits;
}

Dos_Status Map_Path(std::string_view dos_path, Mapped_Path& out) {
    out = Mapped_Path{};
    if (dos_path.size() > Max_Path_Length) dos_path = dos_path.substr(0, Max_Path_Length);

    const std::string cwd = Current_Directory();
    if (cwd.empty()) return Dos_Status::Path_Not_Found;

    // Drive and starting point. `floor` is how many host components belong
    // to the drive's root, which ".." never climbs above.
    std::string_view rest = dos_path;
    std::string root;
    const bool has_drive = rest.size() >= 2 && rest[1] == ':' &&
                           ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
    const char letter = has_drive ? static_cast<char>(rest[0] & ~0x20) : '\0';
    if (has_drive) rest.remove_prefix(2);
    for (char c : rest)
        if (!Allowed_In_Path(static_cast<unsigned char>(c))) return Dos_Status::Path_Not_Found;
    const bool from_root = !rest.empty() && Is_Separator(rest.front());
    const std::vector<std::string_view> parts = Split_Dos(from_root ? rest.substr(1) : rest);

    if (has_drive) {
        // A setting always wins, even one that names no folder.
        if (const char* setting = Drive_Setting(letter)) {
            root = Canonical_Folder(setting);
            if (root.empty()) {
                Note_Drive(letter, dos_path, setting);
                return Dos_Status::Invalid_Drive;
            }
        } else {
            Dos_Status status = Dos_Status::Invalid_Drive;
            if (from_root && Walk_Found_Drive(cwd, parts, out, status)) return status;
            Note_Drive(letter, dos_path, nullptr);
            return Dos_Status::Invalid_Drive;
        }
    } else {
        root = Current_Drive_Root(cwd);
    }

    Components at;
    std::size_t floor = 0;
    if (from_root) {
        if (root.empty()) return Dos_Status::Invalid_Drive;  // the current directory is on no drive
        at = Split_Host(root);
        floor = at.size();
    } else if (!root.empty() && Inside(cwd, root)) {
        at = Split_Host(cwd);
        floor = Split_Host(root).size();
    } else if (!root.empty()) {
        at = Split_Host(root);  // "X:NAME" with the current directory elsewhere: the drive's root
        floor = at.size();
    } else {
        at = Split_Host(cwd);
    }
    return Walk(std::move(at), floor, parts, out);
}

Dos_Status From_Errno(int error) {
    switch (error) {
        case ENOENT: return Dos_Status::File_Not_Found;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return Dos_Status::Path_Not_Found;
        case EMFILE:
        case ENFILE: return Dos_Status::Too_Many_Open_Files;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return Dos_Status::Disk_Full;  // the file may grow no further: as full a disk as any
        case EBADF: return Dos_Status::Invalid_Handle;
        case EIO: return Dos_Status::Write_Fault;
        default: return Dos_Status::Access_Denied;  // EACCES, EPERM, EROFS, EISDIR, EBUSY, ...
    }
}

bool Read_Only(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// Checks that an existing entry may be written: a regular file with its
// owner write bit set (the DOS read-only attribute clear).
Dos_Status Writable_Entry(const std::string& host) {
    struct stat st{};
    if (::stat(host.c_str(), &st) != 0) return From_Errno(errno);
    if (!S_ISREG(st.st_mode) || Read_Only(st)) return Dos_Status::Access_Denied;
    return Dos_Status::Ok;
}

Dos_Status Open_Host(Dos_File& file, const std::string& host, int flags, std::size_t record_size) {
    const int fd = ::open(host.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return From_Errno(errno);
    // The checks again on what was opened, in case the entry changed meanwhile.
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || Read_Only(st)) {
        ::close(fd);
        return Dos_Status::Access_Denied;
    }
    file.Handle = fd;
    file.Record_Size = record_size == 0 ? 1 : record_size;
    file.Position = 0;
    return Dos_Status::Ok;
}

bool Reaches(std::int64_t fault_offset, std::uint64_t position, std::size_t bytes) {
    return fault_offset >= 0 && static_cast<std::uint64_t>(fault_offset) >= position &&
           static_cast<std::uint64_t>(fault_offset) < position + bytes;
}

// Writes bytes at offset, under the test faults. Sets written.
Dos_Status Write_At(int fd, const void* data, std::size_t bytes, std::uint64_t offset, std::size_t& written) {
    written = 0;
    Dos_Faults& faults = Dos.Faults;
    if (faults.Writes_Before_Failure == 0) return Dos_Status::Write_Fault;
    if (faults.Writes_Before_Failure > 0) --faults.Writes_Before_Failure;
    std::size_t wanted = bytes;
    bool disk_full = false;
    if (Reaches(faults.Write_Fails_At, offset, bytes)) {
        wanted = static_cast<std::size_t>(static_cast<std::uint64_t>(faults.Write_Fails_At) - offset);
        disk_full = true;
    }
    const char* p = static_cast<const char*>(data);
    while (written < wanted) {
        const ssize_t n = ::pwrite(fd, p + written, wanted - written, static_cast<off_t>(offset + written));
        if (n < 0) {
            if (errno == EINTR) continue;
            return From_Errno(errno);
        }
        if (n == 0) return Dos_Status::Write_Fault;
        written += static_cast<std::size_t>(n);
    }
    return disk_full ? Dos_Status::Disk_Full : Dos_Status::Ok;
}

}  // namespace

std::string_view Dos_Status_Text(Dos_Status status) {
    switch (status) {
        case Dos_Status::Ok: return "no error";
        case Dos_Status::File_Not_Found: return "file not found";
        case Dos_Status::Path_Not_Found: return "path not found";
        case Dos_Status::Too_Many_Open_Files: return "too many open files";
        case Dos_Status::Access_Denied: return "access denied";
        case Dos_Status::Invalid_Handle: return "invalid file handle";
        case Dos_Status::Invalid_Drive: return "invalid drive";
        case Dos_Status::Read_Fault: return "disk read error";
        case Dos_Status::Write_Fault: return "disk write error";
        case Dos_Status::Disk_Full: return "disk full";
    }
    return "unknown error";
}

void Init_Dos() { Dos = Dos_State{}; }

std::string Take_Drive_Notes() {
    std::string notes;
    notes.swap(Dos.Drive_Notes);
    Dos.Noted_Drives = 0;
    return notes;
}
void Set_Dos_Faults(const Dos_Faults& faults) { Dos.Faults = faults; }

Dos_Status Host_Path(std::string_view dos_path, std::string& host_path) {
    Mapped_Path m;
    const Dos_Status s = Map_Path(dos_path, m);
    host_path = s == Dos_Status::Ok ? m.Host : std::string();
    return s;
}

Dos_Status Open_File(Dos_File& file, std::string_view dos_path, std::size_t record_size) {
    file.Handle = -1;
    Mapped_Path m;
    if (const Dos_Status s = Map_Path(dos_path, m); s != Dos_Status::Ok) return s;
    if (m.Names_Directory) return Dos_Status::Access_Denied;
    if (!m.Exists) return Dos_Status::File_Not_Found;
    if (const Dos_Status s = Writable_Entry(m.Host); s != Dos_Status::Ok) return s;
    return Open_Host(file, m.Host, O_RDWR, record_size);
}

Dos_Status Create_File(Dos_File& file, std::string_view dos_path, std::size_t record_size) {
    file.Handle = -1;
    Mapped_Path m;
    if (const Dos_Status s = Map_Path(dos_path, m); s != Dos_Status::Ok) return s;
    if (m.Names_Directory) return Dos_Status::Access_Denied;
    if (m.Exists) {
        if (const Dos_Status s = Writable_Entry(m.Host); s != Dos_Status::Ok) return s;
        return Open_Host(file, m.Host, O_RDWR | O_TRUNC, record_size);
    }
    return Open_Host(file, m.Host, O_RDWR | O_CREAT | O_EXCL, record_size);
}

Dos_Status Close_File(Dos_File& file) {
    if (file.Handle < 0) return Dos_Status::Invalid_Handle;
    const int fd = file.Handle;
    file.Handle = -1;
    return ::close(fd) == 0 ? Dos_Status::Ok : From_Errno(errno);
}

Dos_Status Erase_File(std::string_view dos_path) {
    Mapped_Path m;
    if (const Dos_Status s = Map_Path(dos_path, m); s != Dos_Status::Ok) return s;
    if (m.Names_Directory) return Dos_Status::Access_Denied;
    if (!m.Exists) return Dos_Status::File_Not_Found;
    struct stat st{};
    if (::lstat(m.Host.c_str(), &st) != 0) return From_Errno(errno);
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && Read_Only(st))) return Dos_Status::Access_Denied;
    return ::unlink(m.Host.c_str()) == 0 ? Dos_Status::Ok : From_Errno(errno);
}

Dos_Status Seek_Record(Dos_File& file, std::uint64_t record) {
    if (file.Handle < 0) return Dos_Status::Invalid_Handle;
    file.Position = record * file.Record_Size;
    return Dos_Status::Ok;
}

Io_Result Read_Records(Dos_File& file, void* buffer, std::size_t count) {
    Io_Result r;
    if (file.Handle < 0) return {Dos_Status::Invalid_Handle, 0};
    const std::size_t bytes = count * file.Record_Size;
    if (Reaches(Dos.Faults.Read_Fails_At, file.Position, bytes)) return {Dos_Status::Read_Fault, 0};
    char* p = static_cast<char*>(buffer);
    while (r.Bytes < bytes) {
        const ssize_t n = ::pread(file.Handle, p + r.Bytes, bytes - r.Bytes, static_cast<off_t>(file.Position + r.Bytes));
        if (n < 0) {
            if (errno == EINTR) continue;
            r.Status = Dos_Status::Read_Fault;
            break;
        }
        if (n == 0) {
            r.Status = Dos_Status::Read_Fault;  // end of file before the last byte
            break;
        }
        r.Bytes += static_cast<std::size_t>(n);
    }
    file.Position += r.Bytes;
    return r;
}

Io_Result Write_Records(Dos_File& file, const void* buffer, std::size_t count) {
    Io_Result r;
    if (file.Handle < 0) return {Dos_Status::Invalid_Handle, 0};
    r.Status = Write_At(file.Handle, buffer, count * file.Record_Size, file.Position, r.Bytes);
    file.Position += r.Bytes;
    return r;
}

std::uint64_t File_Size(const Dos_File& file) {
    struct stat st{};
    if (file.Handle < 0 || ::fstat(file.Handle, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size) / file.Record_Size;
}

bool Eof(const Dos_File& file) {
    struct stat st{};
    if (file.Handle < 0 || ::fstat(file.Handle, &st) != 0) return true;
    return file.Position >= static_cast<std::uint64_t>(st.st_size);
}

Dos_Status Replace_File(std::string_view dos_path, const void* data, std::size_t bytes) {
    Mapped_Path m;
    if (const Dos_Status s = Map_Path(dos_path, m); s != Dos_Status::Ok) return s;
    if (m.Names_Directory) return Dos_Status::Access_Denied;

    std::string target = m.Host;
    mode_t mode = 0;
    struct stat old{};
    const bool exists = m.Exists;
    if (exists) {
        // A link is followed: the file it points to is replaced, the link stays.
        char resolved[PATH_MAX];
        if (::realpath(m.Host.c_str(), resolved) == nullptr) return From_Errno(errno);
        target = resolved;
        if (::stat(target.c_str(), &old) != 0) return From_Errno(errno);
        if (!S_ISREG(old.st_mode) || Read_Only(old)) return Dos_Status::Access_Denied;
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == 0 ? "/" : target.substr(0, slash);
    std::string temp = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return From_Errno(errno);

    Dos_Status status = Dos_Status::Ok;
    std::size_t written = 0;
    if (bytes > 0) status = Write_At(fd, data, bytes, 0, written);
    if (status == Dos_Status::Ok && ::fchmod(fd, mode) != 0) status = From_Errno(errno);
    if (status == Dos_Status::Ok && exists) {
        // Keep the owner where we may (root saving a sysop's file); a failure
        // here leaves the file ours, which is still a sound save.
        const bool owner_kept = ::fchown(fd, old.st_uid, old.st_gid) == 0;
        (void)owner_kept;
    }
    if (status == Dos_Status::Ok && (Dos.Faults.Flush_Fails || ::fsync(fd) != 0))
        status = Dos_Status::Write_Fault;
    if (::close(fd) != 0 && status == Dos_Status::Ok) status = Dos_Status::Write_Fault;
    if (status == Dos_Status::Ok) {
        if (Dos.Faults.Rename_Fails)
            status = Dos_Status::Access_Denied;
        else if (::rename(temp.c_str(), target.c_str()) != 0)
            status = From_Errno(errno);
    }
    if (status != Dos_Status::Ok) {
        ::unlink(temp.c_str());
        return status;
    }
    // Make the rename itself durable; the new content is complete either way.
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    return Dos_Status::Ok;
}

}  // namespace pc
