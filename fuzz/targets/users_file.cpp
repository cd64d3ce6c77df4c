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

// What the pass must leave, and the names it must show, in order.
std::string Expected_File(const std::string& original, std::string& names) {
    std::string out = original;
    const std::size_t records = original.size() / User_Record_Size;
    for (std::size_t n = 1; n < records; ++n) {
        const std::size_t at = n * User_Record_Size;
        const auto length = static_cast<std::uint8_t>(original[at]);
        if (length == 0) continue;
        names += "Re-Setting: " + original.substr(at + 1, length) + "\r\n";
        out.replace(at + 449, 4, 4, '\xFF');
    }
    return out;
}

// Console lines as a program without a screen prints them: CR LF (or a
// bare LF) ends a line with '\n', a bare CR, BEL and BS stay the terminal's
// controls, every other byte is its code page 437 glyph in UTF-8.
std::string As_Printed(const std::string& cp437) {
    std::string out;
    bool pending_cr = false;
    for (const unsigned char b : cp437) {
        if (pending_cr && b != '\n') out += '\r';
        pending_cr = false;
        switch (b) {
            case '\r': pending_cr = true; break;
            case '\n': out += '\n'; break;
            case 0x07: out += '\a'; break;
            case 0x08: out += '\b'; break;
            default: pc::Append_Utf8(out, pc::Cp437_To_Unicode[b]); break;
        }
    }
    if (pending_cr) out += '\r';
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = [] {
        const std::string d = fuzz::Make_Scratch_Dir("users");
        fuzz::Check(::chdir(d.c_str()) == 0, "chdir into the scratch directory");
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
    fuzz::Check(first.Lines == As_Printed(names), "the lines shown are not one per reset user");

    fuzz::Recording_Backend second;
    fuzz::Check(pc::Run_Program(second, Body) == 0, "the second pass did not end with exit code 0");
    fuzz::Check(fuzz::Read_Host_File(path) == expected, "a second pass changed the user file");
    fuzz::Check(second.Lines == first.Lines, "a second pass showed other lines");
    return 0;
}
