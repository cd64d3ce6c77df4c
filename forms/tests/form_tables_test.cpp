// Declaring and releasing a form, and the fatal report of its misuse.
#include <gtest/gtest.h>

#include <string>

#include "forms/tests/form_harness.h"
#include "pc/machine.h"

using namespace console;
using namespace forms;
using namespace form_test;

namespace {

// Runs the form engine inside a simulated machine and checks its exit code, screen cells, keys,
// clock, tones and free heap. The tests share one path: a headless backend is given its input,
// Run_Body runs a body as a program on it, and the backend is inspected afterwards. Bodies declare
// forms through Declare or the form calls and reach the table through Form_Directory. Expectations
// inside a body run only if the program gets that far, so the exit code checked after it reveals
// an early end. Some_Text sits at namespace scope because bound fields refer to it after Declare
// has returned.
CountedString<12> Some_Text;

// A form of n fields stacked in column 10 from row 5, each bound to Some_Text.
void Declare(std::uint8_t n) {
    // Must come first: Add_Field reports error 14 without a table and error 3 without fields. An n
    // outside 1 to 4 ends the program here, so the 8-bit id below cannot wrap.
    Create_Fields(n);
    for (std::uint8_t id = 1; id <= n; ++id) {
        // All four neighbours are the field's own id, which is within the form for every n.
        Add_Field(id, id, id, id, id, 10, static_cast<std::uint8_t>(4 + id));
        // Follows Add_Field because binding works out the cursor column from the field's X, which
        // must already be set.
        Add_Text_Field(id, Some_Text, "************");
    }
}

// Body is a plain function pointer, so a case's lambda can capture nothing. Message is the exact
// text expected from column 1; its length also decides where the untouched part of the row begins.
struct Misuse_Case {
    const char* Name;
    void (*Body)();
    std::string Message;
};

TEST(Form_Misuse, EachEndsWithItsMessageOnRow12AndExitCode10) {
    // The heap cases rest on 52 bytes for the table and 342 for each field. With 52 + 2 * 342 +
    // 300 = 1036 bytes free, the table and two fields fit and leave 300, so the third field is the
    // one reported.
    const Misuse_Case cases[] = {
        {"Create_Fields(0)", [] { Create_Fields(0); },
         "Error 1: Invalid value of 0 in Create_Fields with a MaxInputFields of 4"},
        {"Create_Fields(5)", [] { Create_Fields(5); },
         "Error 1: Invalid value of 5 in Create_Fields with a MaxInputFields of 4"},
        {"Add_Field before any table", [] { Add_Field(1, 1, 1, 1, 1, 10, 10); },
         "Error 14 : call Create_Tables or Create_Fields first"},
        {"Set_Colours before any table", [] { Set_Colours(1, 2, 3, 4, 5, 6); },
         "Error 14 : call Create_Tables or Create_Fields first"},
        {"Set_Esc_Exit before any table", [] { Set_Esc_Exit(false); },
         "Error 14 : call Create_Tables or Create_Fields first"},
        {"Set_Questions before any table", [] { Set_Questions("Add? ", "Delete? "); },
         "Error 14 : call Create_Tables or Create_Fields first"},
        {"Set_Refused_Note before any table", [] { Set_Refused_Note(" is refused"); },
         "Error 14 : call Create_Tables or Create_Fields first"},
        {"Dispose_fields before any table", [] { Dispose_fields(); },
         "Error 14 : call Create_Tables or Create_Fields first"},
        {"Show_All_Fields before any table", [] { Show_All_Fields(); },
         "Error 14 : call Create_Tables or Create_Fields first"},
        {"Edit_Fields before any table", [] { Edit_Fields(1); },
         "Error 14 : call Create_Tables or Create_Fields first"},
        {"Add_Field after Dispose_fields",
         [] {
             // Dispose_fields releases the fields but keeps the table, so later calls get error 3
             // (no fields) and not error 14 (no table).
             Declare(2);
             Dispose_fields();
             Add_Field(1, 1, 1, 1, 1, 10, 10);
         },
         "Error 3 : Field operation not allowed before before Create_Fields"},
        {"Edit_Fields after Dispose_fields",
         [] {
             Declare(1);
             Dispose_fields();
             Edit_Fields(1);
         },
         "Error 3 : Field operation not allowed before before Create_Fields"},
        {"Add_Field id 0", [] { Create_Fields(4); Add_Field(0, 1, 1, 1, 1, 10, 10); },
         "Error 4 : Field ID: 0 out of range"},
        // The id is tested before the position.
        {"Add_Field id above FieldCount", [] { Create_Fields(4); Add_Field(5, 1, 1, 1, 1, 0, 0); },
         "Error 4 : Field ID: 5 out of range"},
        {"Add_Text_Field id above FieldCount", [] { Create_Fields(2); Add_Text_Field(3, Some_Text, "*"); },
         "Error 4 : Field ID: 3 out of range"},
        {"Add_Field x 81", [] { Create_Fields(4); Add_Field(2, 1, 1, 1, 1, 81, 10); },
         "Error 6 : Invalid X or Y value defined in Add_Field ID: 2"},
        {"Add_Field x 0", [] { Create_Fields(4); Add_Field(3, 1, 1, 1, 1, 0, 10); },
         "Error 6 : Invalid X or Y value defined in Add_Field ID: 3"},
        {"Add_Field y 0", [] { Create_Fields(4); Add_Field(4, 1, 1, 1, 1, 10, 0); },
         "Error 6 : Invalid X or Y value defined in Add_Field ID: 4"},
        {"Add_Field y 26", [] { Create_Fields(4); Add_Field(1, 1, 1, 1, 1, 10, 26); },
         "Error 6 : Invalid X or Y value defined in Add_Field ID: 1"},
        {"second Dispose_fields",
         [] {
             // The table survives the first call, so the second one passes the table test and
             // fails with error 10 for want of fields.
             Declare(1);
             Dispose_fields();
             Dispose_fields();
         },
         "Error 10 : Cannot Dispose_fields, no fields exist"},
        {"table with 51 bytes free", [] { pc::Set_Heap_Free(51); Create_Fields(1); },
         "Error 2 : Insufficient Memory on Heap. Available 51. Required 52"},
        {"field with 341 bytes free after the table", [] { pc::Set_Heap_Free(52 + 341); Create_Fields(1); },
         "Error 2 : Insufficient Memory on Heap. Available 341. Required 342"},
        {"third field short of memory", [] { pc::Set_Heap_Free(52 + 2 * 342 + 300); Create_Fields(4); },
         "Error 2 : Insufficient Memory on Heap. Available 300. Required 342"},
        {"Create_Tables(2) creates no table", [] { Create_Tables(2); Set_Colours(1, 2, 3, 4, 5, 6); },
         "Error 14 : call Create_Tables or Create_Fields first"},
        {"unknown code", [] { Form_Error(99, 7); }, "Aborting"},
        // 83 characters: only the first 80 reach the screen.
        {"message longer than a row", [] { Form_Error(11, 0); },
         "Error 11 : Cannot Create_Fields - fields already created, reset with Dispose_fie"},
    };
    for (const Misuse_Case& c : cases) {
        SCOPED_TRACE(c.Name);
        pc::Headless_Backend backend;
        // The report waits for a key before the program ends, so one must be queued before the
        // run.
        Feed(backend, Ch('q'));
        const int code = Run_Body(backend, [&] {
            // A row of dots shows what the report leaves alone.
            Write_At(1, 12, 7, 0, std::string(80, '.'));
            c.Body();
        });
        EXPECT_EQ(code, 10);
        // For "Aborting" n is 8: columns 1 to 8 must hold the message and columns 9 to 80 the
        // dots. For the cut message n is 80 and the dotted part is empty.
        const std::size_t n = c.Message.size();
        EXPECT_EQ(Cells(backend, 1, 12, static_cast<int>(n)), c.Message);
        // 0x70 is black on light grey, the reverse of the 0x07 the dots were written with, so the
        // attributes also show how far the report reached.
        EXPECT_TRUE(All_Attributes(backend, 1, 12, static_cast<int>(n), 0x70));
        EXPECT_EQ(Cells(backend, static_cast<int>(n) + 1, 12, 80 - static_cast<int>(n)),
                  std::string(80 - n, '.'));
        EXPECT_TRUE(All_Attributes(backend, static_cast<int>(n) + 1, 12, 80 - static_cast<int>(n), 0x07));
        EXPECT_EQ(Unread_Keys(backend), 1) << "the key that dismissed the report must stay unread";
    }
}

TEST(Form_Misuse, ReportWaitsForAKeyboardKeyNotAMouseButton) {
    pc::Headless_Backend backend;
    // The click is queued ahead of the key, so a wait that accepted any input would end on it at
    // once.
    Feed(backend, Click(1));
    Feed(backend, After(5000, Ch('q')));
    std::uint64_t reported_at = 0;
    const int code = Run_Body(backend, [&] {
        // Read inside the body, just before the failing call, so that time spent starting the run
        // is not counted as waiting.
        reported_at = backend.Now_Ms();
        Create_Fields(9);
    });
    EXPECT_EQ(code, 10);
    EXPECT_GE(backend.Now_Ms() - reported_at, 5000u) << "the click must not end the wait";
    EXPECT_EQ(Unread_Keys(backend), 1);
}

TEST(Form_Memory, ExactlyTheRequiredBytesFreePassAndDisposeGivesFieldsBack) {
    pc::Headless_Backend backend;
    // Starting at 1, a value neither check expects, makes a body that ends early fail instead of
    // passing on a leftover 0.
    std::uint32_t after_fields = 1, after_dispose = 1;
    const int code = Run_Body(backend, [&] {
        // 52 + 4 * 342 = 1420 bytes, exactly one table and four fields, so a single byte more
        // charged anywhere would end the run with error 2.
        pc::Set_Heap_Free(52 + 4 * 342);
        Declare(4);
        after_fields = pc::Max_Avail();
        Dispose_fields();
        // 1368 bytes come back, not 1420: the table's 52 stay charged.
        after_dispose = pc::Max_Avail();
        // Passes only if the kept table is not charged a second time, since the 1368 free bytes
        // cover four fields and nothing else.
        Declare(4);  // the released blocks serve the next form
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(after_fields, 0u);
    EXPECT_EQ(after_dispose, 4u * 342);
}

TEST(Form_Memory, FieldsDeclaredAgainWithoutDisposeReplaceTheOldOnes) {
    pc::Headless_Backend backend;
    const int code = Run_Body(backend, [] {
        const std::uint32_t start = pc::Max_Avail();
        Declare(4);
        // Sets FieldsShown, so that finding it false after the second Declare proves it was
        // cleared.
        Show_All_Fields();
        Declare(2);
        // 52 + 2 * 342 = 736 bytes. Had the first four fields stayed charged, the difference would
        // be 52 + 6 * 342 = 2104.
        EXPECT_EQ(start - pc::Max_Avail(), 52u + 2 * 342) << "the four old records went back";
        EXPECT_EQ(Form_Directory.Table->FieldCount, 2);
        EXPECT_FALSE(Form_Directory.Table->FieldsShown) << "the new fields are loaded when the run starts";
    });
    EXPECT_EQ(code, 0);
}

// A run that ends with its records still held (the table is kept to the
// end, and Form_Error leaves the fields) charges nothing to the next run,
// whose machine starts with the whole heap free.
TEST(Form_Memory, ANewRunStartsWithTheWholeHeapWhateverTheLastOneHeld) {
    pc::Headless_Backend first;
    std::uint32_t start = 0;
    Feed(first, Ch('q'));
    const int failed = Run_Body(first, [&] {
        // Taken before anything is declared, as the mark the second run's starting heap is
        // compared with.
        start = pc::Max_Avail();
        Declare(4);
        Add_Field(9, 1, 1, 1, 1, 1, 1);  // error 4: the run ends with four fields held
    });
    EXPECT_EQ(failed, 10);

    pc::Headless_Backend second;
    std::uint32_t at_start = 0, after_fields = 0;
    const int code = Run_Body(second, [&] {
        at_start = pc::Max_Avail();
        Declare(4);
        after_fields = pc::Max_Avail();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(at_start, start);
    // 1420 bytes. A table carried over from the first run would make it 1368.
    EXPECT_EQ(at_start - after_fields, 52u + 4 * 342) << "the table is created and charged anew";
}

TEST(Form_Declaration, DisposeFieldsPutsEveryTableSettingBack) {
    pc::Headless_Backend backend;
    const int code = Run_Body(backend, [] {
        Declare(4);
        // Each of the six values differs from the default expected for its place below, so a
        // colour that was not put back shows up.
        Set_Colours(2, 3, 4, 5, 6, 7);
        Set_Esc_Exit(false);
        Set_Beep(false);
        Set_Questions("Add? ", "Delete? ");
        Set_Refused_Note(" is refused");
        // This reference is used again after Dispose_fields, which is valid only because the table
        // is kept; the address comparison below checks that.
        FormTable& table = *Form_Directory.Table;
        table.InsertMode = false;
        table.FieldsShown = true;
        Dispose_fields();
        // Has to be read before Create_Fields declares fields again.
        EXPECT_FALSE(table.FieldsCreated);
        // Two fields instead of four, so the count checked below cannot be left over from the
        // first form. The settings are read after this call, as the next form finds them.
        Create_Fields(2);
        EXPECT_EQ(&table, Form_Directory.Table) << "the table itself is kept";
        EXPECT_EQ(table.FieldCount, 2);
        EXPECT_EQ(table.ActiveFore, 15);
        EXPECT_EQ(table.ActiveBack, 1);
        EXPECT_EQ(table.FieldFore, 1);
        EXPECT_EQ(table.FieldBack, 7);
        EXPECT_EQ(table.PromptFore, 14);
        EXPECT_EQ(table.PromptBack, 4);
        EXPECT_TRUE(table.EscExits);
        EXPECT_TRUE(table.BeepOn);
        EXPECT_TRUE(table.InsertMode);
        EXPECT_FALSE(table.FieldsShown);
        // The test never sets PromptRow or FinishKey itself; these two lines pin the values a form
        // starts with.
        EXPECT_EQ(table.PromptRow, 24);
        EXPECT_EQ(table.FinishKey, Key::F10);
        EXPECT_EQ(table.AddQuestion.Str(), "");
        EXPECT_EQ(table.DeleteQuestion.Str(), "");
        EXPECT_EQ(table.RefusedNote.Str(), " cannot be typed here");
    });
    EXPECT_EQ(code, 0);
}

TEST(Form_Declaration, SetColoursStoresInOrderWithoutFields) {
    pc::Headless_Backend backend;
    const int code = Run_Body(backend, [] {
        // Create_Tables(1) makes a table without fields, enough for the setters; with 2 there
        // would be no table and Set_Colours would end in error 14.
        Create_Tables(1);
        Set_Colours(15, 4, 14, 0, 15, 1);
        Set_Esc_Exit(false);
        const FormTable& t = *Form_Directory.Table;
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((std::vector<int>{t.ActiveFore, t.ActiveBack, t.FieldFore, t.FieldBack, t.PromptFore,
                                    t.PromptBack}),
                  (std::vector<int>{15, 4, 14, 0, 15, 1}));
        EXPECT_FALSE(t.EscExits);
        EXPECT_FALSE(t.FieldsCreated);
    });
    EXPECT_EQ(code, 0);
}

TEST(Form_Declaration, AddFieldStoresOnlyNeighboursWithinTheForm) {
    struct Case {
        const char* Name;
        std::uint8_t Up, Down, Left, Right;
        std::vector<int> Expected;  // Up, Down, Left, Right after the call
    };
    // Each case follows Add_Field(1, 3, 3, 3, 3, 1, 1), so a refused
    // neighbour shows as 3.
    const Case cases[] = {
        {"all within", 4, 2, 4, 2, {4, 2, 4, 2}},
        {"up 5", 5, 2, 4, 2, {3, 2, 4, 2}},
        {"down 5", 4, 5, 4, 2, {4, 3, 4, 2}},
        {"left 255", 4, 2, 255, 2, {4, 2, 3, 2}},
        {"right 5", 4, 2, 4, 5, {4, 2, 4, 3}},
        {"0 is stored", 0, 0, 1, 1, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        pc::Headless_Backend backend;
        const int code = Run_Body(backend, [&] {
            Create_Fields(4);
            Add_Field(1, 3, 3, 3, 3, 1, 1);
            // Declares the same field again. In the case "up 5", 5 is above the four fields, so Up
            // keeps its 3 while the other neighbours are replaced.
            Add_Field(1, c.Up, c.Down, c.Left, c.Right, 27, 13);
            const FormField& f = Field_Of(1);
            EXPECT_EQ((std::vector<int>{f.Up, f.Down, f.Left, f.Right}), c.Expected);
            // The new position is stored even when a neighbour was refused.
            EXPECT_EQ(f.X, 27);
            EXPECT_EQ(f.Y, 13);
        });
        EXPECT_EQ(code, 0);
    }
}

TEST(Form_Declaration, AddFieldTakesTheScreenCorners) {
    pc::Headless_Backend backend;
    const int code = Run_Body(backend, [] {
        Create_Fields(2);
        // The largest column and row accepted, with the smallest on the next line; the misuse
        // cases show 81, 26 and 0 refused with error 6.
        Add_Field(1, 1, 1, 1, 1, 80, 25);
        Add_Field(2, 1, 1, 1, 1, 1, 1);
    });
    EXPECT_EQ(code, 0);
}

TEST(Form_Beep, SoundsOnlyWhenSwitchedOn) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "beep on" : "beep off");
        pc::Headless_Backend backend;
        // 99 is neither of the expected durations, so a body that never reached Error_Beep fails
        // either way.
        std::uint64_t took = 99;
        const int code = Run_Body(backend, [&] {
            Create_Fields(1);
            Set_Beep(on);
            const std::uint64_t before = backend.Now_Ms();
            Error_Beep();
            took = backend.Now_Ms() - before;
        });
        EXPECT_EQ(code, 0);
        if (on) {
            // ASSERT rather than EXPECT, because the lines below index both entries and must not
            // run on a shorter list.
            ASSERT_EQ(backend.Tones().size(), 2u);
            EXPECT_EQ(backend.Tones()[0].Hz, 750u);
            EXPECT_EQ(backend.Tones()[1].Hz, 0u) << "silenced after the tone";
            EXPECT_EQ(backend.Tones()[1].At_Ms - backend.Tones()[0].At_Ms, 150u);
            // Error_Beep returns only once the tone is over, so the caller's clock moves on by its
            // full 150 ms.
            EXPECT_EQ(took, 150u);
        } else {
            EXPECT_TRUE(backend.Tones().empty());
            EXPECT_EQ(took, 0u);
        }
    }
}

}  // namespace
