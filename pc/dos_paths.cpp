// The DOS path rules: from the path a program builds out of CONFIG.BBS to the
// host path of the file it names. Written against pc/private/dos_host.h, so
// that every host maps paths the same way.
#include "pc/private/dos_paths.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "pc/cp437.h"
#include "pc/glyph_text.h"
#include "pc/private/dos_host.h"

namespace pc {

namespace internal {

namespace {

// Drives that paths named but that lead to no host folder: one line for the
// user each, kept until the program ends (Take_Drive_Notes).
struct Drive_Notes_State {
    std::uint32_t Noted = 0;  // bit n: drive 'A' + n
    std::uint32_t Outside_Noted = 0;  // bit n: drive 'A' + n led outside the board (noted once a run)
    std::vector<std::string> Saved_On_Share;  // host paths saved in place on a share (noted once a run)
    std::string Lines;
};
Drive_Notes_State Drive_Notes{};

// The setting that maps drive letter (A..Z), or null when it is not set.
const char* Drive_Setting(char letter) {
    const std::string variable = std::string("BRACKWIN_DRIVE_") + letter;
    const char* value = std::getenv(variable.c_str());
    return value == nullptr || *value == '\0' ? nullptr : value;
}

// The host directory of drive letter (A..Z), canonical, or empty when the
// drive is not mapped to an existing directory: the setting's folder, else
// the host's own drive of that letter where the host has drives.
std::string Drive_Root(char letter) {
    const char* value = Drive_Setting(letter);
    return value == nullptr ? Native_Drive_Root(letter) : Existing_Folder(value);
}

// Tells the user once per drive, at the program's end, what to set.
void Note_Drive(char letter, std::string_view dos_path, const char* setting) {
    const std::uint32_t bit = 1u << (letter - 'A');
    if ((Drive_Notes.Noted & bit) != 0) return;
    Drive_Notes.Noted |= bit;
    const std::string drive = std::string(1, letter) + ":";
    const std::string variable = std::string("BRACKWIN_DRIVE_") + letter;
    std::string& out = Drive_Notes.Lines;
    if (setting == nullptr) {
        out += Cp437_To_Utf8(dos_path) + " is on drive " + drive + ", which is mapped to no folder: set " +
               variable + "=<folder>, the host folder that is " + drive + "\\\n";
    } else {
        out += variable + "=" + setting + " is no folder, so " + Cp437_To_Utf8(dos_path) +
               " cannot be reached: set it to the host folder that is " + drive + "\\\n";
    }
}

// The root of the mapped drive that holds the current directory (the
// deepest one), or empty when it is on none; its letter in `which`.
std::string Current_Drive_Root(const std::string& cwd, char& which) {
    std::string best;
    which = '\0';
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string root = Drive_Root(letter);
        if (root.empty() || !Inside_Folder(cwd, root)) continue;
        if (best.empty() || root.size() > best.size()) {
            best = std::move(root);
            which = letter;
        }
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

// The entry of folder `at` that is name: the exact spelling if it exists,
// else the first (in byte order) that matches ignoring case, else empty.
// `folder` tells when the look at the exact name found a folder itself, no
// link.
std::string Find_Entry(const Host_Components& at, const std::string& name, bool& folder) {
    folder = false;
    Host_Components exact = at;
    exact.push_back(name);
    if (const Entry_Kind kind = Look_Up_Entry(Join_Host_Path(exact)); kind != Entry_Kind::Absent) {
        folder = kind == Entry_Kind::Folder;
        return name;
    }
    std::vector<std::string> names;
    if (!List_Folder(Join_Host_Path(at), names)) return {};
    std::string best;
    for (const std::string& candidate : names)
        if (Ascii_Equal_Ignoring_Case(candidate, name) && (best.empty() || candidate < best)) best = candidate;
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

// The path's parts as DOS takes them before it looks at a disk: "." dropped
// and ".." taking away the folder before it, so that a place gets the same
// answer however it is spelled (C:\BBS\..\ELSEWHERE\ is C:\ELSEWHERE\, also
// for finding the drive). The ".." that are left stand at the start and
// climb from the starting folder, as far as its floor lets them; a path that
// ended in "." or ".." ends in "." (the folder itself). A folder name DOS
// does not allow is Path_Not_Found, even one that a ".." takes away.
Dos_Status Resolve_Dots(const std::vector<std::string_view>& parts, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t ups = 0;  // the ".." at the start of out
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part == "." || part == "..") {
            if (part == ".." && out.size() > ups) {
                out.pop_back();
            } else if (part == "..") {
                out.push_back(part);
                ++ups;
            }
            if (last) out.push_back(".");
            continue;
        }
        if (!last && Host_Name(part).empty()) return Dos_Status::Path_Not_Found;
        out.push_back(part);
    }
    return Dos_Status::Ok;
}

// A DOS path as the file layer reads it, before any look at a disk: its
// first 79 characters, the drive letter (upper case, '\0' for none), whether
// it starts at a root, and its parts with the dots resolved (Resolve_Dots;
// from a root, the ".." left over go, as a root has nothing above it).
struct Dos_Spelling {
    std::string_view Used;
    char Letter = '\0';
    bool From_Root = false;
    std::vector<std::string_view> Parts;
};

Dos_Status Read_Dos_Path(std::string_view dos_path, Dos_Spelling& out) {
    if (dos_path.size() > Max_Path_Length) dos_path = dos_path.substr(0, Max_Path_Length);
    out = Dos_Spelling{};
    out.Used = dos_path;
    std::string_view rest = dos_path;
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
        out.Letter = static_cast<char>(rest[0] & ~0x20);
        rest.remove_prefix(2);
    }
    for (char c : rest)
        if (!Allowed_In_Path(static_cast<unsigned char>(c))) return Dos_Status::Path_Not_Found;
    out.From_Root = !rest.empty() && Is_Separator(rest.front());
    if (const Dos_Status s = Resolve_Dots(Split_Dos(out.From_Root ? rest.substr(1) : rest), out.Parts);
        s != Dos_Status::Ok)
        return s;
    if (out.From_Root)
        while (out.Parts.size() > 1 && out.Parts.front() == "..") out.Parts.erase(out.Parts.begin());
    return Dos_Status::Ok;
}

// The outcome of a walk: the host path, and how many of its first
// components are folders known to be no link: the canonical folder the walk
// started from, and the folders after it that the walk found by their exact
// names to be folders themselves.
struct Walked {
    std::string Host;
    std::size_t Link_Free = 0;
};

// Walks the components from the canonical host directory `at`, of which the
// first `floor` components are the drive's root that ".." never climbs above.
Dos_Status Walk(Host_Components at, std::size_t floor, const std::vector<std::string_view>& parts,
                Walked& walked) {
    std::string& out = walked.Host;
    walked.Link_Free = at.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part == "." || part == "..") {
            if (part == ".." && at.size() > floor) at.pop_back();
            walked.Link_Free = std::min(walked.Link_Free, at.size());
            if (last) {
                out = Join_Host_Path(at);
                return Dos_Status::Ok;
            }
            continue;
        }
        if (part.empty() && last) return Dos_Status::File_Not_Found;  // "DIR\": no file named
        const std::string name = Host_Name(part);
        if (name.empty()) return Dos_Status::Path_Not_Found;
        bool folder = false;
        const std::string found = Find_Entry(at, name, folder);
        if (last) {
            at.push_back(found.empty() ? name : found);
            out = Join_Host_Path(at);
            return Dos_Status::Ok;
        }
        if (found.empty()) return Dos_Status::Path_Not_Found;
        at.push_back(found);
        if (folder && walked.Link_Free + 1 == at.size()) walked.Link_Free = at.size();
        if (!folder && !Is_Folder(Join_Host_Path(at))) return Dos_Status::Path_Not_Found;
    }
    return Dos_Status::Path_Not_Found;  // not reached: the last part returns
}

