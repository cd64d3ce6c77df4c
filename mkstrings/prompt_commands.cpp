#include "mkstrings/prompt_commands.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

#include "mkstrings/prompt_show.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/halt.h"
#include "pc/program.h"
#include "pc/text_commands.h"

namespace mkstrings {

namespace {

constexpr std::size_t Record_Size = sizeof(PromptRecord);

Command_Request Chosen;

// STRINGS.DAT as a command read it.
struct Prompt_File {
    bool Absent = false;
    pc::File_Stamp Stamp{};
    std::string Bytes;  // the whole file, a shorter tail after the records included
    std::vector<PromptRecord> Records;
    std::string Not_Writable;  // why this user may not write it; "" when it may
};

// What --import planned against the file it read.
struct Import_Plan {
    pc::Resolved_Path Path;
    Prompt_File Read;
    Prompt_Change Change;
};
Import_Plan Planned;

// STRINGS.DAT as messages name it, and why it failed: UTF-8, as every
// message of the commands is.
std::string File_Name() { return pc::Shown_Path(Prompt_File_Name); }
std::string Reason(pc::Dos_Status status) { return pc::Dos_Status_Reason(Prompt_File_Name, status); }

// The whole file through an open handle: read as bytes, whatever its records.
bool Read_Bytes(pc::Dos_File& file, std::string& bytes, pc::Dos_Status& status) {
    std::uint64_t size = 0;
    if (!pc::File_Bytes(file, size)) {
        status = pc::Dos_Status::Read_Fault;
        return false;
    }
    if (size >= (Max_Prompts + 1) * Record_Size) {
        status = pc::Dos_Status::Ok;  // readable, but no prompt file of this board
        return false;
    }
    bytes.assign(static_cast<std::size_t>(size), '\0');
    pc::Dos_File by_byte = file;
    by_byte.Record_Size = 1;
    const pc::Io_Result r = pc::Read_Records_At(by_byte, 0, bytes.data(), bytes.size());
    status = r.Status;
    return r.Status == pc::Dos_Status::Ok;
}

// STRINGS.DAT as it is now; false with the reason when it cannot be read
// whole. A file that is not there is Absent, which only an import accepts.
bool Read_Prompt_File(const pc::Resolved_Path& path, Prompt_File& read, std::string& why) {
    read = Prompt_File{};
    pc::Dos_File file;
    const pc::Dos_Status opened = pc::Open_File_Read(file, path, Record_Size);
    if (opened == pc::Dos_Status::File_Not_Found) {
        read.Absent = true;
        return true;
    }
    if (opened != pc::Dos_Status::Ok) {
        why = Reason(opened);
        return false;
    }
    const pc::File_Closer closer{file};  // only read: nothing a close could lose
    if (const pc::Dos_Status s = pc::Stamp_File(file, read.Stamp); s != pc::Dos_Status::Ok) {
        why = Reason(s);
        return false;
    }
    pc::Dos_Status status = pc::Dos_Status::Ok;
    if (!Read_Bytes(file, read.Bytes, status)) {
        why = status == pc::Dos_Status::Ok
                  ? "it holds more than " + std::to_string(Max_Prompts) + " prompts (no prompt file of a board?)"
                  : Reason(status);
        return false;
    }
    read.Records.resize(read.Bytes.size() / Record_Size);
    if (!read.Records.empty()) std::memcpy(read.Records.data(), read.Bytes.data(), read.Records.size() * Record_Size);
    if (const pc::Dos_Status w = pc::Check_Write_Access(path); w != pc::Dos_Status::Ok)
        read.Not_Writable = Reason(w);
    return true;
}

// True when the file is no longer what `known` found there: another stamp,
// or the same stamp and other bytes (a change within the clock's
// resolution, or one whose writer put the time back).
bool Changed_Since(const Prompt_File& known, const pc::Resolved_Path& path) {
    pc::File_Stamp now{};
    const bool present = pc::Stamp_File(path, now) == pc::Dos_Status::Ok;
    if (present == known.Absent) return true;  // made, or removed
    if (!present) return false;
    if (!(now == known.Stamp)) return true;
    Prompt_File again;
    std::string why;
    if (!Read_Prompt_File(path, again, why) || again.Absent) return true;
    return again.Bytes != known.Bytes;
}

// The prompts a command works on: STRINGS.DAT's, or with --defaults the
// built-in ones. A file that cannot be read ends the program, saying why.
std::vector<PromptRecord> Prompts_To_Use(std::string_view doing) {
    if (Chosen.Defaults) return {PromptTable + 1, PromptTable + 1 + Prompt_Count};
    Prompt_File read;
    std::string why;
    if (!Read_Prompt_File(pc::Resolve_Path(Prompt_File_Name), read, why) || read.Absent) {
        if (read.Absent) why = "it is not there (mkstrings with no option makes it with the default prompts)";
        pc::Error_Line_Utf8("mkstrings: " + File_Name() + " cannot be " + std::string(doing) + ": " + why);
        pc::Halt(Exit_Prompt_File_Error);
    }
    return std::move(read.Records);
}

void Run_Export() {
    const std::vector<PromptRecord> records = Prompts_To_Use("exported");
    pc::Write_Command_Text("mkstrings", Chosen.File, Export_Prompts(records));
    pc::Halt(0);
}

void Run_Show() {
    const std::vector<PromptRecord> records = Prompts_To_Use("shown");
    std::vector<std::size_t> numbers = Chosen.Numbers;
    if (numbers.empty())
        for (std::size_t n = 1; n <= records.size(); ++n) numbers.push_back(n);
    std::vector<std::size_t> missing;
    for (const std::size_t n : numbers)
        if (n > records.size()) missing.push_back(n);
    if (!missing.empty()) {
        std::sort(missing.begin(), missing.end());
        missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
        pc::Error_Line_Utf8("mkstrings: " + (Chosen.Defaults ? std::string("the defaults hold") : File_Name() + " holds") +
                       (missing.size() == 1 ? " no prompt " : " no prompts ") + Number_List(missing) + " (" +
                       std::to_string(records.size()) + " prompts)");
        pc::Halt(Exit_Prompt_File_Error);
    }
    if (numbers.empty()) pc::Halt(0);  // a file of no prompts: nothing to show
    const std::size_t widest = *std::max_element(numbers.begin(), numbers.end());
    const std::size_t width = std::max<std::size_t>(3, std::to_string(widest).size());
    const bool colours = pc::Line_Colours();
    for (const std::size_t n : numbers) {
        std::string number = std::to_string(n);
        number.insert(0, width - number.size(), ' ');
        number += "  ";
        const std::string_view prompt = records[n - 1].View();
        std::vector<pc::Coloured_Stretch> line{{number, Plain_Colour}};
        if (colours) {
            const std::vector<pc::Coloured_Stretch> shown = Prompt_Stretches(prompt);
            line.insert(line.end(), shown.begin(), shown.end());
        } else {
            line.push_back({prompt, Plain_Colour});  // the prompt as it is written, codes and all
        }
        pc::Write_Coloured_Ln(line);
    }
    pc::Halt(0);
}

// The text of --check or --import, read; every fault in it on standard
// error as FILE:LINE: what, and the program ends.
Parsed_Prompts Read_Text() {
    Parsed_Prompts parsed = Parse_Prompts(pc::Read_Command_Text("mkstrings", Chosen.File, Max_Text_Bytes, Exit_No_Text));
    if (parsed.Valid()) return parsed;
    pc::Report_Text_Faults(Chosen.File, parsed.Faults, parsed.Unlisted_Faults);
    pc::Halt(Exit_Text_Error);
    return parsed;
}

std::string Plan_Line() { return File_Name() + ": " + Change_Summary(Planned.Change, Planned.Read.Absent); }

void Run_Check() {
    const Parsed_Prompts parsed = Read_Text();
    if (!Plan_Import(parsed)) pc::Halt(Exit_Prompt_File_Error);
    std::string line = Plan_Line();
    if (Planned.Change.Writes() && !Planned.Read.Not_Writable.empty())
        line += "; an import cannot write it: " + Planned.Read.Not_Writable;
    pc::Write_Ln_Utf8(line);
    pc::Halt(0);
}

void Run_Import() {
    const Parsed_Prompts parsed = Read_Text();
    if (!Plan_Import(parsed)) pc::Halt(Exit_Prompt_File_Error);
    pc::Halt(Apply_Import());
}

// A prompt number of --show: digits only, 1 to Max_Prompts; 0 when it is none.
std::size_t Prompt_Number(std::string_view text) {
    std::size_t n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || n > Max_Prompts) return 0;
    return n;
}

// --show's N or N-M into numbers; false when the argument is neither.
bool Read_Numbers(std::string_view argument, std::vector<std::size_t>& numbers) {
    const std::size_t dash = argument.find('-');
    const std::size_t first = Prompt_Number(argument.substr(0, dash));
    const std::size_t last = dash == std::string_view::npos ? first : Prompt_Number(argument.substr(dash + 1));
    if (first == 0 || last == 0 || last < first) return false;
    for (std::size_t n = first; n <= last; ++n) numbers.push_back(n);
    return true;
}

// The writes of an import, on the open file: the added records first, in
// one write from the old end (where a reader finds only whole records: a
// shorter tail is no record), then each changed record in one write of its
// 81 bytes, in place, so that a board's node reading the file meanwhile
// finds every record either old or new. A failing write puts back what was
// written before it; the reason is `why`, and `restored` says whether the
// file is as it was.
bool Write_Changes(pc::Dos_File& file, std::string& why, bool& restored) {
    const Prompt_Change& change = Planned.Change;
    const Prompt_File& old = Planned.Read;
    restored = true;
    const auto put_back_growth = [&]() {
        if (change.New_Count <= change.Old_Count || old.Absent) return true;
        // The old length, and a shorter tail that the first added record covered.
        const std::uint64_t whole = change.Old_Count * Record_Size;
        bool ok = pc::Set_File_Bytes(file, old.Bytes.size()) == pc::Dos_Status::Ok;
        if (ok && old.Bytes.size() > whole) {
            pc::Dos_File by_byte = file;
            by_byte.Record_Size = 1;
            ok = pc::Write_Records_At(by_byte, whole, old.Bytes.data() + whole, old.Bytes.size() - whole).Status ==
                 pc::Dos_Status::Ok;
        }
        return ok;
    };
    if (change.New_Count > change.Old_Count) {
        const pc::Io_Result r = pc::Write_Records_At(file, change.Old_Count, &change.New[change.Old_Count],
                                                     change.New_Count - change.Old_Count);
        if (r.Status != pc::Dos_Status::Ok) {
            const std::size_t first = change.Old_Count + 1;
            why = (change.New_Count == first ? "cannot add prompt " + std::to_string(first)
                                             : "cannot add prompts " + std::to_string(first) + "-" +
                                                   std::to_string(change.New_Count)) +
                  ": " + Reason(r.Status);
            restored = put_back_growth();
            return false;
        }
    }
    for (std::size_t i = 0; i < change.Changed.size(); ++i) {
        const std::size_t record = change.Changed[i] - 1;
        const pc::Io_Result r = pc::Write_Records_At(file, record, &change.New[record], 1);
        if (r.Status == pc::Dos_Status::Ok) continue;
        why = "cannot write prompt " + std::to_string(change.Changed[i]) + ": " +
              Reason(r.Status);
        // The records written before it, and this one if the write stored part of it.
        for (std::size_t j = 0; j < i + (r.Bytes > 0 ? 1 : 0); ++j) {
            const std::size_t back = change.Changed[j] - 1;
            if (pc::Write_Records_At(file, back, &old.Records[back], 1).Status != pc::Dos_Status::Ok) restored = false;
        }
        if (!put_back_growth()) restored = false;
        return false;
    }
    return true;
}

// The import's writes under the folder's lock, from the check that the file
// is still what the plan read to the close: "" when all went well, else the
// line that says what went wrong and what the file holds.
std::string Write_Import() {
    const std::string not_written = File_Name() + " was not written: ";
    pc::Folder_Lock lock;
    if (const pc::Dos_Status locked = pc::Lock_Folder_Of(Planned.Path, lock); locked == pc::Dos_Status::Lock_Violation)
        return not_written + Reason(locked);
    // Another program's change since the plan read the file is not
    // overwritten: the plan was made against what it read.
    if (Changed_Since(Planned.Read, Planned.Path))
        return not_written + "another program changed it since it was read (check the text again)";
    pc::Dos_File file;
    if (Planned.Read.Absent) {
        Name_New_Prompt_File_Model();
        if (const pc::Dos_Status s = pc::Create_File(file, Prompt_File_Name, Record_Size); s != pc::Dos_Status::Ok)
            return not_written + "cannot create it: " + Reason(s);
    } else if (const pc::Dos_Status s = pc::Open_File(file, Planned.Path, Record_Size); s != pc::Dos_Status::Ok) {
        return not_written + Reason(s);
    }
    std::string why;
    bool restored = true;
    if (!Write_Changes(file, why, restored)) {
        {
            const pc::File_Closer closer{file};  // the failure is being reported
        }
        // A file made for the import goes again: STRINGS.DAT stays absent.
        if (Planned.Read.Absent) restored = pc::Erase_File(Prompt_File_Name) == pc::Dos_Status::Ok;
        return not_written + why +
               (restored ? "; it is as it was"
                         : "; it could not be put back as it was: compare mkstrings --export with the text");
    }
    // What was written reaches the disk before the import says it is done.
    const pc::Dos_Status flushed = pc::Flush_File(file);
    const pc::Dos_Status closed = pc::Close_File(file);
    if (flushed != pc::Dos_Status::Ok || closed != pc::Dos_Status::Ok)
        return File_Name() + ": the prompts were written, but may not have reached the disk: " +
               Reason(flushed != pc::Dos_Status::Ok ? flushed : closed);
    return {};
}

}  // namespace

