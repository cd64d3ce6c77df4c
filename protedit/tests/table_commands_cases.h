// What the tests of protedit's text commands share (table_commands_test.cpp
// on every host, table_commands_unix_test.cpp on Unix): worn entries, the
// four tables' bytes and times, and the board most tests use.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "protedit/protocol_table.h"
#include "testing/board_files.h"
#include "testing/temp_dir.h"

namespace table_commands_cases {

using namespace protedit;

inline std::string Record_Bytes(const ProtocolRecord& r) { return testing_support::Bytes_Of(r); }

// An entry as an older editor left it: bytes of longer, earlier texts after
// each counted one.
inline ProtocolRecord Worn(char key, std::string_view description, std::string_view file, std::string_view command) {
    ProtocolRecord r = testing_support::Protocol(key, description, file, command);
    std::memset(r.Description.Chars + r.Description.Length, 'd', 30 - r.Description.Length);
    std::memset(r.FileName.Chars + r.FileName.Length, 'f', 12 - r.FileName.Length);
    std::memset(r.CommandLine.Chars + r.CommandLine.Length, 'c', 60 - r.CommandLine.Length);
    return r;
}

// Each file of DATA/ (absent ones too) with its bytes and modification time.
struct File_State {
    bool Present = false;
    std::string Bytes;
    std::filesystem::file_time_type Modified{};
    bool operator==(const File_State&) const = default;
};
using Tables_State = std::map<std::string, File_State>;

inline const char* const Table_Files[] = {"PROT_R.DAT", "PROT_S.DAT", "PROT_U.DAT", "PROT_D.DAT"};

inline Tables_State Tables_Now() {
    Tables_State state;
    for (const char* name : Table_Files) {
        File_State& f = state[name];
        const std::filesystem::path path = std::filesystem::path("DATA") / name;
        std::error_code ec;
        if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found) continue;
        f.Present = true;
        f.Bytes = testing_support::Read_File(path);
        f.Modified = std::filesystem::last_write_time(path, ec);
    }
    return state;
}

// Sets every table's time an hour back, so that any write shows.
inline void Age_Tables() {
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : Table_Files) {
        std::error_code absent;
        std::filesystem::last_write_time(std::filesystem::path("DATA") / name, past, absent);
    }
}

inline std::string Records(const std::vector<ProtocolRecord>& entries) {
    std::string bytes;
    for (const auto& r : entries) bytes += Record_Bytes(r);
    return bytes;
}

// The board most tests use: worn entries, a table of 15, one whose last
// record is cut short, one absent.
inline void Make_Board() {
    testing_support::Write_File("DATA/PROT_R.DAT", Records({Worn('Z', "Zmodem", "DSZ.COM", "port %1 rz %3"),
                                                            Worn('X', "Xmodem", "DSZ.COM", "port %1 rx %3"),
                                                            Worn('#', "Hash \\ key", "A\tB", "ends in a space ")}));
    std::vector<ProtocolRecord> fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen.push_back(Worn(static_cast<char>('A' + i), "Protocol " + std::to_string(i), "P.EXE", "%1"));
    testing_support::Write_File("DATA/PROT_S.DAT", Records(fifteen));
    const std::string two = Records({Worn('Z', "Zmodem Batch", "DSZ.COM", "rz"), Worn('Y', "Ymodem", "", "rb")});
    testing_support::Write_File("DATA/PROT_U.DAT", two + two.substr(0, 50));
    Age_Tables();
}

}  // namespace table_commands_cases
