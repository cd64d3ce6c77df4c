#include "mkstrings/mkstrings.h"

#include <string>

#include "mkstrings/prompt_texts.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/halt.h"

PromptRecord PromptTable[Prompt_Count + 1] = {};

namespace {

constexpr const char* File_Name = "STRINGS.DAT";

// Ends the run over a prompt file that cannot be completed, saying why. A
// close here cannot make things worse than the failure being reported.
[[noreturn]] void Fail(pc::Dos_File& file, const std::string& what, pc::Dos_Status status) {
    pc::File_Closer closer{file};
    pc::Error_Line("mkstrings: " + what + ": " + pc::Dos_Status_Reason(File_Name, status));
    pc::Halt(Exit_Prompt_File_Error);
}

}  // namespace

void Build_Prompt_Table() {
    for (std::size_t k = 1; k <= Prompt_Count; ++k) {
        PromptTable[k] = PromptRecord{};
        PromptTable[k].Assign(Default_Prompt_Texts[k - 1]);
    }
}

void Complete_Prompt_File() {
    pc::Dos_File file;
    const pc::Dos_Status opened = pc::Open_File(file, File_Name, sizeof(PromptRecord));
    if (opened != pc::Dos_Status::Ok) {
        // Only a missing file is created: creating over one that exists but
        // could not be opened would empty the sysop's own prompts.
        if (opened != pc::Dos_Status::File_Not_Found)
            Fail(file, std::string("cannot open ") + File_Name, opened);
        const pc::Dos_Status created = pc::Create_File(file, File_Name, sizeof(PromptRecord));
        if (created != pc::Dos_Status::Ok) Fail(file, std::string("cannot create ") + File_Name, created);
    }
    std::uint64_t records = pc::File_Size(file);
    while (records < Prompt_Count) {
        const pc::Io_Result r = pc::Write_Records_At(file, records, &PromptTable[records + 1], 1);
        if (r.Status != pc::Dos_Status::Ok)
            Fail(file, "cannot write record " + std::to_string(records) + " of " + File_Name, r.Status);
        const std::uint64_t now = pc::File_Size(file);
        // Every pass must grow the file by a record; anything else would be
        // the same write again and again.
        if (now <= records) Fail(file, "cannot write record " + std::to_string(records) + " of " + File_Name,
                                 pc::Dos_Status::Write_Fault);
        records = now;
    }
    const pc::Dos_Status closed = pc::Close_File(file);
    if (closed != pc::Dos_Status::Ok) Fail(file, std::string("cannot close ") + File_Name, closed);
}

void Mkstrings_Main() {
    Build_Prompt_Table();
    Complete_Prompt_File();
}