// A drive that no setting maps, found from the current directory: the board
// is run from its home folder, so when the folders of "X:\BBS\DATA\..."
// begin with the last folders of the current directory (/srv/dos/bbs), the
// drive is the rest of it (/srv/dos). The most folders in common come first;
// the first root from which the whole path's folders are there is taken.
// Some folder of the current directory is always left for the drive: one
// found as the host's root folder would let ".." reach every file of the
// host. Returns false when no root fits.
bool Walk_Found_Drive(const std::string& cwd, const std::vector<std::string_view>& parts, Walked& out,
                      Dos_Status& status, std::string& found_root) {
    const Host_Components home = Split_Host_Path(cwd);
    if (home.empty()) return false;  // run from the host's root: no drive to find
    const std::size_t folders = parts.size() - 1;  // the last part is the file's name
    bool fits = false;
    for (std::size_t k = std::min(folders, home.size() - 1); k >= 1; --k) {
        bool same = true;
        for (std::size_t i = 0; i < k && same; ++i)
            same = Ascii_Equal_Ignoring_Case(home[home.size() - k + i], Host_Name(parts[i]));
        if (!same) continue;
        const Host_Components root(home.begin(), home.end() - static_cast<std::ptrdiff_t>(k));
        Walked candidate;
        const Dos_Status s = Walk(root, root.size(), parts, candidate);
        if (!fits || s == Dos_Status::Ok) {
            out = candidate;
            status = s;
            found_root = Join_Host_Path(root);
        }
        fits = true;
        if (s == Dos_Status::Ok) break;
    }
    return fits;
}

}  // namespace

