// Text fields: binding a field to its target through a picture, the display
// text and cursor place computed from the edit text, drawing, loading and
// storing.
#include <algorithm>

#include "console/screen_writer.h"
#include "forms/forms.h"
#include "forms/private/engine.h"

namespace forms {

using internal::Current_Table;
using internal::Field;
using internal::Is_Input_Position;

namespace {

std::uint8_t Count_Input_Positions(std::string_view picture) {
    std::uint8_t n = 0;
    for (char p : picture) n += Is_Input_Position(p) ? 1 : 0;
    return n;
}

void Draw_Field(std::uint8_t id, std::uint8_t fore, std::uint8_t back) {
    const FormField& field = Field(id);
    const CountedString<80> shown = Merge_Picture(field.Text.View(), field.Picture.View());
    console::Write_At(field.X, field.Y, fore, back, shown.View());
}

}  // namespace

void Add_Text_Field(std::uint8_t id, StringRef target, std::string_view picture) {
    Check_Field_ID(id);
    FormField& field = Field(id);
    field.Target = target;
    field.Text.Assign(target.Bound() ? target.View() : std::string_view{});
    field.Picture.Assign(picture);
    field.InputLength = Count_Input_Positions(field.Picture.View());
    Set_Field_Cursor(id);
}

String255 Field_Value_Text(std::uint8_t id) {
    const FormField& field = Field(id);
    // A field that was never bound edits an empty text.
    return field.Target.Bound() ? String255(field.Target.View()) : String255();
}

CountedString<80> Merge_Picture(std::string_view text, std::string_view picture) {
    const char pad = Current_Table() != nullptr ? Current_Table()->PadChar : ' ';
    picture = picture.substr(0, 80);
    CountedString<80> shown;
    std::size_t literals = 0;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        if (!Is_Input_Position(picture[i])) {
            shown.Chars[i] = picture[i];
            ++literals;
        } else {
            const std::size_t from = i - literals;  // 0-based place in the text
            shown.Chars[i] = from < text.size() ? text[from] : pad;
        }
    }
    shown.Length = static_cast<std::uint8_t>(picture.size());
    return shown;
}

void Set_Field_Cursor(std::uint8_t id) {
    FormField& field = Field(id);
    const std::string_view picture = field.Picture.View();
    const std::size_t n = field.Text.Size();

    field.CursorPos = n == 0 ? 1 : static_cast<std::uint8_t>(std::min<std::size_t>(n + 1, field.InputLength));

    // p: 1-based picture position of the input position that takes the next
    // character. When the text already fills every input position, the cursor
    // stands on the last input position, the one CursorPos (= InputLength)
    // names; for a picture that ends in an input position that is its last
    // character.
    std::size_t p = 0;
    std::size_t seen = 0;
    std::size_t last_input = 0;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        if (!Is_Input_Position(picture[i])) continue;
        last_input = i + 1;
        if (seen++ == n) {
            p = i + 1;
            break;
        }
    }
    if (p == 0) p = last_input != 0 ? last_input : picture.size();
    if (p == 0) p = 1;  // an empty picture: the field's own column
    field.CursorColumn = static_cast<std::uint8_t>(field.X + p - 1);
}

void Show_Field(std::uint8_t id) {
    const FormTable& table = *Current_Table();
    Draw_Field(id, table.FieldFore, table.FieldBack);
}

void Show_Active_Field(std::uint8_t id) {
    const FormTable& table = *Current_Table();
    Draw_Field(id, table.ActiveFore, table.ActiveBack);
}

void Show_All_Fields() {
    if (!Form_Directory.TablesCreated) Form_Error(14, 0);
    FormTable& table = *Current_Table();
    if (table.FieldsCreated) {
        for (std::uint8_t id = 1; id <= table.FieldCount; ++id) {
            Field(id).Text.Assign(Field_Value_Text(id).View());
            Set_Field_Cursor(id);
            Show_Field(id);
        }
    }
    table.FieldsShown = true;
}

std::uint8_t Check_Field(std::uint8_t id) {
    (void)id;  // a text field takes any text, empty or not
    return 0;
}

void Store_Field(std::uint8_t id) {
    const FormField& field = Field(id);
    if (field.Target.Bound()) field.Target.Assign(field.Text.View());
}

}  // namespace forms
