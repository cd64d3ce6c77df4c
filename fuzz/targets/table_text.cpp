// The tables' text format on arbitrary input. A text is either refused with
// at least one error, each on a line the text has, and no section to act
// on; or it is taken, no table has more than 15 entries, and the export of
// what it gave reads back to the same entries, an import of which changes
// nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "protedit/table_text.h"

using namespace protedit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Parsed_Text parsed = Parse_Text(text);
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (!parsed.Valid()) {
        for (const Text_Error& e : parsed.Errors)
            fuzz::Check(e.Line >= 0 && e.Line <= lines && !e.What.empty(), "an error names a line of the text");
        for (std::uint8_t n = 1; n <= 4; ++n)
            fuzz::Check(!parsed.Sections[n].Present, "a refused text gives no section");
        return 0;
    }
    Board_Table tables[5];
    for (std::uint8_t n = 1; n <= 4; ++n) {
        fuzz::Check(parsed.Sections[n].Entries.size() <= Max_Entries, "at most 15 entries a table");
        tables[n].Entries = parsed.Sections[n].Entries;
    }
    const Parsed_Text again = Parse_Text(Export_Text(tables));
    fuzz::Check(again.Valid(), "an export reads back");
    for (std::uint8_t n = 1; n <= 4; ++n) {
        const Table_Change change = Plan_Change(tables[n], again.Sections[n]);
        fuzz::Check(!change.Write, "the export of a text's tables imports as no change");
    }
    return 0;
}
