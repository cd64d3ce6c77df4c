/*
 * Turns prompt records into numbered lines of text and back, and works out what such a text would
 * change in a set of records. Parse_Prompts cuts the input into lines and Read_Line checks each
 * one that is no comment, gathering texts and faults side by side in one Parsed_Prompts.
 * Plan_Prompts then lays the texts over the old records, and Change_Summary puts the resulting
 * plan into words. A plan should be made only from a parse that is Valid, since a faulty one may
 * still hold some texts.
 */
#include "mkstrings/prompt_text.h"

#include <algorithm>
#include <charconv>

#include "pc/glyph_text.h"

namespace mkstrings {

namespace {

constexpr std::string_view Byte_Order_Mark = "\xEF\xBB\xBF";

// The first fault is always listed, so Valid can go by the list alone and ignore the unlisted
// count.
void Fault(Parsed_Prompts& parsed, std::size_t line, std::string what) {
    if (parsed.Faults.size() < Max_Listed_Faults)
        parsed.Faults.push_back({line, std::move(what)});
    else
        ++parsed.Unlisted_Faults;
}

// The '#' must be the very first character: a line such as " # note" goes on to Read_Line and is a
// fault there.
bool Comment_Or_Blank(std::string_view line) {
    if (!line.empty() && line[0] == '#') return true;
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// One line that is no comment: NUMBER TAB TEXT.
void Read_Line(Parsed_Prompts& parsed, std::map<std::size_t, std::size_t>& line_of, std::size_t line_number,
               std::string_view line) {
    const std::size_t tab = line.find('\t');
    const std::string_view number_text = line.substr(0, tab);
    if (tab == std::string_view::npos || number_text.empty() ||
        number_text.find_first_not_of("0123456789") != std::string_view::npos) {
        Fault(parsed, line_number,
              "expected a prompt number, a TAB and the prompt's text, not \"" + pc::Printable(line, 40) + "\"");
        return;
    }
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(number_text.data(), number_text.data() + number_text.size(), number);
    // A number too long for size_t comes back as an error with `number` still 0, so it is reported
    // as out of range like 0 or 4001.
    if (error != std::errc{} || end != number_text.data() + number_text.size() || number < 1 || number > Max_Prompts) {
        Fault(parsed, line_number,
              "prompt number " + std::string(number_text.substr(0, 12)) + " is out of range (1 to " +
                  std::to_string(Max_Prompts) + ")");
        return;
    }
    // A number given twice is a fault whatever its texts hold.
    if (const auto first = line_of.find(number); first != line_of.end()) {
        Fault(parsed, line_number,
              "prompt " + std::to_string(number) + " is given twice (first on line " + std::to_string(first->second) +
                  ")");
        return;
    }
    // Noted before the text is read, so that a second line with this number is caught even when
    // this one's text is refused.
    line_of[number] = line_number;
    std::string text, why;
    if (!pc::Read_Glyph_Field(line.substr(tab + 1), text, why)) {
        Fault(parsed, line_number, "prompt " + std::to_string(number) + ": " + why);
        return;
    }
    // Counted after the conversion, in code page 437 bytes: a character that takes three bytes in
    // UTF-8 counts as one here.
    if (text.size() > PromptRecord::Capacity) {
        Fault(parsed, line_number,
              "prompt " + std::to_string(number) + " has " + std::to_string(text.size()) +
                  " characters; a prompt holds 80");
        return;
    }
    parsed.Texts[number] = std::move(text);
}

// The text must fit PromptRecord::Capacity; Read_Line has refused longer ones.
PromptRecord Record_Of(std::string_view text) {
    PromptRecord r{};  // the bytes after the text zero, as mkstrings writes them
    r.Assign(text);
    return r;
}

}  // namespace

std::string Export_Prompts(std::span<const PromptRecord> records) {
    std::string text(Text_Heading);
    text += "\n# One prompt a line: its number, a TAB, its text. \xE2\x90\xA0 is a blank that ends a prompt, "
            "\xE2\x90\x80 a zero byte.\n";
    for (std::size_t i = 0; i < records.size(); ++i) {
        text += std::to_string(i + 1);
        text += '\t';
        text += pc::Glyph_Field(records[i].View(), false);
        text += '\n';
    }
    return text;
}

Parsed_Prompts Parse_Prompts(std::string_view utf8) {
    Parsed_Prompts parsed;
    // UTF-16 ends the reading with a single fault, instead of one for every line the bytes would
    // seem to make.
    if (pc::Starts_As_Utf16(utf8)) {
        Fault(parsed, 1, std::string(pc::Utf16_Refusal));
        return parsed;
    }
    if (utf8.starts_with(Byte_Order_Mark)) utf8.remove_prefix(Byte_Order_Mark.size());
    std::map<std::size_t, std::size_t> line_of;  // prompt number -> the line that named it
    std::size_t line_number = 0;
    while (!utf8.empty()) {
        ++line_number;
        const std::size_t end = utf8.find('\n');
        std::string_view line = utf8.substr(0, end);
        // A last line without a line feed takes all that is left, which ends the loop; a line feed
        // at the very end starts no further line.
        utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);  // CR LF
        if (Comment_Or_Blank(line)) continue;
        Read_Line(parsed, line_of, line_number, line);
    }
    // Only when nothing else was wrong: a text whose every prompt was refused already has its
    // faults.
    if (parsed.Texts.empty() && parsed.Valid()) Fault(parsed, 0, "no prompt in the text");
    return parsed;
}

// With 181 old records and a text naming 5 and 185, New_Count is 185: records 182 to 184 are
// empty, 185 gets its text, and 5 is listed in Changed if its text differs.
Prompt_Change Plan_Prompts(std::span<const PromptRecord> old, const Parsed_Prompts& text) {
    Prompt_Change change;
    change.Old_Count = old.size();
    // The map is ordered by number, so its last key is the highest.
    const std::size_t highest = text.Texts.empty() ? 0 : text.Texts.rbegin()->first;
    change.New_Count = std::max(old.size(), highest);
    change.New.assign(old.begin(), old.end());
    change.New.resize(change.New_Count, PromptRecord{});
    for (const auto& [number, prompt] : text.Texts) {
        PromptRecord& record = change.New[number - 1];
        if (number <= old.size()) {
            // Only the text is compared. Leaving the record alone keeps whatever bytes the file
            // had after it.
            if (old[number - 1].View() == prompt) continue;
            change.Changed.push_back(number);
        }
        record = Record_Of(prompt);
    }
    return change;
}

// The numbers must be ascending without repeats, since a run grows only while the next number is
// one higher. A run of two is written "12, 13", a longer one "12-14".
std::string Number_List(std::span<const std::size_t> numbers) {
    std::string list;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!list.empty()) list += ", ";
        list += std::to_string(numbers[i]);
        if (j > i) list += (j == i + 1 ? ", " : "-") + std::to_string(numbers[j]);
        i = j + 1;
    }
    return list;
}

std::string Change_Summary(const Prompt_Change& change, bool new_file) {
    std::string summary;
    if (!change.Changed.empty()) {
        summary += std::to_string(change.Changed.size()) + (change.Changed.size() == 1 ? " prompt" : " prompts") +
                   " changed (" + Number_List(change.Changed) + ")";
    }
    // Added prompts are told from the counts, as Changed leaves them out. The empty records in
    // between count too: going from 181 to 185 gives "4 prompts added (182-185)" even if the text
    // named only 185.
    if (change.New_Count > change.Old_Count) {
        std::vector<std::size_t> added;
        for (std::size_t n = change.Old_Count + 1; n <= change.New_Count; ++n) added.push_back(n);
        if (!summary.empty()) summary += ", ";
        // The noun is left out when the changed part, which already has it, stands before.
        summary += std::to_string(added.size()) + (summary.empty() ? (added.size() == 1 ? " prompt" : " prompts") : "") +
                   " added (" + Number_List(added) + ")";
    }
    if (summary.empty()) summary = "unchanged";
    if (new_file) summary += " (a new file)";
    return summary;
}

}  // namespace mkstrings
