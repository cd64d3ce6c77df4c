// The editing loop: runs a declared form, one key code at a time, until a key
// ends the run with a result code. Every key leaves the cursor where
// Process_Key then places it.
#include <algorithm>
#include <string>

#include "console/keys.h"
#include "console/regions.h"
#include "console/screen_writer.h"
#include "console/text.h"
#include "forms/forms.h"
#include "forms/private/engine.h"

namespace forms {

using internal::Current_Table;
using internal::Field;
using internal::Is_Input_Position;
namespace Key = console::Key;

namespace {

constexpr std::uint8_t Row_Width = 80;

// State of one run.
struct Run_State {
    bool Finished = false;
    std::uint8_t ResultCode = 0;
    console::Key_Set Acted_On;  // every code a key of this run acts on
    // The note of a refused character is on the prompt row, over these cells.
    bool Note_Shown = false;
    std::uint8_t Covered[Row_Width * 2] = {};
};
Run_State Run;

FormField& Current() { return Field(Current_Table()->CurrentField); }

// The picture character under the field's cursor; a column outside the
// picture counts as a literal.
char Picture_Under_Cursor(const FormField& field) {
    const int index = field.CursorColumn - field.X;
    if (index < 0 || index >= static_cast<int>(field.Picture.Size())) return '\0';
    return field.Picture.Chars[index];
}

bool On_Input_Position(const FormField& field) { return Is_Input_Position(Picture_Under_Cursor(field)); }

void Place_Field_Cursor(const FormField& field) { console::Place_Cursor(field.CursorColumn, field.Y); }

void Show_Cursor_Shape() {
    if (Current_Table()->InsertMode)
        console::Underline_Cursor();
    else
        console::Block_Cursor();
}

// Text edits at a 1-based position.
void Insert_At(CountedString<80>& text, std::size_t pos, char ch) {
    const std::size_t n = text.Size();
    if (n >= CountedString<80>::Capacity) return;
    pos = std::clamp<std::size_t>(pos, 1, n + 1);
    for (std::size_t i = n; i >= pos; --i) text.Chars[i] = text.Chars[i - 1];
    text.Chars[pos - 1] = ch;
    text.Length = static_cast<std::uint8_t>(n + 1);
}

void Remove_At(CountedString<80>& text, std::size_t pos) {
    const std::size_t n = text.Size();
    if (pos < 1 || pos > n) return;
    for (std::size_t i = pos; i < n; ++i) text.Chars[i - 1] = text.Chars[i];
    text.Length = static_cast<std::uint8_t>(n - 1);
}

void Cursor_Right() {
    FormField& field = Current();
    if (field.CursorPos <= field.Text.Size() && field.CursorPos < field.InputLength) {
        ++field.CursorPos;
        const int last = field.X + static_cast<int>(field.Picture.Size()) - 1;
        do {
            ++field.CursorColumn;
        } while (!On_Input_Position(field) && field.CursorColumn < last);
    }
}

void Cursor_Left() {
    FormField& field = Current();
    if (field.CursorPos > 1) {
        --field.CursorPos;
        do {
            --field.CursorColumn;
        } while (!On_Input_Position(field) && field.CursorColumn > field.X);
    }
}

void Cursor_Home() {
    FormField& field = Current();
    std::uint8_t before = 0;
    do {
        before = field.CursorColumn;
        Cursor_Left();
    } while (field.CursorColumn != before);
}

void Delete_Left() {
    FormField& field = Current();
    if (field.CursorPos > 1) {
        Cursor_Left();
        Remove_At(field.Text, field.CursorPos);
    }
}

void Insert_Char(char ch) {
    FormField& field = Current();
    if (field.Text.Size() < field.InputLength) {
        Insert_At(field.Text, field.CursorPos, ch);
        Cursor_Right();
    } else if (field.InputLength == 1) {
        field.Text.Assign(std::string_view(&ch, 1));
    } else {
        Error_Beep();
    }
}

void Overtype_Char(char ch) {
    FormField& field = Current();
    Remove_At(field.Text, field.CursorPos);
    Insert_At(field.Text, field.CursorPos, ch);
    Cursor_Right();
}

void Type_Char(std::uint8_t ch) {
    const char p = Picture_Under_Cursor(Current());
    if (p == '!' || p == '@') ch = internal::Upper_Case(ch);
    if (!internal::Picture_Accepts(p, ch)) {
        Error_Beep();
        return;
    }
    if (Current_Table()->InsertMode)
        Insert_Char(static_cast<char>(ch));
    else
        Overtype_Char(static_cast<char>(ch));
}

void Move_To_Field(std::uint8_t target) {
    FormTable& table = *Current_Table();
    // A neighbour declared as 0 names no field: the cursor stays where it is.
    if (target < 1 || target > table.FieldCount) return;
    if (Check_Field(table.CurrentField) != 0) return;
    Store_Field(table.CurrentField);
    Show_Field(table.CurrentField);
    table.CurrentField = target;
    Show_Active_Field(table.CurrentField);
    Place_Field_Cursor(Current());
}

void Finish_Form() {
    if (Check_Field(Current_Table()->CurrentField) != 0) return;
    Store_Field(Current_Table()->CurrentField);
    Run.Finished = true;
}

// Asks a yes/no question on the prompt row; whether it was answered Y or y.
bool Confirm(std::string_view question) {
    const FormTable& table = *Current_Table();
    Error_Beep();
    const String255 centred = console::Center_Text(question, 80, ' ');
    std::uint8_t key = 0;
    console::Prompt_Key(1, table.PromptRow, table.PromptFore, table.PromptBack, centred.View(), key);
    return internal::Upper_Case(key) == 'Y';
}

bool Confirm_Add() { return Confirm(Current_Table()->AddQuestion.View()); }
bool Confirm_Delete() { return Confirm(Current_Table()->DeleteQuestion.View()); }

// A typed character the form cannot take (its code is a key's the run acts
// on) is not dropped unsaid: a beep, or on a silent form one note on the
// prompt row, which stays until the next key, however many such characters
// come meanwhile, and then gives the row back.
void Refuse_Typed(std::uint8_t ch) {
    const FormTable& table = *Current_Table();
    if (table.BeepOn) {
        Error_Beep();
        return;
    }
    if (!Run.Note_Shown)
        console::Save_Region(1, table.PromptRow, Row_Width, table.PromptRow, Run.Covered);
    Run.Note_Shown = true;
    const std::string note = static_cast<char>(ch) + std::string(table.RefusedNote.View());
    const String255 line = console::Center_Text(note, Row_Width, ' ');
    console::Write_At(1, table.PromptRow, table.PromptFore, table.PromptBack, line.View());
}

// A mouse that is only moved leaves the note: a hand resting on the mouse
// must not take it away before it is read.
bool Is_Mouse_Motion(std::uint8_t k) { return k >= Key::Mouse_Up && k <= Key::Mouse_Right; }

void Take_Down_Note() {
    if (!Run.Note_Shown) return;
    const FormTable& table = *Current_Table();
    console::Restore_Region(1, table.PromptRow, Row_Width, table.PromptRow, Run.Covered);
    Run.Note_Shown = false;
}

// What a key does in a run.
using Key_Action = void (*)();

struct Key_Binding {
    std::uint8_t Code;
    Key_Action Action;
};

void Finish_With(std::uint8_t code) {
    Finish_Form();
    Run.ResultCode = code;
}

// A question answered yes ends the run with the field stored.
void Ask_Add() {
    if (Confirm_Add()) Finish_With(Form_Result::Add);
}
void Ask_Delete() {
    if (Confirm_Delete()) Finish_With(Form_Result::Delete);
}

// Esc and the right button leave without storing the field, when the form allows it.
void Leave() {
    if (Current_Table()->EscExits)
        Run.Finished = true;
    else
        Error_Beep();
}

// The field whose cells hold the screen cell, 0 for none.
std::uint8_t Field_At(std::uint16_t column, std::uint16_t row) {
    const FormTable& table = *Current_Table();
    for (std::uint8_t id = 1; id <= table.FieldCount; ++id) {
        const FormField& field = Field(id);
        const int width = std::max<int>(static_cast<int>(field.Picture.Size()), 1);
        if (row == field.Y && column >= field.X && column < field.X + width) return id;
    }
    return 0;
}

// A left click: inside a field, to that field with the cursor at the
// clicked column, or at the end of the text when the click is past it;
// anywhere else (or from a mouse that does not say where it clicked), to
// the next field, as Tab.
void Click() {
    std::uint16_t column = 0, row = 0;
    const std::uint8_t target = console::Clicked_Cell(column, row) ? Field_At(column, row) : 0;
    if (target == 0) {
        Move_To_Field(Current().Right);
        return;
    }
    if (target != Current_Table()->CurrentField) {
        Move_To_Field(target);
        if (Current_Table()->CurrentField != target) return;  // the field it leaves kept it
    }
    Cursor_Home();
    for (FormField& field = Current(); field.CursorColumn < column;) {
        const std::uint8_t before = field.CursorColumn;
        Cursor_Right();
        if (field.CursorColumn == before) break;  // the end of the text
    }
}

// Moving to the current field's neighbours.
void To_Right() { Move_To_Field(Current().Right); }
void To_Left() { Move_To_Field(Current().Left); }
void To_Up() { Move_To_Field(Current().Up); }
void To_Down() { Move_To_Field(Current().Down); }

void Toggle_Insert() {
    FormTable& table = *Current_Table();
    table.InsertMode = !table.InsertMode;
    Show_Cursor_Shape();
}

// The keys that end a run: the table's FinishKey comes before these, and the
// questions and Esc end it only when answered yes or allowed.
constexpr Key_Binding Ending_Keys[] = {
    {Key::Alt_A, Ask_Add},
    {Key::Alt_D, Ask_Delete},
    {Key::PgDn, [] { Finish_With(Form_Result::Next); }},
    {Key::PgUp, [] { Finish_With(Form_Result::Previous); }},
    {Key::Esc, Leave},
    {Key::Right_Button, Leave},
};

// The keys that move between the fields and edit within one.
// clang-format off
constexpr Key_Binding Editing_Keys[] = {
    {Key::Tab, To_Right}, {Key::Enter, To_Right}, {Key::Mouse_Right, To_Right}, {Key::Left_Button, Click},
    {Key::Ctrl_Right, To_Right},
    {Key::Shift_Tab, To_Left}, {Key::Mouse_Left, To_Left}, {Key::Ctrl_Left, To_Left},
    {Key::Up, To_Up}, {Key::Mouse_Up, To_Up},
    {Key::Down, To_Down}, {Key::Mouse_Down, To_Down},
    {Key::Backspace, Delete_Left},
    {Key::Del, [] {}},  // deletes nothing
    {Key::Left, Cursor_Left},
    {Key::Right, Cursor_Right},
    {Key::Ins, Toggle_Insert},
    {Key::Home, Cursor_Home},
    {Key::End, [] { Set_Field_Cursor(Current_Table()->CurrentField); }},
};
// clang-format on

Key_Action Action_For(std::uint8_t k) {
    for (const Key_Binding& b : Ending_Keys)
        if (b.Code == k) return b.Action;
    for (const Key_Binding& b : Editing_Keys)
        if (b.Code == k) return b.Action;
    return nullptr;
}

// Every code the run acts on: its finish key and both tables.
console::Key_Set Codes_Acted_On(std::uint8_t finish_key) {
    console::Key_Set codes = console::Codes_Of(Ending_Keys);
    codes.Add_All(console::Codes_Of(Editing_Keys));
    codes.Add(finish_key);
    return codes;
}

void Process_Key() {
    FormTable& table = *Current_Table();
    std::uint8_t refused = 0;
    const std::uint8_t k = console::Read_Key(Run.Acted_On, refused);
    if (refused == 0 && !Is_Mouse_Motion(k)) Take_Down_Note();
    Run.ResultCode = 0;
    const std::uint8_t field_before = table.CurrentField;
    const CountedString<80> text_before = Current().Text;
    if (refused != 0) {
        Refuse_Typed(refused);
    } else if (k == table.FinishKey) {
        Finish_With(Form_Result::Save);
    } else if (const Key_Action action = Action_For(k)) {
        action();
    } else if (k >= 32 && k <= 254) {
        // Control characters without an action and 255 do nothing; every
        // other code is typed, extended keys without an action included (F1
        // types 187).
        Type_Char(k);
    }
    Show_Active_Field(table.CurrentField);
    if (table.ChangeHook != nullptr && table.CurrentField == field_before && Current().Text.View() != text_before.View())
        table.ChangeHook();
    Place_Field_Cursor(Current());
}

}  // namespace

std::uint8_t Edit_Fields(std::uint8_t start) {
    if (!Form_Directory.TablesCreated) Form_Error(14, 0);
    FormTable& table = *Current_Table();
    // A run needs fields to stand in.
    if (!table.FieldsCreated) Form_Error(3, 0);
    if (!table.FieldsShown) Show_All_Fields();
    table.CurrentField = (start >= 1 && start <= table.FieldCount) ? start : 1;
    Run = Run_State{};
    Run.Acted_On = Codes_Acted_On(table.FinishKey);
    Show_Active_Field(table.CurrentField);
    Place_Field_Cursor(Current());
    Show_Cursor_Shape();
    while (!Run.Finished) Process_Key();
    return Run.ResultCode;
}

}  // namespace forms