bool Inside_Folder(const std::string& path, const std::string& folder) {
    const Host_Components inner = Split_Host_Path(path);
    const Host_Components outer = Split_Host_Path(folder);
    return outer.size() <= inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

std::string Without_Dots(std::string_view dos_path) {
    Dos_Spelling spelled;
    if (Read_Dos_Path(dos_path, spelled) != Dos_Status::Ok) return std::string(spelled.Used);
    std::string out;
    if (spelled.Letter != '\0') {
        out += spelled.Used[0];  // the drive as typed
        out += ':';
    }
    if (spelled.From_Root) out += '\\';
    for (std::size_t i = 0; i < spelled.Parts.size(); ++i) {
        if (i > 0) out += '\\';
        out += spelled.Parts[i];
    }
    return out;
}

void Reset_Drive_Notes() { Drive_Notes = Drive_Notes_State{}; }

std::string Drive_Reason(std::string_view dos_path) {
    Dos_Spelling spelled;
    if (Read_Dos_Path(dos_path, spelled) != Dos_Status::Ok || spelled.Letter == '\0') return {};
    // Short enough for a screen row; the drive's note says the rest.
    return std::string("invalid drive: set BRACKWIN_DRIVE_") + spelled.Letter;
}

void Note_Outside_Board(std::string_view dos_path, const std::string& host_path, const Drive_Choice& chosen) {
    if (!chosen.Outside || chosen.Letter == '\0') return;
    const std::uint32_t bit = 1u << (chosen.Letter - 'A');
    if ((Drive_Notes.Outside_Noted & bit) != 0) return;
    Drive_Notes.Outside_Noted |= bit;
    if (dos_path.size() > Max_Path_Length) dos_path = dos_path.substr(0, Max_Path_Length);
    const std::string drive = std::string(1, chosen.Letter) + ":";
    const std::string variable = std::string("BRACKWIN_DRIVE_") + chosen.Letter;
    std::string line = Cp437_To_Utf8(dos_path) + " is " + Printable(host_path) +
                       ", outside the board in the current folder (" + Printable(Current_Directory()) + "): ";
    if (chosen.Setting.empty())
        line += "drive " + drive + " was found from the current folder as " + Printable(chosen.Found_Root) +
                " (" + variable + "=<folder> sets it)";
    else
        line += variable + "=" + Printable(chosen.Setting) + " maps drive " + drive;
    Drive_Notes.Lines += line + "\n";
}

void Note_Saved_In_Place_On_Share(const std::string& host_path) {
    std::vector<std::string>& noted = Drive_Notes.Saved_On_Share;
    if (std::find(noted.begin(), noted.end(), host_path) != noted.end()) return;
    noted.push_back(host_path);
    Drive_Notes.Lines += Printable(host_path) +
                         " is on a share, which may not show this machine every hard link, ACL and extended attribute "
                         "that the server's file has: it was saved in place, which keeps them, and not by a rename, "
                         "which could drop them unseen\n";
}

Dos_Status Map_Path(std::string_view dos_path, std::string& host_path, std::size_t* link_free,
                    Drive_Choice* chosen) {
    host_path.clear();
    if (link_free != nullptr) *link_free = 0;
    Drive_Choice choice;
    Walked walked;
    std::string cwd;
    const auto take = [&](Dos_Status status) {
        if (status == Dos_Status::Ok) {
            host_path = std::move(walked.Host);
            if (link_free != nullptr) *link_free = walked.Link_Free;
            choice.Outside = !Inside_Folder(host_path, cwd);
            if (chosen != nullptr) *chosen = std::move(choice);
        }
        return status;
    };
    Dos_Spelling spelled;
    if (const Dos_Status s = Read_Dos_Path(dos_path, spelled); s != Dos_Status::Ok) return s;
    const bool has_drive = spelled.Letter != '\0';
    const char letter = spelled.Letter;
    const bool from_root = spelled.From_Root;
    const std::vector<std::string_view>& parts = spelled.Parts;
    dos_path = spelled.Used;

    cwd = Current_Directory();
    if (cwd.empty()) return Dos_Status::Path_Not_Found;

    // Drive and starting point. `floor` is how many host components belong
    // to the drive's root, which ".." never climbs above.
    std::string root;
    if (has_drive) {
        // A setting always wins, even one that names no folder.
        if (const char* setting = Drive_Setting(letter)) {
            root = Existing_Folder(setting);
            if (root.empty()) {
                Note_Drive(letter, dos_path, setting);
                return Dos_Status::Invalid_Drive;
            }
            choice.Letter = letter;
            choice.Setting = setting;
        } else if (std::string native = Native_Drive_Root(letter); !native.empty()) {
            root = std::move(native);
        } else {
            Dos_Status status = Dos_Status::Invalid_Drive;
            if (from_root && Walk_Found_Drive(cwd, parts, walked, status, choice.Found_Root)) {
                choice.Letter = letter;
                return take(status);
            }
            Note_Drive(letter, dos_path, nullptr);
            return Dos_Status::Invalid_Drive;
        }
    } else {
        char current = '\0';
        root = Current_Drive_Root(cwd, current);
        if (current != '\0' && Drive_Setting(current) != nullptr) {
            choice.Letter = current;
            choice.Setting = Drive_Setting(current);
        }
    }

    Host_Components at;
    std::size_t floor = 0;
    if (from_root) {
        if (root.empty()) return Dos_Status::Invalid_Drive;  // the current directory is on no drive
        at = Split_Host_Path(root);
        floor = at.size();
    } else if (!root.empty() && Inside_Folder(cwd, root)) {
        at = Split_Host_Path(cwd);
        floor = Split_Host_Path(root).size();
    } else if (!root.empty()) {
        at = Split_Host_Path(root);  // "X:NAME" with the current directory elsewhere: the drive's root
        floor = at.size();
    } else {
        // On no drive: the board's home, the current directory, is as far
        // as ".." climbs, so that a configuration cannot name a file
        // elsewhere on the host.
        at = Split_Host_Path(cwd);
        floor = at.size();
    }
    return take(Walk(std::move(at), floor, parts, walked));
}

}  // namespace internal

std::string Take_Drive_Notes() {
    std::string notes;
    notes.swap(internal::Drive_Notes.Lines);
    internal::Drive_Notes.Noted = 0;
    return notes;
}

}  // namespace pc
