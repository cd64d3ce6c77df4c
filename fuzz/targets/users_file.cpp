// sigreset's pass over arbitrary USERS contents. Whatever the bytes, the file
// keeps its length; record 0, records without a user (name length 0) and an
// incomplete tail stay byte for byte; every other record keeps its first 449
// bytes and ends in four FFh bytes; each reset record gets its line; and a
// second pass changes nothing.
#include <string>

#include "config/config.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/recording_backend.h"
#include "pc/cp437.h"
#include "pc/program.h"
#include "sigreset/sigreset.h"

namespace {

void Body() {
    Init_Config(Sigreset_Config_Size);  // both directories empty: the current directory
    Open_User_File();
    Reset_User_Signatures();
}

// What the pass must leave, and the lines it must show, in order: one a
// reset user, each byte of the name its glyph.
std::string Expected_File(const std::string& original, std::string& names) {
    std::string out = original;
    const std::size_t records = original.size() / User_Record_Size;
    for (std::size_t n = 1; n < records; ++n) {
        const std::size_t at = n * User_Record_Size;
        const auto length = static_cast<std::uint8_t>(original[at]);
        if (length == 0) continue;
        names += pc::Cp437_To_Utf8("Re-Setting: " + original.substr(at + 1, length)) + "\n";
        out.replace(at + 449, 4, 4, '\xFF');
    }
    return out;
}

// Whether a byte of the lines would drive a terminal: every C0 control
// but the line end, and DEL. A name's CR, LF, BEL, BS and Esc show as glyphs.
bool Has_Raw_Control(const std::string& lines) {
    for (const unsigned char b : lines)
        if ((b < 0x20 && b != '\n') || b == 0x7F) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = [] {
        const std::string d = fuzz::Make_Scratch_Dir("users");
        fuzz::Enter_Dir(d);
        return d;
    }();
    const std::string path = dir + "/USERS";
    fuzz::Write_Host_File(path, data, size);
    const std::string original(reinterpret_cast<const char*>(data), size);
    std::string names;
    const std::string expected = Expected_File(original, names);

    fuzz::Recording_Backend first;
    fuzz::Check(pc::Run_Program(first, Body) == 0, "the pass did not end with exit code 0");
    fuzz::Check(first.Errors.empty(), "the pass reported an error on a sound file");
    fuzz::Check(fuzz::Read_Host_File(path) == expected, "the user file is not as the pass must leave it");
    fuzz::Check(first.Lines == names, "the lines shown are not one per reset user");
    fuzz::Check(!Has_Raw_Control(first.Lines), "a control byte of a name reached the lines raw");

    fuzz::Recording_Backend second;
    fuzz::Check(pc::Run_Program(second, Body) == 0, "the second pass did not end with exit code 0");
    fuzz::Check(fuzz::Read_Host_File(path) == expected, "a second pass changed the user file");
    fuzz::Check(second.Lines == first.Lines, "a second pass showed other lines");
    return 0;
}
