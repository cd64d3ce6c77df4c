// The editing loop: keys and mouse codes driving a declared form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/text.h"
#include "forms/tests/form_harness.h"

using namespace console;
using namespace forms;
using namespace form_test;

namespace {

// An attribute byte has the background in its high four bits and the foreground in its low four,
// so 4 * 16 + 15 gives 0x4F. The three constants repeat the three pairs Declare hands to
// Set_Colours; change both places together.
constexpr std::uint8_t Active_Attr = 0x4F;  // 15 on 4
constexpr std::uint8_t Field_Attr = 0x0E;   // 14 on 0
constexpr std::uint8_t Prompt_Attr = 0x1F;  // 15 on 1

// Both questions end in a blank, and that blank counts when the text is centred. At 52 and 50
// characters they start in columns 15 and 16, which the test of the question row expects as fixed
// numbers.
const std::string Add_Question = "Insert A [New] Protocol Entry!  Are you sure [y/N]: ";
const std::string Delete_Question = "Delete This Protocol Entry!  Are you sure? [y/N]: ";

// The four-field form the protocol editor shows: key, file name, description
// and command line, linked in a ring.
struct Ring_Form {
    CountedString<1> Key;
    CountedString<12> File;
    CountedString<30> Description;
    CountedString<60> Command;
    // Both arrays are indexed by field id. Ids start at 1, so element 0 is only a filler.
    std::uint8_t X[5] = {0, 20, 20, 20, 20};
    std::uint8_t Y[5] = {0, 5, 6, 7, 8};

