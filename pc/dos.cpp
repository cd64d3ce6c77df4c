// DOS file services over the host's files. See pc/dos.h for the rules.
#include "pc/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pc/cp437.h"
#include "pc/host_files.h"

namespace pc {

namespace {

struct Dos_State {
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
        case EISDIR:
        case ENXIO:  // a FIFO without a reader, a device without its hardware
        case ENODEV: return Dos_Status::Not_A_File;
        default: return Dos_Status::Access_Denied;  // EACCES, EPERM, EROFS, EBUSY, ...
    }
}

const Host_Files& Host() { return Current_Host_Files(); }

bool Read_Only(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }
bool Root() { return ::geteuid() == 0; }

// ---------------------------------------------------------------------------
// Links on the way to a file

// A symbolic link that root does not follow: its owner is neither root nor
// the owner of what it points to (a board's own account could otherwise aim
// root's writes at any file of the system).
struct Refused_Link {
    std::string Link;      // host path of the link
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
Dos_Status Follow_Links(const std::string& host, bool follow_last, Target& out) {
    out = Target{};
    const bool check = Root();
    Components pending = Split_Host(host);
    std::reverse(pending.begin(), pending.end());  // next component at the back
    Components at;
    int links = 0;
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            if (!at.empty()) at.pop_back();
            continue;
        }
        const bool last = pending.empty();
        at.push_back(name);
        const std::string path = Join_Host(at);
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT && last) {
                out.Real = path;
                return Dos_Status::Ok;
            }
            return errno == ENOENT ? Dos_Status::Path_Not_Found : From_Errno(errno);
        }
        if (S_ISLNK(st.st_mode) && (!last || follow_last)) {
            if (++links > 40) return Dos_Status::Path_Not_Found;  // a loop of links
            if (check && st.st_uid != 0) {
                struct stat pointed{};
                const bool missing = ::stat(path.c_str(), &pointed) != 0;
                if (missing || pointed.st_uid != st.st_uid) {
                    out.Refused = {path, st.st_uid, missing, pointed.st_uid};
                    return Dos_Status::Unsafe_Link;
                }
            }
            std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
            const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
            if (n < 0) return From_Errno(errno);
            target.resize(static_cast<std::size_t>(n));
            at.pop_back();
            if (!target.empty() && target.front() == '/') at.clear();
            Components inner = Split_Host(target);
            for (auto i = inner.rbegin(); i != inner.rend(); ++i) pending.push_back(*i);
            continue;
        }
        if (last) {
            out.Real = path;
            out.Exists = true;
            out.St = st;
            return Dos_Status::Ok;
        }
        if (!S_ISDIR(st.st_mode)) return Dos_Status::Path_Not_Found;
    }
    out.Real = Join_Host(at);  // the path named a folder ("." or ".." at its end)
    out.Exists = ::lstat(out.Real.c_str(), &out.St) == 0;
    return out.Exists ? Dos_Status::Ok : Dos_Status::Path_Not_Found;
}

// The file a DOS path names, links followed by the rules (the final one only
// when follow_last).
Dos_Status Find_Target(std::string_view dos_path, bool follow_last, Target& out) {
    out = Target{};
    Mapped_Path m;
    if (const Dos_Status s = Map_Path(dos_path, m); s != Dos_Status::Ok) return s;
    return Follow_Links(m.Host, follow_last, out);
}

// Root writes a file of several names only when it owns it: another user's
// second name could be any file of theirs, or of the system's.
bool Shared_Foreign_File(const struct stat& st) { return Root() && st.st_nlink > 1 && st.st_uid != 0; }

// What stops a write of an existing entry, judged on its stat: not a regular
// file, read-only, a shared file of another user for root.
Dos_Status Writable(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return Dos_Status::Not_A_File;
    if (Read_Only(st)) return Dos_Status::Access_Denied;
    if (Shared_Foreign_File(st)) return Dos_Status::Unsafe_Link;
    return Dos_Status::Ok;
}

