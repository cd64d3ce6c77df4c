// Load_Table on arbitrary table files. Whatever the bytes, a file of at most
// 15 records (a shorter last one counted, its missing bytes zero) loads
// entry for entry as the file holds it; a longer one is refused and leaves an
// empty table; loading never changes the file. A loaded table saved at once
// is the file's bytes padded to whole records, loads back the same, and the
// save leaves nothing else in the directory.
#include <cstring>
#include <filesystem>
#include <string>

#include "config/config.h"
#include "fuzz/fuzz_support.h"
#include "protedit/protocol_table.h"

using namespace protedit;

namespace {

constexpr std::size_t Record_Size = sizeof(ProtocolRecord);

bool Entries_Are(const std::string& bytes, std::size_t entries) {
    if (Protocol_Table.EntryCount != entries) return false;
    for (std::size_t i = 0; i < entries; ++i) {
        ProtocolRecord expected{};
        const std::size_t from = i * Record_Size;
        std::memcpy(&expected, bytes.data() + from, std::min(Record_Size, bytes.size() - from));
        if (std::memcmp(&expected, &Protocol_Table.Entries[i + 1], Record_Size) != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = [] {
        const std::string d = fuzz::Make_Scratch_Dir("tables");
        fuzz::Enter_Dir(d);
        Init_Config(Protedit_Config_Size);  // DataDir empty: the tables are in the current directory
        return d;
    }();
    // Odd lengths go to the upload table, even ones to batch download: the
    // four tables share one code path, two of them keep it honest.
    const std::uint8_t table = size % 2 == 1 ? 1 : 4;
    const std::string path = dir + "/" + TableFileNames[table].Str();
    std::filesystem::remove(dir + "/" + TableFileNames[5 - table].Str());
    fuzz::Write_Host_File(path, data, size);
    const std::string original(reinterpret_cast<const char*>(data), size);

    const std::size_t entries = size / Record_Size + (size % Record_Size != 0 ? 1 : 0);
    const bool loaded = Load_Table(table).Loaded();
    fuzz::Check(fuzz::Read_Host_File(path) == original, "loading a table changed its file");
    if (entries > Max_Entries) {
        fuzz::Check(!loaded && Protocol_Table.EntryCount == 0, "a table of more than 15 records was taken");
        return 0;
    }
    fuzz::Check(loaded, "a table of at most 15 records was refused");
    fuzz::Check(Entries_Are(original, entries), "loaded entries differ from the file's records");

    const Save_Outcome saved = Save_Table(table);
    fuzz::Check(saved.Saved && saved.Reason.empty(), "saving a loaded table failed");
    std::string padded = original;
    padded.resize(entries * Record_Size, '\0');
    fuzz::Check(fuzz::Read_Host_File(path) == padded, "the saved file is not the loaded records");
    fuzz::Check(fuzz::Files_In(dir) == 1, "the save left another file beside the table");

    fuzz::Check(Load_Table(table) && Entries_Are(padded, entries), "a saved table does not load back the same");
    return 0;
}
