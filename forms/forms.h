// The form engine: one form table of up to four text fields at fixed screen
// positions, each bound to a caller's counted string through a picture, edited
// from the keyboard and the mouse until a key ends the run with a result code.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/keys.h"
#include "pc/counted_string.h"

namespace forms {

constexpr std::uint8_t MaxInputFields = 4;

struct FormField {
    std::uint8_t Up = 0, Down = 0, Left = 0, Right = 0;
    std::uint8_t X = 0, Y = 0;
    std::uint8_t CursorColumn = 0;
    std::uint8_t CursorPos = 0;
    std::uint8_t InputLength = 0;
    CountedString<80> Text;
    CountedString<80> Picture;
    StringRef Target;
};

struct FormTable {
    FormField* Fields[MaxInputFields + 1] = {};  // ids 1..FieldCount; slot 0 unused
    std::uint8_t ActiveFore = 15, ActiveBack = 1;
    std::uint8_t FieldFore = 1, FieldBack = 7;
    std::uint8_t PromptFore = 14, PromptBack = 4;
    std::uint8_t FieldCount = 0;
    std::uint8_t CurrentField = 0;
    bool EscExits = true;
    bool FieldsCreated = false;
    bool FieldsShown = false;
    bool BeepOn = true;
    char PadChar = ' ';
    std::uint8_t PromptRow = 24;
    bool InsertMode = true;
    std::uint8_t FinishKey = console::Key::F10;
    // The yes/no questions of Alt-A and Alt-D, the caller's own texts, shown
    // centred on the prompt row; empty until Set_Questions.
    CountedString<80> AddQuestion;
    CountedString<80> DeleteQuestion;
    // Said on the prompt row after a typed character that the form cannot
    // take because its code is that of a key the run acts on (a typed é is
    // the mouse's 82h), while the form is silent (BeepOn false); a form
    // that beeps beeps instead. A caller adds how else to enter it.
    CountedString<80> RefusedNote{" cannot be typed here"};
    // Called after a key changed the text of the field being edited (none
    // until Set_Change_Hook): how a caller hears of an edit while the run
    // goes on, for instance to say that the edit cannot be saved.
    void (*ChangeHook)() = nullptr;
};
// The member initialisers above are the table's defaults: Set_Table_Defaults
// puts every member but Fields, FieldCount and CurrentField back to them.

struct FormDirectory {
    std::uint8_t CurrentTable = 1;
    bool TablesCreated = false;
    std::uint8_t TableCount = 0;
    FormTable* Table = nullptr;
};

// Result codes of Edit_Fields.
namespace Form_Result {
constexpr std::uint8_t Abandoned = 0;  // Esc, right button
constexpr std::uint8_t Next = 10;      // PgDn
constexpr std::uint8_t Previous = 20;  // PgUp
constexpr std::uint8_t Add = 30;       // Alt-A answered yes
constexpr std::uint8_t Delete = 40;    // Alt-D answered yes
constexpr std::uint8_t Save = 50;      // F10
}  // namespace Form_Result

// The engine's state, for the program and its tests to look at.
extern FormDirectory Form_Directory;

// Engine start-up: CurrentTable 1, no table yet.
void Init_Forms();

// Declaring and releasing a form.
void Create_Tables(std::uint8_t count);
void Create_Fields(std::uint8_t count);
void Set_Colours(std::uint8_t activeFore, std::uint8_t activeBack, std::uint8_t fieldFore,
                 std::uint8_t fieldBack, std::uint8_t promptFore, std::uint8_t promptBack);
void Set_Esc_Exit(bool on);
void Set_Beep(bool on);
// The questions that Alt-A and Alt-D ask before they end the run.
void Set_Questions(std::string_view add, std::string_view remove);
void Set_Change_Hook(void (*hook)());
// What the prompt row says after a character the form cannot take; the
// character itself comes first ("é" + note).
void Set_Refused_Note(std::string_view note);
void Add_Field(std::uint8_t id, std::uint8_t up, std::uint8_t down, std::uint8_t left, std::uint8_t right,
               std::uint8_t x, std::uint8_t y);
void Dispose_fields();
void Check_Field_ID(std::uint8_t id);
void Set_Table_Defaults(FormTable& table);
void Error_Beep();
[[noreturn]] void Form_Error(std::uint8_t code, double value);

// Text fields.
void Add_Text_Field(std::uint8_t id, StringRef target, std::string_view picture);
String255 Field_Value_Text(std::uint8_t id);
CountedString<80> Merge_Picture(std::string_view text, std::string_view picture);
void Set_Field_Cursor(std::uint8_t id);
void Show_Field(std::uint8_t id);
void Show_Active_Field(std::uint8_t id);
void Show_All_Fields();
std::uint8_t Check_Field(std::uint8_t id);
void Store_Field(std::uint8_t id);

// Running a form.
std::uint8_t Edit_Fields(std::uint8_t start);

}  // namespace forms
