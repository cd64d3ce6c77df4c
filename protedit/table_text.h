// The four protocol tables as plain text, for backups, diffs, scripts and
// command lines longer than the form shows: what `protedit --export` writes
// and `--check` and `--import` read. Pure: no file is touched here.
//
// The text is UTF-8, one entry a line:
//
//   # Upload Protocols
//   [PROT_R.DAT]
//   Z<TAB>Zmodem<TAB>DSZ.COM<TAB>DSZ port %1 speed %2 rz
//
// - A section header "[PROT_R.DAT]" (the name matched without regard to case)
//   starts a table's entries; lines that begin with '#', empty lines and
//   lines of spaces only are comments.
// - An entry is four fields separated by TABs: key (one character),
//   description (30), file name (12), command line (60), in the record's
//   order. Each character stands for its code page 437 byte, as the screen
//   shows it; the escapes \\ (backslash), \t (TAB) and \xNN (any byte, two
//   hex digits) write what would not survive a text editor or the line
//   syntax. The export writes \xNN for bytes below 20h and for 7Fh, \x23 and
//   \x5B for a '#' or '[' key, and \x20 for a space that would end the line.
// - A UTF-8 byte order mark at the start, CR LF line ends and a last line
//   without its line end are accepted: a raw CR is never data (a CR in a
//   field is written \x0D).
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
};

struct Text_Error {
    int Line = 0;  // 0: the text as a whole
    std::string What;
};

// The most errors a parse lists; the rest are only counted.
constexpr std::size_t Max_Listed_Errors = 20;

struct Parsed_Text {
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

// One field as the text writes it, still in code page 437 (the escapes are
// ASCII): at_line_start for the key, at_line_end for the command line.
std::string Escape_Field(std::string_view cp437, bool at_line_start, bool at_line_end);

// What an import makes of one table.
struct Table_Change {
    bool In_Text = false;  // the text has a section for it; else it is left as it is
    bool Absent = false;   // there is no file
    bool Write = false;    // its content differs: the file is written
    bool Creates = false;  // the file is absent and the text gives it entries
    ProtocolTable New{};   // what is written
    int Changed = 0, Added = 0, Removed = 0;  // entries, by place
    // The changed fields, one line each, in code page 437: "  entry 2
    // command line: "..." -> "..."".
    std::vector<std::string> Listing;
};

// The table that `text` makes of `old`. An entry whose key, description,
// file name and command line are the same as an old entry's keeps that old
// entry's 106 bytes exactly, the bytes beyond the counted texts included
// (the one in its own place first, else the first such one not yet used), so
// unchanged entries are written back byte for byte and a table whose entries
// are all unchanged is not written at all.
Table_Change Plan_Change(const Board_Table& old, const Text_Section& text);

// The line for the change, without the table's name: "unchanged",
// "2 entries changed, 1 added", "not in the text, left as it is".
std::string Change_Summary(const Table_Change& change);

}  // namespace protedit
