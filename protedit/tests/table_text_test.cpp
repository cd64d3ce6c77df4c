// The tables as text: export and parse are inverse over every byte of every
// field, what an import plans keeps unchanged entries byte for byte and
// holds changed ones to the form's key rule, a text of version 1.0.0 is read
// with its escapes, and each fault in a text is found with its line.
#include "protedit/table_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/board_files.h"

namespace protedit {
namespace {

using testing_support::Protocol;

// Gives the whole record as raw memory, including the bytes that lie past each field's counted
// text. Two records that read the same can therefore still differ here, which is what the tests of
// kept entries rely on.
std::string Bytes(const ProtocolRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

// Gives only what a reader of the table sees: the key and the counted text of each field. Leftover
// bytes behind a short text do not show, so this is the comparison to use when a record was
// rebuilt from text, and Bytes the one when the old record itself must have survived.
std::string Content(const ProtocolRecord& r) {
    return std::string(1, r.Key) + '|' + r.Description.Str() + '|' + r.FileName.Str() + '|' + r.CommandLine.Str();
}

// Keeps the order of the entries, so comparing two results also checks their sequence and their
// number.
std::vector<std::string> Contents(const std::vector<ProtocolRecord>& entries) {
    std::vector<std::string> out;
    for (const auto& r : entries) out.push_back(Content(r));
    return out;
}

// A board whose table n holds `entries` and whose other tables are empty.
struct Board {
    // Indexed by table number, 1 to 4, as the parsed sections are. Element 0 is there only so that
    // a number can be used as an index without subtracting one; the loops below start at 1.
    Board_Table Tables[5];
    // The number is used as an index without a check, so it must stay below 5. The defaults give a
    // board whose tables are all empty.
    explicit Board(std::uint8_t n = 1, std::vector<ProtocolRecord> entries = {}) {
        Tables[n].Entries = std::move(entries);
    }
};

// Exports the board, parses the text back and checks that every table comes
// back with the same content and that an import would write nothing.
void Expect_Round_Trip(const Board& board, const std::string& what) {
    // The export covers all four tables at once, so a single text serves every check below, and it
    // is added to the failure messages to show what was parsed.
    const std::string text = Export_Text(board.Tables);
    const Parsed_Text parsed = Parse_Text(text);
    // The first error can be named here because the streamed message is evaluated only when the
    // assertion fails, and then the list has an element. An ASSERT in a helper returns from the
    // helper alone: the calling test goes on with its next board.
    ASSERT_TRUE(parsed.Valid()) << what << ": " << parsed.Errors[0].Line << ": " << parsed.Errors[0].What << "\n"
                                << text;
    for (std::uint8_t n = 1; n <= 4; ++n) {
        // Every table must have its section, even an empty or absent one, since a table without a
        // section would count as not in the text and the checks after this would prove nothing.
        ASSERT_TRUE(parsed.Sections[n].Present) << what;
        EXPECT_EQ(Contents(parsed.Sections[n].Entries), Contents(board.Tables[n].Entries)) << what << "\n" << text;
        // Plans the import of the text over the very board it came from, which must come out as no
        // change.
        const Table_Change change = Plan_Change(board.Tables[n], parsed.Sections[n]);
        EXPECT_FALSE(change.Write) << what << ": table " << int(n) << " would be written";
        // The planned table is filled even when nothing is to be written. Its entries count from 1
        // while the board's vector counts from 0, hence the i + 1. The comparison is by raw bytes,
        // stricter than the one by content above.
        for (std::size_t i = 0; i < board.Tables[n].Entries.size(); ++i)
            EXPECT_EQ(Bytes(change.New.Entries[i + 1]), Bytes(board.Tables[n].Entries[i])) << what;
    }
}

TEST(Table_Text, EveryByteInEveryFieldComesBack) {
    // Counts in an int because a char could not hold 256 and the loop would not end. The cast
    // below turns 128 to 255 into the matching byte whatever the signedness of char.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const std::string one(1, c);
        // The byte alone, first and last in each text (where the line's own
        // syntax is at stake), and amid ordinary text.
        std::vector<ProtocolRecord> entries = {
            Protocol(c, one, one, one),
            Protocol('A', one + "mid" + one, one + "." + one, one + " x " + one),
            Protocol('B', "a" + one + "b", "F" + one + "G", "run " + one + " %1"),
        };
        // Spreads the bytes over the tables so that each one gets 64 of them: byte 0 goes to table
        // 1, byte 3 to table 4 and byte 4 to table 1 again.
        Expect_Round_Trip(Board(static_cast<std::uint8_t>(1 + b % 4), entries), "byte " + std::to_string(b));
    }
}

// The lengths 30, 12 and 60 are the full capacities of description, file name and command line. A
// limit applied to the written form instead of to the decoded bytes would fail here, as a mark
// such as ␠ takes several bytes in UTF-8 but stands for one.
TEST(Table_Text, LengthsFromNoneToFullComeBack) {
    // Full fields of the characters that the text writes longest.
    std::vector<ProtocolRecord> entries = {
        Protocol('\\', "", "", ""),
        Protocol('-', std::string(30, '\\'), std::string(12, '\t'), std::string(60, '\x01')),
        Protocol('Z', std::string(30, '\xDB'), std::string(12, '#'), std::string(60, ' ')),
        Protocol('\0', "", "", ""),  // an entry added in the editor and never given a key
    };
    Expect_Round_Trip(Board(2, entries), "lengths");
}

TEST(Table_Text, FifteenEntriesAndEmptyTablesComeBack) {
    std::vector<ProtocolRecord> full;
    // Fills the table to its limit with keys A to O; one more entry would make the parser refuse
    // the text.
    for (int i = 0; i < Max_Entries; ++i)
        full.push_back(Protocol(static_cast<char>('A' + i), "P" + std::to_string(i), "F.COM", "%1 %2 %3"));
    Board board(3, full);
    Expect_Round_Trip(board, "15 entries and three empty tables");
    // The table has no entries as well as no file, and the round trip must still plan no write,
    // since creating an empty file would be a change.
    board.Tables[4].Absent = true;
    Expect_Round_Trip(board, "an absent table");
    const std::string text = Export_Text(board.Tables);
    // An absent table still gets its section header, followed by a comment. The header is what
    // makes the section present when the text is parsed back.
    EXPECT_NE(text.find("[PROT_D.DAT]\n# PROT_D.DAT is absent"), std::string::npos) << text;
    EXPECT_NE(text.find("# Batch Upload Protocols\n[PROT_U.DAT]\n"), std::string::npos) << text;
}

TEST(Table_Text, TheExportWritesWhatAnEditorAndTheLineSyntaxWouldLose) {
    struct Case {
        ProtocolRecord Entry;
        const char* Line;
    };
    const Case cases[] = {
        {Protocol('Z', "Zmodem", "DSZ.COM", "DSZ port %1 sz %3"), "Z\tZmodem\tDSZ.COM\tDSZ port %1 sz %3"},
        {Protocol('#', "# not a comment", "[X]", "C:\\DSZ\\DSZ.COM\ta"),
         "＃\t# not a comment\t[X]\tC:\\DSZ\\DSZ.COM○a"},
        {Protocol('[', "\x7F\x1B", "\xE1\xFF", "ends in a space "), "［\t⌂←\tß\u00A0\tends in a space␠"},
        {Protocol('\0', "", "", ""), "␀\t\t\t"},
        {Protocol('-', "Name: ", "A  ", "C:\\BBS\\ x\\"), "-\tName:␠\tA ␠\tC:\\BBS\\ x\\"},
    };
    for (const Case& c : cases) {
        const std::string text = Export_Text(Board(1, {c.Entry}).Tables);
        // Searching for the header together with the line ties the entry to table 1 and to the
        // place directly under its header, and the closing line end shows that nothing follows the
        // last field.
        EXPECT_NE(text.find("[PROT_R.DAT]\n" + std::string(c.Line) + "\n"), std::string::npos)
            << c.Line << " not in\n" << text;
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix.
        EXPECT_EQ(text.rfind(std::string(Header_Format_2) + "\n", 0), 0u) << "the first line names the format";
    }
}

TEST(Table_Text, AnImportKeepsUnchangedEntriesByteForByte) {
    // Old entries with bytes beyond their counted texts, one with a length
    // byte beyond its capacity (read as the capacity).
    ProtocolRecord garbage = Protocol('X', "Xmodem", "DSZ.COM", "sx %3");
    // "Xmodem" takes 6 of the 30 characters, so the other 24 are filled with bytes that no text
    // can show. The command line below is treated alike: 5 characters used and 55 filled.
    std::memset(garbage.Description.Chars + 6, 0xAA, 24);
    std::memset(garbage.CommandLine.Chars + 5, 'q', 55);
    ProtocolRecord damaged = Protocol('Y', "Ymodem", "DSZ.COM", "sb %3");
    // With a length beyond 12 the name reads as all 12 characters: the 7 of "DSZ.COM" and the five
    // w set on the next line. That is why the listing further down shows "DSZ.COMwwwww".
    damaged.FileName.Length = 200;
    std::memset(damaged.FileName.Chars + 7, 'w', 5);
    ProtocolRecord plain = Protocol('Z', "Zmodem", "DSZ.COM", "sz %3");
    std::memset(plain.CommandLine.Chars + 5, 'z', 55);
    // The first member tells whether the table is absent, the second holds its entries.
    Board_Table old{false, {garbage, damaged, plain}};

    Text_Section text;
    text.Present = true;
    const std::string long_line(60, 'L');
    // The first stays, the second moves to the end, the third's command line
    // is edited to a full 60 characters, a new one comes in second place.
    text.Entries = {Protocol('X', "Xmodem", "DSZ.COM", "sx %3"), Protocol('N', "New", "N.EXE", "n"),
                    Protocol('Z', "Zmodem", "DSZ.COM", long_line)};
    // Takes the name through the view, so the text holds the 12 characters that an export would
    // show and not the 7 that were assigned. With "DSZ.COM" the entry would no longer equal the
    // old one, and its bytes would not be kept.
    text.Entries.push_back(Protocol('Y', "Ymodem", std::string(damaged.FileName.View()), "sb %3"));

    const Table_Change change = Plan_Change(old, text);
    ASSERT_TRUE(change.Write);
    ASSERT_EQ(change.New.EntryCount, 4);
    // The entry in the text was built without the filler bytes, so they can only have come from
    // the old record.
    EXPECT_EQ(Bytes(change.New.Entries[1]), Bytes(garbage));
    // Old entries are found by content and not by position: this one was second and is now fourth.
    EXPECT_EQ(Bytes(change.New.Entries[4]), Bytes(damaged)) << "an entry that moved keeps its bytes";
    EXPECT_EQ(Bytes(change.New.Entries[2]), Bytes(Protocol('N', "New", "N.EXE", "n")));
    EXPECT_EQ(Bytes(change.New.Entries[3]), Bytes(Protocol('Z', "Zmodem", "DSZ.COM", long_line)))
        << "a changed entry is written as the editor writes it, whole";
    // The counts go by position, unlike the search for old bytes. Places 2 and 3 hold something
    // else than before, and place 4 lies past the old three, so it counts as added although its
    // entry merely moved there.
    EXPECT_EQ(Change_Summary(change), "2 entries changed, 1 added");
    const std::vector<std::string> listing = {
        "  entry 2 key: \"Y\" -> \"N\"",
        "  entry 2 description: \"Ymodem\" -> \"New\"",
        "  entry 2 file name: \"DSZ.COMwwwww\" -> \"N.EXE\"",
        "  entry 2 command line: \"sb %3\" -> \"n\"",
        "  entry 3 command line: \"sz %3\" -> \"" + long_line + "\"",
        "  entry 4 added: key \"Y\", \"Ymodem\"",
    };
    EXPECT_EQ(change.Listing, listing);

    // The same entries in their order: nothing to write.
    text.Entries = {garbage, damaged, plain};
    // The order matters too: the entries above were partly the same ones, but only the same
    // entries in the same places leave the table unwritten.
    EXPECT_FALSE(Plan_Change(old, text).Write);
}

TEST(Table_Text, WhatAnImportMakesOfEachTable) {
    // Two entries that differ in key and description, so that dropping the first one shows as a
    // change in place 1 as well as a removal.
    const std::vector<ProtocolRecord> two = {Protocol('A', "a", "", ""), Protocol('B', "b", "", "")};
    struct Case {
        const char* What;
        Board_Table Old;
        // Tells a table that the text does not mention from one whose section is empty. The first
        // is left alone; the second loses its entries, as "no section" and "emptied" show for the
        // same old table.
        bool In_Text;
        std::vector<ProtocolRecord> New;
        bool Write;
        const char* Summary;
    };
    const Case cases[] = {
        {"no section", {false, two}, false, {}, false, "not in the text, left as it is"},
        {"no section, absent", {true, {}}, false, {}, false, "not in the text, left as it is"},
        {"the same", {false, two}, true, two, false, "unchanged"},
        {"emptied", {false, two}, true, {}, true, "2 entries removed"},
        {"an empty table stays", {false, {}}, true, {}, false, "unchanged"},
        {"absent stays absent", {true, {}}, true, {}, false, "absent, and no entries: left absent"},
        {"absent gets entries", {true, {}}, true, two, true, "2 entries added (a new file)"},
        {"one less", {false, two}, true, {two[0]}, true, "1 entry removed"},
        {"changed and cut", {false, two}, true, {two[1]}, true, "1 entry changed, 1 removed"},
    };
    // In "changed and cut" only B remains. It now stands where A stood, so place 1 counts as
    // changed and place 2 as removed, though B itself is an old entry.
    for (const Case& c : cases) {
        Text_Section text;
        text.Present = c.In_Text;
        text.Entries = c.New;
        const Table_Change change = Plan_Change(c.Old, text);
        EXPECT_EQ(change.Write, c.Write) << c.What;
        EXPECT_EQ(Change_Summary(change), c.Summary) << c.What;
        // The entry count is compared only for a table that is to be written; for the others the
        // summary and the flag say enough.
        if (c.Write) {
            EXPECT_EQ(change.New.EntryCount, c.New.size()) << c.What;
        }
    }
}

TEST(Table_Text, ExportImportExportGivesTheSameText) {
    // The fields hold what the text has to write specially: a control byte and a final space here,
    // then a # key, a lone backslash and a tab in table 2.
    Board board(1, {Protocol('Z', "Zmodem \x01", "DSZ.COM", "DSZ port %1 sz %3 ")});
    board.Tables[2].Entries = {Protocol('#', "\\", "\t", "")};
    board.Tables[3].Absent = true;
    const std::string text = Export_Text(board.Tables);
    const Parsed_Text parsed = Parse_Text(text);
    ASSERT_TRUE(parsed.Valid());
    Board_Table again[5];
    for (std::uint8_t n = 1; n <= 4; ++n) {
        const Table_Change change = Plan_Change(board.Tables[n], parsed.Sections[n]);
        // Rebuilds the board as it would stand after the import: an absent table stays absent only
        // if nothing is written to it. Without this, table 3 would lose its absent remark and the
        // two texts would differ.
        again[n].Absent = board.Tables[n].Absent && !change.Write;
        for (int i = 1; i <= change.New.EntryCount; ++i) again[n].Entries.push_back(change.New.Entries[i]);
    }
    EXPECT_EQ(Export_Text(again), text);
}

TEST(Table_Text, OtherSpellingsOfTheSameText) {
    // Each text gives table 1 the one entry "A", "Zmodem", "DSZ.COM", "sz".
    const std::string lf = "[PROT_R.DAT]\nA\tZmodem\tDSZ.COM\tsz\n";
    // The header of 1.0.0 is recognized with either line end, and under it \x41 is the key A and
    // \x6D the letter m.
    const std::string texts[] = {
        "[PROT_R.DAT]\r\nA\tZmodem\tDSZ.COM\tsz\r\n",     // CR LF line ends
        "\xEF\xBB\xBF[PROT_R.DAT]\nA\tZmodem\tDSZ.COM\tsz\n",  // a byte order mark
        "[PROT_R.DAT]\nA\tZmodem\tDSZ.COM\tsz",           // no final line end
        "[prot_r.dat]\n\n   \n# c\nA\tZmodem\tDSZ.COM\tsz\n",  // case, blank lines
        // Version 1.0.0's escapes, in a text that begins as 1.0.0 began one.
        std::string(Header_1_0_0) + "\n[PROT_R.DAT]\n\\x41\tZ\\x6Dodem\tDSZ.COM\tsz\n",
        std::string(Header_1_0_0) + "\r\n[PROT_R.DAT]\r\n\\x41\tZ\\x6Dodem\tDSZ.COM\tsz\r\n",
    };
    const Parsed_Text expected = Parse_Text(lf);
    ASSERT_TRUE(expected.Valid());
    // Pins the reference to literal values first. Otherwise all spellings could agree with one
    // another on a wrong reading.
    ASSERT_EQ(Contents(expected.Sections[1].Entries), std::vector<std::string>{"A|Zmodem|DSZ.COM|sz"});
    for (const std::string& text : texts) {
        const Parsed_Text parsed = Parse_Text(text);
        ASSERT_TRUE(parsed.Valid()) << text << ": " << parsed.Errors[0].What;
        EXPECT_EQ(Contents(parsed.Sections[1].Entries), Contents(expected.Sections[1].Entries)) << text;
        // A section that the text does not name is not present, so an import of this text would
        // leave table 2 as it is.
        EXPECT_FALSE(parsed.Sections[2].Present);
    }
    // The glyphs the screen shows for control bytes and for 7Fh stand for them.
    const Parsed_Text glyphs = Parse_Text("[PROT_S.DAT]\n☺\t⌂\tβ\tx\n");
    // Reading accepts more than the export writes: byte E1h is exported as ß, but the Greek β is
    // read as the same byte.
    ASSERT_TRUE(glyphs.Valid());
    EXPECT_EQ(Contents(glyphs.Sections[2].Entries), std::vector<std::string>{"\x01|\x7F|\xE1|x"});

    // Backslashes are backslashes, but where a text begins as 1.0.0's did.
    for (const auto& [text, bytes] :
         {std::pair{std::string("[PROT_R.DAT]\nA\tD:\\x41\\t\tf\tC:\\BBS\\ x\\\n"), std::string("A|D:\\x41\\t|f|C:\\BBS\\ x\\")},
          std::pair{"# my tables\n" + std::string(Header_1_0_0) + "\n[PROT_R.DAT]\nA\t\\x41\tf\tc\n",
                    std::string("A|\\x41|f|c")},
          std::pair{std::string(Header_1_0_0) + " \n[PROT_R.DAT]\nA\t\\x41\tf\tc\n", std::string("A|\\x41|f|c")},
          std::pair{std::string(Header_1_0_0) + "\n[PROT_R.DAT]\nA\t\\x41\\\\\\t\tf\tc\n", std::string("A|A\\\t|f|c")}}) {
        // The old header counts only as the exact first line. After a comment line, or with a
        // space behind it, \x41 stays four characters; as the exact first line it turns \x41\\\t
        // into an A, a backslash and a tab.
        const Parsed_Text parsed = Parse_Text(text);
        ASSERT_TRUE(parsed.Valid()) << text << ": " << parsed.Errors[0].What;
        EXPECT_EQ(Contents(parsed.Sections[1].Entries), std::vector<std::string>{bytes}) << text;
    }
}

TEST(Table_Text, EveryFaultOfATextIsFoundWithItsLine) {
    struct Case {
        std::string Text;
        // Lines count from 1, and 0 stands for a fault of the text as a whole, such as having no
        // section at all.
        int Line;
        // Only a part of the first message, so that its remaining words can change without
        // touching the case.
        const char* Says;
    };
    const std::string head = "[PROT_R.DAT]\n";
    const std::string sixteen = [] {
        std::string t;
        for (int i = 0; i < 16; ++i) t += "A\td\tf\tc\n";
        return t;
    }();
    const Case cases[] = {
        {"", 0, "no table section"},
        {"# only a comment\n", 0, "no table section"},
        {"A\td\tf\tc\n", 1, "before any section"},
        {"[PROT_X.DAT]\n", 1, "unknown section [PROT_X.DAT]"},
        // A section name that would drive a terminal is quoted as glyphs.
        {"[PROT_\x1B]2;X\x07\x1B[2J\xC2\x9BR.DAT]\n", 1, "unknown section [PROT_←]2;X•←[2J\uFFFDR.DAT] (the"},
        {"\xFF\xFE[\0P\0", 0, "UTF-16: save the text as UTF-8"},
        {"\xFE\xFF\0[\0P", 0, "UTF-16: save the text as UTF-8"},
        {"[PROT_R.DAT\n", 1, "unknown section"},
        {head + "[prot_r.dat]\n", 2, "a second section for PROT_R.DAT (the first is on line 1)"},
        {head + "A\td\tf\n", 2, "3 fields"},
        {head + "A\td\tf\tc\te\n", 2, "5 fields"},
        {head + "Zmodem\n", 2, "1 field"},
        {head + "\td\tf\tc\n", 2, "the key is empty"},
        {head + "AB\td\tf\tc\n", 2, "the key has 2 characters"},
        {head + "A\t" + std::string(31, 'd') + "\tf\tc\n", 2, "description has 31 characters, at most 30"},
        {head + "A\td\tTOOLONG.NAME1\tc\n", 2, "file name has 13 characters, at most 12"},
        {head + "A\td\tf\t" + std::string(61, 'c') + "\n", 2, "command line has 61 characters, at most 60"},
        {head + "A\td\tf\t" + std::string(59, 'c') + "␠␀\n", 2, "command line has 61 characters"},  // a mark a byte
        {head + sixteen, 17, "PROT_R.DAT has 16 entries, at most 15: this is the 16th"},
        {head + sixteen + "A\td\tf\tc\n", 17, "PROT_R.DAT has 17 entries, at most 15: this is the 16th"},
        {head + "A\td\xC3\tf\tc\n", 2, "description: invalid UTF-8"},
        {head + "A\td\xC0\xAF\tf\tc\n", 2, "invalid UTF-8"},  // an overlong '/'
        {head + "A\td\xED\xA0\x80\tf\tc\n", 2, "invalid UTF-8"},  // a surrogate
        {head + "A\td\tf\tc\r\r\n", 2, "a CR that is not part of a CR LF line end"},
        {"[PROT_R.DAT]\rA\td\tf\tc\r", 1, "a CR that is not part of a CR LF line end"},  // CR line ends
        {"# tables\r\n[PROT_R.DAT]\r\r\n", 2, "a CR that is not part of a CR LF line end"},
        {head + "A\td\x01\tf\tc\n", 2, "description: control character 01h: write its glyph ☺"},
        {head + "A\td\tf\tc\x1B[2J\n", 2, "command line: control character 1Bh: write its glyph ←"},
        {head + "A\td\xC2\x85\tf\tc\n", 2, "description: control character U+0085"},
        {head + "A\t€\tf\tc\n", 2, "U+20AC has no code page 437 character"},
        {head + "A\td\tf\tc\n\xEF\xBB\xBF# a second BOM\n", 3, "an entry"},  // only the first is a BOM
        // Version 1.0.0's escapes and its words for their faults.
        {std::string(Header_1_0_0) + "\n" + head + "A\td\\q\tf\tc\n", 3, "description: unknown escape \\q"},
        {std::string(Header_1_0_0) + "\n" + head + "A\td\tf\\x4\tc\n", 3, "file name: \\x needs two hex digits"},
        {std::string(Header_1_0_0) + "\n" + head + "A\td\tf\tc\\\n", 3, "command line: a backslash ends the field"},
        {std::string(Header_1_0_0) + "\n" + head + "A\td\tf\tc\r\r\n", 3, "control character 0Dh (write it \\x0D)"},
        {std::string(Header_1_0_0) + "\n[PROT_\x1B[2J]\n", 2, "unknown section [PROT_←[2J]"},
    };
    for (const Case& c : cases) {
        const Parsed_Text parsed = Parse_Text(c.Text);
        ASSERT_FALSE(parsed.Valid()) << c.Says;
        // Only the first error is compared; a text may have further ones.
        EXPECT_EQ(parsed.Errors[0].Line, c.Line) << c.Says << ": " << parsed.Errors[0].What;
        EXPECT_NE(parsed.Errors[0].What.find(c.Says), std::string::npos)
            << "wanted: " << c.Says << "\ngot: " << parsed.Errors[0].What;
        // One fault anywhere withholds every section, so that a faulty text cannot be imported in
        // part.
        for (std::uint8_t n = 1; n <= 4; ++n) EXPECT_FALSE(parsed.Sections[n].Present) << c.Says;
    }
}

TEST(Table_Text, AllFaultsAreListedUpToALimitAndTheRestCounted) {
    std::string text = "[PROT_R.DAT]\n";
    for (int i = 0; i < 30; ++i) text += "bad line\n";
    text += "[PROT_S.DAT]\nAB\t\t\t\n";
    const Parsed_Text parsed = Parse_Text(text);
    ASSERT_EQ(parsed.Errors.size(), Max_Listed_Errors);
    // The fault in the second section is part of the 31, so this shows that parsing and counting
    // go on after the list is full.
    EXPECT_EQ(parsed.Unlisted_Errors, 31 - Max_Listed_Errors);
    for (std::size_t i = 0; i < parsed.Errors.size(); ++i) EXPECT_EQ(parsed.Errors[i].Line, int(i) + 2);

    // Beyond a full table the faults are still found.
    std::string overfull = "[PROT_R.DAT]\n";
    for (int i = 0; i < Max_Entries; ++i) overfull += "A\td\tf\tc\n";
    overfull += "A\td\tf\nAB\td\tf\tc\nB\td\tf\tc\n";
    const Parsed_Text over = Parse_Text(overfull);
    ASSERT_EQ(over.Errors.size(), 3u);
    EXPECT_EQ(over.Errors[0].Line, 17);
    EXPECT_EQ(over.Errors[0].What, "PROT_R.DAT has 18 entries, at most 15: this is the 16th");
    EXPECT_EQ(over.Errors[1].Line, 17);
    EXPECT_EQ(over.Errors[1].What.rfind("3 fields", 0), 0u) << over.Errors[1].What;
    EXPECT_EQ(over.Errors[2].Line, 18);
    EXPECT_EQ(over.Errors[2].What.rfind("the key has 2 characters", 0), 0u) << over.Errors[2].What;
}

TEST(Table_Text, AChangedOrAddedEntryTakesTheFormsKeyRule) {
    // A digit is a key that the form would refuse, but it already stands in the table. It may stay
    // as long as nothing else in its entry changes.
    const ProtocolRecord old_digit = Protocol('1', "Digit", "D.EXE", "d");
    const ProtocolRecord old_z = Protocol('Z', "Zmodem", "DSZ.COM", "sz");
    const Board_Table old{false, {old_digit, old_z}};
    struct Case {
        const char* What;
        std::vector<ProtocolRecord> Text;
        // The keys of all entries in table order, one character each.
        std::string Stored_Keys;  // of the new table, when the keys are taken
        int Refused_Line;         // 0: none
    };
    const Case cases[] = {
        {"an unchanged entry keeps even a key the form refuses", {old_digit, old_z}, "1Z", 0},
        {"a lower-case letter is stored upper case", {old_digit, Protocol('z', "Zmodem", "DSZ.COM", "sz -w")}, "1Z", 0},
        {"a lower-case key of an unchanged entry is the entry", {old_digit, Protocol('z', "Zmodem", "DSZ.COM", "sz")},
         "1Z", 0},
        {"- is taken", {old_digit, Protocol('-', "None", "", "")}, "1-", 0},
        {"a changed entry's digit is refused", {Protocol('1', "Digit", "D.EXE", "d2"), old_z}, "", 10},
        {"an added entry's digit is refused", {old_digit, old_z, Protocol('2', "Two", "", "")}, "", 12},
        {"so is a space", {old_digit, old_z, Protocol(' ', "Blank", "", "")}, "", 12},
        {"and the key of an editor's new entry never given one", {old_digit, old_z, Protocol('\0', "n", "", "")}, "",
         12},
    };
    // The case with "sz -w" really changes the entry, so its z is stored as Z by the key rule.
    // With plain "sz" only the case of the key differs, and the entry is taken for the old one.
    for (const Case& c : cases) {
        Text_Section text;
        text.Present = true;
        text.Entries = c.Text;
        for (std::size_t i = 0; i < c.Text.size(); ++i) text.Lines.push_back(10 + static_cast<int>(i));
        const Table_Change change = Plan_Change(old, text);
        if (c.Refused_Line != 0) {
            // Exactly one refusal: in the case of the changed digit the untouched Z entry must not
            // be reported with it.
            ASSERT_EQ(change.Key_Errors.size(), 1u) << c.What;
            EXPECT_EQ(change.Key_Errors[0].Line, c.Refused_Line) << c.What;
            EXPECT_NE(change.Key_Errors[0].What.find("is a letter (stored upper case) or -"), std::string::npos)
                << change.Key_Errors[0].What;
            // What the planned table holds after a refusal is not looked at.
            continue;
        }
        // The element in the message is read only on failure, when the list is not empty.
        EXPECT_TRUE(change.Key_Errors.empty()) << c.What << ": " << change.Key_Errors[0].What;
        std::string keys;
        for (int i = 1; i <= change.New.EntryCount; ++i) keys += change.New.Entries[i].Key;
        EXPECT_EQ(keys, c.Stored_Keys) << c.What;
    }
    // The lower-case key of an entry that is otherwise the old one: that
    // old entry's bytes, nothing to write.
    Text_Section same;
    same.Present = true;
    same.Entries = {old_digit, Protocol('z', "Zmodem", "DSZ.COM", "sz")};
    EXPECT_FALSE(Plan_Change(old, same).Write);
}

TEST(Table_Text, TwoEntriesWithOneKeyAreTold) {
    Text_Section text;
    text.Present = true;
    // The third entry has a lower-case z. It is compared as it would be stored, so it collides
    // with the Z of the first entry.
    text.Entries = {Protocol('Z', "Zmodem", "", ""), Protocol('X', "Xmodem", "", ""), Protocol('z', "Zmodem 2", "", ""),
                    Protocol('Z', "Zmodem 3", "", ""), Protocol('-', "", "", ""), Protocol('-', "", "", "")};
    text.Lines = {3, 4, 6, 7, 8, 9};
    // With an absent old table every entry counts as added, so no old record can influence the
    // keys.
    const Table_Change change = Plan_Change(Board_Table{true, {}}, text);
    EXPECT_TRUE(change.Key_Errors.empty());
    EXPECT_TRUE(change.Write) << "the table is written all the same";
    std::vector<std::string> told;
    for (const Text_Error& e : change.Duplicate_Keys) told.push_back(std::to_string(e.Line) + ": " + e.What);
    EXPECT_EQ(told, (std::vector<std::string>{"6: key Z also at line 3: callers cannot choose this entry",
                                              "7: key Z also at line 3: callers cannot choose this entry"}))
        << "- chooses no protocol and may stand on many entries";
}

}  // namespace
}  // namespace protedit
