// DOS path mapping on arbitrary path texts, from two board homes: one on
// drive C (mapped to a scratch directory, the home one level down) and one
// on no drive at all; drive D is a second scratch directory. Whatever the
// text: a path on a mapped drive lands inside that drive's root; a path
// without a drive, from the home on no drive, lands inside that home (".."
// never climbs above it), and one from a root ("\X") does not map; an
// unmapped drive maps only when the path's first folders, spelled without
// dots, are the last folders of the current directory, never all of them,
// and lands inside the current directory, the board's home; the same place
// spelled without "." and ".." maps the same; a mapped path keeps no "." or
// ".."; a text with a byte DOS forbids never maps; only the first 79
// characters count; and mapping is repeatable. Opening the path as an
// existing file goes through the same rules and must not crash either.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pc/dos.h"

namespace {

struct Board_Drives {
    std::string C_Root;  // canonical host directories of the drives
    std::string D_Root;
    std::string C_Home;     // the board's home on drive C
    std::string Free_Home;  // a board's home on no drive
};

std::string Canonical(const std::string& p) { return std::filesystem::canonical(p).string(); }

void Make_Dir(const std::string& p) { fuzz::Check(::mkdir(p.c_str(), 0755) == 0, "mkdir in the scratch drive"); }

void Make_File(const std::string& p) {
    const std::uint8_t byte = 0;
    fuzz::Write_Host_File(p, &byte, 1);
}

const Board_Drives& Drives() {
    static const Board_Drives drives = [] {
        Board_Drives d;
        d.C_Root = Canonical(fuzz::Make_Scratch_Dir("drive-c"));
        d.D_Root = Canonical(fuzz::Make_Scratch_Dir("drive-d"));
        const std::string free = Canonical(fuzz::Make_Scratch_Dir("no-drive"));
        // A small board: directories in several spellings, files to find
        // case-insensitively, a read-only file.
        Make_Dir(d.C_Root + "/BBS");
        Make_Dir(d.C_Root + "/BBS/DATA");
        Make_Dir(d.C_Root + "/BBS/Sig");
        Make_Dir(d.C_Root + "/Files");
        Make_File(d.C_Root + "/BBS/CONFIG.BBS");
        Make_File(d.C_Root + "/BBS/DATA/USERS");
        Make_File(d.C_Root + "/BBS/DATA/prot_r.dat");
        Make_File(d.C_Root + "/BBS/Sig/AUTOSIG.TXT");
        Make_File(d.C_Root + "/ROOT.TXT");
        ::chmod((d.C_Root + "/ROOT.TXT").c_str(), 0444);
        Make_Dir(d.D_Root + "/DATA");
        Make_File(d.D_Root + "/DATA/USERS");
        // The same board on no drive, with a file beside its home that no
        // path without a drive may reach.
        Make_Dir(free + "/BBS");
        Make_Dir(free + "/BBS/DATA");
        Make_File(free + "/BBS/DATA/USERS");
        Make_File(free + "/USERS");
        d.C_Home = d.C_Root + "/BBS";
        d.Free_Home = free + "/BBS";
        ::setenv("BRACKWIN_DRIVE_C", d.C_Root.c_str(), 1);
        ::setenv("BRACKWIN_DRIVE_D", d.D_Root.c_str(), 1);
        pc::Init_Dos();
        return d;
    }();
    return drives;
}

bool Inside(const std::string& path, const std::string& root) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// No empty, "." or ".." component below the root.
bool Clean_Below(const std::string& path, const std::string& root) {
    std::size_t i = root.size();
    while (i < path.size()) {
        const std::size_t next = path.find('/', i + 1);
        const std::string part = path.substr(i + 1, next == std::string::npos ? std::string::npos : next - i - 1);
        if (part.empty() || part == "." || part == "..") return false;
        i = next == std::string::npos ? path.size() : next;
    }
    return true;
}

bool Forbidden(unsigned char c) {
    return c < 0x20 || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' ||
           c == ':';
}

bool Drive_Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool Separator(char c) { return c == '\\' || c == '/'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// A DOS folder name names this host folder: the same ignoring ASCII case,
// one final '.' (an empty extension) dropped.
bool Names_Folder(std::string_view dos, const std::string& host) {
    if (!dos.empty() && dos.back() == '.') dos.remove_suffix(1);
    if (dos.size() != host.size()) return false;
    for (std::size_t i = 0; i < dos.size(); ++i)
        if (Upper(dos[i]) != Upper(host[i])) return false;
    return true;
}

std::vector<std::string> Host_Folders(const std::string& path) {
    std::vector<std::string> parts;
    for (const auto& part : std::filesystem::path(path).relative_path()) parts.push_back(part.string());
    return parts;
}

// The path (after "X:") as DOS folders: from its root, separators between.
std::vector<std::string_view> Dos_Folders(std::string_view rest) {
    std::vector<std::string_view> parts;
    rest.remove_prefix(1);
    while (true) {
        std::size_t cut = 0;
        while (cut < rest.size() && !Separator(rest[cut])) ++cut;
        if (cut == rest.size()) break;  // the last part is the file's name
        parts.push_back(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
    }
    return parts;
}

// A path on an unmapped drive found from `home`: some k of its first folders
// (spelled without dots), fewer than the folders of home, are the last k of
// home, and the path lands inside home itself, clean below it: a ".." never
// leads from the found drive out of the board's home.
bool On_A_Found_Drive(std::string_view rest, const std::string& home, const std::string& host) {
    if (rest.empty() || !Separator(rest[0])) return false;
    const std::vector<std::string_view> folders = Dos_Folders(rest);
    const std::vector<std::string> home_folders = Host_Folders(home);
    if (!Inside(host, home) || !Clean_Below(host, home)) return false;
    for (std::size_t k = 1; k < home_folders.size() && k <= folders.size(); ++k) {
        bool same = true;
        for (std::size_t i = 0; i < k && same; ++i)
            same = Names_Folder(folders[i], home_folders[home_folders.size() - k + i]);
        if (same) return true;
    }
    return false;
}

// A DOS name DOS allows for a folder: not empty, and not ending in '.' once
// one final '.' (an empty extension) is dropped.
bool Valid_Folder_Name(std::string_view name) {
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    return !name.empty() && name.back() != '.';
}

// The same place spelled without "." and "..", as DOS reads them before it
// looks at a disk: ".." takes away the folder before it, at a root it stays
// there, and in a relative path the ".." left over stand at its start; a
// path that ended in "." or ".." ends in "." (the folder itself). False when
// a folder name that a ".." takes away is no valid name (then the spellings
// are no same place).
bool Spelled_Without_Dots(std::string_view used, std::string& out) {
    out.clear();
    std::string_view rest = used;
    if (rest.size() >= 2 && rest[1] == ':' && Drive_Letter(rest[0])) {
        out.assign(rest.substr(0, 2));
        rest.remove_prefix(2);
    }
    const bool from_root = !rest.empty() && Separator(rest[0]);
    if (from_root) {
        out += '\\';
        rest.remove_prefix(1);
    }
    std::vector<std::string_view> kept;
    std::size_t ups = 0;
    bool folder = false;
    while (true) {
        std::size_t cut = 0;
        while (cut < rest.size() && !Separator(rest[cut])) ++cut;
        const std::string_view part = rest.substr(0, cut);
        const bool last = cut == rest.size();
        folder = part == "." || part == "..";
        if (part == "..") {
            if (kept.size() > ups) {
                kept.pop_back();
            } else if (!from_root) {
                kept.push_back(part);
                ++ups;
            }
        } else if (part != ".") {
            if (!last && !Valid_Folder_Name(part)) return false;
            kept.push_back(part);
        }
        if (last) break;
        rest.remove_prefix(cut + 1);
    }
    if (folder) kept.push_back(".");
    for (std::size_t i = 0; i < kept.size(); ++i) out += (i > 0 ? "\\" : "") + std::string(kept[i]);
    return true;
}

// Maps the text from the board's home `home` and checks the rules.
void Check_From(const std::string& text, const std::string& home, bool home_on_c) {
    const Board_Drives& drives = Drives();
    fuzz::Check(::chdir(home.c_str()) == 0, "chdir into the board directory");
    const std::string_view used = std::string_view(text).substr(0, pc::Max_Path_Length);

    std::string host;
    const pc::Dos_Status status = pc::Host_Path(text, host);

    std::string again;
    fuzz::Check(pc::Host_Path(text, again) == status && again == host, "mapping the same path twice differs");
    std::string cut;
    fuzz::Check(pc::Host_Path(used, cut) == status && cut == host,
                "characters beyond the 79th changed the mapping");

    const bool has_drive = used.size() >= 2 && used[1] == ':' && Drive_Letter(used[0]);
    const char drive = has_drive ? Upper(used[0]) : '\0';
    const std::string_view rest = used.substr(has_drive ? 2 : 0);

    bool forbidden = false;
    for (unsigned char c : rest) forbidden = forbidden || Forbidden(c);
    if (forbidden) fuzz::Check(status != pc::Dos_Status::Ok, "a path with a byte DOS forbids mapped");

    // The same place spelled without dots gets the same answer: a ".." can
    // neither find a drive nor reach a folder that its plain spelling could not.
    std::string plain;
    if (!forbidden && Spelled_Without_Dots(used, plain) && plain.size() <= pc::Max_Path_Length) {
        std::string plain_host;
        fuzz::Check(pc::Host_Path(plain, plain_host) == status && plain_host == host,
                    "the same place spelled without '.' and '..' mapped otherwise");
    }

    if (status != pc::Dos_Status::Ok) {
        fuzz::Check(host.empty(), "a failed mapping left a host path");
        return;
    }
    if (drive == 'C' || drive == 'D' || (!has_drive && home_on_c)) {
        const std::string& root = drive == 'D' ? drives.D_Root : drives.C_Root;
        fuzz::Check(Inside(host, root), "a path mapped outside the root of its drive");
        fuzz::Check(Clean_Below(host, root), "a mapped path kept an empty, '.' or '..' component");
    } else if (has_drive) {
        fuzz::Check(Spelled_Without_Dots(used, plain) &&
                        On_A_Found_Drive(std::string_view(plain).substr(2), home, host),
                    "an unmapped drive mapped other than into the board's home");
    } else {
        fuzz::Check(rest.empty() || !Separator(rest[0]), "a root path mapped with the home on no drive");
        fuzz::Check(Inside(host, home), "a path without a drive climbed above the board's home");
        fuzz::Check(Clean_Below(host, home), "a mapped path kept an empty, '.' or '..' component");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Board_Drives& drives = Drives();
    const std::string text(reinterpret_cast<const char*>(data), size);
    Check_From(text, drives.Free_Home, false);
    Check_From(text, drives.C_Home, true);

    std::string host;
    const pc::Dos_Status status = pc::Host_Path(text, host);
    pc::Dos_File file;
    if (pc::Open_File(file, text, 1) == pc::Dos_Status::Ok) {
        fuzz::Check(status == pc::Dos_Status::Ok, "a path opened that does not map");
        fuzz::Check(pc::Close_File(file) == pc::Dos_Status::Ok, "closing an opened file failed");
    }
    return 0;
}
