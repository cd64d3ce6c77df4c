// Text fields: pictures, display text, cursor places, loading and storing.
#include <gtest/gtest.h>

#include <string>

#include "forms/tests/form_harness.h"

using namespace console;
using namespace forms;
using namespace form_test;

namespace {

// Checks how a picture shapes a text field: what is shown, where the cursor stands, which
// characters are taken and what reaches the bound string. Text travels from that string into the
// field's own copy when the field is bound and again when Edit_Fields starts, and goes back
// through Store_Field or an editing run. Keys are scripted before Run_Body, since they are
// delivered while the edit loop waits, and F10 closes the script to save.
TEST(Merge_Picture, FillsInputPositionsFromTheLeftAroundLiterals) {
    struct Case {
        std::string Text, Picture, Shown;
    };
    // Text fills the input positions in order, and literals stand where the picture has them even
    // when the text has run out: "12" in "##-##" gives 1, 2, the dash and two spaces. The result
    // is as long as the picture, up to 80.
    const Case cases[] = {
        {"1234", "##-##", "12-34"},
        {"12", "##-##", "12-  "},
        {"", "##-##", "  -  "},
        {"", "@", " "},
        {"ABC", std::string(12, '*'), "ABC" + std::string(9, ' ')},
        {"abcdef", "(###)", "(abc)"},       // text beyond the input positions is not shown
        {"xy", "Key: !", "Key: x"},
        {"abc", "", ""},
        {"abc", "---", "---"},               // a picture of literals only
        {std::string(90, 'z'), std::string(90, '*'), std::string(80, 'z')},  // cut to 80
    };
    pc::Headless_Backend backend;
    const int code = Run_Body(backend, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE("text '" + c.Text + "' picture '" + c.Picture + "'");
            EXPECT_EQ(Merge_Picture(c.Text, c.Picture).Str(), c.Shown);
        }
    });
    EXPECT_EQ(code, 0);
}

