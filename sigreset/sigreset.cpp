#include "sigreset/sigreset.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "config/config.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/halt.h"

namespace {

// Records are read and written in blocks so that a large user file costs a
// few hundred system calls rather than two per user; the outcome is the one
// of going through the records one at a time (see Reset_Block).
constexpr std::size_t Block_Records = 2048;  // about 900 KB

struct Sigreset_State {
    pc::Dos_File Users{};
    bool Signature_File_Kept = false;  // one that is there could not be deleted
    UserRecord Block[Block_Records] = {};
    std::string Line;  // one line buffer for the run: a million users, no allocation each
};
Sigreset_State State{};

bool In_Use(const UserRecord& r) { return r.Name.Length != 0; }

void Mark_No_Signature(UserRecord& r) {
    std::memset(r.AutoSigWord1, 0xFF, sizeof r.AutoSigWord1);
    std::memset(r.AutoSigWord2, 0xFF, sizeof r.AutoSigWord2);
}

void Show_Reset(const UserRecord& r) {
    State.Line.assign("Re-Setting: ");
    State.Line.append(r.Name.View());
    pc::Write_Ln(State.Line);
}

[[noreturn]] void Stop_At_Record(const char* what, std::uint64_t record, pc::Dos_Status status) {
    pc::File_Closer closer{State.Users};
    pc::Error_Line("sigreset: cannot " + std::string(what) + " record " + std::to_string(record) +
                   " of USERS: " + std::string(pc::Dos_Status_Text(status)));
    pc::Halt(Exit_Record_Error);
}

// Writes back the run of in-use records Block[from..to), first of them
// record `record`, all changed already, and shows each one's line. When the
// run's write fails, the records it stored in full stand, and the rest are
// written one at a time, so that the record reported is the one a
// record-by-record pass would have stopped at.
void Write_Run(std::size_t from, std::size_t to, std::uint64_t record) {
    const pc::Io_Result r = pc::Write_Records_At(State.Users, record, &State.Block[from], to - from);
    std::size_t done = r.Status == pc::Dos_Status::Ok ? to - from : r.Bytes / User_Record_Size;
    for (std::size_t i = 0; i < done; ++i) Show_Reset(State.Block[from + i]);
    for (std::size_t i = from + done; i < to; ++i) {
        const std::uint64_t n = record + (i - from);
        Show_Reset(State.Block[i]);
        const pc::Io_Result one = pc::Write_Records_At(State.Users, n, &State.Block[i], 1);
        if (one.Status != pc::Dos_Status::Ok) Stop_At_Record("write", n, one.Status);
    }
}

// Resets the first `count` records of the block, which hold records
// first.. in full. Records with no user are neither shown nor written.
void Reset_Block(std::uint64_t first, std::size_t count) {
    std::size_t i = 0;
    while (i < count) {
        if (!In_Use(State.Block[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < count && In_Use(State.Block[end])) Mark_No_Signature(State.Block[end++]);
        Write_Run(i, end, first + i);
        i = end;
    }
}

void Erase_Signature_File(const std::string& path) {
    const pc::Dos_Status erased = pc::Erase_File(path);
    // A file that is not there (nor its folder) has no signature to remove.
    if (erased == pc::Dos_Status::Ok || erased == pc::Dos_Status::File_Not_Found ||
        erased == pc::Dos_Status::Path_Not_Found)
        return;
    pc::Error_Line("sigreset: cannot delete " + path + ": " + pc::Erase_Reason(path, erased));
    State.Signature_File_Kept = true;
}

}  // namespace

void Open_User_File() {
    const std::string path = Config.DataDir.Str() + "USERS.";
    // Opened before anything is deleted: without a user file to reset, the
    // users would be left pointing into signature files that are gone.
    if (const pc::Dos_Status opened = pc::Open_File(State.Users, path, User_Record_Size);
        opened != pc::Dos_Status::Ok) {
        pc::Write_Ln("Error opening USERS.");
        pc::Error_Line("sigreset: cannot open " + path + ": " + pc::Dos_Status_Reason(path, opened) +
                       "; nothing was changed");
        pc::Halt(Exit_No_User_File);
    }
}

void Delete_Signature_Files() {
    const std::string dir = Config.AutoSigDir.Str();
    Erase_Signature_File(dir + "AUTOSIG.TXT");
    Erase_Signature_File(dir + "AUTOSIG.MAP");
}

void Reset_User_Signatures() {
    const std::uint64_t records = pc::File_Size(State.Users);
    // Record 0 belongs to the board itself and is never read or written.
    for (std::uint64_t first = 1; first < records;) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(Block_Records, records - first));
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
        if (whole < count) Stop_At_Record("read", first + whole, failure);
        first += count;
    }
    // A close that fails after the writes can mean that the host did not
    // store them after all (a network file system says so only here).
    if (const pc::Dos_Status closed = pc::Close_File(State.Users); closed != pc::Dos_Status::Ok) {
        pc::Error_Line("sigreset: cannot close USERS: " + std::string(pc::Dos_Status_Text(closed)));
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
