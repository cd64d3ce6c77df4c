// DOS path mapping on arbitrary path texts. The board lives on drive C,
// mapped to a scratch directory, with its current directory one level down;
// drive D is a second scratch directory. Whatever the text, a path that maps
// lands inside the root of the drive it names, with no "." or ".." left in
// it; an unmapped drive maps only from the board's folder (\BBS\...) and then
// lands on drive C, the folder that holds it; a text with a byte DOS forbids never maps; only the first 79
// characters count; and mapping is repeatable. Opening the path as an
// existing file goes through the same rules and must not crash either.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "pc/dos.h"

namespace {

struct Board_Drives {
    std::string C_Root;  // canonical host directories of the drives
    std::string D_Root;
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
        ::setenv("BRACKWIN_DRIVE_C", d.C_Root.c_str(), 1);
        ::setenv("BRACKWIN_DRIVE_D", d.D_Root.c_str(), 1);
        fuzz::Check(::chdir((d.C_Root + "/BBS").c_str()) == 0, "chdir into the board directory");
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Board_Drives& drives = Drives();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string_view used = std::string_view(text).substr(0, pc::Max_Path_Length);

    std::string host;
    const pc::Dos_Status status = pc::Host_Path(text, host);

    std::string again;
    fuzz::Check(pc::Host_Path(text, again) == status && again == host, "mapping the same path twice differs");
    std::string cut;
    fuzz::Check(pc::Host_Path(used, cut) == status && cut == host,
                "characters beyond the 79th changed the mapping");

    const bool has_drive = used.size() >= 2 && used[1] == ':' && Drive_Letter(used[0]);
    const char drive = has_drive ? static_cast<char>(used[0] & ~0x20) : 'C';
    // An unmapped drive is found from the current directory, C's folder BBS,
    // only by a path that begins with that folder.
    const bool unmapped = has_drive && drive != 'C' && drive != 'D';
    if (unmapped && status == pc::Dos_Status::Ok) {
        std::string_view rest = used.substr(2);
        bool from_bbs = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
        if (from_bbs) {
            rest.remove_prefix(1);
            const std::size_t cut = rest.find_first_of("\\/");  // a folder, then more
            std::string_view first = rest.substr(0, cut);
            if (!first.empty() && first.back() == '.') first.remove_suffix(1);  // "BBS." is BBS
            from_bbs = cut != std::string_view::npos && first.size() == 3 && (first[0] & ~0x20) == 'B' &&
                       (first[1] & ~0x20) == 'B' && (first[2] & ~0x20) == 'S';
        }
        fuzz::Check(from_bbs, "an unmapped drive letter mapped without the board's folder");
    }

    bool forbidden = false;
    for (unsigned char c : used.substr(has_drive ? 2 : 0)) forbidden = forbidden || Forbidden(c);
    if (forbidden) fuzz::Check(status != pc::Dos_Status::Ok, "a path with a byte DOS forbids mapped");

    if (status == pc::Dos_Status::Ok) {
        const std::string& root = drive == 'D' ? drives.D_Root : drives.C_Root;  // unmapped: found as C
        fuzz::Check(Inside(host, root), "a path mapped outside the root of its drive");
        fuzz::Check(Clean_Below(host, root), "a mapped path kept an empty, '.' or '..' component");
    } else {
        fuzz::Check(host.empty(), "a failed mapping left a host path");
    }

    pc::Dos_File file;
    if (pc::Open_File(file, text, 1) == pc::Dos_Status::Ok) {
        fuzz::Check(status == pc::Dos_Status::Ok, "a path opened that does not map");
        fuzz::Check(pc::Close_File(file) == pc::Dos_Status::Ok, "closing an opened file failed");
    }
    return 0;
}
