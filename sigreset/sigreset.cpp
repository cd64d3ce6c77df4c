#include "sigreset/sigreset.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "pc/cp437.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/glyph_text.h"
#include "pc/halt.h"

namespace {

// Records are read in blocks so that a large user file costs a few hundred
// system calls rather than one per user. Of each user's record only the two
// words are written, never the rest: the board's nodes may be writing a
// user's record at the same moment (at log-off), and a write of the whole
// record, read a moment before, would undo theirs. A block holds the records
// whose words lie within one stretch of the file that Patch_Records maps at
// once, so that each part of the file is mapped and made writable by one
// block's stores only.
constexpr std::size_t Block_Records = pc::Patch_Stretch / sizeof(UserRecord) + 1;  // about 2 MB

constexpr unsigned char No_Signature[4] = {0xFF, 0xFF, 0xFF, 0xFF};  // both words -1
static_assert(sizeof No_Signature == sizeof(UserRecord::AutoSigWord1) + sizeof(UserRecord::AutoSigWord2));
constexpr std::size_t Words_Offset = offsetof(UserRecord, AutoSigWord1);

constexpr std::string_view Reset_Prefix = "Re-Setting: ";

struct Sigreset_State {
    bool If_Idle = false;  // refuse when another program holds USERS
    pc::Dos_File Users{};
    std::string Users_Shown;  // USERS as the messages name it, DOS path and host path (UTF-8)
    bool Signature_File_Kept = false;  // one that is there could not be deleted
    std::uint64_t Records = 0;         // whole records when the pass began
    UserRecord Block[Block_Records] = {};
    std::size_t User_Index[Block_Records] = {};   // where the block's users are in it
    std::uint64_t Change[Block_Records] = {};      // numbers of the records whose words are to be written
    std::size_t Change_User[Block_Records] = {};   // and which of the block's users each is
    // The line of a user: the prefix, put in once, and room for any name.
    char Line[Reset_Prefix.size() + String255::Capacity] = {};
};
Sigreset_State State{};

bool In_Use(const UserRecord& r) { return r.Name.Length != 0; }

void Show_Reset(const UserRecord& r) {
    // A name of up to Short_Name characters is copied in one move of that
    // width (the record's name field holds that many bytes whatever its
    // length): a copy of the name's own length took a third of the lines'
    // time.
    constexpr std::size_t Short_Name = 32;
    static_assert(Short_Name <= String255::Capacity);
    const std::string_view name = r.Name.View();
    if (name.size() <= Short_Name)
        std::memcpy(State.Line + Reset_Prefix.size(), r.Name.Chars, Short_Name);
    else
        std::memcpy(State.Line + Reset_Prefix.size(), name.data(), name.size());
    pc::Write_Ln({State.Line, Reset_Prefix.size() + name.size()});
}

[[noreturn]] void Stop_At_Record(const char* what, std::uint64_t record, pc::Dos_Status status) {
    pc::File_Closer closer{State.Users};
    pc::Error_Line_Utf8("sigreset: cannot " + std::string(what) + " record " + std::to_string(record) + " of " +
                        State.Users_Shown + ": " + std::string(pc::Dos_Status_Text(status)));
    pc::Halt(Exit_Record_Error);
}

// Another program cut USERS during the pass: the records still in the file
// are reset, the pass ends there. Nothing is written beyond the end that the
// file had just before the writes; on a share, a cut in the instant between
// that look and a write is met by the write, which the server takes
// (grown_back): the file is then as long as that record again, and the
// sysop is told to cut it again.
[[noreturn]] void Stop_Shortened(bool grown_back) {
    const std::uint64_t now = pc::File_Size(State.Users);
    pc::File_Closer closer{State.Users};
    if (grown_back)
        pc::Error_Line_Utf8("sigreset: " + State.Users_Shown + " was shortened from " +
                            std::to_string(State.Records) +
                            " records by another program while the users' words were written, and the share took "
                            "a write beyond the new end: it is " +
                            std::to_string(now) +
                            " records long again, with only zeros and those words after the cut; cut it again to the "
                            "length that was meant (the users before the cut are reset)");
    else
        pc::Error_Line_Utf8("sigreset: " + State.Users_Shown + " was shortened from " + std::to_string(State.Records) +
                            " to " + std::to_string(now) +
                            " records by another program during the run; the users of those " + std::to_string(now) +
                            " records are reset");
    pc::Halt(Exit_Record_Error);
}

bool Has_No_Signature(const UserRecord& r) {
    return std::memcmp(reinterpret_cast<const unsigned char*>(&r) + Words_Offset, No_Signature, sizeof No_Signature) ==
           0;
}

// Resets the first `count` records of the block, which hold records
// first.. in full: shows the line of each record that holds a user and
// writes both words of those whose words are not -1 already (the same bytes
// stored again would change nothing, and a page of the file that no store
// reaches is neither dirtied nor written back). Records with no user are
// neither shown nor written.
void Reset_Block(std::uint64_t first, std::size_t count) {
    std::size_t users = 0;
    std::size_t changes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!In_Use(State.Block[i])) continue;
        State.User_Index[users++] = i;
        if (Has_No_Signature(State.Block[i])) continue;
        State.Change[changes] = first + i;
        State.Change_User[changes++] = users - 1;
    }
    const pc::Patch_Result r =
        pc::Patch_Records(State.Users, State.Change, changes, Words_Offset, No_Signature, sizeof No_Signature);
    // The users before the first change not written are reset: their words
    // were written or held -1 already.
    const std::size_t shown = r.Done < changes ? State.Change_User[r.Done] : users;
    for (std::size_t k = 0; k < shown; ++k) Show_Reset(State.Block[State.User_Index[k]]);
    if (r.Status == pc::Dos_Status::Ok) return;
    if (r.Status == pc::Dos_Status::File_Shortened) Stop_Shortened(r.Grown_Back);
    // The user whose words failed is shown, as the pass shows each user
    // before its write.
    Show_Reset(State.Block[State.User_Index[shown]]);
    Stop_At_Record("write", State.Change[r.Done], r.Status);
}