TEST(Text_Field, BindingLoadsTheTargetAndPlacesTheCursorBehindIt) {
    struct Case {
        const char* Name;
        std::string Picture, Value;
        int Pos, Offset;  // CursorPos, CursorColumn - X
    };
    // CursorPos counts input positions from 1; the offset counts picture columns from 0 and so
    // includes literals. After "12" in "##-##" comes input position 3, which is column 3, behind
    // the dash. A full field keeps the cursor on its last input position: "123" in "(###)" gives 3
    // and 3, not the closing bracket.
    const Case cases[] = {
        {"empty key field", "@", "", 1, 0},
        {"one-position field filled", "@", "K", 1, 0},
        {"partly filled", std::string(12, '*'), "ABC", 4, 3},
        {"filled exactly", std::string(12, '*'), "ABCDEFGHIJKL", 12, 11},
        {"longer than the field", std::string(43, '*'), std::string(60, 'c'), 43, 42},
        {"next position past a literal", "##-##", "12", 3, 3},
        {"literal skipped while filled", "##-##", "1234", 4, 4},
        {"empty with leading literal", "(###)", "", 1, 1},
        {"full, picture ends in a literal", "(###)", "123", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        pc::Headless_Backend backend;
        CountedString<60> target(c.Value);
        const int code = Run_Body(backend, [&] {
            Create_Fields(1);
            Add_Field(1, 1, 1, 1, 1, 20, 7);
            Add_Text_Field(1, target, c.Picture);
            const FormField& f = Field_Of(1);
            EXPECT_EQ(f.Text.Str(), c.Value);
            // Only these four characters are input positions and anything else is a literal, so
            // "##-##" has an InputLength of 4.
            EXPECT_EQ(f.InputLength, std::count_if(c.Picture.begin(), c.Picture.end(), [](char p) {
                          return p == '!' || p == '#' || p == '*' || p == '@';
                      }));
            EXPECT_EQ(f.CursorPos, c.Pos);
            EXPECT_EQ(f.CursorColumn, 20 + c.Offset);
        });
        EXPECT_EQ(code, 0);
    }
}

TEST(Text_Field, BindingCutsTargetAndPictureTo80) {
    pc::Headless_Backend backend;
    CountedString<255> target(std::string(100, 't'));
    const int code = Run_Body(backend, [&] {
        Create_Fields(1);
        Add_Field(1, 1, 1, 1, 1, 1, 3);
        Add_Text_Field(1, target, std::string(100, '*'));
        // The field's own copies are cut at 80, while Field_Value_Text below goes to the bound
        // string and finds all 100.
        EXPECT_EQ(Field_Of(1).Text.Size(), 80u);
        EXPECT_EQ(Field_Of(1).Picture.Size(), 80u);
        EXPECT_EQ(Field_Of(1).InputLength, 80);
        EXPECT_EQ(Field_Value_Text(1).Size(), 100u) << "the target itself is read whole";
    });
    EXPECT_EQ(code, 0);
}

// A 43-position field over a 60-character target shows 43 and keeps all 60.
TEST(Text_Field, LongTargetShowsTheFieldWidthAndStoresWhole) {
    pc::Headless_Backend backend;
    std::string value;
    for (int i = 0; i < 60; ++i) value += static_cast<char>('A' + i % 26);
    CountedString<60> target(value);
    Feed(backend, Ext(Key::F10));
    std::uint8_t result = 99;
    const int code = Run_Body(backend, [&] {
        // Marks the row, so that column 48, the first one behind 5 + 43 positions, shows whether
        // the drawing went too far.
        Write_At(1, 9, 7, 0, std::string(80, '.'));
        Create_Fields(1);
        Add_Field(1, 1, 1, 1, 1, 5, 9);
        Add_Text_Field(1, target, std::string(43, '*'));
        // The emptied string must be refilled before Edit_Fields: the run starts by loading from
        // it again and would otherwise take over the empty text.
        target.Assign("");
        Store_Field(1);  // the field's own copy goes back whole
        EXPECT_EQ(target.Str(), value);
        result = Edit_Fields(1);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(result, Form_Result::Save);
    EXPECT_EQ(Cells(backend, 5, 9, 43), value.substr(0, 43));
    EXPECT_EQ(Cells(backend, 48, 9, 1), ".");
    EXPECT_EQ(Field_Of(1).CursorPos, 43);
    EXPECT_EQ(Field_Of(1).CursorColumn, 5 + 42);
    EXPECT_EQ(backend.Last_Frame().Cursor_Column, 5 + 42);
    EXPECT_EQ(target.Str(), value);
}

TEST(Text_Field, RunStartReloadsEveryFieldFromItsTarget) {
    pc::Headless_Backend backend;
    CountedString<12> target("before");
    Feed(backend, Ext(Key::F10));
    const int code = Run_Body(backend, [&] {
        Create_Fields(1);
        Add_Field(1, 1, 1, 1, 1, 5, 9);
        Add_Text_Field(1, target, std::string(12, '*'));
        // Changed after binding, so the field still holds "before" and only the reload at the
        // start of the run can bring in the new text.
        target.Assign("after");
        Edit_Fields(1);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Cells(backend, 5, 9, 12), "after       ");
    EXPECT_EQ(target.Str(), "after");
    // Behind the five letters of "after"; the place for "before" would have been 7.
    EXPECT_EQ(Field_Of(1).CursorPos, 6);
}

TEST(Text_Field, ThirtyOneTypedIntoCapacityThirtyStoresThirty) {
    pc::Headless_Backend backend;
    CountedString<30> target;
    const std::string typed = "abcdefghijklmnopqrstuvwxyz01234";  // 31
    Feed(backend, Text(typed));
    Feed(backend, Ext(Key::F10));
    const int code = Run_Body(backend, [&] {
        Create_Fields(1);
        Add_Field(1, 1, 1, 1, 1, 10, 4);
        // One position more than the string can hold. All 31 characters are shown, but the last,
        // the 4, does not fit and is dropped when stored.
        Add_Text_Field(1, target, std::string(31, '*'));
        Edit_Fields(1);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Cells(backend, 10, 4, 31), typed);
    EXPECT_EQ(target.Str(), typed.substr(0, 30));
}

TEST(Text_Field, ShowAllFieldsDrawsEveryFieldInFieldColours) {
    pc::Headless_Backend backend;
    CountedString<12> a("one"), b("two");
    const int code = Run_Body(backend, [&] {
        Create_Fields(2);
        Set_Colours(15, 4, 14, 0, 15, 1);
        Add_Field(1, 1, 1, 1, 1, 3, 2);
        Add_Field(2, 1, 1, 1, 1, 3, 3);
        // Loading does not test the text against the picture: "one" is shown in positions where a
        // typed letter such as a is refused.
        Add_Text_Field(1, a, "#####");
        Add_Text_Field(2, b, "[***]");
        Show_All_Fields();
        EXPECT_TRUE(Form_Directory.Table->FieldsShown);
        // Has to follow Show_All_Fields, which paints both fields 14 on 0 = 0x0E; this repaints
        // field 2 in the active colours, 15 on 4 = 0x4F.
        Show_Active_Field(2);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Cells(backend, 3, 2, 5), "one  ");
    EXPECT_TRUE(All_Attributes(backend, 3, 2, 5, 0x0E));
    EXPECT_EQ(Cells(backend, 3, 3, 5), "[two]");
    EXPECT_TRUE(All_Attributes(backend, 3, 3, 5, 0x4F));
    EXPECT_EQ(Cells(backend, 8, 3, 1), " ") << "nothing beyond the picture";
    EXPECT_EQ(backend.Attribute(8, 3), 0x07);
}

// Each picture character typed through the loop into a one-position field.
TEST(Text_Field, PictureCharactersTakeTheirSetsAndUpperCase) {
    struct Case {
        char Picture;
        std::uint8_t Typed;
        std::string Stored;  // empty: refused
    };
    // In these cases # takes digits, minus, point and E in either case, @ takes letters and minus,
    // and ! and * take whatever is typed. @ and ! raise letters to upper case, so q is stored as
    // Q. A refused character leaves the string empty.
    const Case cases[] = {
        {'#', '-', "-"}, {'#', '.', "."}, {'#', '0', "0"}, {'#', '9', "9"}, {'#', 'E', "E"},
        {'#', 'e', "e"}, {'#', 'a', ""},  {'#', 'Z', ""},  {'#', ' ', ""},  {'#', '+', ""},
        {'@', 'q', "Q"}, {'@', 'Q', "Q"}, {'@', 'z', "Z"}, {'@', '-', "-"}, {'@', '7', ""},
        {'@', ' ', ""},  {'@', '.', ""},  {'@', 0xE1, ""},
        {'!', 'q', "Q"}, {'!', '7', "7"}, {'!', ' ', " "}, {'!', '~', "~"}, {'!', 0xE1, "\xE1"},
        {'*', 'q', "q"}, {'*', ' ', " "}, {'*', 127, "\x7F"}, {'*', 0xE1, "\xE1"}, {'*', 254, "\xFE"},
        {'x', 'x', ""},  // a literal takes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("picture ") + c.Picture + " typed " + std::to_string(c.Typed));
        pc::Headless_Backend backend;
        CountedString<1> target;
        Feed(backend, Byte(c.Typed));
        Feed(backend, Ext(Key::F10));
        const int code = Run_Body(backend, [&] {
            Create_Fields(1);
            Add_Field(1, 1, 1, 1, 1, 40, 10);
            Add_Text_Field(1, target, std::string(1, c.Picture));
            Edit_Fields(1);
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(target.Str(), c.Stored);
        EXPECT_EQ(Beeps(backend), c.Stored.empty() ? 1 : 0) << "a refusal beeps";
    }
}

TEST(Text_Field, UnboundFieldShowsEmptyAndStoresNothing) {
    pc::Headless_Backend backend;
    CountedString<12> bound("bound");
    // Meant for field 1, which has a place on the screen but no bound string. The Tab and F10 that
    // follow make the loop leave a field and save with nothing to store to.
    Feed(backend, Text("xy"));
    Feed(backend, Ch('\t'));
    Feed(backend, Ext(Key::F10));
    std::uint8_t result = 99;
    const int code = Run_Body(backend, [&] {
        Create_Fields(2);
        Add_Field(1, 2, 2, 2, 2, 1, 1);
        Add_Field(2, 1, 1, 1, 1, 1, 2);
        Add_Text_Field(2, bound, "*****");
        result = Edit_Fields(1);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(result, Form_Result::Save);
    EXPECT_EQ(bound.Str(), "bound");
}

}  // namespace
