// What sigreset's tests share (sigreset_test.cpp on every host,
// sigreset_unix_test.cpp on Unix): a board with its configuration and
// signature files, sigreset run on the headless backend, USERS as bytes and
// what a record-by-record pass makes of them under the failing disk.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "pc/dos.h"
#include "pc/dos_faults.h"
#include "pc/backends/headless/headless.h"
#include "pc/program.h"
#include "sigreset/sigreset.h"
#include "testing/board_files.h"
#include "testing/temp_dir.h"

namespace sigreset_cases {

namespace fs = std::filesystem;

inline constexpr std::size_t Record = User_Record_Size;

struct Outcome {
    int Code;
    std::string Out;
    std::string Err;
};

inline Outcome Run_Sigreset() {
    pc::Headless_Backend headless;
    const int code = pc::Run_Program(headless, Sigreset_Main);
    return {code, std::string(headless.Line_Output()), std::string(headless.Error_Output())};
}

inline std::string Users(const std::vector<UserRecord>& records, const std::string& tail = "") {
    std::string bytes;
    for (const UserRecord& r : records) bytes += testing_support::Bytes_Of(r);
    return bytes + tail;
}

// What going through the records one at a time gives, with the file layer's
// faults applied to each record's own read and to the write of its two
// words (the only bytes of a record that are written): the file afterwards,
// the lines, the error line and the exit code.
struct Expected {
    std::string File;
    std::string Out;
    std::string Err;
    int Code = 0;
};
inline Expected One_By_One(std::string file, const pc::Dos_Faults& faults) {
    Expected e;
    const std::size_t records = file.size() / Record;
    for (std::size_t n = 1; n < records; ++n) {
        const std::size_t at = n * Record;
        if (faults.Read_Fails_At >= 0 && static_cast<std::size_t>(faults.Read_Fails_At) >= at &&
            static_cast<std::size_t>(faults.Read_Fails_At) < at + Record) {
            e.Err = "sigreset: cannot read record " + std::to_string(n) + " of " + testing_support::Shown_In_Board("DATA\\USERS.", "DATA/USERS") + ": disk read error\n";
            e.Code = Exit_Record_Error;
            break;
        }
        const auto length = static_cast<unsigned char>(file[at]);
        if (length == 0) continue;
        e.Out += "Re-Setting: " + file.substr(at + 1, length) + "\n";
        const std::size_t words = at + 449;
        if (file.compare(words, 4, "\xFF\xFF\xFF\xFF") == 0) continue;  // already -1: not written
        std::size_t written = 4;
        if (faults.Write_Fails_At >= 0 && static_cast<std::size_t>(faults.Write_Fails_At) >= words &&
            static_cast<std::size_t>(faults.Write_Fails_At) < words + 4)
            written = static_cast<std::size_t>(faults.Write_Fails_At) - words;
        file.replace(words, written, written, '\xFF');
        if (written < 4) {
            e.Err = "sigreset: cannot write record " + std::to_string(n) + " of " + testing_support::Shown_In_Board("DATA\\USERS.", "DATA/USERS") + ": disk full\n";
            e.Code = Exit_Record_Error;
            break;
        }
    }
    e.File = file;
    return e;
}

// The pass's second block begins with the first record whose words do not
// end within the file's first stretch (pc::Patch_Stretch).
inline constexpr std::size_t First_Of_Second_Block = (pc::Patch_Stretch - 453) / Record + 1;
static_assert(First_Of_Second_Block == 4629);

class Sigreset_Board : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories("DATA/AUTOSIG");
        testing_support::Write_File("CONFIG.BBS",
                                    testing_support::Config_File(Sigreset_Config_Size, 69, "DATA\\", "DATA\\AUTOSIG\\", 0x33));
        testing_support::Write_File("DATA/AUTOSIG/AUTOSIG.TXT", "signatures");
        testing_support::Write_File("DATA/AUTOSIG/AUTOSIG.MAP", "map");
    }
    testing_support::Temp_Dir dir;
};

}  // namespace sigreset_cases
