// Load_Config on arbitrary CONFIG.BBS contents and lengths, with both
// programs' record sizes. The file always opens (it is there and writable),
// so the outcome is decided by its first byte alone: version 69 is loaded,
// anything else (an empty file reads as version 0) gives the mismatch
// message and exit code 100. A loaded record holds exactly the file's bytes
// up to the record size and zero after them, and the file is never changed.
#include <algorithm>
#include <cstring>
#include <string>

#include "config/config.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/recording_backend.h"
#include "pc/program.h"

namespace {

std::size_t Record_Size_In_Use = Protedit_Config_Size;

void Body() {
    Init_Config(Record_Size_In_Use);
    Load_Config();
}

std::string Mismatch_Message(unsigned version) {
    return "\nAccording to the version code in CONFIG.BBS, your system was set up using\n"
           "Brackwin version 0." + std::to_string(version) + ", the current version is 0.69\n"
           "\nIf you do not have a configuration conversion program, you must\n"
           "delete CONFIG.BBS and redo your configuration!\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = [] {
        const std::string d = fuzz::Make_Scratch_Dir("config");
        fuzz::Enter_Dir(d);
        return d;
    }();
    const std::string path = dir + "/CONFIG.BBS";
    fuzz::Write_Host_File(path, data, size);
    const std::string original(reinterpret_cast<const char*>(data), size);

    for (const std::size_t record_size : {Protedit_Config_Size, Sigreset_Config_Size}) {
        Record_Size_In_Use = record_size;
        fuzz::Recording_Backend backend;
        const int code = pc::Run_Program(backend, Body);
        const unsigned version = size > 0 ? data[0] : 0;
        if (version == Config_Version) {
            fuzz::Check(code == 0, "a version 69 configuration was refused");
            fuzz::Check(backend.Lines.empty() && backend.Errors.empty(), "a good configuration printed something");
            const auto* record = reinterpret_cast<const std::uint8_t*>(&Config);
            const std::size_t from_file = std::min(size, record_size);
            fuzz::Check(std::memcmp(record, data, from_file) == 0, "the record differs from the file's bytes");
            fuzz::Check(std::all_of(record + from_file, record + sizeof(ConfigRecord), [](std::uint8_t b) { return b == 0; }),
                        "bytes the file did not supply are not zero");
        } else {
            fuzz::Check(code == 100, "another version did not end with exit code 100");
            fuzz::Check(backend.Lines == Mismatch_Message(version), "the mismatch message is not the one expected");
        }
        fuzz::Check(fuzz::Read_Host_File(path) == original, "loading the configuration changed CONFIG.BBS");
    }
    return 0;
}
