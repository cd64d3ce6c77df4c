// What the protocol table's tests share (protocol_table_test.cpp on every
// host, protocol_table_unix_test.cpp on Unix): a board whose DataDir is
// DATA\, and tables of distinct records.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/config.h"
#include "protedit/protocol_table.h"
#include "testing/board_files.h"
#include "testing/temp_dir.h"

namespace protocol_table_cases {

using namespace protedit;

class Protocol_Table_Test : public ::testing::Test {
protected:
    void SetUp() override {
        Init_Config(Protedit_Config_Size);
        Config.DataDir.Assign("DATA\\");
        std::filesystem::create_directory("DATA");
    }
    testing_support::Temp_Dir dir;
};

// n distinct records; record i's description and command line leave old
// bytes after their ends, as an edit that shortened them would.
inline std::string Records(int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) {
        ProtocolRecord r =
            testing_support::Protocol(static_cast<char>('A' + i), "Protocol number " + std::to_string(i + 1),
                                      "DRV" + std::to_string(i) + ".COM", "port %1 speed %2 file %3 long tail");
        r.Description.Length = 10;
        r.CommandLine.Length = 6;
        bytes += testing_support::Bytes_Of(r);
    }
    return bytes;
}

}  // namespace protocol_table_cases
