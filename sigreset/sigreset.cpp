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
    (void)pc::Close_File(State.Users);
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
    (void)pc::Seek_Record(State.Users, record);
    const pc::Io_Result r = pc::Write_Records(State.Users, &State.Block[from], to - from);
    std::size_t done = r.Status == pc::Dos_Status::Ok ? to - from : r.Bytes / User_Record_Size;
    for (std::size_t i = 0; i < done; ++i) Show_Reset(State.Block[from + i]);
    for (std::size_t i = from + done; i < to; ++i) {
        const std::uint64_t n = record + (i - from);
        Show_Reset(State.Block[i]);
        (void)pc::Seek_Record(State.Users, n);
        const pc::Io_Result one = pc::Write_Record(State.Users, &State.Block[i]);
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

}  // namespace

void Delete_Signature_Files() {
    const std::string dir = Config.AutoSigDir.Str();
    (void)pc::Erase_File(dir + "AUTOSIG.TXT");
    (void)pc::Erase_File(dir + "AUTOSIG.MAP");
}

void Reset_User_Signatures() {
    if (pc::Open_File(State.Users, Config.DataDir.Str() + "USERS.", User_Record_Size) != pc::Dos_Status::Ok) {
        pc::Write_Ln("Error opening USERS.");
        return;
    }
    const std::uint64_t records = pc::File_Size(State.Users);
    // Record 0 belongs to the board itself and is never read or written.
    for (std::uint64_t first = 1; first < records;) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(Block_Records, records - first));
        (void)pc::Seek_Record(State.Users, first);
        const pc::Io_Result r = pc::Read_Records(State.Users, State.Block, count);
        std::size_t whole = r.Status == pc::Dos_Status::Ok ? count : r.Bytes / User_Record_Size;
        // When the block read stopped short, the remaining records are taken
        // one at a time, up to the first that cannot be read in full.
        pc::Dos_Status failure = r.Status;
        while (whole < count) {
            (void)pc::Seek_Record(State.Users, first + whole);
            const pc::Io_Result one = pc::Read_Record(State.Users, &State.Block[whole]);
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
    (void)pc::Close_File(State.Users);
}

void Sigreset_Main() {
    Init_Config(Sigreset_Config_Size);
    Load_Config();
    Delete_Signature_Files();
    Reset_User_Signatures();
}
