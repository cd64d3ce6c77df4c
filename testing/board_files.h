// The board's files built from the same record structs the programs use, for
// the tests' fixtures and the demo board generator: CONFIG.BBS, USERS
// records, protocol table records and STRINGS.DAT records, as byte strings.
// No test framework here, so the demo generator can include it too.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/config.h"
#include "mkstrings/mkstrings.h"
#include "protedit/protocol_table.h"
#include "sigreset/sigreset.h"

namespace testing_support {

// A board file as the programs' messages name it: its DOS path, then its
// host path in brackets, `host_relative` (with '/') in the current
// directory, in the host's separators; the DOS path alone where that is the
// host's name too (DATA\PROT_R.DAT on Windows).
inline std::string Shown_In_Board(std::string_view dos_path, std::string_view host_relative) {
    if (std::filesystem::path(host_relative).make_preferred().string() == dos_path) return std::string(dos_path);
    return std::string(dos_path) + " (" +
           (std::filesystem::current_path() / host_relative).make_preferred().string() + ")";
}

template <typename Record>
std::string Bytes_Of(const Record& r, std::size_t size = sizeof(Record)) {
    return std::string(reinterpret_cast<const char*>(&r), size);
}

// A CONFIG.BBS of `size` bytes (Protedit_Config_Size, Sigreset_Config_Size or
// any other), with the board's own bytes set to `filler` so that a test sees
// them carried but not interpreted.
inline std::string Config_File(std::size_t size, std::uint8_t version, std::string_view data_dir,
                               std::string_view autosig_dir, std::uint8_t filler = 0) {
    ConfigRecord r{};
    std::memset(r.Board_Data_1, filler, sizeof r.Board_Data_1);
    std::memset(r.Board_Data_2, filler, sizeof r.Board_Data_2);
    std::memset(r.Board_Data_3, filler, sizeof r.Board_Data_3);
    r.Version = version;
    r.DataDir.Assign(data_dir);
    r.AutoSigDir.Assign(autosig_dir);
    std::string bytes = Bytes_Of(r);
    bytes.resize(size, static_cast<char>(filler));
    return bytes;
}

// A user record: the name, both auto-signature words, and the board's own
// bytes (including the name's spare bytes) set to `filler`.
inline UserRecord User(std::string_view name, std::int16_t word1, std::int16_t word2, std::uint8_t filler = 0x5A) {
    UserRecord r{};
    std::memset(static_cast<void*>(&r), filler, sizeof r);
    r.Name.Assign(name);
    const auto w1 = static_cast<std::uint16_t>(word1);
    const auto w2 = static_cast<std::uint16_t>(word2);
    r.AutoSigWord1[0] = static_cast<std::uint8_t>(w1 & 0xFF);
    r.AutoSigWord1[1] = static_cast<std::uint8_t>(w1 >> 8);
    r.AutoSigWord2[0] = static_cast<std::uint8_t>(w2 & 0xFF);
    r.AutoSigWord2[1] = static_cast<std::uint8_t>(w2 >> 8);
    return r;
}

// A protocol table entry; the bytes after each text are zero, as in an entry
// made in the editor.
inline protedit::ProtocolRecord Protocol(char key, std::string_view description, std::string_view file_name,
                               std::string_view command_line) {
    protedit::ProtocolRecord r{};
    r.Key = key;
    r.Description.Assign(description);
    r.FileName.Assign(file_name);
    r.CommandLine.Assign(command_line);
    return r;
}

// A STRINGS.DAT record holding text, spare bytes zero.
inline PromptRecord Prompt(std::string_view text) {
    PromptRecord r{};
    r.Assign(text);
    return r;
}

}  // namespace testing_support
