// Load_Table and Save_Table on arbitrary table files and a failing disk. The
// input's first byte picks the fault (a bad sector met by the load, the disk
// filling up during the save, the save's flush or its final rename failing),
// the next two give the fault's byte offset, the rest is the table file.
//
// A load that meets a bad sector in any record refuses the table (empty
// table, result false); a save that fails says so, with a reason, and leaves
// the old file byte for byte with nothing beside it; a fault the operation
// never reaches changes nothing about it; a refused rename fails the save or,
// on a host that then saves in place, leaves the new table whole. No load or failed save ever
// changes the file, and neither makes the editor take its own table for one
// that another program changed.
#include <filesystem>
#include <string>

#include "config/config.h"
#include "fuzz/fuzz_support.h"
#include "pc/dos.h"
#include "pc/dos_faults.h"
#include "protedit/protocol_table.h"

using namespace protedit;

namespace {

constexpr std::size_t Record_Size = sizeof(ProtocolRecord);

enum class Fault { Bad_Sector, Disk_Full, Flush, Rename };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static const std::string dir = [] {
        const std::string d = fuzz::Make_Scratch_Dir("table-faults");
        fuzz::Enter_Dir(d);
        Init_Config(Protedit_Config_Size);
        return d;
    }();
    const auto fault = static_cast<Fault>(data[0] % 4);
    const std::size_t offset = static_cast<std::size_t>(data[1]) | static_cast<std::size_t>(data[2]) << 8;
    const std::string original(reinterpret_cast<const char*>(data + 3), size - 3);
    const std::string path = dir + "/PROT_D.DAT";
    fuzz::Write_Host_File(path, reinterpret_cast<const std::uint8_t*>(original.data()), original.size());
    const std::size_t entries = original.size() / Record_Size + (original.size() % Record_Size != 0 ? 1 : 0);

    pc::Dos_Faults faults;
    if (fault == Fault::Bad_Sector) faults.Read_Fails_At = static_cast<std::int64_t>(offset);
    pc::Set_Dos_Faults(faults);
    const bool loaded = Load_Table(4).Loaded();
    pc::Set_Dos_Faults(pc::Dos_Faults{});
    fuzz::Check(fuzz::Read_Host_File(path) == original, "loading a table changed its file");
    const bool meets_bad_sector = fault == Fault::Bad_Sector && offset < entries * Record_Size;
    if (entries > Max_Entries || meets_bad_sector) {
        fuzz::Check(!loaded && Protocol_Table.EntryCount == 0, "a table that could not be read in full was taken");
        return 0;
    }
    fuzz::Check(loaded && Protocol_Table.EntryCount == entries, "a readable table was refused");
    fuzz::Check(!Table_Changed_On_Disk(4), "a table nobody touched since its load counts as changed");

    faults = pc::Dos_Faults{};
    if (fault == Fault::Disk_Full) faults.Write_Fails_At = static_cast<std::int64_t>(offset);
    faults.Flush_Fails = fault == Fault::Flush;
    faults.Rename_Fails = fault == Fault::Rename;
    pc::Set_Dos_Faults(faults);
    const Save_Outcome saved = Save_Table(4);
    pc::Set_Dos_Faults(pc::Dos_Faults{});
    // A refused rename fails the save where the host has no other way to put
    // the new table in place (Unix); where it has one (Windows writes it in
    // place) the save goes on. Either way the outcome says which table is there.
    const bool save_fails = fault == Fault::Flush || (fault == Fault::Rename && !saved.Saved) ||
                            (fault == Fault::Disk_Full && offset < entries * Record_Size);
    fuzz::Check(fuzz::Files_In(dir) == 1, "the save left another file beside the table");
    fuzz::Check(!Table_Changed_On_Disk(4), "after its own save, or a failed one, the table counts as changed");
    if (save_fails) {
        fuzz::Check(!saved.Saved && !saved.Reason.empty(), "a failed save was not reported with its reason");
        fuzz::Check(fuzz::Read_Host_File(path) == original, "a failed save changed the table file");
    } else {
        std::string padded = original;
        padded.resize(entries * Record_Size, '\0');
        fuzz::Check(saved.Saved, "a save the fault never reached failed");
        fuzz::Check(fuzz::Read_Host_File(path) == padded, "the saved file is not the loaded records");
    }
    return 0;
}
