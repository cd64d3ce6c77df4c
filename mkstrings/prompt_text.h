// The board's prompts as text (text format 2, pc/glyph_text.h): what
// `mkstrings --export` writes and `--check` and `--import` read, and what an
// import of such a text changes in STRINGS.DAT. Pure: no file here.
//
// One prompt a line: its number, a TAB, its text. Lines that begin with '#',
// empty lines and lines of blanks are comments. A text may name every
// prompt or only some.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mkstrings/mkstrings.h"

namespace mkstrings {

// The highest prompt number a text may name, and the most records a
// STRINGS.DAT is read with: far more than any board's prompt set, so that
// a slip of the keyboard (18111 for 181) cannot grow the file by megabytes.
constexpr std::size_t Max_Prompts = 4000;

// The first line of an export: it names the format.
inline constexpr std::string_view Text_Heading =
    "# The prompts of a Brackwin board, text format 2 (mkstrings --export; see mkstrings(1)).";

// The export of these records, prompt 1 first: every record, its text in
// the notation of text format 2.
std::string Export_Prompts(std::span<const PromptRecord> records);

struct Text_Fault {
    std::size_t Line = 0;  // from 1; 0: the text as a whole
    std::string What;
};

// The most faults listed; the rest are counted.
constexpr std::size_t Max_Listed_Faults = 20;

struct Parsed_Prompts {
    std::map<std::size_t, std::string> Texts;  // by prompt number: its text in code page 437
    std::vector<Text_Fault> Faults;
    std::size_t Unlisted_Faults = 0;
    bool Valid() const { return Faults.empty(); }
};

// Reads a text: every prompt it names, or every fault with its line (a
// number out of range or given twice, no TAB after it, a text of more than
// 80 characters, a character with no code page 437 byte, a raw control
// character, invalid UTF-8, UTF-16, a text that names no prompt at all).
Parsed_Prompts Parse_Prompts(std::string_view utf8);

// What an import of a valid text does to a file of these records.
struct Prompt_Change {
    std::vector<std::size_t> Changed;  // prompts in the file whose text changes, ascending
    std::size_t Old_Count = 0;         // records in the file
    std::size_t New_Count = 0;         // records after the import: up to the highest number named
    std::vector<PromptRecord> New;     // every record after the import, New_Count of them
    bool Writes() const { return !Changed.empty() || New_Count > Old_Count; }
};

// Keeps every record whose text does not change, byte for byte; a changed
// or added prompt is its text with zero bytes after it, and a record added
// between the file's end and a prompt named beyond it is empty.
Prompt_Change Plan_Prompts(std::span<const PromptRecord> old, const Parsed_Prompts& text);

// The numbers in a few words: "12, 27, 100-181".
std::string Number_List(std::span<const std::size_t> numbers);

// What the change does, in words after "STRINGS.DAT: ": "2 prompts changed
// (12, 27), 19 added (182-200)", or "unchanged"; " (a new file)" after it
// when there was no file.
std::string Change_Summary(const Prompt_Change& change, bool new_file);

}  // namespace mkstrings
