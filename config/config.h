// The board's configuration file CONFIG.BBS: the one record that protedit and
// sigreset load at start-up, and the check that it was written for this
// version of the board.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/counted_string.h"

// Each program reads its own size of record from the start of the file; the
// fields used here lie at the same offsets in both.
constexpr std::size_t Protedit_Config_Size = 3408;
constexpr std::size_t Sigreset_Config_Size = 3427;

// The version code of the configuration this system is built for.
constexpr std::uint8_t Config_Version = 69;

// CONFIG.BBS as far as this system reads it. The rest of the record belongs to
// the board's configuration program and is carried but never interpreted.
struct ConfigRecord {
    std::uint8_t Version;
    std::uint8_t Board_Data_1[324];
    String255 AutoSigDir;  // directory of AUTOSIG.TXT and AUTOSIG.MAP, ends in '\' when set
    std::uint8_t Board_Data_2[230];
    String255 DataDir;     // directory of USERS and the protocol tables, ends in '\' when set
    std::uint8_t Board_Data_3[Sigreset_Config_Size - 1067];
};
static_assert(offsetof(ConfigRecord, Version) == 0);
static_assert(offsetof(ConfigRecord, AutoSigDir) == 325);
static_assert(offsetof(ConfigRecord, DataDir) == 811);
static_assert(sizeof(ConfigRecord) == Sigreset_Config_Size);
static_assert(Protedit_Config_Size <= sizeof(ConfigRecord));
static_assert(offsetof(ConfigRecord, DataDir) + sizeof(String255) <= Protedit_Config_Size);

// The program's configuration, all zero until Load_Config fills it.
extern ConfigRecord Config;

// The configuration unit's start-up: the record zeroed and the program's own
// record size (Protedit_Config_Size or Sigreset_Config_Size) set for
// Load_Config.
void Init_Config(std::size_t record_size);
std::size_t Config_Record_Size();

// Loads CONFIG.BBS from the current directory. Returns only with a
// configuration of version 69; otherwise ends the program with exit code 5
// (the file cannot be read; standard error says why) or 100 (another version).
void Load_Config();

// Returns when Config.Version is 69; otherwise prints the mismatch message
// naming file_name and ends the program with exit code 100.
void Check_Config_Version(CountedString<15> file_name);
