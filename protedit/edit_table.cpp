// The record editing screen: one entry of the open table at a time in a
// four-field form over the picture, paged, appended to, deleted from, and
// finally saved or left unsaved.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/keys.h"
#include "console/regions.h"
#include "console/screen_writer.h"
#include "console/text.h"
#include "forms/forms.h"
#include "pc/cp437.h"
#include "pc/glyph_text.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/program.h"
#include "protedit/protedit.h"
#include "protedit/protocol_table.h"

namespace protedit {

namespace {

// The entry shown in the record form, 1..EntryCount (1 while the table is empty).
std::uint8_t CurrentEntry = 1;
// The form edits an entry's one-character key through this counted string:
// made from the Key before each run, copied back after it.
CountedString<1> KeyText;

namespace Key = console::Key;
namespace Form_Result = forms::Form_Result;

// The record header sits after the picture's "Currently Editing:" label.
constexpr std::uint8_t Header_Attr = 0x0D;  // light magenta on black
constexpr int Header_Column = 41;
constexpr int Header_Row = 11;
// The header is padded with blanks up to the box's right edge (column 80), so
// a shorter header leaves nothing of a longer one behind.
constexpr int Header_Last_Column = 79;

// The form's colours: active field, other fields, prompt line.
constexpr std::uint8_t Active_Fore = 15, Active_Back = 4;
constexpr std::uint8_t Field_Fore = 14, Field_Back = 0;
constexpr std::uint8_t Prompt_Fore = 15, Prompt_Back = 1;
// The engine's prompt row; the editor's own messages use it too.
constexpr std::uint8_t Prompt_Row = 24;

constexpr std::uint8_t Key_Field = 1;
constexpr std::uint8_t File_Name_Field = 2;
constexpr std::uint8_t Description_Field = 3;
constexpr std::uint8_t Command_Line_Field = 4;

struct Field_Place {
    std::uint8_t Id, Up, Down, Left, Right, X, Y;
};
// The four fields stand after their labels in the picture and form one ring:
// Down, Tab and Enter go 1 -> 2 -> 3 -> 4 -> 1, Up and Shift-Tab go back.
//                                   Id                  Up Dn Lt Rt   X   Y
constexpr Field_Place Field_Places[4] = {{Key_Field,          4, 2, 4, 2, 27, 13},
                                         {File_Name_Field,    1, 3, 1, 3, 33, 14},
                                         {Description_Field,  2, 4, 2, 4, 35, 15},
                                         {Command_Line_Field, 3, 1, 3, 1, 36, 16}};

// The form's questions before Alt-A and Alt-D end its run.
constexpr std::string_view Add_Question = "Insert A [New] Protocol Entry!  Are you sure [y/N]: ";
constexpr std::string_view Delete_Question = "Delete This Protocol Entry!  Are you sure? [y/N]: ";

// Said after a typed character that the form cannot take (é is a mouse code
// there): the import takes every character a table can hold.
constexpr std::string_view Refused_Note = " cannot be typed here; protedit --import takes it";

constexpr std::string_view Key_Picture = "@";                                                   // 1
constexpr std::string_view File_Name_Picture = "************";                                  // 12
constexpr std::string_view Description_Picture = "*******************************";             // 31
constexpr std::string_view Command_Line_Picture = "*******************************************";  // 43

ProtocolRecord& Shown_Entry() { return Protocol_Table.Entries[CurrentEntry]; }

// Said after the record number while a read-only table is shown: two blanks
// before it, or one where the numbers leave no room for two.
constexpr std::string_view Read_Only_Mark = "[read-only]";

void Show_Header(std::uint8_t n, bool read_only) {
    std::string header = TableFileNames[n].Str() + " Record #" + std::to_string(CurrentEntry) + " of " +
                         std::to_string(Protocol_Table.EntryCount);
    const std::size_t width = Header_Last_Column - Header_Column + 1;
    if (read_only) header += (header.size() + 2 + Read_Only_Mark.size() <= width ? "  " : " ") + std::string(Read_Only_Mark);
    if (header.size() < width) header.append(width - header.size(), ' ');
    pc::Set_Text_Attr(Header_Attr);
    pc::Goto_XY(Header_Column, Header_Row);
    pc::Write(header);
}

void Declare_Form() {
    forms::Create_Fields(4);
    forms::Set_Beep(false);  // refused keys stay silent
    forms::Set_Esc_Exit(true);
    forms::Set_Colours(Active_Fore, Active_Back, Field_Fore, Field_Back, Prompt_Fore, Prompt_Back);
    forms::Set_Questions(Add_Question, Delete_Question);
    forms::Set_Refused_Note(Refused_Note);
    for (const Field_Place& f : Field_Places) forms::Add_Field(f.Id, f.Up, f.Down, f.Left, f.Right, f.X, f.Y);
    ProtocolRecord& entry = Shown_Entry();
    forms::Add_Text_Field(Key_Field, KeyText, Key_Picture);
    forms::Add_Text_Field(File_Name_Field, entry.FileName, File_Name_Picture);
    forms::Add_Text_Field(Description_Field, entry.Description, Description_Picture);
    forms::Add_Text_Field(Command_Line_Field, entry.CommandLine, Command_Line_Picture);
}

constexpr std::uint8_t Row_Width = 80;

// A mouse that is only moved says nothing: a message must not vanish before
// it can be read because a hand rests on the mouse.
bool Is_Mouse_Motion(std::uint8_t code) { return code >= Key::Mouse_Up && code <= Key::Mouse_Right; }

// A one-row message in the form's prompt colours on the prompt row, shown
// until a key is pressed or a button clicked; the row is given back as it
// was. Returns that key.
std::uint8_t Show_Notice(std::string_view text) {
    const String255 line = console::Center_Text(text, Row_Width, ' ');
    std::uint8_t covered[Row_Width * 2];
    console::Save_Region(1, Prompt_Row, Row_Width, Prompt_Row, covered);
    console::Write_At(1, Prompt_Row, Prompt_Fore, Prompt_Back, line.View());
    std::uint8_t key = 0;
    do key = console::Read_Key();
    while (Is_Mouse_Motion(key));
    console::Restore_Region(1, Prompt_Row, Row_Width, Prompt_Row, covered);
    return key;
}

constexpr std::string_view Press_A_Key = "  Press a key.";

// head + reason + "." + tail on the one row. A reason too long for it loses
// its details in brackets first, then its last words.
std::string With_Reason(const std::string& head, const std::string& reason, std::string_view tail) {
    const std::size_t fixed = head.size() + 1 + tail.size();
    const std::size_t room = fixed < Row_Width ? Row_Width - fixed : 0;
    std::string why = reason;
    if (const std::size_t open = why.find(" ("); why.size() > room && open != std::string::npos) {
        const std::size_t close = why.find(')', open);
        why.erase(open, close == std::string::npos ? std::string::npos : close + 1 - open);
    }
    if (why.size() > room) {
        why.erase(room);
        const std::size_t last_space = why.rfind(' ');
        if (last_space != std::string::npos && last_space > 0) why.erase(last_space);
    }
    return head + why + "." + std::string(tail);
}

// A notice of table n, what befell it and why, waiting for a key. A reason
// the row cannot show whole (a refused link names the link and both owners)
// is written whole on standard error too, once the terminal is the user's
// again, with the table's DOS and host paths.
void Report_With_Reason(std::uint8_t n, const std::string& what, const std::string& reason) {
    const std::string head = TableFileNames[n].Str() + what;
    const std::string shown = pc::Utf8_To_Cp437(reason);
    const std::string line = With_Reason(head, shown, Press_A_Key);
    if (line != head + shown + "." + std::string(Press_A_Key))
        pc::Note_At_End("protedit: " + pc::Shown_Path(Table_Path(n)) + pc::Cp437_To_Utf8(what) + reason);
    Show_Notice(line);
}

void Report_Failed_Save(std::uint8_t n, const std::string& reason) {
    Report_With_Reason(n, " was not saved: ", reason);
}

// A table the editor cannot read, or cannot hold whole, is not opened: a
// save would lose what it could not read.
void Report_Refused_Table(std::uint8_t n, const Load_Outcome& why) {
    const std::string name = TableFileNames[n].Str();
    switch (why.Refusal) {
        case Table_Refusal::Too_Many_Entries:
            Show_Notice(name + " holds more than 15 entries and is not opened." + std::string(Press_A_Key));
            break;
        case Table_Refusal::Unreadable_File:
            Report_With_Reason(n, " cannot be opened: ", why.Reason);
            break;
        default:
            Show_Notice(name + " has a record that cannot be read and is not opened." + std::string(Press_A_Key));
            break;
    }
}

// The table changed on disk since it was loaded: overwrite it only when the
// user says so (y or Y; a click or any other key keeps the file).
bool Overwrite_Confirmed(std::uint8_t n) {
    const std::string question =
        "Another program changed " + TableFileNames[n].Str() + " since it was opened. Overwrite it? [y/N]: ";
    const std::uint8_t key = Show_Notice(question);
    return key == 'y' || key == 'Y';
}

// While a save waits for another program to let go of its folder's lock,
// the prompt row says so; what the user types or clicks meanwhile is
// dropped, so that it can neither answer the question nor dismiss the
// message that may follow the wait.
std::uint8_t Covered_By_Wait[Row_Width * 2];
bool Wait_Shown = false;

void Show_Lock_Wait(const pc::Resolved_Path& path) {
    console::Save_Region(1, Prompt_Row, Row_Width, Prompt_Row, Covered_By_Wait);
    Wait_Shown = true;
    const String255 line = console::Center_Text(Lock_Wait_Text(path, Row_Width), Row_Width, ' ');
    console::Write_At(1, Prompt_Row, Prompt_Fore, Prompt_Back, line.View());
}

Save_Outcome Save_Seen(std::uint8_t n, Overwrite overwrite) {
    Save_Lock_Wait = {Show_Lock_Wait, pc::Delay};
    const Save_Outcome outcome = Save_Table(n, Find_Table_File(n), overwrite);
    Save_Lock_Wait = {};
    if (Wait_Shown) {
        Wait_Shown = false;
        console::Restore_Region(1, Prompt_Row, Row_Width, Prompt_Row, Covered_By_Wait);
        console::Drop_Pending_Input();
    }
    return outcome;
}

// The prompt row while a read-only table is open: that it is read-only and
// why, from the moment it opens until it is left. Messages and questions lay
// themselves over it and give it back.
std::string Read_Only_Reason;
void Show_Read_Only() {
    const String255 line =
        console::Center_Text(With_Reason("Opened read-only: ", pc::Utf8_To_Cp437(Read_Only_Reason), ""), Row_Width, ' ');
    console::Write_At(1, Prompt_Row, Prompt_Fore, Prompt_Back, line.View());
}

// The first change typed into a read-only table shows the notice again: the
// user learns at the edit, not at F10, that it cannot be saved.
bool Change_Told = false;
void Tell_Change_Cannot_Be_Saved() {
    if (Change_Told) return;
    Change_Told = true;
    Show_Read_Only();
}

// A data folder on a share that carries no locks is said once a run, when
// the first table there opens: on the prompt row while that table is open
// (unless it is read-only, which matters more there), and whole on standard
// error at the end. Another machine's editor then saves without waiting for
// this one; only the check at F10 meets its change.
bool Share_Told = false;
void Tell_Lockless_Share(std::uint8_t n, bool read_only) {
    if (Share_Told || pc::Share_Of_Folder(Find_Table_File(n)) != pc::Folder_Share::Lockless_Share) return;
    Share_Told = true;
    pc::Note_At_End(pc::Cp437_To_Utf8("protedit: " + Lockless_Share_Text()));
    if (read_only) return;
    const String255 line = console::Center_Text(Lockless_Share_Text(Row_Width), Row_Width, ' ');
    console::Write_At(1, Prompt_Row, Prompt_Fore, Prompt_Back, line.View());
}

// What a run on an empty table leaves in place 1 is what the user typed
// there. A run that goes on with the table (save, page, append) keeps it as
// entry 1 rather than dropping it unsaid; Esc and a delete drop it.
bool Keeps_Typed_Place(std::uint8_t result) {
    return result == Form_Result::Save || result == Form_Result::Next || result == Form_Result::Previous ||
           result == Form_Result::Add;
}

bool Holds_Anything(const ProtocolRecord& r) {
    return r.Key != '\0' || r.Description.Length > 0 || r.FileName.Length > 0 || r.CommandLine.Length > 0;
}

void Adopt_Typed_Place() {
    if (Protocol_Table.EntryCount == 0 && Holds_Anything(Protocol_Table.Entries[1])) Protocol_Table.EntryCount = 1;
}

void Append_Entry() {
    if (Protocol_Table.EntryCount >= Max_Entries) return;
    ++Protocol_Table.EntryCount;
    Protocol_Table.Entries[Protocol_Table.EntryCount] = ProtocolRecord{};
    CurrentEntry = Protocol_Table.EntryCount;
}

void Delete_Entry() {
    const std::uint8_t count = Protocol_Table.EntryCount;
    if (count == 0) return;
    for (std::uint8_t k = CurrentEntry; k < count; ++k) Protocol_Table.Entries[k] = Protocol_Table.Entries[k + 1];
    Protocol_Table.Entries[count] = ProtocolRecord{};
    Protocol_Table.EntryCount = static_cast<std::uint8_t>(count - 1);
    CurrentEntry = 1;
}

}  // namespace

void Init_Edit_Table() { Share_Told = false; }

void Edit_Table(std::uint8_t n) {
    // A table whose name leads to another table's file is not opened: a
    // save would write the other one too, and opening an absent one would
    // make their shared file.
    if (const Shared_File shared = Table_Shares_File(n)) {
        pc::Note_At_End(pc::Cp437_To_Utf8("protedit: " + Shared_File_Text(shared)));
        Show_Notice(Shared_File_Text(shared, true) + "." + std::string(Press_A_Key));
        return;
    }
    const Load_Outcome loaded = Load_Table(n);
    if (!loaded) {
        Report_Refused_Table(n, loaded);
        return;
    }
    // The prompt row as the menu left it, given back when the table is left.
    std::uint8_t prompt_row[Row_Width * 2];
    console::Save_Region(1, Prompt_Row, Row_Width, Prompt_Row, prompt_row);
    Read_Only_Reason = loaded.Reason;
    Change_Told = false;
    if (loaded.Read_Only) Show_Read_Only();
    Tell_Lockless_Share(n, loaded.Read_Only);
    CurrentEntry = 1;

    std::uint8_t result = Form_Result::Abandoned;
    bool saved = false;  // the table is on disk: back to the menu
    do {
        // An empty table shows place 1, which holds no entry: show it blank
        // rather than whatever an earlier table left there.
        if (Protocol_Table.EntryCount == 0) Protocol_Table.Entries[1] = ProtocolRecord{};

        Show_Header(n, loaded.Read_Only);
        KeyText.Chars[0] = Shown_Entry().Key;
        KeyText.Length = 1;
        Declare_Form();
        if (loaded.Read_Only) forms::Set_Change_Hook(Tell_Change_Cannot_Be_Saved);
        result = forms::Edit_Fields(Key_Field);
        Shown_Entry().Key = KeyText.Length > 0 ? KeyText.Chars[0] : '\0';
        if (Keeps_Typed_Place(result)) Adopt_Typed_Place();

        switch (result) {
            case Form_Result::Next:
                if (CurrentEntry < Protocol_Table.EntryCount) ++CurrentEntry;
                break;
            case Form_Result::Previous:
                if (CurrentEntry > 1) --CurrentEntry;
                break;
            case Form_Result::Add:
                Append_Entry();
                break;
            case Form_Result::Delete:
                Delete_Entry();
                break;
            case Form_Result::Save: {
                // Another program's changes since the load are not
                // overwritten unasked. A save that did not happen must not
                // pass for one: the old file is still whole, the edits stay
                // in memory and the user stays on this entry to fix the cause
                // and save again, or leave with Esc.
                Save_Outcome outcome = Save_Seen(n, Overwrite::Unchanged_Only);
                // Each change found is asked about; a yes writes over that
                // change and no later one. The file is found again after
                // each answer, which took the user's time.
                while (outcome.Changed_On_Disk && Overwrite_Confirmed(n))
                    outcome = Save_Seen(n, Overwrite::Seen_Change);
                if (outcome.Changed_On_Disk) break;  // no: nothing written
                saved = outcome.Saved;
                if (!saved) Report_Failed_Save(n, outcome.Reason);
                break;
            }
            default:
                break;
        }
        forms::Dispose_fields();
    } while (result != Form_Result::Abandoned && !saved);
    console::Restore_Region(1, Prompt_Row, Row_Width, Prompt_Row, prompt_row);
}

}  // namespace protedit
