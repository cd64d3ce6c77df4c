/*
 * Turns protocol tables into text that can be edited, reads such text back, and works out what it
 * would change in a table. Export_Text spells out entries, Parse_Text decodes them again with a
 * fault list, Plan_Change compares one parsed section with the table on the board, and
 * Change_Summary words the result. Nothing here opens a file or keeps state between calls: callers
 * load the tables, pass them in and write the planned table themselves. Faults are collected
 * rather than stopping at the first, and a text with a fault yields no sections to plan from.
 */
#include "protedit/table_text.h"

#include <array>
#include <optional>

#include "pc/cp437.h"
#include "pc/glyph_text.h"

namespace protedit {

namespace {

// Slot 0 is empty so that table numbers 1 to 4 index the array directly.
constexpr std::string_view Titles[5] = {"", "Upload Protocols", "Download Protocols", "Batch Upload Protocols",
                                        "Batch Download Protocols"};

constexpr char Hex_Digits[] = "0123456789ABCDEF";

// The four fields of an entry, in the record's (and the line's) order.
constexpr int Field_Count = 4;
constexpr std::string_view Field_Names[Field_Count] = {"key", "description", "file name", "command line"};
// Limits in code page 437 bytes after decoding, not in bytes of the UTF-8 text. Indexed like
// Field_Names and Fields_Of, so the three must keep one order.
constexpr std::size_t Field_Capacity[Field_Count] = {1, 30, 12, 60};

// The key's view points into r itself, so the result must not be kept longer than the record.
std::array<std::string_view, Field_Count> Fields_Of(const ProtocolRecord& r) {
    return {std::string_view(&r.Key, 1), r.Description.View(), r.FileName.View(), r.CommandLine.View()};
}

// Compares the four fields only. Records that differ elsewhere count as the same, which is why
// Plan_Change copies the old record for an entry it keeps.
bool Same_Content(const ProtocolRecord& a, const ProtocolRecord& b) { return Fields_Of(a) == Fields_Of(b); }

// The unsigned parameter keeps b >> 4 within 0 to 15; a signed char above 7Fh would index outside
// the digits.
std::string Hex_Byte(unsigned char b) {
    return {'\\', 'x', Hex_Digits[b >> 4], Hex_Digits[b & 0xF]};
}

// The code page 437 byte that a character of the text stands for: the one
// the screen shows it for, control range included; -1 when there is none.
int Byte_For(char32_t c) {
    const int b = pc::Unicode_To_Cp437(c);
    if (b >= 0) return b;
    // Starts at 1: byte 0 is not looked for among the control glyphs.
    for (int control = 1; control < 0x20; ++control)
        if (pc::Cp437_To_Unicode[control] == c) return control;
    return -1;
}

// Callers use the same -1 for a digit that is missing because the field ended.
int Hex_Value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Code_Point_Name(char32_t c) {
    std::string name = "U+";
    char digits[8];
    int n = 0;
    // Digits come out lowest first and are read back in reverse below. Eight places hold any
    // 32-bit value, and the n == 0 test gives zero one digit. A9h yields 9, A, then two zeros of
    // padding: U+00A9.
    for (char32_t v = c; n == 0 || v != 0; v >>= 4) digits[n++] = Hex_Digits[v & 0xF];
    for (int pad = n; pad < 4; ++pad) name += '0';
    while (n > 0) name += digits[--n];
    return name;
}

// One field of a 1.0.0 text into code page 437 bytes, with 1.0.0's escapes;
// false with `why` for the first fault in it.
bool Decode_Field_1_0_0(std::string_view field, std::string& bytes, std::string& why) {
    // Bytes are appended as they are decoded, so after a false return the output holds only the
    // part before the fault.
    bytes.clear();
    std::size_t at = 0;
    while (at < field.size()) {
        const char here = field[at];
        if (here == '\\') {
            if (at + 1 >= field.size()) {
                why = "a backslash ends the field (write \\\\ for a backslash)";
                return false;
            }
            const char kind = field[at + 1];
            if (kind == '\\') {
                bytes += '\\';
                at += 2;
            } else if (kind == 't') {
                bytes += '\t';
                at += 2;
            } else if (kind == 'x') {
                // Each digit's position is checked before it is read, so a field ending in \x4
                // gets the fault instead of a read past its end.
                const int high = at + 2 < field.size() ? Hex_Value(field[at + 2]) : -1;
                const int low = at + 3 < field.size() ? Hex_Value(field[at + 3]) : -1;
                if (high < 0 || low < 0) {
                    why = "\\x needs two hex digits";
                    return false;
                }
                // For \x9B this is 9 * 16 + 11 = 155. Any value from 00 to FF is accepted, zero
                // included.
                bytes += static_cast<char>(high * 16 + low);
                at += 4;
            } else {
                why = "unknown escape \\";
                why += kind;
                why += " (the escapes are \\\\, \\t and \\xNN)";
                return false;
            }
            continue;
        }
        char32_t c = 0;
        // On success this call has to move `at` past the character: nothing else advances the loop
        // for unescaped text.
        if (!pc::Next_Utf8(field, at, c)) {
            why = "invalid UTF-8";
            return false;
        }
        if (c < 0x20 || c == 0x7F) {
            // The substr drops the leading \x, so byte 7 reads "control character 07h (write it
            // \x07)".
            why = "control character " + std::string(Hex_Byte(static_cast<unsigned char>(c))).substr(2) +
                  "h (write it " + Hex_Byte(static_cast<unsigned char>(c)) + ")";
            return false;
        }
        const int b = Byte_For(c);
        if (b < 0) {
            why = Code_Point_Name(c) + " has no code page 437 character";
            return false;
        }
        bytes += static_cast<char>(b);
    }
    return true;
}

// Only spaces count as blank. A line of TABs goes on to be judged as an entry with empty fields.
bool Blank_Line(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

// The table number of a section name, 0 for none.
std::uint8_t Table_Named(std::string_view name) {
    // Only the given name is folded to upper case, so the match relies on TableFileNames being
    // upper case. prot_r.dat finds PROT_R.DAT.
    for (std::uint8_t n = 1; n <= 4; ++n) {
        const std::string_view file = TableFileNames[n].View();
        if (file.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) {
            char c = name[i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            same = c == file[i];
        }
        if (same) return n;
    }
    return 0;
}

// Only the first part of a summary carries the noun: "2 entries changed", then "1 added".
std::string Count_Text(int n, std::string_view what, bool first) {
    std::string text = std::to_string(n);
    if (first) text += n == 1 ? " entry" : " entries";
    text += ' ';
    text += what;
    return text;
}

std::string Quoted(std::string_view cp437, bool at_line_start) {
    return '"' + pc::Glyph_Field(cp437, at_line_start) + '"';
}

// A key as a caller types it: letters the same in either case.
char Folded_Key(char key) { return key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key; }

// Lower case fails here on purpose; Plan_Change folds the key and asks again.
bool Form_Key(char key) { return (key >= 'A' && key <= 'Z') || key == '-'; }

}  // namespace

std::string_view Table_Title(std::uint8_t n) { return n >= 1 && n <= 4 ? Titles[n] : std::string_view(); }

// Slot 0 of tables is not used. An absent table still gets its section header, which on import
// reads as a section without entries and so leaves the table absent.
std::string Export_Text(const Board_Table (&tables)[5]) {
    std::string text = std::string(Header_Format_2) +
                       "\n# One entry a line: key, description, file name, command line, separated by TABs.\n";
    for (std::uint8_t n = 1; n <= 4; ++n) {
        const std::string name = TableFileNames[n].Str();
        text += "\n# " + std::string(Titles[n]) + "\n[" + name + "]\n";
        if (tables[n].Absent) text += "# " + name + " is absent: entries here would create it.\n";
        for (const ProtocolRecord& r : tables[n].Entries) {
            const auto fields = Fields_Of(r);
            for (int f = 0; f < Field_Count; ++f) {
                if (f > 0) text += '\t';
                // The key opens the line, where Parse_Text takes # for a comment and [ for a
                // section, so Glyph_Field is told which field stands there.
                text += pc::Glyph_Field(fields[f], f == 0);
            }
            text += '\n';
        }
    }
    return text;
}

Parsed_Text Parse_Text(std::string_view text) {
    Parsed_Text parsed;
    std::size_t error_count = 0;
    const auto fail = [&](int line, std::string what) {
        if (parsed.Errors.size() < Max_Listed_Errors)
            parsed.Errors.push_back({line, std::move(what)});
        else
            ++parsed.Unlisted_Errors;
        ++error_count;
    };
    if (pc::Starts_As_Utf16(text)) {
        fail(0, std::string(pc::Utf16_Refusal));
        return parsed;
    }
    constexpr std::string_view Bom = "\xEF\xBB\xBF";
    // Removed before the first line is compared, or the mark would hide the 1.0.0 header.
    if (text.substr(0, Bom.size()) == Bom) text.remove_prefix(Bom.size());
    {
        std::string_view first = text.substr(0, text.find('\n'));
        if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
        if (first == Header_1_0_0) parsed.Format = Text_Format::Version_1_0_0;
    }
    const bool format_2 = parsed.Format == Text_Format::Format_2;

    // 0: before any section; -1: in a section that was refused, whose
    // entries are not judged again.
    int current = 0;
    bool any_section = false;
    // A section with more than it can hold: the line of its first entry too
    // many, its error's place in the list (or none), the entries it has.
    struct Overfull {
        int Line = 0;
        // An index, because the error list may move its elements as it grows. Empty when the list
        // was already full.
        std::optional<std::size_t> Error;
        std::size_t Entries = 0;
    } overfull[5];
    int line_number = 0;
    while (!text.empty()) {
        ++line_number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without LF takes the whole rest. Adding 1 to npos would wrap to 0, remove
        // nothing and loop forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // A CR that ends no line: the text's lines are not what they seem
        // (a file of CR line ends is one line), whatever the line is.
        if (format_2 && line.find('\r') != std::string_view::npos) {
            fail(line_number, "a CR that is not part of a CR LF line end (save the text with LF or CR LF line ends)");
            continue;
        }
        if (line.empty() || line[0] == '#' || Blank_Line(line)) continue;
        if (line[0] == '[') {
            any_section = true;
            // A lone [ fails the test for a closing bracket, so size() - 2 cannot wrap below zero.
            const std::uint8_t n = line.back() == ']' ? Table_Named(line.substr(1, line.size() - 2)) : 0;
            if (n == 0) {
                fail(line_number, "unknown section " + pc::Printable(line, 40) +
                                      " (the sections are [PROT_R.DAT], [PROT_S.DAT], [PROT_U.DAT], [PROT_D.DAT])");
                current = -1;
            } else if (parsed.Sections[n].Present) {
                fail(line_number, "a second section for " + TableFileNames[n].Str() + " (the first is on line " +
                                      std::to_string(parsed.Sections[n].Header_Line) + ")");
                current = -1;
            } else {
                // Set even if no entry follows: a header with nothing under it asks for an empty
                // table, and Plan_Change then removes all the old entries.
                parsed.Sections[n].Present = true;
                parsed.Sections[n].Header_Line = line_number;
                current = n;
            }
            continue;
        }
        if (current == 0) {
            fail(line_number, "an entry before any section header such as [PROT_R.DAT]");
            // Makes this one fault for the whole run of stray entries instead of one for each
            // line.
            current = -1;
            continue;
        }
        if (current < 0) continue;

        std::string_view fields[Field_Count];
        int count = 0;
        // Counts TABs, and the last field leaves by break without the increment, hence the ++count
        // after the loop. Two fields give 1 here and 2 after it. Fields past the fourth are
        // counted but not stored.
        for (std::string_view rest = line;; ++count) {
            const std::size_t tab = rest.find('\t');
            if (count < Field_Count) fields[count] = rest.substr(0, tab);
            if (tab == std::string_view::npos) break;
            rest.remove_prefix(tab + 1);
        }
        ++count;
        Text_Section& section = parsed.Sections[current];
        Overfull& over = overfull[current];
        // An entry beyond the table's room is counted, and its faults are
        // still found.
        if (section.Entries.size() == Max_Entries) {
            if (over.Line == 0) {
                over.Line = line_number;
                // Taken before fail() appends, so it is the index the new error will get. Its text
                // is replaced after the loop, when the total is known.
                if (parsed.Errors.size() < Max_Listed_Errors) over.Error = parsed.Errors.size();
                fail(line_number, "more than " + std::to_string(Max_Entries) + " entries for " +
                                      TableFileNames[current].Str());
            }
            ++over.Entries;
        }
        if (count != Field_Count) {
            fail(line_number, std::to_string(count) + (count == 1 ? " field" : " fields") +
                                  ", an entry has 4 separated by TABs: key, description, file name, command line");
            continue;
        }
        std::string bytes[Field_Count];
        bool good = true;
        for (int f = 0; f < Field_Count; ++f) {
            std::string why;
            // Decoding goes on after a bad field, so one pass reports the faults of all four.
            if (!(format_2 ? pc::Read_Glyph_Field(fields[f], bytes[f], why)
                           : Decode_Field_1_0_0(fields[f], bytes[f], why))) {
                fail(line_number, std::string(Field_Names[f]) + ": " + why);
                good = false;
            } else if (f == 0 && bytes[f].size() != 1) {
                fail(line_number, bytes[f].empty() ? std::string("the key is empty (a key is one character)")
                                                   : "the key has " + std::to_string(bytes[f].size()) +
                                                         " characters (a key is one character)");
                good = false;
            } else if (bytes[f].size() > Field_Capacity[f]) {
                fail(line_number, std::string(Field_Names[f]) + " has " + std::to_string(bytes[f].size()) +
                                      " characters, at most " + std::to_string(Field_Capacity[f]));
                good = false;
            }
        }
        // Keeps Entries at Max_Entries or fewer, the bound Plan_Change relies on when it fills the
        // new table.
        if (over.Line != 0) continue;
        ProtocolRecord r{};
        if (good) {
            r.Key = bytes[0][0];
            r.Description.Assign(bytes[1]);
            r.FileName.Assign(bytes[2]);
            r.CommandLine.Assign(bytes[3]);
        }
        // A faulty entry is stored as an empty record so that it still counts towards the limit.
        // Entries and Lines grow together: Lines[i] is where Entries[i] stands.
        section.Entries.push_back(r);
        section.Lines.push_back(line_number);
    }
    // How many too many, now that the whole section is read.
    for (std::uint8_t n = 1; n <= 4; ++n)
        if (overfull[n].Error)
            parsed.Errors[*overfull[n].Error].What =
                TableFileNames[n].Str() + " has " + std::to_string(Max_Entries + overfull[n].Entries) +
                " entries, at most " + std::to_string(Max_Entries) + ": this is the " + std::to_string(Max_Entries + 1) + "th";
    if (!any_section && error_count == 0)
        fail(0, "no table section in the text (an import of it would change nothing: is it the right file?)");
    // One fault empties all the sections, so a half-read text cannot be planned as if the missing
    // entries had been deleted.
    if (!parsed.Valid())
        for (Text_Section& s : parsed.Sections) s = Text_Section{};
    return parsed;
}

// Entries that match an old one are kept as they are, whatever their key; the others must meet the
// form's key rule. A plan with Key_Errors is still filled in, so the caller has to check them
// before writing.
Table_Change Plan_Change(const Board_Table& old, const Text_Section& text) {
    Table_Change change;
    change.Absent = old.Absent;
    change.In_Text = text.Present;
    if (!text.Present) return change;
    const std::size_t old_count = old.Entries.size();
    const std::size_t new_count = text.Entries.size();
    const auto line_of = [&](std::size_t i) { return i < text.Lines.size() ? text.Lines[i] : 0; };
    // Each old entry can be kept once, so a copied line in the text counts as an added entry with
    // its own key check.
    std::vector<bool> used(old_count, false);
    // The old entry that an entry of the text leaves as it is: the one in its
    // own place first.
    const auto kept_for = [&](std::size_t i, const ProtocolRecord& wanted) -> std::optional<std::size_t> {
        if (i < old_count && !used[i] && Same_Content(old.Entries[i], wanted)) return i;
        // Finds entries that moved. With old entries X, Y and text Y, X, both are kept, so
        // reordering does not fail on a key the form would refuse.
        for (std::size_t j = 0; j < old_count; ++j)
            if (!used[j] && Same_Content(old.Entries[j], wanted)) return j;
        return std::nullopt;
    };
    // The entries as they are stored: what changes follows the form's rule.
    std::vector<ProtocolRecord> stored(text.Entries);
    change.New.EntryCount = static_cast<std::uint8_t>(new_count);
    for (std::size_t i = 0; i < new_count; ++i) {
        ProtocolRecord& wanted = stored[i];
        std::optional<std::size_t> kept = kept_for(i, wanted);
        if (!kept && !Form_Key(wanted.Key)) {
            if (Form_Key(Folded_Key(wanted.Key))) {
                wanted.Key = Folded_Key(wanted.Key);
                // Looks again after folding: z typed over an old entry with key Z, the rest equal,
                // now matches it and counts as unchanged.
                kept = kept_for(i, wanted);
            } else {
                change.Key_Errors.push_back(
                    {line_of(i), "key " + Quoted(std::string_view(&wanted.Key, 1), true) +
                                     ": the key of a changed or added entry is a letter (stored upper case) or -"});
            }
        }
        if (kept) used[*kept] = true;
        // The new table counts entries from 1, the vectors from 0. A kept entry is copied whole
        // from the old record.
        change.New.Entries[i + 1] = kept ? old.Entries[*kept] : wanted;
    }
    // A key that two entries have: a caller's key press finds the first. The
    // form's '-' chooses no protocol, and may stand on many.
    for (std::size_t i = 1; i < new_count; ++i)
        for (std::size_t j = 0; j < i && stored[i].Key != '-'; ++j)
            if (Folded_Key(stored[j].Key) == Folded_Key(stored[i].Key)) {
                change.Duplicate_Keys.push_back(
                    {line_of(i), "key " + pc::Glyph_Field(std::string(1, stored[i].Key), false) + " also at line " +
                                     std::to_string(line_of(j)) + ": callers cannot choose this entry"});
                // One warning for each entry is enough. With keys A, A, A the second and third
                // both name the first one's line.
                break;
            }

    // The report compares place by place, unlike the search above. Old A, B against text C, A, B
    // gives 2 changed and 1 added, though only C is new.
    const std::size_t both = std::min(old_count, new_count);
    for (std::size_t i = 0; i < both; ++i) {
        const auto before = Fields_Of(old.Entries[i]);
        const auto after = Fields_Of(stored[i]);
        if (before == after) continue;
        ++change.Changed;
        for (int f = 0; f < Field_Count; ++f) {
            if (before[f] == after[f]) continue;
            change.Listing.push_back("  entry " + std::to_string(i + 1) + " " + std::string(Field_Names[f]) + ": " +
                                     Quoted(before[f], f == 0) + " -> " + Quoted(after[f], f == 0));
        }
    }
    const auto entry_line = [](std::size_t i, std::string_view what, const ProtocolRecord& r) {
        return "  entry " + std::to_string(i + 1) + " " + std::string(what) + ": key " +
               Quoted(std::string_view(&r.Key, 1), true) + ", " + Quoted(r.Description.View(), false);
    };
    for (std::size_t i = both; i < new_count; ++i) {
        ++change.Added;
        change.Listing.push_back(entry_line(i, "added", stored[i]));
    }
    // Numbers are places in the old table. This loop and the one before it cannot both run, since
    // `both` equals the smaller count.
    for (std::size_t i = both; i < old_count; ++i) {
        ++change.Removed;
        change.Listing.push_back(entry_line(i, "removed", old.Entries[i]));
    }
    // An absent table that the text leaves without entries stays absent:
    // neither holds an entry.
    change.Write = change.Changed + change.Added + change.Removed > 0 || (old.Absent && new_count > 0);
    // Apply_Import makes the file first only when this is set; it implies Write.
    change.Creates = old.Absent && new_count > 0;
    return change;
}

// Parts with a count of zero are left out: three entries for an absent table read "3 entries added
// (a new file)".
std::string Change_Summary(const Table_Change& change) {
    if (!change.In_Text) return "not in the text, left as it is";
    if (!change.Write) return change.Absent ? "absent, and no entries: left absent" : "unchanged";
    std::string summary;
    bool first = true;
    for (const auto& [n, what] : {std::pair{change.Changed, "changed"}, std::pair{change.Added, "added"},
                                  std::pair{change.Removed, "removed"}}) {
        if (n == 0) continue;
        if (!first) summary += ", ";
        summary += Count_Text(n, what, first);
        first = false;
    }
    if (change.Creates) summary += " (a new file)";
    return summary;
}

}  // namespace protedit
