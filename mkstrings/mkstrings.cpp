#include "mkstrings/mkstrings.h"

#include <string>

#include "mkstrings/prompt_texts.h"
#include "pc/cp437.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/halt.h"

PromptRecord PromptTable[Prompt_Count + 1] = {};

namespace {

constexpr const char* File_Name = Prompt_File_Name.data();

// What the last Complete_Prompt_File found and did, for the note of a run
// outside a board's home.
struct Completion {
    bool Created = false;
    std::uint64_t Records_Before = 0;
};
Completion Last_Completion{};

// The line for a run in a folder without CONFIG.BBS, most likely not the
// board's home: the sysop learns which file was made or completed there.
void Note_Outside_A_Board() {
    pc::File_Stamp stamp;
    if (pc::Stamp_File("CONFIG.BBS", stamp) == pc::Dos_Status::Ok) return;
    std::string where;
    if (pc::Host_Path(File_Name, where) != pc::Dos_Status::Ok) where = File_Name;
    // The folder as the host names it (C:\EMPTY on Windows, /srv/empty on Unix).
    std::string folder;
    if (pc::Host_Path(".", folder) != pc::Dos_Status::Ok) folder.assign(1, '.');
    std::string line = "mkstrings: found no CONFIG.BBS in ";
    line += folder;
    line += "; ";
    if (Last_Completion.Created) {
        line += "made ";
        line += where;
        line += " with the " + std::to_string(Prompt_Count) + " default prompts";
    } else if (Last_Completion.Records_Before < Prompt_Count) {
        line += "completed ";
        line += where;
        line += " with the default prompts " + std::to_string(Last_Completion.Records_Before + 1) + " to " +
                std::to_string(Prompt_Count);
    } else {
        line += where;
        line += " already holds " + std::to_string(Prompt_Count) + " prompts and was left as it was";
    }
    pc::Error_Line_Utf8(line);
}

// Ends the run over a prompt file that cannot be completed, saying why. A
// close here cannot make things worse than the failure being reported.
// `what` is followed by the file's name ("cannot open ").
[[noreturn]] void Fail(pc::Dos_File& file, const std::string& what, pc::Dos_Status status) {
    pc::File_Closer closer{file};
    pc::Error_Line_Utf8("mkstrings: " + what + pc::Shown_Path(File_Name) + ": " +
                        pc::Dos_Status_Reason(File_Name, status));
    pc::Halt(Exit_Prompt_File_Error);
}

}  // namespace

void Build_Prompt_Table() {
    for (std::size_t k = 1; k <= Prompt_Count; ++k) {
        PromptTable[k] = PromptRecord{};
        PromptTable[k].Assign(Default_Prompt_Texts[k - 1]);
    }
}

void Name_New_Prompt_File_Model() {
    // A STRINGS.DAT made here belongs to the board: it takes the read and
    // write bits of the board's files beside it, else of the CONFIG.BBS
    // there (not read: only its mode counts), else of this folder.
    pc::Set_New_File_Model("CONFIG.BBS");
}

void Complete_Prompt_File() {
    Name_New_Prompt_File_Model();
    pc::Dos_File file;
    Last_Completion = Completion{};
    // Looked at for reading first: a file that holds every prompt needs no
    // write, so one that this user may not write is no failure there.
    if (pc::Open_File_Read(file, File_Name, sizeof(PromptRecord)) == pc::Dos_Status::Ok) {
        const std::uint64_t held = pc::File_Size(file);
        {
            const pc::File_Closer closer{file};  // nothing was written that a close could lose
        }
        if (held >= Prompt_Count) {
            Last_Completion.Records_Before = held;
            return;
        }
    }
    // Any other outcome is the open for writing's to report, as it would be
    // without that look.
    const pc::Dos_Status opened = pc::Open_File(file, File_Name, sizeof(PromptRecord));
    if (opened != pc::Dos_Status::Ok) {
        // Only a missing file is created: creating over one that exists but
        // could not be opened would empty the sysop's own prompts.
        if (opened != pc::Dos_Status::File_Not_Found)
            Fail(file, "cannot open ", opened);
        const pc::Dos_Status created = pc::Create_File(file, File_Name, sizeof(PromptRecord));
        if (created != pc::Dos_Status::Ok) Fail(file, "cannot create ", created);
        Last_Completion.Created = true;
    }
    std::uint64_t records = pc::File_Size(file);
    Last_Completion.Records_Before = records;
    while (records < Prompt_Count) {
        const pc::Io_Result r = pc::Write_Records_At(file, records, &PromptTable[records + 1], 1);
        if (r.Status != pc::Dos_Status::Ok)
            Fail(file, "cannot write record " + std::to_string(records) + " of ", r.Status);
        const std::uint64_t now = pc::File_Size(file);
        // Every pass must grow the file by a record; anything else would be
        // the same write again and again.
        if (now <= records)
            Fail(file, "cannot write record " + std::to_string(records) + " of ", pc::Dos_Status::Write_Fault);
        records = now;
    }
    const pc::Dos_Status closed = pc::Close_File(file);
    if (closed != pc::Dos_Status::Ok) Fail(file, "cannot close ", closed);
}

void Mkstrings_Main() {
    Build_Prompt_Table();
    Complete_Prompt_File();
    Note_Outside_A_Board();
}
