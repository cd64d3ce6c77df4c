// Form tables and field records: declaring a form, releasing it, and the
// engine's fatal error report.
#include <algorithm>
#include <iterator>
#include <string>

#include "console/regions.h"
#include "console/screen_writer.h"
#include "console/text.h"
#include "forms/forms.h"
#include "forms/private/engine.h"
#include "pc/crt.h"
#include "pc/halt.h"
#include "pc/machine.h"

namespace forms {

using internal::Current_Table;

FormDirectory Form_Directory;

namespace {

// What the engine charges the heap for its records: these are the figures that
// error 2 reports as "Required", whatever the host's own record sizes are.
constexpr std::uint32_t Table_Bytes = 52;
constexpr std::uint32_t Field_Bytes = 342;

constexpr std::uint8_t Error_Row = 12;
constexpr std::uint8_t Error_Fore = 0;  // black
constexpr std::uint8_t Error_Back = 7;  // on light grey
constexpr unsigned Beep_Hz = 750;
constexpr unsigned Beep_Ms = 150;

// The one table and its field records live here; their sizes are reserved
// on the machine's heap on creation (and a field's released with it), so that
// the largest free block shrinks and grows as it would with the records
// themselves on the heap.
struct Form_Storage {
    FormTable Table{};
    FormField Fields[MaxInputFields + 1]{};
    bool Field_Reserved[MaxInputFields + 1] = {};
};
Form_Storage Storage;

void Check_Memory(std::uint32_t bytes) {
    if (bytes > pc::Max_Avail()) Form_Error(2, bytes);
}

// Gives back every field record the table holds, whether or not the table
// still counts them.
void Release_Fields(FormTable& table) {
    for (std::uint8_t id = 1; id <= MaxInputFields; ++id) {
        if (Storage.Field_Reserved[id]) {
            pc::Release_Mem(Field_Bytes);
            Storage.Field_Reserved[id] = false;
        }
        table.Fields[id] = nullptr;
    }
    table.FieldCount = 0;
}

std::string Whole_Number(double value) { return console::Format_Real(value, 0).Str(); }

std::string Error_Message(std::uint8_t code, double value) {
    switch (code) {
        case 1:
            return "Error 1: Invalid value of " + Whole_Number(value) +
                   " in Create_Fields with a MaxInputFields of " + Whole_Number(MaxInputFields);
        case 2:
            return "Error 2 : Insufficient Memory on Heap. Available " + Whole_Number(pc::Max_Avail()) +
                   ". Required " + Whole_Number(value);
        case 3:
            return "Error 3 : Field operation not allowed before before Create_Fields";
        case 4:
            return "Error 4 : Field ID: " + Whole_Number(value) + " out of range";
        case 5:
            return "Error 5 : cannot change fields, invalid target field ID: " + Whole_Number(value);
        case 6:
            return "Error 6 : Invalid X or Y value defined in Add_Field ID: " + Whole_Number(value);
        case 7:
            return "Error 7 : Cannot Add_message before calling Add_Field";
        case 8:
            return "Error 8 : Cannot Add_Message, invalid Field ID: " + Whole_Number(value);
        case 9:
            return "Error 9 : Invalid X or Y coordinate defined in Add_Message ID: " + Whole_Number(value);
        case 10:
            return "Error 10 : Cannot Dispose_fields, no fields exist";
        case 11:
            return "Error 11 : Cannot Create_Fields - fields already created, reset with Dispose_fields";
        case 12:
            return "Error 12 : Use Create_Tables before Activate_Table";
        case 13:
            return "Error 13 : Cannot Activate_Table - Table outside range";
        case 14:
            return "Error 14 : call Create_Tables or Create_Fields first";
        default:
            return "Aborting";
    }
}

}  // namespace

void Init_Forms() {
    // What an earlier program run in this process reserved (the table is
    // kept to the end, and a run that ends in Form_Error keeps its fields)
    // went with that run's machine, which has started afresh since.
    Storage = Form_Storage{};
    Form_Directory = FormDirectory{};
    Form_Directory.CurrentTable = 1;
    Form_Directory.TablesCreated = false;
}

void Set_Table_Defaults(FormTable& table) {
    FormTable defaults;
    // The fields are not settings: they stay until the caller releases them.
    std::copy(std::begin(table.Fields), std::end(table.Fields), std::begin(defaults.Fields));
    defaults.FieldCount = table.FieldCount;
    defaults.CurrentField = table.CurrentField;
    table = defaults;
}

void Create_Tables(std::uint8_t count) {
    // Only one table exists, and it is never replaced: a second call keeps the
    // table (and its fields) as they are, and a count other than 1 creates
    // nothing, so that TablesCreated never claims a table that is not there.
    if (count != 1) return;
    if (Form_Directory.Table == nullptr) {
        Check_Memory(Table_Bytes);
        pc::Reserve_Mem(Table_Bytes);  // kept to the end of the program
        Storage.Table = FormTable{};
        Form_Directory.Table = &Storage.Table;
        Set_Table_Defaults(Storage.Table);
    }
    Form_Directory.TableCount = 1;
    Form_Directory.TablesCreated = true;
}

void Create_Fields(std::uint8_t count) {
    if (!Form_Directory.TablesCreated) Create_Tables(1);
    if (count < 1 || count > MaxInputFields) Form_Error(1, count);
    FormTable& table = *Current_Table();
    // A form declared over one that was never disposed replaces it; its
    // records go back to the heap first instead of being lost.
    Release_Fields(table);
    for (std::uint8_t id = 1; id <= count; ++id) {
        Check_Memory(Field_Bytes);
        pc::Reserve_Mem(Field_Bytes);
        Storage.Field_Reserved[id] = true;
        FormField& field = Storage.Fields[id];
        field = FormField{};
        // Until Add_Field names them, every neighbour is the field itself, so
        // a key aimed at an undeclared neighbour leaves the cursor in place.
        field.Up = field.Down = field.Left = field.Right = id;
        field.X = 1;
        field.Y = 1;
        table.Fields[id] = &field;
        table.FieldCount = id;  // the records made so far, should the next one fail
    }
    table.FieldCount = count;
    table.FieldsCreated = true;
    table.FieldsShown = false;  // new records: the next run loads them from their targets
}

void Set_Colours(std::uint8_t activeFore, std::uint8_t activeBack, std::uint8_t fieldFore,
                 std::uint8_t fieldBack, std::uint8_t promptFore, std::uint8_t promptBack) {
    if (!Form_Directory.TablesCreated) Form_Error(14, 0);
    FormTable& table = *Current_Table();
    table.ActiveFore = activeFore;
    table.ActiveBack = activeBack;
    table.FieldFore = fieldFore;
    table.FieldBack = fieldBack;
    table.PromptFore = promptFore;
    table.PromptBack = promptBack;
}

void Set_Esc_Exit(bool on) {
    if (!Form_Directory.TablesCreated) Form_Error(14, 0);
    Current_Table()->EscExits = on;
}

void Set_Questions(std::string_view add, std::string_view remove) {
    if (!Form_Directory.TablesCreated) Form_Error(14, 0);
    Current_Table()->AddQuestion.Assign(add);
    Current_Table()->DeleteQuestion.Assign(remove);
}

void Set_Change_Hook(void (*hook)()) {
    if (!Form_Directory.TablesCreated) Form_Error(14, 0);
    Current_Table()->ChangeHook = hook;
}

void Set_Refused_Note(std::string_view note) {
    if (!Form_Directory.TablesCreated) Form_Error(14, 0);
    Current_Table()->RefusedNote.Assign(note);
}

void Set_Beep(bool on) {
    // Before any table exists there is nothing to keep the setting in.
    if (FormTable* table = Current_Table()) table->BeepOn = on;
}

void Check_Field_ID(std::uint8_t id) {
    if (!Form_Directory.TablesCreated) Form_Error(14, 0);
    const FormTable& table = *Current_Table();
    if (!table.FieldsCreated) Form_Error(3, 0);
    if (id == 0 || id > table.FieldCount) Form_Error(4, id);
}

void Add_Field(std::uint8_t id, std::uint8_t up, std::uint8_t down, std::uint8_t left, std::uint8_t right,
               std::uint8_t x, std::uint8_t y) {
    Check_Field_ID(id);
    if (x == 0 || x > 80 || y == 0 || y > console::State().Screen_Rows) Form_Error(6, id);
    const FormTable& table = *Current_Table();
    FormField& field = internal::Field(id);
    if (up <= table.FieldCount) field.Up = up;
    if (down <= table.FieldCount) field.Down = down;
    if (left <= table.FieldCount) field.Left = left;
    if (right <= table.FieldCount) field.Right = right;
    field.X = x;
    field.Y = y;
}

void Dispose_fields() {
    if (!Form_Directory.TablesCreated) Form_Error(14, 0);
    FormTable& table = *Current_Table();
    if (!table.FieldsCreated) Form_Error(10, 0);
    Release_Fields(table);
    Set_Table_Defaults(table);
}

void Error_Beep() {
    const FormTable* table = Current_Table();
    if (table == nullptr || !table->BeepOn) return;
    pc::Sound(Beep_Hz);
    pc::Delay(Beep_Ms);
    pc::No_Sound();
}

void Form_Error(std::uint8_t code, double value) {
    const std::string message = Error_Message(code, value);
    console::Write_At(1, Error_Row, Error_Fore, Error_Back, std::string_view(message).substr(0, 80));
    // The key that dismisses the report stays in the keyboard buffer.
    while (!pc::Key_Pressed()) {
    }
    pc::Halt(10);
}

}  // namespace forms