Command_Request Read_Command_Line(int argc, const char* const* argv) {
    Command_Request request;
    if (argc < 2 || argv[1] == nullptr) return request;
    const std::string_view command = argv[1];
    constexpr std::pair<std::string_view, Prompt_Command> Names[] = {{"--export", Prompt_Command::Export},
                                                                     {"--check", Prompt_Command::Check},
                                                                     {"--import", Prompt_Command::Import},
                                                                     {"--show", Prompt_Command::Show}};
    for (const auto& [name, which] : Names)
        if (command == name) request.Command = which;
    if (request.Command == Prompt_Command::None) return request;
    const bool takes_defaults = request.Command == Prompt_Command::Export || request.Command == Prompt_Command::Show;
    bool have_file = false;
    for (int i = 2; i < argc && argv[i] != nullptr && request.Problem.empty(); ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--defaults" && takes_defaults && !request.Defaults) {
            request.Defaults = true;
        } else if (request.Command == Prompt_Command::Show) {
            if (!Read_Numbers(argument, request.Numbers))
                request.Problem = "--show takes prompt numbers (27, or a range 1-10, from 1 to " +
                                  std::to_string(Max_Prompts) + "), not " + std::string(argument);
        } else if (argument == "--defaults") {
            request.Problem = takes_defaults ? "--defaults given twice" : "--defaults goes with --export and --show";
        } else if (have_file) {
            request.Problem = "unexpected argument " + std::string(argument) + " after " + std::string(command) + " FILE";
        } else if (const std::string problem = pc::File_Argument_Problem(command, argument); !problem.empty()) {
            request.Problem = problem;
        } else {
            request.File = argument;
            have_file = true;
        }
    }
    if (request.Problem.empty() && !have_file &&
        (request.Command == Prompt_Command::Check || request.Command == Prompt_Command::Import))
        request.Problem = std::string(command) + " needs a FILE (- for standard input)";
    return request;
}