// A node of the board keeps USERS open while a caller is online (and may
// lock it): when the caller leaves, it writes their record back with the
// words it read at log-on.
std::string Holder_Text(const pc::File_Holder& h) {
    if (h.Process == 0) return h.Open ? "open in another program" : "locked by another program";
    std::string text = (h.Open ? "open in process " : "locked by process ") + std::to_string(h.Process);
    if (!h.Program.empty()) text += " (" + pc::Printable(h.Program) + ")";
    return text;
}

void Tell_Callers_Online(const std::vector<pc::File_Holder>& holders) {
    for (const pc::File_Holder& h : holders)
        pc::Error_Line_Utf8("sigreset: USERS is " + Holder_Text(h) + ": a caller online keeps an auto-signature");
    if (holders.empty() || !State.If_Idle) return;
    pc::File_Closer closer{State.Users};
    pc::Error_Line("sigreset: --if-idle: nothing was changed; run it again with no caller online");
    pc::Halt(Exit_Callers_Online);
}

// How many records, from `first` on, make its block: those whose words end
// within the stretch where the words of `first` begin (`first` alone when
// its words cross into the next one).
std::size_t Block_From(std::uint64_t first, std::uint64_t records) {
    const std::uint64_t words = first * sizeof(UserRecord) + Words_Offset;
    const std::uint64_t stretch_end = (words / pc::Patch_Stretch + 1) * pc::Patch_Stretch;
    const std::uint64_t last =
        std::max(first, (stretch_end - Words_Offset - sizeof No_Signature) / sizeof(UserRecord));
    return static_cast<std::size_t>(std::min<std::uint64_t>({last - first + 1, records - first, Block_Records}));
}

