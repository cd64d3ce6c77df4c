// sigreset's pass over arbitrary USERS contents on a failing disk. The
// input's first byte picks the fault (a bad sector that fails every read
// reaching it, or a disk that fills up at it), the next three give its byte
// offset (taken modulo the file length + 1), the rest is the user file.
//
// With a bad sector in record k (1 <= k < N): the users before k are reset,
// record k and everything after it are untouched, the pass reports record k
// and ends with exit code 1. With the disk filling up inside the two words
// of a user's record k (the only bytes of a record that the pass writes):
// the users before k are reset, record k holds the reset bytes only up to
// the offset, everything after it is untouched, record k is reported and the
// exit code is 1; a disk that fills up where the pass writes nothing changes
// nothing about a normal pass. Record 0 and the tail never change.
#include <string>

#include "config/config.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/recording_backend.h"
#include "pc/dos.h"
#include "pc/dos_faults.h"
#include "pc/program.h"
#include "sigreset/sigreset.h"

namespace {

pc::Dos_Faults Faults_For_Run{};

void Body() {
    Init_Config(Sigreset_Config_Size);  // both directories empty: the current directory
    pc::Set_Dos_Faults(Faults_For_Run);
    Open_User_File();
    Reset_User_Signatures();
}

bool Holds_User(const std::string& file, std::size_t n) { return file[n * User_Record_Size] != 0; }

std::string Reset_Record(const std::string& file, std::size_t n) {
    std::string r = file.substr(n * User_Record_Size, User_Record_Size);
    if (n != 0 && Holds_User(file, n)) r.replace(449, 4, 4, '\xFF');
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    static const std::string dir = [] {
        const std::string d = fuzz::Make_Scratch_Dir("users-faults");
        fuzz::Enter_Dir(d);
        return d;
    }();
    const bool bad_sector = (data[0] & 1) == 0;
    const std::string original(reinterpret_cast<const char*>(data + 4), size - 4);
    const std::size_t offset = (static_cast<std::size_t>(data[1]) | static_cast<std::size_t>(data[2]) << 8 |
                                static_cast<std::size_t>(data[3]) << 16) %
                               (original.size() + 1);
    const std::string path = dir + "/USERS";
    fuzz::Write_Host_File(path, reinterpret_cast<const std::uint8_t*>(original.data()), original.size());

    const std::size_t records = original.size() / User_Record_Size;
    const std::size_t k = offset / User_Record_Size;
    // Where the pass stops: a bad sector in any record it reads, the disk
    // filling up in the two words of a user's record, the only bytes it writes.
    const bool stops =
        k >= 1 && k < records && (bad_sector || (Holds_User(original, k) && offset - k * User_Record_Size >= 449));
    std::string expected = original;
    for (std::size_t n = 1; n < (stops ? k : records); ++n)
        expected.replace(n * User_Record_Size, User_Record_Size, Reset_Record(original, n));
    if (stops && !bad_sector) {
        const std::size_t at = k * User_Record_Size;
        const std::string reset = Reset_Record(original, k);
        expected.replace(at, offset - at, reset, 0, offset - at);
    }

    Faults_For_Run = pc::Dos_Faults{};
    if (bad_sector)
        Faults_For_Run.Read_Fails_At = static_cast<std::int64_t>(offset);
    else
        Faults_For_Run.Write_Fails_At = static_cast<std::int64_t>(offset);
    fuzz::Recording_Backend backend;
    const int code = pc::Run_Program(backend, Body);
    pc::Set_Dos_Faults(pc::Dos_Faults{});

    fuzz::Check(fuzz::Read_Host_File(path) == expected, "the user file is not as the failing disk must leave it");
    if (stops) {
        fuzz::Check(code == Exit_Record_Error, "a record error did not end the pass with its exit code");
        fuzz::Check(backend.Errors.find("record " + std::to_string(k) + " ") != std::string::npos,
                    "the record that failed is not the one reported");
    } else {
        fuzz::Check(code == 0 && backend.Errors.empty(), "a fault the pass never met changed its outcome");
    }
    return 0;
}