    // Run it inside a Run_Body body, after the engine has been started. Texts are assigned to the
    // strings beforehand, because the form picks them up when Add_Text_Field is called.
    void Declare() {
        Create_Fields(4);
        Set_Beep(false);  // as the protocol editor has it; tests that count refusals switch it on
        Set_Esc_Exit(true);
        Set_Colours(15, 4, 14, 0, 15, 1);
        Set_Questions(Add_Question, Delete_Question);
        for (std::uint8_t id = 1; id <= 4; ++id) {
            // The sums wrap at both ends of the ring: id 4 gives next 4 % 4 + 1 = 1, and id 1
            // gives previous 3 % 4 + 1 = 4. Add_Field takes its neighbours in the order up, down,
            // left, right, so previous serves up and left, next down and right.
            const std::uint8_t next = id % 4 + 1, previous = (id + 2) % 4 + 1;
            Add_Field(id, previous, next, previous, next, X[id], Y[id]);
        }
        // The picture sets how many cells a field takes on the screen, whatever the string can
        // hold: Command has room for 60 characters but is drawn 43 wide.
        Add_Text_Field(1, Key, "@");
        Add_Text_Field(2, File, std::string(12, '*'));
        Add_Text_Field(3, Description, std::string(31, '*'));
        Add_Text_Field(4, Command, std::string(43, '*'));
    }
};

// Exit is what the program returned, Code what Edit_Fields returned. Code stays at 255 when the
// body ends before Edit_Fields comes back.
struct Run_Result {
    int Exit = -1;
    std::uint8_t Code = 255;
};

// Queues the whole script, then declares the form and edits it in one program run. The before hook
// comes between Declare and Edit_Fields, so it can override what Declare has set, such as the
// beep, the Esc rule or a field's neighbours.
Run_Result Run_Form(pc::Headless_Backend& backend, Ring_Form& form, std::uint8_t start,
                    const std::vector<Input>& script, const std::function<void()>& before = {}) {
    Feed(backend, script);
    Run_Result r;
    // The body captures r, form and before by reference. The harness keeps the body in a static
    // after the run, but calls it only inside Run_Body, while these are still alive.
    r.Exit = Run_Body(backend, [&] {
        form.Declare();
        if (before) before();
        r.Code = Edit_Fields(start);
    });
    return r;
}

// Each code goes through Code, so one from 128 up becomes an extended key or a mouse event, not a
// typed character. To type such a character, use Byte: Keys({0xC4}) presses F10, Byte(0xC4) types
// the character 0xC4.
std::vector<Input> Keys(std::initializer_list<std::uint8_t> codes) {
    std::vector<Input> v;
    for (std::uint8_t c : codes) v.push_back(Code(c));
    return v;
}

// Joins scripts in order. The left operand is taken by value, so the caller's vector stays as it
// was, and a table's script can be extended anew for each run.
std::vector<Input> operator+(std::vector<Input> a, const std::vector<Input>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Edit_Fields, StartsInTheStartFieldWithTheOthersInFieldColours) {
    struct Case {
        std::uint8_t Start, Current;
    };
    // Starts 0 and 5 lie outside the ids 1 to 4 and fall back to field 1.
    for (const Case c : {Case{3, 3}, Case{1, 1}, Case{0, 1}, Case{5, 1}}) {
        SCOPED_TRACE("start " + std::to_string(c.Start));
        pc::Headless_Backend backend;
        Ring_Form form;
        form.File.Assign("FILE.EXE");
        form.Description.Assign("Zmodem");
        const Run_Result r = Run_Form(backend, form, c.Start, Keys({Key::Esc}));
        EXPECT_EQ(r.Exit, 0);
        EXPECT_EQ(r.Code, Form_Result::Abandoned);
        // Nothing in the body disposes of the form, so its table and fields can still be read once
        // the program has ended.
        EXPECT_EQ(Form_Directory.Table->CurrentField, c.Current);
        EXPECT_EQ(Cells(backend, 20, 6, 12), "FILE.EXE    ");
        EXPECT_EQ(Cells(backend, 20, 7, 31), "Zmodem" + std::string(25, ' '));
        for (std::uint8_t id = 1; id <= 4; ++id) {
            // The width comes from the picture, so the check covers the blank cells behind the
            // text as well: 1, 12, 31 and 43 cells for the four fields.
            const int width = Field_Of(id).Picture.Size();
            EXPECT_TRUE(All_Attributes(backend, 20, form.Y[id], width, id == c.Current ? Active_Attr : Field_Attr))
                << "field " << int(id);
        }
        const FormField& f = Field_Of(c.Current);
        EXPECT_EQ(backend.Last_Frame().Cursor_Column, f.CursorColumn);
        EXPECT_EQ(backend.Last_Frame().Cursor_Row, f.Y);
    }
}

// Editing in one field: the field 2 of the ring (12 "*" at column 20), ended
// with F10, which stores it.
TEST(Edit_Fields, EditingKeysChangeTextAndCursorWithinTheField) {
    // Pos counts from 1 and is the cursor position after the script. Beeps defaults to 0, so a
    // case that doesn't give it also asserts that its keys are ignored silently.
    struct Case {
        const char* Name;
        std::string Before;
        std::vector<Input> Script;
        std::string After;
        int Pos;
        int Beeps = 0;
    };
    // Exactly as long as the field's picture, so no position is free for an insertion.
    const std::string full = "ABCDEFGHIJKL";
    // A field is entered with the cursor behind its text, or on the last position when it is full:
    // ABC starts at 4, the twelve letters at 12. On position 12 the cursor has nowhere to go, so
    // in overtype mode X replaces L and Y then replaces X. In insert mode a full field refuses
    // each character with a beep. Code 255 in the last case reaches the form as an extended key
    // with scan code 127, not as a typed character.
    const Case cases[] = {
        {"insert before the first", "ABC", Keys({Key::Home, 'X'}), "XABC", 2},
        {"insert on the B", "ABC", Keys({Key::Home, Key::Right, 'X'}), "AXBC", 3},
        {"insert on the C", "ABC", Keys({Key::Home, Key::Right, Key::Right, 'X'}), "ABXC", 4},
        {"insert behind the text", "ABC", Keys({'X'}), "ABCX", 5},
        {"insert into an empty field", "", Keys({'X'}), "X", 2},
        {"insert fills the last position", "ABCDEFGHIJK", Keys({'X'}), "ABCDEFGHIJKX", 12},
        {"insert into a full field", full, Keys({Key::Home, 'X', 'Y'}), full, 1, 2},
        {"overtype on the A", "ABC", Keys({Key::Ins, Key::Home, 'X'}), "XBC", 2},
        {"overtype on the B", "ABC", Keys({Key::Ins, Key::Home, Key::Right, 'X'}), "AXC", 3},
        {"overtype behind the text", "ABC", Keys({Key::Ins, 'X'}), "ABCX", 5},
        {"overtype the last position", full, Keys({Key::Ins, 'X', 'Y'}), "ABCDEFGHIJKY", 12},
        {"overtype a full field from the start", full, Keys({Key::Ins, Key::Home, 'X'}), "XBCDEFGHIJKL", 2},
        {"right on an empty field", "", Keys({Key::Right}), "", 1},
        {"right stops behind the text", "ABC", Keys({Key::Home, Key::Right, Key::Right, Key::Right, Key::Right,
                                                     Key::Right}),
         "ABC", 4},
        {"right stops on the last position", full, Keys({Key::Home, Key::End, Key::Right}), full, 12},
        {"left stops on the first", "ABC", Keys({Key::Left, Key::Left, Key::Left, Key::Left, Key::Left}), "ABC",
         1},
        {"home", "ABC", Keys({Key::Home}), "ABC", 1},
        {"end goes behind the text", "ABC", Keys({Key::Home, Key::End}), "ABC", 4},
        {"backspace behind the text", "ABC", Keys({Key::Backspace}), "AB", 3},
        {"backspace in the middle", "ABC", Keys({Key::Home, Key::Right, Key::Right, Key::Backspace}), "AC", 2},
        {"backspace on the first", "ABC", Keys({Key::Home, Key::Backspace}), "ABC", 1},
        {"del does nothing", "ABC", Keys({Key::Home, Key::Del}), "ABC", 1},
        {"F1 types 187", "", Keys({Key::F1}), "\xBB", 2},
        {"control characters and 255 do nothing", "AB", Keys({1, 31, 255}), "AB", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        pc::Headless_Backend backend;
        Ring_Form form;
        form.File.Assign(c.Before);
        // Declare switches the beep off, so the hook has to switch it on again for the beep count
        // to mean anything.
        const Run_Result r =
            Run_Form(backend, form, 2, c.Script + Keys({Key::F10}), [] { Set_Beep(true); });
        EXPECT_EQ(r.Exit, 0);
        EXPECT_EQ(r.Code, Form_Result::Save);
        EXPECT_EQ(form.File.Str(), c.After);
        const FormField& f = Field_Of(2);
        EXPECT_EQ(f.CursorPos, c.Pos);
        // Column 20 is position 1, hence the - 1: position 5 is column 24. This holds because the
        // picture has no literals.
        EXPECT_EQ(f.CursorColumn, 20 + c.Pos - 1);
        EXPECT_EQ(backend.Last_Frame().Cursor_Column, f.CursorColumn);
        // The padding is 12 less the length of After, so a case whose After is longer than the
        // field would make the count wrap round to a huge number.
        EXPECT_EQ(Cells(backend, 20, 6, 12), c.After + std::string(12 - c.After.size(), ' '));
        EXPECT_EQ(Beeps(backend), c.Beeps);
    }
}

// Characters typed or pasted whose code is that of a key the run acts on
// (an extended key or the mouse) are dropped; every other one types. Each
// case types a, the character and y after Home in a field holding xy, then
// F10: a dropped character leaves "ayxy"; acted on as its key it would move
// the cursor or the field, end the run, or take the y as its question's answer.
TEST(Edit_Fields, TypedCharactersNeverActAsTheKeysThatShareTheirCode) {
    struct Case {
        const char* Name;
        std::uint8_t Typed;
        bool Types;
    };
    // The blank after each hex escape also ends it. Without it, the compiler would take following
    // characters such as the F10 after \xC4 as more hex digits.
    const Case cases[] = {
        {"\x84 right button", 0x84, false}, {"\xC4 F10", 0xC4, false},    {"\xA0 Alt-D", 0xA0, false},
        {"\x9E Alt-A", 0x9E, false},        {"\x80 mouse up", 0x80, false}, {"\x81 mouse down", 0x81, false},
        {"\x82 mouse left", 0x82, false},   {"\x83 mouse right", 0x83, false},
        {"\x85 left button", 0x85, false},  {"\x8F Shift-Tab", 0x8F, false}, {"\xC7 Home", 0xC7, false},
        {"\xC8 Up", 0xC8, false},           {"\xC9 PgUp", 0xC9, false},      {"\xCB Left", 0xCB, false},
        {"\xCD Right", 0xCD, false},        {"\xCF End", 0xCF, false},       {"\xD0 Down", 0xD0, false},
        {"\xD1 PgDn", 0xD1, false},         {"\xD2 Ins", 0xD2, false},       {"\xD3 Del", 0xD3, false},
        {"\xF3 Ctrl-Left", 0xF3, false},    {"\xF4 Ctrl-Right", 0xF4, false},
        {"\xE1 no key", 0xE1, true},        {"\xAB no key", 0xAB, true},     {"\xB0 no key", 0xB0, true},
        {"\xA5 no key", 0xA5, true},        {"\xBB F1, no action", 0xBB, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        pc::Headless_Backend backend;
        Ring_Form form;
        form.Description.Assign("xy");
        // The character under test goes in through Byte. Keys would turn the same code into the
        // key itself, and the test would then press the key it means to tell apart. The y behind
        // it shows whether a question was opened, since a question would swallow it.
        const Run_Result r = Run_Form(backend, form, 3,
                                      Keys({Key::Home, 'a'}) + std::vector{Byte(c.Typed)} + Keys({'y', Key::F10}));
        EXPECT_EQ(r.Exit, 0);
        EXPECT_EQ(r.Code, Form_Result::Save);
        // Inserted at the start of xy, the three characters give a, the character, y, x, y with
        // the cursor on 4. Without the middle one it is ayxy with the cursor on 3. The std::string
        // around "a" is needed, as adding a char to a literal would only move a pointer.
        EXPECT_EQ(form.Description.Str(), c.Types ? std::string("a") + char(c.Typed) + "yxy" : "ayxy");
        // Fields 2 and 4 are the neighbours of field 3. Had the character acted as a moving key,
        // the y would have been stored in one of them.
        EXPECT_EQ(form.File.Str(), "");
        EXPECT_EQ(form.Command.Str(), "");
        EXPECT_EQ(Field_Of(3).CursorPos, c.Types ? 4 : 3);
    }
}

// Such a character is said, not dropped unsaid: a silent form shows one note
// on the prompt row, the character first, until the next key (a move of the
// mouse leaves it), and then gives the row back as the caller left it; a
// form that beeps beeps and leaves the row alone. The script types a, é
// (the mouse moved left), moves the mouse up (to field 2), types ä (the
// right button) and b, and saves (the move waits out the beep, which would
// otherwise let it come before the pointer is parked again).
TEST(Edit_Fields, ACharacterTheFormCannotTakeIsSaid) {
    // The caller's own row differs from both a blank row and the note, so a row that is merely
    // cleared doesn't pass for one given back.
    const std::string caller_row = Center_Text("what the caller shows on the prompt row", 80, ' ').Str();
    auto centred = [](const std::string& text) { return Center_Text(text, 80, ' ').Str(); };
    for (const bool beep : {false, true}) {
        SCOPED_TRACE(beep ? "beep on" : "silent");
        pc::Headless_Backend backend;
        Ring_Form form;
        // The refused characters go in as Byte, the mouse as a real pointer move. The 500 ms are
        // virtual time, counted from the input before.
        const Run_Result r = Run_Form(backend, form, 3,
                                      Keys({'a'}) + std::vector{Byte(0x82), After(500, Move(0, -1)), Byte(0x84)} +
                                          Keys({'b', Key::F10}),
                                      [&] {
                                          Set_Beep(beep);
                                          // Colours 7 on 0 give attribute 0x07, which the last
                                          // check looks for to show that the colours come back
                                          // along with the characters.
                                          Write_At(1, 24, 7, 0, caller_row);
                                          Record_Key_Moments(backend);
                                      });
        EXPECT_EQ(r.Code, Form_Result::Save);
        EXPECT_EQ(form.Description.Str(), "a");
        EXPECT_EQ(form.File.Str(), "b");
        // A moment holds the frame shown while the loop waited for that key, before the key takes
        // effect. The result of an input is therefore seen in the moment after it: the note for
        // \x82 in seen[1], the one for \x84 in seen[2], the restored row in seen[3].
        const std::vector<Key_Moment>& seen = Key_Moments();
        ASSERT_EQ(seen.size(), 4u);  // a, the mouse up, b, F10: the refused ones give no key code
        EXPECT_EQ(seen[1].Code, Key::Mouse_Up);
        EXPECT_EQ(seen[0].Row_Text(24), caller_row);
        EXPECT_EQ(seen[1].Row_Text(24), beep ? caller_row : centred("\x82 cannot be typed here"));
        EXPECT_EQ(seen[2].Row_Text(24), beep ? caller_row : centred("\x84 cannot be typed here"));
        if (!beep) {
            // The note is 22 characters long, so 29 blanks lead and column 30 holds the refused
            // character itself.
            EXPECT_EQ(seen[2].Attribute(30, 24), Prompt_Attr);
            EXPECT_EQ(seen[2].Cursor_Row, 6) << "the cursor stays in its field";
        }
        EXPECT_EQ(seen[3].Row_Text(24), caller_row);
        EXPECT_EQ(seen[3].Attribute(30, 24), 0x07);
        EXPECT_EQ(Beeps(backend), beep ? 2 : 0);
    }
}

// The caller says how else the character goes in.
TEST(Edit_Fields, TheCallersNoteFollowsTheRefusedCharacter) {
    pc::Headless_Backend backend;
    Ring_Form form;
    // The refused character gives no key code and so no moment. The one moment recorded is that of
    // the Esc, whose frame still shows the note.
    Run_Form(backend, form, 3, std::vector{Byte(0xC4)} + Keys({Key::Esc}), [&] {
        // The note is put straight behind the character, so it has to bring its own leading blank.
        Set_Refused_Note(" cannot be typed here; protedit --import takes it");
        Record_Key_Moments(backend);
    });
    ASSERT_EQ(Key_Moments().size(), 1u);
    EXPECT_EQ(Key_Moments()[0].Row_Text(24),
              Center_Text("\xC4 cannot be typed here; protedit --import takes it", 80, ' ').Str());
}

// Of ##-## in columns 20 to 24, the hyphen takes column 22 but no cursor position. Positions 1 to
// 4 are thus columns 20, 21, 23 and 24, and the stored text leaves the hyphen out: 12 and a typed
// 3 give 123.
TEST(Edit_Fields, CursorSkipsLiteralsOfThePicture) {
    struct Case {
        const char* Name;
        std::vector<Input> Script;
        std::string After;
        int Pos, Column;
    };
    const Case cases[] = {
        {"typing across the hyphen", Keys({'3'}), "123", 4, 24},
        {"left over the hyphen", Keys({Key::Left}), "12", 2, 21},
        {"home", Keys({Key::Home}), "12", 1, 20},
        {"right back over the hyphen", Keys({Key::Home, Key::Right, Key::Right}), "12", 3, 23},
        {"backspace over the hyphen", Keys({'3', Key::Backspace}), "12", 3, 23},
        {"letters refused", Keys({'x'}), "12", 3, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        pc::Headless_Backend backend;
        // Declared outside the body, because the form stores into it on F10 and the checks read it
        // after the program has ended.
        CountedString<5> target("12");
        Feed(backend, c.Script + Keys({Key::F10}));
        const int code = Run_Body(backend, [&] {
            Create_Fields(1);
            // A form of one field names itself as its neighbour in all four directions.
            Add_Field(1, 1, 1, 1, 1, 20, 3);
            Add_Text_Field(1, target, "##-##");
            Edit_Fields(1);
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(target.Str(), c.After);
        EXPECT_EQ(Field_Of(1).CursorPos, c.Pos);
        EXPECT_EQ(Field_Of(1).CursorColumn, c.Column);
    }
}

// The key field: one "@" position always holding one character.
TEST(Edit_Fields, OnePositionFieldReplacesItsCharacter) {
    struct Case {
        const char* Name;
        std::vector<Input> Script;
        std::string After;
    };
    // The @ turns b into B, takes the hyphen, and refuses digits and the character F1 gives, which
    // a * accepts. Typing replaces the character even in insert mode, where a longer field that is
    // full would refuse it. Backspace and Del leave the A, so the field does not become empty.
    const Case cases[] = {
        {"insert mode", Keys({'b'}), "B"},
        {"overtype mode", Keys({Key::Ins, 'c'}), "C"},
        {"twice", Keys({'b', 'x'}), "X"},
        {"backspace", Keys({Key::Backspace}), "A"},
        {"del", Keys({Key::Del}), "A"},
        {"cursor keys", Keys({Key::Right, Key::Left, Key::End, Key::Home, '-'}), "-"},
        {"digit refused", Keys({'7'}), "A"},
        {"F1 refused", Keys({Key::F1}), "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        pc::Headless_Backend backend;
        Ring_Form form;
        form.Key.Assign("A");
        const Run_Result r = Run_Form(backend, form, 1, c.Script + Keys({Key::F10}));
        EXPECT_EQ(r.Code, Form_Result::Save);
        EXPECT_EQ(form.Key.Str(), c.After);
        // With a single position the cursor has no other place to be, whatever was typed or
        // pressed.
        EXPECT_EQ(Field_Of(1).CursorPos, 1);
        EXPECT_EQ(Field_Of(1).CursorColumn, 20);
    }
}

// From field 2, after typing Z, each moving key goes to the neighbour of its
// own kind; the fixture points that neighbour at field 4 and the other three
// at field 3.
TEST(Edit_Fields, MovingKeysStoreTheFieldLeftAndGoToTheirNeighbour) {
    // The members follow the order in which Add_Field takes its neighbours.
    enum Member { Up, Down, Left, Right };
    struct Case {
        const char* Name;
        std::uint8_t Key;
        Member Via;
    };
    const Case cases[] = {
        {"Tab", Key::Tab, Right},
        {"Enter", Key::Enter, Right},
        {"mouse right", Key::Mouse_Right, Right},
        {"left button", Key::Left_Button, Right},
        {"Ctrl-Right", Key::Ctrl_Right, Right},
        {"Shift-Tab", Key::Shift_Tab, Left},
        {"mouse left", Key::Mouse_Left, Left},
        {"Ctrl-Left", Key::Ctrl_Left, Left},
        {"Up", Key::Up, Up},
        {"mouse up", Key::Mouse_Up, Up},
        {"Down", Key::Down, Down},
        {"mouse down", Key::Mouse_Down, Down},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        pc::Headless_Backend backend;
        Ring_Form form;
        form.File.Assign("AB");
        form.Command.Assign("cmd");
        // Gives 4 for the direction under test and 3 for the others. For Tab, which goes by Right,
        // field 2 is declared with 3, 3, 3, 4, so a key that follows the wrong link ends in field
        // 3 and fails.
        const auto to = [&](Member m) -> std::uint8_t { return c.Via == m ? 4 : 3; };
        // The run ends with Esc, which does not store the current field. ABZ in File can therefore
        // only come from the move itself. Declaring field 2 again changes its links but keeps the
        // text Declare tied to it.
        const Run_Result r = Run_Form(backend, form, 2, Keys({'Z', c.Key, Key::Esc}),
                                      [&] { Add_Field(2, to(Up), to(Down), to(Left), to(Right), 20, 6); });
        EXPECT_EQ(r.Exit, 0);
        EXPECT_EQ(r.Code, Form_Result::Abandoned);
        EXPECT_EQ(Form_Directory.Table->CurrentField, 4);
        EXPECT_EQ(form.File.Str(), "ABZ") << "the field left behind is stored";
        EXPECT_EQ(Cells(backend, 20, 6, 12), "ABZ" + std::string(9, ' '));
        EXPECT_TRUE(All_Attributes(backend, 20, 6, 12, Field_Attr));
        EXPECT_TRUE(All_Attributes(backend, 20, 8, 43, Active_Attr));
        EXPECT_TRUE(All_Attributes(backend, 20, 7, 31, Field_Attr));
        EXPECT_EQ(backend.Last_Frame().Cursor_Column, 23);  // behind "cmd"
        EXPECT_EQ(backend.Last_Frame().Cursor_Row, 8);
    }
}

TEST(Edit_Fields, NeighbourZeroLeavesTheCursorInItsField) {
    pc::Headless_Backend backend;
    Ring_Form form;
    // The right neighbour is 0, so Tab has no target. Field 2 stays current with its cursor behind
    // the Z, and the Y lands there: ZY.
    const Run_Result r =
        Run_Form(backend, form, 2, Keys({'Z', Key::Tab, 'Y', Key::F10}), [] { Add_Field(2, 1, 1, 1, 0, 20, 6); });
    EXPECT_EQ(r.Code, Form_Result::Save);
    EXPECT_EQ(Form_Directory.Table->CurrentField, 2);
    EXPECT_EQ(form.File.Str(), "ZY");
}

TEST(Edit_Fields, EachFieldKeepsItsCursorPosition) {
    pc::Headless_Backend backend;
    Ring_Form form;
    form.File.Assign("ABC");
    form.Description.Assign("desc");
    // Field 2 is left at position 2 and field 3 at position 1. On the way back X goes in before
    // the B and Y before the d. If entering a field put the cursor behind its text again, the
    // results would be ABCX and descY.
    const Run_Result r = Run_Form(
        backend, form, 2,
        Keys({Key::Home, Key::Right, Key::Tab, Key::Home, Key::Shift_Tab, 'X', Key::Tab, 'Y', Key::F10}));
    EXPECT_EQ(r.Code, Form_Result::Save);
    EXPECT_EQ(form.File.Str(), "AXBC");
    EXPECT_EQ(form.Description.Str(), "Ydesc");
}

TEST(Edit_Fields, EscapeEndsAtOnceWithoutStoringTheCurrentField) {
    for (const std::uint8_t key : {Key::Esc, Key::Right_Button}) {
        // The cast makes the trace print a number; a std::uint8_t would be printed as a character.
        SCOPED_TRACE(int(key));
        pc::Headless_Backend backend;
        Ring_Form form;
        form.File.Assign("old");
        // The k is stored by the Tab that leaves field 1. NEW is typed into field 2 and shown
        // there, but Esc or the right button ends the run before it reaches the string.
        const Run_Result r = Run_Form(backend, form, 1, Keys({'k', Key::Tab, 'N', 'E', 'W', key, 'Q', Key::F10}));
        EXPECT_EQ(r.Exit, 0);
        EXPECT_EQ(r.Code, Form_Result::Abandoned);
        EXPECT_EQ(form.Key.Str(), "K") << "the field left earlier was stored";
        EXPECT_EQ(form.File.Str(), "old");
        EXPECT_EQ(Cells(backend, 20, 6, 12), "oldNEW" + std::string(6, ' '));
        // The two are Q and F10. An extended key arrives as a zero and a scan code, which
        // Unread_Keys counts as one keystroke.
        EXPECT_EQ(Unread_Keys(backend), 2) << "the run reads nothing after the Esc";
    }
}

TEST(Edit_Fields, EscapeIsRefusedWhenItDoesNotExit) {
    for (const std::uint8_t key : {Key::Esc, Key::Right_Button}) {
        SCOPED_TRACE(int(key));
        pc::Headless_Backend backend;
        Ring_Form form;
        // The hook reverses the Esc setting Declare has made. The refused key costs one beep and
        // changes nothing else: b goes in right behind a, and F10 still saves.
        const Run_Result r =
            Run_Form(backend, form, 2, Keys({'a', key, 'b', Key::F10}), [] {
                Set_Esc_Exit(false);
                Set_Beep(true);
            });
        EXPECT_EQ(r.Code, Form_Result::Save);
        EXPECT_EQ(form.File.Str(), "ab");
        EXPECT_EQ(Beeps(backend), 1);
    }
}

TEST(Edit_Fields, EndingKeysStoreTheCurrentFieldMidText) {
    struct Case {
        const char* Name;
        std::uint8_t Key;
        std::uint8_t Result;
    };
    const Case cases[] = {
        {"F10", Key::F10, Form_Result::Save},
        {"PgDn", Key::PgDn, Form_Result::Next},
        {"PgUp", Key::PgUp, Form_Result::Previous},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        pc::Headless_Backend backend;
        Ring_Form form;
        form.Description.Assign("Hello");
        // Home and Right put the cursor on position 2, so X lands before the e. The ending key is
        // pressed with the cursor still inside the text, and the Q stays unread because the run is
        // over.
        const Run_Result r = Run_Form(backend, form, 3, Keys({Key::Home, Key::Right, 'X', c.Key, 'Q'}));
        EXPECT_EQ(r.Exit, 0);
        EXPECT_EQ(r.Code, c.Result);
        EXPECT_EQ(form.Description.Str(), "HXello");
        EXPECT_TRUE(All_Attributes(backend, 20, 7, 31, Active_Attr)) << "still drawn as the active field";
        EXPECT_EQ(Unread_Keys(backend), 1);
    }
}

TEST(Edit_Fields, FinishKeyIsTestedBeforeTheKeyTable) {
    pc::Headless_Backend backend;
    Ring_Form form;
    // In its usual role Tab would store the field and move on to field 3. As the finish key it
    // ends the run with the code of F10, and field 2 is still current.
    const Run_Result r =
        Run_Form(backend, form, 2, Keys({'a', Key::Tab}), [] { Form_Directory.Table->FinishKey = Key::Tab; });
    EXPECT_EQ(r.Code, Form_Result::Save);
    EXPECT_EQ(Form_Directory.Table->CurrentField, 2);
    EXPECT_EQ(form.File.Str(), "a");
}

TEST(Edit_Fields, QuestionsAnsweredYesEndTheRun) {
    struct Case {
        const char* Name;
        std::uint8_t Key;
        char Answer;
        std::uint8_t Result;
    };
    const Case cases[] = {
        {"Alt-A y", Key::Alt_A, 'y', Form_Result::Add},
        {"Alt-A Y", Key::Alt_A, 'Y', Form_Result::Add},
        {"Alt-D y", Key::Alt_D, 'y', Form_Result::Delete},
        {"Alt-D Y", Key::Alt_D, 'Y', Form_Result::Delete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        pc::Headless_Backend backend;
        Ring_Form form;
        // The answer is taken by the question and is not typed into the field, so Command ends as
        // cmd, not cmdy. The cast is there because Keys takes std::uint8_t and a braced list
        // allows no narrowing from a char variable.
        const Run_Result r = Run_Form(backend, form, 4, Keys({'c', 'm', 'd', c.Key, std::uint8_t(c.Answer)}));
        EXPECT_EQ(r.Exit, 0);
        EXPECT_EQ(r.Code, c.Result);
        EXPECT_EQ(form.Command.Str(), "cmd") << "the current field is stored";
    }
}

TEST(Edit_Fields, QuestionShowsCentredAndTheRowComesBackCellForCell) {
    struct Case {
        const char* Name;
        std::uint8_t Key;
        Input Answer;
        std::string Question;
        int Column;
    };
    const std::string& add = Add_Question;
    const std::string& del = Delete_Question;
    // Anything but y or Y declines here, including Enter, both buttons and Esc, which answers the
    // question instead of ending the run. The columns follow from centring in 80: a question of 52
    // characters has 14 blanks before it and starts in 15, one of 50 starts in 16.
    const Case cases[] = {
        {"Alt-A n", Key::Alt_A, Ch('n'), add, 15},
        {"Alt-A Enter", Key::Alt_A, Ch('\r'), add, 15},
        {"Alt-A left button", Key::Alt_A, Code(Key::Left_Button), add, 15},
        {"Alt-D N", Key::Alt_D, Ch('N'), del, 16},
        {"Alt-D right button", Key::Alt_D, Code(Key::Right_Button), del, 16},
        {"Alt-D Esc", Key::Alt_D, Ch('\x1B'), del, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        pc::Headless_Backend backend;
        Ring_Form form;
        form.File.Assign("ABC");
        // A row of changing characters and colours under the question.
        std::vector<std::uint8_t> row_before;
        // Builds the expected cells in the order of screen memory, character then attribute. Codes
        // run from 101 to 180 and the colours change from column to column, so a row restored
        // shifted or in one colour is noticed. The body paints the row by the same formulas; keep
        // the two in step.
        for (int col = 1; col <= 80; ++col) {
            row_before.push_back(static_cast<std::uint8_t>(col + 100));
            row_before.push_back(Make_Attribute(static_cast<std::uint8_t>(col % 16), static_cast<std::uint8_t>(col / 16)));
        }
        // Home and Right leave the cursor on position 2 before the question. The X fed after the
        // answer then shows by AXBC that the position survived it.
        Feed(backend, Keys({Key::Home, Key::Right, c.Key}));
        Feed(backend, c.Answer);
        Feed(backend, Keys({'X', Key::F10}));
        Run_Result r;
        r.Exit = Run_Body(backend, [&] {
            for (int col = 1; col <= 80; ++col)
                Write_At(static_cast<std::uint8_t>(col), 24, static_cast<std::uint8_t>(col % 16),
                         static_cast<std::uint8_t>(col / 16), std::string(1, static_cast<char>(col + 100)));
            Record_Key_Moments(backend);
            form.Declare();
            r.Code = Edit_Fields(2);
        });
        EXPECT_EQ(r.Exit, 0);
        EXPECT_EQ(r.Code, Form_Result::Save);
        EXPECT_EQ(form.File.Str(), "AXBC") << "the run goes on with the cursor where it was";
        EXPECT_EQ(Row_Cells(backend, 24), row_before);
        // Home, Right, the question key, then the answer, read with the question shown.
        ASSERT_GE(Key_Moments().size(), 4u);
        // Moments are counted from 0, so index 3 is the fourth key code, the answer. Its frame is
        // the one shown while the question waited.
        const Key_Moment& asked = Key_Moments()[3];
        // The question must fill out the full row: for Alt-A, 14 blanks, 52 characters and 14
        // blanks make 80, with nothing left of the pattern underneath.
        EXPECT_EQ(asked.Row_Text(24), std::string(c.Column - 1, ' ') + c.Question +
                                          std::string(80 - (c.Column - 1) - c.Question.size(), ' '));
        for (int col = 1; col <= 80; ++col) EXPECT_EQ(asked.Attribute(col, 24), Prompt_Attr) << col;
        // Position 2 of a field that starts in column 20.
        EXPECT_EQ(asked.Cursor_Column, 21) << "the cursor stays in the field";
        EXPECT_EQ(asked.Cursor_Row, 6);
    }
}

// The engine has no questions of its own: it asks what the caller declared,
// and a form declared without them asks on a blank row.
TEST(Edit_Fields, QuestionsAreTheCallersOwn) {
    struct Case {
        const char* Name;
        bool Declared;
        std::uint8_t Key;
        std::string Shown;  // the prompt row, trailing blanks cut
        std::uint8_t Result;
    };
    // The trailing blank counts in the centring: 8 characters leave 72, so 36 blanks lead, and 11
    // leave 69, of which the smaller half, 34, leads.
    const Case cases[] = {
        {"Alt-A, declared", true, Key::Alt_A, std::string(36, ' ') + "Add it?", Form_Result::Add},
        {"Alt-D, declared", true, Key::Alt_D, std::string(34, ' ') + "Drop this?", Form_Result::Delete},
        {"Alt-D, none declared", false, Key::Alt_D, "", Form_Result::Delete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        pc::Headless_Backend backend;
        Ring_Form form;
        Feed(backend, Keys({c.Key, 'y'}));
        Run_Result r;
        r.Exit = Run_Body(backend, [&] {
            Record_Key_Moments(backend);
            form.Declare();
            // Comes after Declare, which has already set the protocol editor's questions, and
            // replaces them.
            Set_Questions(c.Declared ? "Add it? " : "", c.Declared ? "Drop this? " : "");
            r.Code = Edit_Fields(1);
        });
        EXPECT_EQ(r.Exit, 0);
        EXPECT_EQ(r.Code, c.Result);
        ASSERT_EQ(Key_Moments().size(), 2u);
        std::string shown = Key_Moments()[1].Row_Text(24);
        // On a row of blanks find_last_not_of returns npos, and adding 1 wraps it to 0, so the
        // whole string is erased.
        shown.erase(shown.find_last_not_of(' ') + 1);
        EXPECT_EQ(shown, c.Shown);
        // The prompt colour shows that the form was asking even where there is no text to see.
        EXPECT_EQ(Key_Moments()[1].Attribute(1, 24), Prompt_Attr);
    }
}

TEST(Edit_Fields, InsSwitchesBetweenUnderlineAndBlockCursor) {
    struct Case {
        const char* Name;
        std::vector<Input> Script;
        bool Insert;
        int Start, End;
    };
    const Case cases[] = {
        {"run starts in insert mode", {}, true, 6, 7},
        {"Ins once", Keys({Key::Ins}), false, 0, 7},
        {"Ins twice", Keys({Key::Ins, Key::Ins}), true, 6, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        pc::Headless_Backend backend;
        Ring_Form form;
        const Run_Result r = Run_Form(backend, form, 2, c.Script + Keys({Key::F10}));
        EXPECT_EQ(r.Code, Form_Result::Save);
        EXPECT_EQ(Form_Directory.Table->InsertMode, c.Insert);
        EXPECT_EQ(pc::peek::Cursor_Start_Line(), c.Start);
        EXPECT_EQ(pc::peek::Cursor_End_Line(), c.End);
    }
}

TEST(Edit_Fields, SecondRunKeepsTextsCursorsAndModeUntilDispose) {
    pc::Headless_Backend backend;
    Ring_Form form;
    form.File.Assign("ABC");
    // Leaves field 2 with the cursor on position 2 and overtype on, then ends the run from field
    // 3. Both scripts wait in one queue, and the second run goes on reading where the first
    // stopped.
    Feed(backend, Keys({Key::Home, Key::Right, Key::Ins, Key::Tab, Key::PgDn}));  // first run
    Feed(backend, Keys({'X', Key::F10}));                                          // second run
    std::uint8_t first = 0, second = 0;
    int start_line = -1;
    const int code = Run_Body(backend, [&] {
        form.Declare();
        first = Edit_Fields(2);
        // The form edits its own copy of the text. This assignment does not reach it, and F10 in
        // the second run writes the kept ABC, now AXC, over it.
        form.File.Assign("changed behind the form's back");
        second = Edit_Fields(2);
        start_line = pc::peek::Cursor_Start_Line();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(first, Form_Result::Next);
    EXPECT_EQ(second, Form_Result::Save);
    EXPECT_EQ(form.File.Str(), "AXC") << "overtype on position 2 of the kept text";
    EXPECT_EQ(start_line, 0);
}

}  // namespace

namespace {

// The change hook hears of every key that changed the text of the field
// being edited, and of no other.
int Changes_Heard = 0;
void Hear_Change() { ++Changes_Heard; }

TEST(Edit_Fields, TheChangeHookHearsEachKeyThatChangedTheText) {
    struct Case {
        const char* Name;
        std::vector<Input> Script;
        int Heard;
    };
    // The field starts as ABC with the cursor behind it. The runs end with Esc, which stores
    // nothing, so the two changes of the first case are heard as the keys are typed and not when a
    // field is stored. In the last case the x goes into field 3, which shows that the hook follows
    // the cursor to another field.
    const std::vector<Case> cases = {
        {"typed", Keys({'a', 'b'}), 2},
        {"rubbed out", Keys({Key::Backspace}), 1},
        {"moves only", Keys({Key::Home, Key::Right, Key::Tab, Key::Shift_Tab, Key::End}), 0},
        {"Backspace at the start", Keys({Key::Home, Key::Backspace}), 0},
        {"a character the picture refuses", Keys({Key::Tab, Key::Shift_Tab, 0x01}), 0},
        {"typed after a move", Keys({Key::Tab, 'x'}), 1},
    };
    for (const Case& c : cases) {
        pc::Headless_Backend backend;
        Ring_Form form;
        form.File.Assign("ABC");
        Changes_Heard = 0;
        const Run_Result r = Run_Form(backend, form, 2, c.Script + Keys({Key::Esc}), [] { Set_Change_Hook(Hear_Change); });
        EXPECT_EQ(r.Code, Form_Result::Abandoned) << c.Name;
        EXPECT_EQ(Changes_Heard, c.Heard) << c.Name;
    }
}

}  // namespace