void Erase_Signature_File(const std::string& path) {
    const pc::Dos_Status erased = pc::Erase_File(path);
    // A file that is not there (nor its folder) has no signature to remove.
    if (erased == pc::Dos_Status::Ok || erased == pc::Dos_Status::File_Not_Found ||
        erased == pc::Dos_Status::Path_Not_Found)
        return;
    pc::Error_Line_Utf8("sigreset: cannot delete " + pc::Shown_Path(path) + ": " +
                        pc::Erase_Reason(path, erased));
    State.Signature_File_Kept = true;
}

}  // namespace

void Set_If_Idle(bool if_idle) { State.If_Idle = if_idle; }

void Open_User_File() {
    const std::string path = Config.DataDir.Str() + "USERS.";
    const pc::Resolved_Path users = pc::Resolve_Path(path);
    // Looked for before this program opens USERS, whose own open would hide
    // the others where the host sees them only by an open without sharing.
    const std::vector<pc::File_Holder> holders = pc::Find_File_Holders(users);
    State.Users_Shown = pc::Shown_Path(path);
    // Opened before anything is deleted: without a user file to reset, the
    // users would be left pointing into signature files that are gone.
    if (const pc::Dos_Status opened = pc::Open_File(State.Users, users, User_Record_Size);
        opened != pc::Dos_Status::Ok) {
        pc::Write_Ln("Error opening USERS.");
        pc::Error_Line_Utf8("sigreset: cannot open " + State.Users_Shown + ": " +
                            pc::Dos_Status_Reason(path, opened) + "; nothing was changed");
        pc::Halt(Exit_No_User_File);
    }
    // A USERS that a drive's setting found outside this folder's board is
    // said before anything is changed, rather than after the run's lines.
    if (std::string notes = pc::Take_Drive_Notes(); !notes.empty()) {
        notes.pop_back();
        pc::Error_Line_Utf8(notes);
    }
    Tell_Callers_Online(holders);
}

void Delete_Signature_Files() {
    const std::string dir = Config.AutoSigDir.Str();
    Erase_Signature_File(dir + "AUTOSIG.TXT");
    Erase_Signature_File(dir + "AUTOSIG.MAP");
}

void Reset_User_Signatures() {
    const std::uint64_t records = pc::File_Size(State.Users);
    State.Records = records;
    Reset_Prefix.copy(State.Line, Reset_Prefix.size());
    // Record 0 belongs to the board itself and is never read or written.
    for (std::uint64_t first = 1; first < records;) {
        const std::size_t count = Block_From(first, records);
        const pc::Io_Result r = pc::Read_Records_At(State.Users, first, State.Block, count);
        std::size_t whole = r.Status == pc::Dos_Status::Ok ? count : r.Bytes / User_Record_Size;
        // When the block read stopped short, the remaining records are taken
        // one at a time, up to the first that cannot be read in full.
        pc::Dos_Status failure = r.Status;
        while (whole < count) {
            const pc::Io_Result one = pc::Read_Records_At(State.Users, first + whole, &State.Block[whole], 1);
            if (one.Status != pc::Dos_Status::Ok) {
                failure = one.Status;
                break;
            }
            ++whole;
        }
        Reset_Block(first, whole);
        if (whole < count) {
            // The end of the file came early: another program cut it.
            if (pc::File_Size(State.Users) < records) Stop_Shortened(false);
            Stop_At_Record("read", first + whole, failure);
        }
        first += count;
    }
    // A close that fails after the writes can mean that the host did not
    // store them after all (a network file system says so only here).
    if (const pc::Dos_Status closed = pc::Close_File(State.Users); closed != pc::Dos_Status::Ok) {
        pc::Error_Line_Utf8("sigreset: cannot close " + State.Users_Shown + ": " +
                            std::string(pc::Dos_Status_Text(closed)));
        pc::Halt(Exit_Record_Error);
    }
}

void Sigreset_Main() {
    State.Signature_File_Kept = false;
    Init_Config(Sigreset_Config_Size);
    Load_Config();
    Open_User_File();
    Delete_Signature_Files();
    Reset_User_Signatures();
    if (State.Signature_File_Kept) pc::Halt(Exit_Record_Error);
}
