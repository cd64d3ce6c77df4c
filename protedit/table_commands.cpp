#include "protedit/table_commands.h"

#include <string_view>
#include <vector>

#include "config/config.h"
#include "pc/cp437.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/glyph_text.h"
#include "pc/halt.h"
#include "pc/program.h"
#include "pc/text_commands.h"
#include "protedit/protocol_table.h"
#include "protedit/table_text.h"

namespace protedit {

namespace {

Command_Request Chosen;

// What --import plans for each table (slots 1..4), and why a table that the
// plan would write cannot be written by this user ("" when it can).
Table_Change Planned[5];
std::string Not_Writable[5];

// The text's name in messages, and its faults, as mkstrings names them.
std::string Shown_Name(const std::string& file, bool output = false) { return pc::Text_Name(file, output); }

void List_Errors(const std::string& shown, const std::vector<Text_Error>& errors) {
    for (const Text_Error& e : errors) pc::Text_Fault_Line(shown, e.Line, e.What);
}

std::string Refusal_Text(const Load_Outcome& outcome) {
    switch (outcome.Refusal) {
        case Table_Refusal::Too_Many_Entries:
            return "it holds more than 15 entries";
        case Table_Refusal::Unreadable_Record:
            return "a record cannot be read";
        default:
            return outcome.Reason;
    }
}

// Table n as the board has it; false, with the reason on standard error,
// when it cannot be read whole. Nothing is created.
bool Read_Board_Table(std::uint8_t n, std::string_view doing, Board_Table& table, Load_Outcome& loaded) {
    loaded = Load_Table(n, Absent_Table::Leave);
    if (!loaded) {
        pc::Error_Line_Utf8("protedit: " + pc::Shown_Path(Table_Path(n)) + " cannot be " + std::string(doing) + ": " +
                            Refusal_Text(loaded));
        return false;
    }
    table.Absent = loaded.Absent;
    table.Entries.assign(Protocol_Table.Entries + 1, Protocol_Table.Entries + 1 + Protocol_Table.EntryCount);
    return true;
}

void Run_Export() {
    Board_Table tables[5];
    for (std::uint8_t n = 1; n <= 4; ++n) {
        Load_Outcome loaded;
        if (!Read_Board_Table(n, "exported", tables[n], loaded)) pc::Halt(Exit_Table_Failed);
    }
    // The whole text is made before any of it is written: a table that
    // cannot be read leaves no half text behind.
    pc::Write_Command_Text("protedit", Chosen.File, Export_Text(tables));
    pc::Halt(0);
}

// The text of --check or --import, parsed; every fault in it on standard
// error as FILE:LINE: what, and the program ends.
Parsed_Text Read_Text() {
    Parsed_Text parsed = Parse_Text(pc::Read_Command_Text("protedit", Chosen.File, Max_Text_Bytes, Exit_No_Text));
    if (parsed.Valid()) return parsed;
    pc::Report_Text_Faults(Chosen.File, parsed.Errors, parsed.Unlisted_Errors);
    pc::Halt(Exit_Text_Error);
    return parsed;
}

// Tables of the text whose names lead to one file with another table: a
// write of one would change the others, so nothing is planned or written.
// Each such set said once on standard error; true when there is none.
bool Tables_Have_Own_Files(const Parsed_Text& text) {
    std::uint8_t told = 0;
    for (std::uint8_t n = 1; n <= 4; ++n) {
        if (!text.Sections[n].Present || ((told >> n) & 1) != 0) continue;
        const Shared_File shared = Table_Shares_File(n);
        if (!shared) continue;
        pc::Error_Line("protedit: " + Shared_File_Text(shared));
        told |= shared.Tables;
    }
    return told == 0;
}

std::string Plan_Line(std::uint8_t n) { return TableFileNames[n].Str() + ": " + Change_Summary(Planned[n]); }

// What the plan says of the text's keys, on standard error: a key the form
// would refuse ends the program (exit 65, nothing written), a key that an
// earlier entry has is a warning.
void Judge_Keys() {
    const std::string shown = Shown_Name(Chosen.File);
    bool refused = false;
    for (std::uint8_t n = 1; n <= 4; ++n) {
        List_Errors(shown, Planned[n].Key_Errors);
        refused = refused || !Planned[n].Key_Errors.empty();
    }
    if (refused) pc::Halt(Exit_Text_Error);
    for (std::uint8_t n = 1; n <= 4; ++n) List_Errors(shown, Planned[n].Duplicate_Keys);
}

// The tables that an import would change but cannot write, each named with
// its reason on standard error; true when there is none.
bool All_Writable(std::string_view doing) {
    bool all = true;
    for (std::uint8_t n = 1; n <= 4; ++n) {
        if (!Planned[n].Write || Not_Writable[n].empty()) continue;
        pc::Error_Line_Utf8("protedit: " + pc::Shown_Path(Table_Path(n)) + " cannot be written: " +
                            Not_Writable[n]);
        all = false;
    }
    if (!all) pc::Error_Line("protedit: " + std::string(doing));
    return all;
}

void Run_Check() {
    const Parsed_Text parsed = Read_Text();
    if (!Tables_Have_Own_Files(parsed) || !Plan_Import(parsed)) pc::Halt(Exit_Table_Failed);
    Judge_Keys();
    for (std::uint8_t n = 1; n <= 4; ++n) {
        std::string line = pc::Cp437_To_Utf8(Plan_Line(n));
        if (Planned[n].Write && !Not_Writable[n].empty()) line += "; an import cannot write it: " + Not_Writable[n];
        pc::Write_Ln_Utf8(line);
        for (const std::string& change : Planned[n].Listing) pc::Write_Ln_Utf8(change);
    }
    const bool writable = All_Writable("an import of this text would write no table (it writes all it changes, or none)");
    pc::Halt(writable ? 0 : Exit_Table_Failed);
}

void Run_Import() {
    const Parsed_Text parsed = Read_Text();
    if (!Tables_Have_Own_Files(parsed) || !Plan_Import(parsed)) pc::Halt(Exit_Table_Failed);
    Judge_Keys();
    pc::Halt(Apply_Import());
}

}  // namespace

Command_Request Read_Command_Line(int argc, const char* const* argv) {
    Command_Request request;
    if (argc < 2 || argv[1] == nullptr) return request;
    const std::string_view command = argv[1];
    if (command == "--export")
        request.Command = Table_Command::Export;
    else if (command == "--check")
        request.Command = Table_Command::Check;
    else if (command == "--import")
        request.Command = Table_Command::Import;
    else
        return request;
    if (argc < 3) {
        if (request.Command != Table_Command::Export)
            request.Problem = std::string(command) + " needs a FILE (- for standard input)";
        return request;
    }
    const std::string_view file = argv[2];
    request.Problem = pc::File_Argument_Problem(command, file);
    if (request.Problem.empty() && argc > 3)
        request.Problem = "unexpected argument " + std::string(argv[3]) + " after " + std::string(command) + " FILE";
    request.File = file;
    return request;
}

void Choose_Table_Command(const Command_Request& request) { Chosen = request; }

namespace {

// An import's save that waits for another holder of its folder's lock says
// so, once, rather than hanging unexplained.
void Tell_Lock_Wait(const pc::Resolved_Path& path) { pc::Error_Line("protedit: " + Lock_Wait_Text(path)); }

}  // namespace

void Table_Command_Main() {
    // CONFIG.BBS as the editor loads it: its messages and exit codes. An
    // export to standard output keeps them out of the text, on standard
    // error.
    pc::Set_Lines_To_Error_Output(Chosen.Command == Table_Command::Export && Chosen.File == "-");
    Init_Config(Protedit_Config_Size);
    Load_Config();
    Save_Lock_Wait.Begins = Tell_Lock_Wait;
    switch (Chosen.Command) {
        case Table_Command::Export:
            Run_Export();
            break;
        case Table_Command::Check:
            Run_Check();
            break;
        case Table_Command::Import:
            Run_Import();
            break;
        case Table_Command::None:
            break;
    }
    pc::Halt(0);
}

bool Plan_Import(const Parsed_Text& text) {
    bool readable = true;
    for (std::uint8_t n = 1; n <= 4; ++n) {
        Planned[n] = Table_Change{};
        Not_Writable[n].clear();
        // A table the text does not name is not even read.
        if (!text.Sections[n].Present) continue;
        Board_Table old;
        Load_Outcome loaded;
        if (!Read_Board_Table(n, "read", old, loaded)) {
            readable = false;
            continue;
        }
        Planned[n] = Plan_Change(old, text.Sections[n]);
        if (loaded.Read_Only) {
            Not_Writable[n] = loaded.Reason;
        } else if (Planned[n].Creates) {
            // A table to make: its folder must let this user add a file.
            const std::string path = Table_Path(n);
            if (const pc::Dos_Status s = pc::Check_Create_Access(path); s != pc::Dos_Status::Ok)
                Not_Writable[n] = pc::Dos_Status_Reason(path, s);
        }
    }
    return readable;
}

int Apply_Import() {
    // All or nothing, as far as it can be known before the first write: a
    // table this user may not write keeps every other one as it is.
    if (!All_Writable("no table was written: an import writes all the tables the text changes, or none")) {
        for (std::uint8_t n = 1; n <= 4; ++n) pc::Write_Ln(Plan_Line(n) + (Planned[n].Write ? "; not written" : ""));
        return Exit_Table_Failed;
    }
    int code = 0;
    for (std::uint8_t n = 1; n <= 4; ++n) {
        const Table_Change& change = Planned[n];
        if (!change.Write) {
            pc::Write_Ln(Plan_Line(n));
            continue;
        }
        std::string why;
        // Another program's change since the plan read the table is not
        // overwritten: the plan was made against what it read. The save
        // checks again in the same step as its write.
        const std::string changed = "another program changed it since it was read (check the text again)";
        if (Table_Changed_On_Disk(n)) {
            why = changed;
        } else {
            // A new table is made the way the editor makes one it opens
            // absent, so it gets the same owner and mode, then saved. One
            // that another program made meanwhile is a change on disk.
            const bool made = change.Creates && Create_Absent_Table(n);
            Protocol_Table = change.New;
            const Save_Outcome saved = Save_Table(n, Overwrite::Unchanged_Only);
            if (saved.Changed_On_Disk) {
                why = changed;
            } else if (!saved.Saved) {
                why = saved.Reason;
                pc::File_Stamp stamp{};
                // The empty file made for it goes again: the table stays absent.
                if (made && pc::Stamp_File(Table_Path(n), stamp) == pc::Dos_Status::Ok && stamp.Size == 0)
                    (void)pc::Erase_File(Table_Path(n));
            }
        }
        if (why.empty()) {
            pc::Write_Ln(Plan_Line(n));
        } else {
            pc::Write_Ln(Plan_Line(n) + "; not written");
            pc::Error_Line_Utf8("protedit: " + pc::Shown_Path(Table_Path(n)) + " was not written: " + why);
            code = Exit_Table_Failed;
        }
    }
    return code;
}

}  // namespace protedit