// Root's checks of the links on a path are made before the open: a folder
// of the path turned into a link meanwhile would take the open elsewhere.
// What was opened is asked where it is; false when that is not the path that
// was checked (where the host cannot tell, the checks before stand).
bool Opened_Where_Checked(int fd, const std::string& checked) {
    if (!Root()) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::string where(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t n = ::readlink(self.c_str(), where.data(), where.size());
    if (n < 0) return true;
    where.resize(static_cast<std::size_t>(n));
    return where == checked;
}

// Opens an existing regular file without waiting (a FIFO or a device put
// there meanwhile does not hold the program), checks what was opened and
// leaves the descriptor blocking again. Sets fd on success, and *opened to
// the stat of what was opened when asked.
Dos_Status Open_Existing(const Target& t, int access, bool for_writing, int& fd, struct stat* opened = nullptr) {
    fd = Host().Open(t.Real.c_str(), access | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) return errno == ELOOP ? Dos_Status::Path_Not_Found : From_Errno(errno);
    struct stat st{};
    Dos_Status s = Dos_Status::Ok;
    if (::fstat(fd, &st) != 0)
        s = From_Errno(errno);
    else if (!S_ISREG(st.st_mode))
        s = Dos_Status::Not_A_File;
    else if (!Opened_Where_Checked(fd, t.Real))
        s = Dos_Status::Unsafe_Link;
    else if (for_writing)
        s = Writable(st);
    const int flags = ::fcntl(fd, F_GETFL);
    if (s == Dos_Status::Ok && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) s = From_Errno(errno);
    if (s != Dos_Status::Ok) {
        Host().Close(fd);
        fd = -1;
    } else if (opened != nullptr) {
        *opened = st;
    }
    return s;
}

void Attach(Dos_File& file, int fd, std::size_t record_size) {
    file.Handle = fd;
    file.Record_Size = record_size == 0 ? 1 : record_size;
    file.Position = 0;
}

// Opens the existing file the path names, for reading or for reading and
// writing, after the checks that need no open.
Dos_Status Open_Named(Dos_File& file, std::string_view dos_path, std::size_t record_size, bool for_writing) {
    file.Handle = -1;
    Target t;
    if (const Dos_Status s = Find_Target(dos_path, true, t); s != Dos_Status::Ok) return s;
    if (!t.Exists) return Dos_Status::File_Not_Found;
    if (const Dos_Status s = for_writing ? Writable(t.St) : (S_ISREG(t.St.st_mode) ? Dos_Status::Ok : Dos_Status::Not_A_File);
        s != Dos_Status::Ok)
        return s;
    int fd = -1;
    if (const Dos_Status s = Open_Existing(t, for_writing ? O_RDWR : O_RDONLY, for_writing, fd); s != Dos_Status::Ok)
        return s;
    Attach(file, fd, record_size);
    return Dos_Status::Ok;
}

// Writes bytes at offset, all of them or the status that stopped the write.
// Sets written.
Dos_Status Write_At(int fd, const void* data, std::size_t bytes, std::uint64_t offset, std::size_t& written) {
    written = 0;
    const char* p = static_cast<const char*>(data);
    while (written < bytes) {
        const ssize_t n = Host().Pwrite(fd, p + written, bytes - written, static_cast<off_t>(offset + written));
        if (n < 0) {
            if (errno == EINTR) continue;
            // A descriptor that takes no writes was opened for reading only.
            return errno == EBADF ? Dos_Status::Access_Denied : From_Errno(errno);
        }
        if (n == 0) return Dos_Status::Write_Fault;
        written += static_cast<std::size_t>(n);
    }
    return Dos_Status::Ok;
}

Dos_Status Write_All(int fd, const void* data, std::size_t bytes) {
    std::size_t written = 0;
    return Write_At(fd, data, bytes, 0, written);
}

// Reads the whole file of fd (size bytes) into out; false when it cannot.
bool Read_All(int fd, std::size_t size, std::string& out) {
    out.assign(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = Host().Pread(fd, out.data() + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Replace_File

// The extended attributes of a file (ACLs among them), by name.
using Attributes = std::map<std::string, std::string>;

bool Read_Attributes(int fd, Attributes& out) {
    out.clear();
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a file system without attributes: there are none to lose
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

// Makes the new file `fd` what the old one is: owner, group, attributes
// (ACLs) and mode, then checks that it is so. False when it cannot be made
// the same: the save must then be made in place.
bool Make_Same(int fd, const struct stat& old, const Attributes& old_attributes) {
    struct stat now{};
    if (::fstat(fd, &now) != 0) return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && Host().Change_Owner(fd, old.st_uid, old.st_gid) != 0)
        return false;
    Attributes present;
    if (!Read_Attributes(fd, present)) return false;
    for (const auto& [name, value] : present)  // what the folder handed down (a default ACL) and the file lacks
        if (old_attributes.count(name) == 0 && Host().Remove_Attribute(fd, name.c_str()) != 0) return false;
    for (const auto& [name, value] : old_attributes)
        if (Host().Set_Attribute(fd, name.c_str(), value.data(), value.size()) != 0) return false;
    // The mode last: a change of owner clears set-id bits, an ACL sets the group bits.
    if (Host().Change_Mode(fd, old.st_mode & 07777) != 0) return false;
    if (::fstat(fd, &now) != 0 || !Read_Attributes(fd, present)) return false;
    return now.st_uid == old.st_uid && now.st_gid == old.st_gid && (now.st_mode & 07777) == (old.st_mode & 07777) &&
           present == old_attributes;
}

std::string Folder_Of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a durable rename: the folder's entry is flushed too. The new content
// is complete whatever this says, so it does not make the save fail.
void Flush_Folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    Host().Sync(fd);  // a failure leaves nothing to undo: the rename is made, only its durability is unknown
    Host().Close(fd);
}

enum class Rename_Outcome : std::uint8_t { Done, In_Place_Instead };

// The save by rename: the new content in a temporary file beside the target,
// made the same as the old file (old_fd, old) when there is one, flushed and
// renamed over it. A temporary that cannot be made, or made the same, sends
// the save in place (In_Place_Instead; status Ok); every other failure is
// the status, with the old file whole and the temporary gone.
Rename_Outcome Save_By_Rename(const std::string& target, const struct stat* old, const Attributes& old_attributes,
                              const void* data, std::size_t bytes, Dos_Status& status) {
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
    if (status == Dos_Status::Ok && old != nullptr && !Make_Same(fd, *old, old_attributes)) {
        Host().Close(fd);
        Host().Unlink(temp.c_str());
        return Rename_Outcome::In_Place_Instead;
    }
    if (status == Dos_Status::Ok && old == nullptr) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (Host().Change_Mode(fd, 0666 & ~mask) != 0) status = From_Errno(errno);
    }
    if (status == Dos_Status::Ok && Host().Sync(fd) != 0) status = Dos_Status::Write_Fault;
    if (Host().Close(fd) != 0 && status == Dos_Status::Ok) status = Dos_Status::Write_Fault;
    if (status == Dos_Status::Ok && Host().Rename(temp.c_str(), target.c_str()) != 0) status = From_Errno(errno);
    if (status != Dos_Status::Ok) {
        Host().Unlink(temp.c_str());
        return Rename_Outcome::Done;
    }
    Flush_Folder(Folder_Of(target));
    return Rename_Outcome::Done;
}

// Puts the old content back after a failed in-place write, as far as the
// host lets it.
// The save's own status already says that it failed, so what cannot be put
// back leaves nothing more to report.
void Restore(int fd, const std::string& old_content) {
    if (Write_All(fd, old_content.data(), old_content.size()) != Dos_Status::Ok) return;
    if (Host().Truncate(fd, static_cast<off_t>(old_content.size())) != 0) return;
    Host().Sync(fd);
}

// The save in place, over the open file fd of `old_size` bytes: the room is
// reserved before any byte changes, the new content goes in one write, the
// file is cut to it and flushed.
Dos_Status Save_In_Place(int fd, std::uint64_t old_size, bool readable, const void* data, std::size_t bytes) {
    const std::uint64_t room = std::max<std::uint64_t>(old_size, bytes);
    if (room > 0 && Host().Allocate(fd, static_cast<off_t>(room)) != 0) {
        if (errno != EOPNOTSUPP) {
            const int error = errno;
            // A reservation that failed part-way may have made the file longer;
            // the old bytes are unchanged either way.
            Host().Truncate(fd, static_cast<off_t>(old_size));
            return From_Errno(error);
        }
        // No reservation on this file system: at least make the file its full length.
        if (bytes > old_size && Host().Truncate(fd, static_cast<off_t>(bytes)) != 0) return From_Errno(errno);
    }
    std::string old_content;
    const bool kept = readable && Read_All(fd, static_cast<std::size_t>(old_size), old_content);
    Dos_Status status = Write_All(fd, data, bytes);
    if (status == Dos_Status::Ok && Host().Truncate(fd, static_cast<off_t>(bytes)) != 0) status = From_Errno(errno);
    if (status != Dos_Status::Ok) {
        if (kept) Restore(fd, old_content);
        return status;
    }
    return Host().Sync(fd) == 0 ? Dos_Status::Ok : Dos_Status::Write_Fault;
}

File_Stamp Stamp_Of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// ---------------------------------------------------------------------------
// Words for the user

std::string User_Name(uid_t uid) {
    if (const passwd* p = ::getpwuid(uid)) return p->pw_name;
    return std::to_string(uid);
}

std::string Group_Name(gid_t gid) {
    if (const group* g = ::getgrgid(gid)) return g->gr_name;
    return std::to_string(gid);
}

// A host path as the user knows it: relative to the current directory when
// it lies inside it.
std::string Shown_Path(const std::string& path) {
    const std::string cwd = Current_Directory();
    if (!cwd.empty() && cwd != "/" && Inside(path, cwd) && path.size() > cwd.size()) return path.substr(cwd.size() + 1);
    return path;
}

std::string Mode_Text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string Kind_Of(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (S_ISFIFO(st.st_mode)) return "it is a FIFO";
    if (S_ISSOCK(st.st_mode)) return "it is a socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device";
    return {};
}

// The owner, group and mode of a file this user may not use as asked.
std::string Permissions_Of(const struct stat& st) {
    return "owner " + User_Name(st.st_uid) + ", group " + Group_Name(st.st_gid) + ", mode " + Mode_Text(st.st_mode);
}

std::string Link_Reason(const Refused_Link& r) {
    std::string text = "refused symbolic link (" + Shown_Path(r.Link) + " is owned by " + User_Name(r.Link_Owner);
    if (r.Target_Missing) return text + " and points at nothing)";
    return text + ", its target by " + User_Name(r.Target_Owner) + ")";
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
        case Dos_Status::Read_Fault: return "disk read error";
        case Dos_Status::Write_Fault: return "disk write error";
        case Dos_Status::Disk_Full: return "disk full";
        case Dos_Status::Not_A_File: return "not a regular file";
        case Dos_Status::Unsafe_Link: return "refused symbolic link";
    }
    return "unknown error";
}

std::string Dos_Status_Reason(std::string_view dos_path, Dos_Status status) {
    const std::string fallback(Dos_Status_Text(status));
    Target t;
    const Dos_Status found = Find_Target(dos_path, true, t);
    if (found == Dos_Status::Unsafe_Link) return Link_Reason(t.Refused);
    if (found != Dos_Status::Ok) return fallback;
    if (!t.Exists) {  // a new file: its folder decides
        struct stat folder{};
        const std::string path = Folder_Of(t.Real);
        if (status == Dos_Status::Access_Denied && ::stat(path.c_str(), &folder) == 0 &&
            ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            return "you may not write its folder (" + Permissions_Of(folder) + ")";
        return fallback;
    }
    const struct stat& st = t.St;
    switch (status) {
        case Dos_Status::Not_A_File: {
            const std::string kind = Kind_Of(st);
            return kind.empty() ? fallback : kind;
        }
        case Dos_Status::Access_Denied:
            if (!S_ISREG(st.st_mode)) return Kind_Of(st);
            if (::faccessat(AT_FDCWD, t.Real.c_str(), R_OK, AT_EACCESS) != 0)
                return "you may not read it (" + Permissions_Of(st) + ")";
            if (Read_Only(st)) return "it is read-only";
            if (::faccessat(AT_FDCWD, t.Real.c_str(), W_OK, AT_EACCESS) != 0)
                return "you may not write it (" + Permissions_Of(st) + ")";
            return fallback;
        case Dos_Status::Unsafe_Link:
            if (Shared_Foreign_File(st))
                return "it has " + std::to_string(st.st_nlink) + " hard links and another owner (" +
                       User_Name(st.st_uid) + ")";
            return fallback;
        default: return fallback;
    }
}

std::string Erase_Reason(std::string_view dos_path, Dos_Status status) {
    if (status != Dos_Status::Access_Denied) return Dos_Status_Reason(dos_path, status);
    Target t;
    if (Find_Target(dos_path, false, t) != Dos_Status::Ok || !t.Exists) return std::string(Dos_Status_Text(status));
    if (S_ISDIR(t.St.st_mode)) return "it is a folder";
    if (S_ISREG(t.St.st_mode) && Read_Only(t.St)) return "it is read-only";
    struct stat folder{};
    const std::string path = Folder_Of(t.Real);
    if (::stat(path.c_str(), &folder) != 0) return std::string(Dos_Status_Text(status));
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return "you may not write its folder (" + Permissions_Of(folder) + ")";
    // A sticky folder (as /tmp) lets only a file's owner, or the folder's, delete it.
    if ((folder.st_mode & S_ISVTX) != 0 && !Root() && t.St.st_uid != ::geteuid() && folder.st_uid != ::geteuid())
        return "it is another user's file in a sticky folder (" + Permissions_Of(t.St) + ")";
    return std::string(Dos_Status_Text(status));
}

void Init_Dos() {
    Dos = Dos_State{};
    Use_Host_Files(Real_Host_Files());
}

std::string Take_Drive_Notes() {
    std::string notes;
    notes.swap(Dos.Drive_Notes);
    Dos.Noted_Drives = 0;
    return notes;
}

Dos_Status Host_Path(std::string_view dos_path, std::string& host_path) {
    Mapped_Path m;
    const Dos_Status s = Map_Path(dos_path, m);
    host_path = s == Dos_Status::Ok ? m.Host : std::string();
    return s;
}

Dos_Status Open_File(Dos_File& file, std::string_view dos_path, std::size_t record_size) {
    return Open_Named(file, dos_path, record_size, true);
}

Dos_Status Open_File_Read(Dos_File& file, std::string_view dos_path, std::size_t record_size) {
    return Open_Named(file, dos_path, record_size, false);
}

Dos_Status Create_File(Dos_File& file, std::string_view dos_path, std::size_t record_size) {
    file.Handle = -1;
    Target t;
    if (const Dos_Status s = Find_Target(dos_path, true, t); s != Dos_Status::Ok) return s;
    int fd = -1;
    if (t.Exists) {
        if (const Dos_Status s = Writable(t.St); s != Dos_Status::Ok) return s;
        // Emptied only once it is known to be the writable file it was checked as.
        if (const Dos_Status s = Open_Existing(t, O_RDWR, true, fd); s != Dos_Status::Ok) return s;
        if (Host().Truncate(fd, 0) != 0) {
            const Dos_Status s = From_Errno(errno);
            Host().Close(fd);
            return s;
        }
    } else {
        fd = Host().Open(t.Real.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return From_Errno(errno);
        if (!Opened_Where_Checked(fd, t.Real)) {  // made elsewhere: take it away again
            Host().Close(fd);
            return Dos_Status::Unsafe_Link;
        }
    }
    Attach(file, fd, record_size);
    return Dos_Status::Ok;
}

Dos_Status Close_File(Dos_File& file) {
    if (file.Handle < 0) return Dos_Status::Invalid_Handle;
    const int fd = file.Handle;
    file.Handle = -1;
    return Host().Close(fd) == 0 ? Dos_Status::Ok : From_Errno(errno);
}

Dos_Status Erase_File(std::string_view dos_path) {
    Target t;
    if (const Dos_Status s = Find_Target(dos_path, false, t); s != Dos_Status::Ok) return s;
    if (!t.Exists) return Dos_Status::File_Not_Found;
    if (S_ISDIR(t.St.st_mode) || (S_ISREG(t.St.st_mode) && Read_Only(t.St))) return Dos_Status::Access_Denied;
    return Host().Unlink(t.Real.c_str()) == 0 ? Dos_Status::Ok : From_Errno(errno);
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
    char* p = static_cast<char*>(buffer);
    while (r.Bytes < bytes) {
        const ssize_t n =
            Host().Pread(file.Handle, p + r.Bytes, bytes - r.Bytes, static_cast<off_t>(file.Position + r.Bytes));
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

// How many of `count` records from byte `position` on lie below the
// process's file-size limit (a shell's ulimit -f): the host would store the
// part of a record below the limit and refuse the rest, leaving it torn.
std::size_t Records_Below_Size_Limit(std::uint64_t position, std::size_t count, std::size_t record_size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return count;
    const std::uint64_t end = static_cast<std::uint64_t>(limit.rlim_cur);
    if (position >= end || record_size == 0) return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(count, (end - position) / record_size));
}

Io_Result Write_Records(Dos_File& file, const void* buffer, std::size_t count) {
    Io_Result r;
    if (file.Handle < 0) return {Dos_Status::Invalid_Handle, 0};
    // Whole records only: past the limit the write fails as onto a full
    // disk, at the first record that would not fit.
    const std::size_t fits = Records_Below_Size_Limit(file.Position, count, file.Record_Size);
    r.Status = Write_At(file.Handle, buffer, fits * file.Record_Size, file.Position, r.Bytes);
    if (r.Status == Dos_Status::Ok && fits < count) r.Status = From_Errno(EFBIG);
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

Dos_Status Check_Write_Access(std::string_view dos_path) {
    Target t;
    if (const Dos_Status s = Find_Target(dos_path, true, t); s != Dos_Status::Ok) return s;
    if (!t.Exists) return Dos_Status::File_Not_Found;
    if (const Dos_Status s = Writable(t.St); s != Dos_Status::Ok) return s;
    // As the host judges an open for writing: effective user, groups, mode, ACLs.
    return ::faccessat(AT_FDCWD, t.Real.c_str(), W_OK, AT_EACCESS) == 0 ? Dos_Status::Ok : From_Errno(errno);
}

Dos_Status Stamp_File(std::string_view dos_path, File_Stamp& stamp) {
    stamp = File_Stamp{};
    Target t;
    if (const Dos_Status s = Find_Target(dos_path, true, t); s != Dos_Status::Ok) return s;
    if (!t.Exists) return Dos_Status::File_Not_Found;
    stamp = Stamp_Of(t.St);
    return S_ISREG(t.St.st_mode) ? Dos_Status::Ok : Dos_Status::Not_A_File;
}

Dos_Status Stamp_File(const Dos_File& file, File_Stamp& stamp) {
    stamp = File_Stamp{};
    if (file.Handle < 0) return Dos_Status::Invalid_Handle;
    struct stat st{};
    if (::fstat(file.Handle, &st) != 0) return From_Errno(errno);
    stamp = Stamp_Of(st);
    return Dos_Status::Ok;
}

Dos_Status Replace_File(std::string_view dos_path, const void* data, std::size_t bytes) {
    Target t;
    if (const Dos_Status s = Find_Target(dos_path, true, t); s != Dos_Status::Ok) return s;
    if (!t.Exists) {
        Dos_Status status = Dos_Status::Ok;
        Save_By_Rename(t.Real, nullptr, {}, data, bytes, status);
        return status;
    }
    if (const Dos_Status s = Writable(t.St); s != Dos_Status::Ok) return s;

    // The host's own judgement of this user's right to write the file: the
    // rename below would replace it whatever the file's permissions say.
    int fd = -1;
    bool readable = true;
    struct stat old{};
    Dos_Status s = Open_Existing(t, O_RDWR, true, fd, &old);
    if (s == Dos_Status::Access_Denied) {
        readable = false;  // a file this user may write but not read
        s = Open_Existing(t, O_WRONLY, true, fd, &old);
    }
    if (s != Dos_Status::Ok) return s;
    Attributes attributes;
    const bool one_name = old.st_nlink == 1;  // a rename would split a file of several names
    if (!one_name || !Read_Attributes(fd, attributes) ||
        Save_By_Rename(t.Real, &old, attributes, data, bytes, s) == Rename_Outcome::In_Place_Instead)
        s = Save_In_Place(fd, static_cast<std::uint64_t>(old.st_size), readable, data, bytes);
    if (Host().Close(fd) != 0 && s == Dos_Status::Ok) s = Dos_Status::Write_Fault;
    return s;
}

}  // namespace pc
