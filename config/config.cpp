#include "config/config.h"

#include <string>

#include "pc/cp437.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/halt.h"

ConfigRecord Config{};

namespace {

struct Config_State {
    std::size_t Record_Size = Sigreset_Config_Size;
};
Config_State State{};

constexpr int Exit_No_Config = 5;
constexpr int Exit_Wrong_Version = 100;

}  // namespace

void Init_Config(std::size_t record_size) {
    Config = ConfigRecord{};
    State.Record_Size = record_size > sizeof(ConfigRecord) ? sizeof(ConfigRecord) : record_size;
}

std::size_t Config_Record_Size() { return State.Record_Size; }

void Load_Config() {
    Config = ConfigRecord{};
    pc::Dos_File file;
    // Opened for reading only: nothing writes the configuration, and a sysop
    // in the board's group may read a CONFIG.BBS that only its owner may write.
    if (const pc::Dos_Status opened = pc::Open_File_Read(file, "CONFIG.BBS", State.Record_Size);
        opened != pc::Dos_Status::Ok) {
        // The board's own words stay on standard output; why the file could
        // not be read (absent, no permission, a folder, a refused link) goes
        // to standard error.
        pc::Write_Ln("CONFIG.BBS not found!  Please run CONFIG.EXE to setup Brackwin!");
        pc::Error_Line_Utf8(pc::Shown_Path("CONFIG.BBS") + " not read: " +
                            pc::Dos_Status_Reason("CONFIG.BBS", opened));
        pc::Halt(Exit_No_Config);
    }
    pc::File_Closer closer{file};
    // The read's outcome needs no look: a file shorter than the record is
    // normal, and whatever a read does not deliver stays zero (the record
    // was cleared above), which the version check then refuses.
    [[maybe_unused]] const pc::Io_Result read = pc::Read_Record(file, &Config);
    Check_Config_Version(CountedString<15>("CONFIG.BBS"));
    // The files the program creates (a table opened while absent) belong to
    // the board: they take this file's read and write bits.
    pc::Set_New_File_Model("CONFIG.BBS");
}

void Check_Config_Version(CountedString<15> file_name) {
    if (Config.Version == Config_Version) return;
    const std::string name = file_name.Str();
    pc::Write_Ln();
    pc::Write_Ln("According to the version code in " + name + ", your system was set up using");
    pc::Write_Ln("Brackwin version 0." + std::to_string(Config.Version) + ", the current version is 0." +
                 std::to_string(Config_Version));
    pc::Write_Ln();
    pc::Write_Ln("If you do not have a configuration conversion program, you must");
    pc::Write_Ln("delete " + name + " and redo your configuration!");
    pc::Halt(Exit_Wrong_Version);
}
