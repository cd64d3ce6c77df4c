// mkstrings: the default prompt table and the completion of STRINGS.DAT, on
// every host (under wine too; what the Unix host decides:
// mkstrings_unix_test.cpp).
#include "mkstrings/mkstrings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mkstrings/tests/mkstrings_cases.h"
#include "pc/dos_faults.h"
#include "testing/board_files.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using namespace mkstrings_cases;

namespace {

// The fixture's SetUp has already built PromptTable. Entries count from 1, so the loops here run
// from 1 up to and including Prompt_Count and leave slot 0 out.
TEST_F(Mkstrings_Test, TheTableHoldsWhatTheBoardExpects) {
    for (std::size_t k = 1; k <= Prompt_Count; ++k) {
        const PromptRecord& p = PromptTable[k];
        EXPECT_LE(p.Length, 80) << "entry " << k;
        // Entries 67 and 70 are the only blank ones. They still take up a record each, so the
        // prompts after them keep their positions.
        EXPECT_EQ(p.Empty(), k == 67 || k == 70) << "entry " << k;
        // Bytes past Length have to be zero because whole records are compared and stored:
        // leftovers there would end up in STRINGS.DAT.
        for (char c : std::string(p.Chars + p.Length, p.Chars + 80)) ASSERT_EQ(c, '\0') << "entry " << k;
        // Printable ASCII and the seven box and dot glyphs, nothing else:
        // a wrong conversion of the UTF-8 source shows up here.
        for (unsigned char c : p.View()) {
            // The loop variable is an unsigned char for this comparison. As a signed char, 0xFE
            // would be negative and match none of these values.
            const bool glyph = c == 0xFE || c == 0xC4 || c == 0xDD || c == 0xDE || c == 0xFA || c == 0xF9 || c == 0xB0;
            EXPECT_TRUE((c >= 0x20 && c < 0x7F) || glyph) << "entry " << k << " byte " << int(c);
        }
    }
    // Entry 88 is the upper edge: its text fills all 80 bytes and leaves no zero padding.
    EXPECT_EQ(PromptTable[88].Length, 80);
    EXPECT_EQ(PromptTable[88].View().substr(0, 10), "$AY$wo$Wu ");
    EXPECT_EQ(PromptTable[83].View(), PromptTable[86].View());
    EXPECT_EQ(PromptTable[96].View(), PromptTable[97].View());
    std::set<std::string> seen;
    // insert().second is false for a text already in the set. Blank entries are skipped, or 70
    // would count as a repeat of 67. With 83 equal to 86 and 96 equal to 97, a total of 2 rules
    // out any further pair.
    int repeats = 0;
    for (std::size_t k = 1; k <= Prompt_Count; ++k)
        if (!PromptTable[k].Empty() && !seen.insert(PromptTable[k].Str()).second) ++repeats;
    EXPECT_EQ(repeats, 2) << "only 86 and 97 repeat an earlier text";

    // Checked both ways: an entry listed here must end in "? @", and one not listed must not.
    const std::set<std::size_t> questions = {3,  6,  13, 14, 17,  18,  20,  23,  24,  43,  44,  46,  47,  83, 84,
                                             86, 87, 89, 94, 95, 109, 115, 120, 126, 129, 132, 143, 169, 176};
    for (std::size_t k = 1; k <= Prompt_Count; ++k) {
        const std::string_view t = PromptTable[k].View();
        // The size test has to come first: for the blank entries, size() - 3 would wrap around and
        // substr would throw.
        EXPECT_EQ(t.size() >= 3 && t.substr(t.size() - 3) == "? @", questions.count(k) == 1) << "entry " << k;
    }

    // The glyphs, the quote and the trailing blanks, byte for byte.
    EXPECT_EQ(PromptTable[1].View(), "|08\xFE |15Connect |08(|03|BR|08)");
    // A hex escape swallows every hex digit that follows it, so in these literals each one is
    // followed by a blank, a bar, another escape or the closing quote.
    EXPECT_EQ(PromptTable[27].View(), "|15\xFE|07\xFE|08\xFE|B1|09\xDD |15Stroke Me! |09\xDE|B0|08\xFE|07\xFE|15\xFE");
    EXPECT_EQ(PromptTable[33].View(), "|08\xFA\xF9 |15|MN |08\xF9\xFA |13|TL |05Left|08: ");
    EXPECT_EQ(PromptTable[40].View(), "|01\xB0|B1|15|HD|B0|01\xB0");
    EXPECT_EQ(PromptTable[50].View(),
              "|09Form|01: (|09555|01) |09010-0199 |10\xFE |09Int|01'|09l start with \"|15+|09\"");
    EXPECT_EQ(PromptTable[57].View(), "|08\xFA\xC4\xC4 |15^N |07Said |08\xC4\xC4\xFA");
    EXPECT_EQ(PromptTable[181].View(), "|04A|12r|15ea |04P|12a|15ssword|08: ");
}

TEST_F(Mkstrings_Test, CompletesThePromptFileAndNeverChangesItsRecords) {
    struct Case {
        const char* what;
        std::optional<std::string> before;  // nullopt: no STRINGS.DAT
        std::string after;
    };
    // Ten whole records and 40 bytes of an eleventh. The expected result has default 11 in place
    // of those bytes, so a broken tail is overwritten, not kept.
    const std::string partial_tail = Custom_Records(10) + std::string(40, 'x');
    // Records count by position: after 100 of the board's own, defaults 101 to 181 follow. From
    // 181 records on nothing is added, and records beyond 181 stay.
    const Case cases[] = {
        {"no file", std::nullopt, Defaults_From(0)},
        {"empty file", std::string(), Defaults_From(0)},
        {"100 records", Custom_Records(100), Custom_Records(100) + Defaults_From(100)},
        {"180 records", Custom_Records(180), Custom_Records(180) + Defaults_From(180)},
        {"181 records", Custom_Records(181), Custom_Records(181)},
        {"200 records", Custom_Records(200), Custom_Records(200)},
        {"10 records and 40 bytes", partial_tail, Custom_Records(10) + Defaults_From(10)},
    };
    for (const Case& c : cases) {
        fs::remove("STRINGS.DAT");
        if (c.before) Write_File("STRINGS.DAT", *c.before);
        Outcome run = Run_Mkstrings();
        EXPECT_EQ(run.Code, 0) << c.what;
        EXPECT_EQ(run.Out, "") << c.what;
        EXPECT_EQ(run.Err, "") << c.what;
        EXPECT_EQ(Read_File("STRINGS.DAT"), c.after) << c.what;
        run = Run_Mkstrings();  // a second run changes nothing
        EXPECT_EQ(run.Code, 0) << c.what;
        EXPECT_EQ(Read_File("STRINGS.DAT"), c.after) << c.what << ", second run";
    }
    // The cases above take their expected bytes from PromptTable itself, so size and layout are
    // pinned here with fixed numbers. Entry 67 starts at 66 * Record because offsets in the file
    // count from zero.
    EXPECT_EQ(Defaults_From(0).size(), 181 * Record);
    EXPECT_EQ(Defaults_From(0).substr(66 * Record, 1), std::string(1, '\0'));  // entry 67: length 0
    // A lower-case copy from a Linux box is completed in place.
    fs::remove("STRINGS.DAT");
    Write_File("strings.dat", Custom_Records(3));
    EXPECT_EQ(Run_Mkstrings().Code, 0);
    EXPECT_EQ(Read_File("strings.dat"), Custom_Records(3) + Defaults_From(3));
    // Where names differ by case, a second STRINGS.DAT made beside the first would show up in this
    // listing.
    EXPECT_EQ(Entry_Names("."), "CONFIG.BBS strings.dat");  // completed under its own name
}

TEST_F(Mkstrings_Test, AFileItCannotWriteEndsTheRunWithTheReason) {
    struct Case {
        const char* what;
        std::string before;
        bool read_only;
        pc::Dos_Faults faults;
        std::string message;
        std::string after;  // the file when the run has ended
    };
    pc::Dos_Faults none;
    pc::Dos_Faults disk_full;  // space runs out in the middle of record 150
    // An offset in bytes: records 0 to 149 fit, and 20 bytes of the next one. The message counts
    // from zero too, so its "record 150" is prompt 151.
    disk_full.Write_Fails_At = 150 * Record + 20;
    pc::Dos_Faults broken;  // every write fails
    broken.Writes_Before_Failure = 0;
    // The board's 100 records, defaults 101 to 150, then the first 20 bytes of default 151.
    const std::string full_until = (Custom_Records(100) + Defaults_From(100)).substr(0, 150 * Record + 20);
    // Each starting file lacks prompts, so that mkstrings has something to write. With 100 records
    // the first write is record 100, which is the one the write fault names.
    const Case cases[] = {
        {"read-only file", Custom_Records(5), true, none,
         "mkstrings: cannot open STRINGS.DAT: it is read-only\n", Custom_Records(5)},
        {"disk full", Custom_Records(100), false, disk_full,
         "mkstrings: cannot write record 150 of STRINGS.DAT: disk full\n", full_until},
        {"write fault", Custom_Records(100), false, broken,
         "mkstrings: cannot write record 100 of STRINGS.DAT: disk write error\n", Custom_Records(100)},
    };
    for (const Case& c : cases) {
        // The case before may have left it read-only, which Windows does not remove.
        std::error_code ec;
        // On the first pass there is no file yet. Passing ec keeps that from throwing, and the
        // result is ignored on purpose.
        fs::permissions("STRINGS.DAT", fs::perms::owner_write, fs::perm_options::add, ec);
        fs::remove("STRINGS.DAT");
        Write_File("STRINGS.DAT", c.before);
        if (c.read_only) Make_Read_Only("STRINGS.DAT");
        // Set only once the starting file is in place and cleared right after the run, so the
        // faults meet mkstrings' own writes and do not carry over into the next case.
        pc::Set_Dos_Faults(c.faults);
        const Outcome run = Run_Mkstrings();
        pc::Set_Dos_Faults({});
        // The exit code is the same for every cause; only the message tells them apart.
        EXPECT_EQ(run.Code, Exit_Prompt_File_Error) << c.what;
        EXPECT_EQ(run.Err, c.message) << c.what;
        EXPECT_EQ(Read_File("STRINGS.DAT"), c.after) << c.what;
    }
    // A directory in the file's place can be neither opened nor created.
    std::error_code ec;
    fs::permissions("STRINGS.DAT", fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove("STRINGS.DAT");
    // The file has to be gone first, since a directory cannot be created over it. No faults are
    // set here: the refusal comes from the directory alone.
    fs::create_directory("STRINGS.DAT");
    const Outcome run = Run_Mkstrings();
    EXPECT_EQ(run.Code, Exit_Prompt_File_Error);
    EXPECT_EQ(run.Err, "mkstrings: cannot open STRINGS.DAT: it is a folder\n");
}

}  // namespace
