// The four protocol tables as plain text, for backups, diffs, scripts and
// command lines longer than the form shows: what `protedit --export` writes
// and `--check` and `--import` read. Pure: no file is touched here.
//
// The text is UTF-8, one entry a line, in text format 2 (pc/glyph_text.h:
// each byte of a field its code page 437 glyph, a backslash a backslash):
//
//   # The protocol tables of a Brackwin board, text format 2 (...)
//   # Upload Protocols
//   [PROT_R.DAT]
//   Z<TAB>Zmodem<TAB>DSZ.COM<TAB>C:\TOOLS\DSZ.COM port %1 rz
//
// - A section header "[PROT_R.DAT]" (the name matched without regard to case)
//   starts a table's entries; lines that begin with '#', empty lines and
//   lines of spaces only are comments.
// - An entry is four fields separated by TABs: key (one character),
//   description (30), file name (12), command line (60), in the record's
//   order.
// - A text whose first line is exactly the one that version 1.0.0's export
//   wrote (Header_1_0_0) is read as 1.0.0 read it: its fields with the
//   escapes \\ (backslash), \t (TAB) and \xNN (any byte).
// - A UTF-8 byte order mark at the start, CR LF line ends and a last line
//   without its line end are accepted; a CR that ends no line is an error,
//   and so is a text in UTF-16.
//
// The form's rules hold for what a text changes: the key of an entry that is
// changed or added is a letter (stored upper case) or '-'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protedit/protocol_table.h"

namespace protedit {

// A table as the board has it, for the export: its entries, or no file.
struct Board_Table {
    bool Absent = false;
    std::vector<ProtocolRecord> Entries;
};

// What a text says about one table.
struct Text_Section {
    bool Present = false;  // the text has a section for the table
    int Header_Line = 0;   // the line of its header
    // The entries as the editor makes them: zero after each counted text.
    std::vector<ProtocolRecord> Entries;
    std::vector<int> Lines;  // the line of each entry
};

struct Text_Error {
    int Line = 0;  // 0: the text as a whole
    std::string What;
};

// The most errors a parse lists; the rest are only counted.
constexpr std::size_t Max_Listed_Errors = 20;

// The first line of an export: it names the format. A text whose first line
// is Header_1_0_0, as version 1.0.0 always wrote it, is read with 1.0.0's
// escapes.
constexpr std::string_view Header_Format_2 =
    "# The protocol tables of a Brackwin board, text format 2 (protedit --export; see protedit(1)).";
constexpr std::string_view Header_1_0_0 = "# The protocol tables of a Brackwin board (protedit --export; see protedit(1)).";

enum class Text_Format : std::uint8_t { Format_2, Version_1_0_0 };

struct Parsed_Text {
    Text_Format Format = Text_Format::Format_2;
    Text_Section Sections[5];        // by table number 1..4; slot 0 unused
    std::vector<Text_Error> Errors;  // in line order, at most Max_Listed_Errors
    std::size_t Unlisted_Errors = 0;
    bool Valid() const { return Errors.empty(); }
};

// The menu's name of table n (1..4): "Upload Protocols".
std::string_view Table_Title(std::uint8_t n);

// The text of the four tables (slots 1..4), sections in table order.
std::string Export_Text(const Board_Table (&tables)[5]);

// Reads a whole text. Every error is found, not only the first; an invalid
// text gives no sections to act on.
Parsed_Text Parse_Text(std::string_view text);

// What an import makes of one table.
struct Table_Change {
    bool In_Text = false;  // the text has a section for it; else it is left as it is
    bool Absent = false;   // there is no file
    bool Write = false;    // its content differs: the file is written
    bool Creates = false;  // the file is absent and the text gives it entries
    ProtocolTable New{};   // what is written
    int Changed = 0, Added = 0, Removed = 0;  // entries, by place
    // The changed fields, one line each, UTF-8, the fields as the text
    // writes them: "  entry 2 command line: "..." -> "..."".
    std::vector<std::string> Listing;
    // Changed or added entries whose key the form would refuse: the import
    // cannot be made.
    std::vector<Text_Error> Key_Errors;
    // Entries whose key an earlier entry of the table has: a caller can
    // never choose them. Told, and written all the same (the sysop may be
    // reordering).
    std::vector<Text_Error> Duplicate_Keys;
};

// The table that `text` makes of `old`. An entry whose key, description,
// file name and command line are the same as an old entry's keeps that old
// entry's 106 bytes exactly, the bytes beyond the counted texts included
// (the one in its own place first, else the first such one not yet used), so
// unchanged entries are written back byte for byte, whatever key they hold,
// and a table whose entries are all unchanged is not written at all. Any
// other entry takes the form's key rule: a letter is stored upper case, '-'
// is taken, anything else is a key error.
Table_Change Plan_Change(const Board_Table& old, const Text_Section& text);

// The line for the change, without the table's name: "unchanged",
// "2 entries changed, 1 added", "not in the text, left as it is".
std::string Change_Summary(const Table_Change& change);

}  // namespace protedit
