#include "protedit/protocol_table.h"

#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "pc/dos.h"

ProtocolTable Protocol_Table{};

const CountedString<12> TableFileNames[5] = {
    CountedString<12>(""),            // no table 0
    CountedString<12>("PROT_R.DAT"),  // 1 upload
    CountedString<12>("PROT_S.DAT"),  // 2 download
    CountedString<12>("PROT_U.DAT"),  // 3 batch upload
    CountedString<12>("PROT_D.DAT"),  // 4 batch download
};

namespace {

constexpr std::size_t Record_Size = sizeof(ProtocolRecord);

bool Valid_Table(std::uint8_t n) { return n >= 1 && n <= 4; }

// The table's DOS path: the data directory as a plain prefix, then the name.
std::string Table_Path(std::uint8_t n) { return Config.DataDir.Str() + TableFileNames[n].Str(); }

}  // namespace

Load_Outcome Load_Table(std::uint8_t n) {
    Protocol_Table.EntryCount = 0;
    if (!Valid_Table(n)) return {Table_Refusal::No_Such_Table};
    const std::string path = Table_Path(n);

    pc::Dos_File file;
    const pc::Dos_Status opened = pc::Open_File(file, path, Record_Size);
    if (opened != pc::Dos_Status::Ok) {
        // Only a file that is not there is created. A file that is there but
        // cannot be opened (read-only, locked) is left exactly as it is; its
        // table shows as empty.
        if (opened == pc::Dos_Status::File_Not_Found && pc::Create_File(file, path, Record_Size) == pc::Dos_Status::Ok)
            (void)pc::Close_File(file);
        return {};
    }

    // The number of entries, a shorter last record counted as one. More than
    // the table holds would lose the rest at the next save: refuse instead.
    const std::uint64_t whole = pc::File_Size(file);
    (void)pc::Seek_Record(file, whole);
    const bool partial_tail = !pc::Eof(file);
    const std::uint64_t entries = whole + (partial_tail ? 1 : 0);
    if (entries > Max_Entries) {
        (void)pc::Close_File(file);
        return {Table_Refusal::Too_Many_Entries};
    }

    (void)pc::Seek_Record(file, 0);
    std::uint8_t count = 0;
    while (count < entries) {
        ProtocolRecord& place = Protocol_Table.Entries[count + 1];
        ProtocolRecord incoming{};  // the bytes a short last record lacks are zero
        const pc::Io_Result r = pc::Read_Record(file, &incoming);
        const bool last = count + 1u == entries;
        if (r.Status != pc::Dos_Status::Ok && !(last && partial_tail && r.Bytes > 0)) {
            // An unreadable record: saving what could be read would drop it.
            (void)pc::Close_File(file);
            Protocol_Table.EntryCount = 0;
            return {Table_Refusal::Unreadable_Record};
        }
        place = incoming;
        ++count;
    }
    (void)pc::Close_File(file);
    Protocol_Table.EntryCount = count;
    return {};
}

Save_Outcome Save_Table(std::uint8_t n) {
    if (!Valid_Table(n)) return {false, "no such table"};
    const std::size_t count = Protocol_Table.EntryCount > Max_Entries ? Max_Entries : Protocol_Table.EntryCount;
    std::vector<unsigned char> bytes(count * Record_Size);
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(bytes.data() + i * Record_Size, &Protocol_Table.Entries[i + 1], Record_Size);
    const pc::Dos_Status s = pc::Replace_File(Table_Path(n), bytes.data(), bytes.size());
    if (s != pc::Dos_Status::Ok) return {false, std::string(pc::Dos_Status_Text(s))};
    return {true, ""};
}