void Choose_Prompt_Command(const Command_Request& request) { Chosen = request; }

void Prompt_Command_Main() {
    Build_Prompt_Table();
    switch (Chosen.Command) {
        case Prompt_Command::Export:
            Run_Export();
            break;
        case Prompt_Command::Check:
            Run_Check();
            break;
        case Prompt_Command::Import:
            Run_Import();
            break;
        case Prompt_Command::Show:
            Run_Show();
            break;
        case Prompt_Command::None:
            break;
    }
    pc::Halt(0);
}

bool Plan_Import(const Parsed_Prompts& text) {
    Planned = Import_Plan{};
    // Found once, for the read, the check before the write and the write.
    Planned.Path = pc::Resolve_Path(Prompt_File_Name);
    std::string why;
    if (!Read_Prompt_File(Planned.Path, Planned.Read, why)) {
        pc::Error_Line_Utf8("mkstrings: " + File_Name() + " cannot be read: " + why);
        return false;
    }
    Planned.Change = Plan_Prompts(Planned.Read.Records, text);
    return true;
}

int Apply_Import() {
    if (!Planned.Change.Writes()) {
        pc::Write_Ln_Utf8(Plan_Line());
        return 0;
    }
    // Every check that can come before the first write does: a file this
    // user may not write is refused whole.
    const std::string failure = Planned.Read.Not_Writable.empty()
                                    ? Write_Import()
                                    : File_Name() + " was not written: " + Planned.Read.Not_Writable;
    if (failure.empty()) {
        pc::Write_Ln_Utf8(Plan_Line());
        return 0;
    }
    pc::Write_Ln_Utf8(Plan_Line() + "; not written");
    pc::Error_Line_Utf8("mkstrings: " + failure);
    return Exit_Prompt_File_Error;
}

}  // namespace mkstrings
