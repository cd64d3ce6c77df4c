// The protocol table files: loading, saving, and what neither may do to a
// table file it cannot handle.
#include "protedit/protocol_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "config/config.h"
#include "pc/dos.h"
#include "pc/testing/board_files.h"
#include "pc/testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

class Protocol_Table_Test : public ::testing::Test {
protected:
    void SetUp() override {
        pc::Init_Dos();
        Init_Config(Protedit_Config_Size);
        Config.DataDir.Assign("DATA\\");
        fs::create_directory("DATA");
    }
    void TearDown() override { pc::Init_Dos(); }
    Temp_Dir dir;
};

// n distinct records; record i's description and command line leave old
// bytes after their ends, as an edit that shortened them would.
std::string Records(int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) {
        ProtocolRecord r = Protocol(static_cast<char>('A' + i), "Protocol number " + std::to_string(i + 1),
                                    "DRV" + std::to_string(i) + ".COM", "port %1 speed %2 file %3 long tail");
        r.Description.Length = 10;
        r.CommandLine.Length = 6;
        bytes += Bytes_Of(r);
    }
    return bytes;
}

TEST_F(Protocol_Table_Test, LoadTakesEveryRecordOfAFileUpToFifteen) {
    struct Case {
        const char* what;
        std::optional<std::string> file;  // nullopt: no file
        bool loaded;
        int entries;
        std::optional<std::size_t> size_after;  // nullopt: still no file
    };
    const std::string partial = Records(3) + std::string(40, 'x');
    const Case cases[] = {
        {"no file: created empty", std::nullopt, true, 0, 0},
        {"empty file", std::string(), true, 0, 0},
        {"one record", Records(1), true, 1, 106},
        {"fifteen records", Records(15), true, 15, 15 * 106},
        {"sixteen records: refused", Records(16), false, 0, 16 * 106},
        {"fifteen and a partial one: refused", Records(15) + "xyz", false, 0, 15 * 106 + 3},
        {"a short last record counts", partial, true, 4, partial.size()},
    };
    for (const Case& c : cases) {
        fs::remove("DATA/PROT_S.DAT");
        if (c.file) Write_File("DATA/PROT_S.DAT", *c.file);
        Protocol_Table.EntryCount = 7;  // whatever an earlier table left
        EXPECT_EQ(Load_Table(2).Loaded(), c.loaded) << c.what;
        EXPECT_EQ(Protocol_Table.EntryCount, c.entries) << c.what;
        ASSERT_TRUE(fs::exists("DATA/PROT_S.DAT")) << c.what;
        EXPECT_EQ(fs::file_size("DATA/PROT_S.DAT"), *c.size_after) << c.what;
        if (c.file) {
            EXPECT_EQ(Read_File("DATA/PROT_S.DAT"), *c.file) << c.what << ": the load changed the file";
        }
    }
    // The short last record: its 40 bytes, the rest zero.
    Write_File("DATA/PROT_S.DAT", partial);
    ASSERT_TRUE(Load_Table(2));
    const std::string fourth = Bytes_Of(Protocol_Table.Entries[4]);
    EXPECT_EQ(fourth, std::string(40, 'x') + std::string(66, '\0'));
    EXPECT_EQ(Protocol_Table.Entries[1].Key, 'A');
    EXPECT_EQ(Protocol_Table.Entries[3].FileName.View(), "DRV2.COM");
}

TEST_F(Protocol_Table_Test, EachTableHasItsFileInTheDataDirectory) {
    const char* names[] = {"", "PROT_R.DAT", "PROT_S.DAT", "PROT_U.DAT", "PROT_D.DAT"};
    for (std::uint8_t n = 1; n <= 4; ++n) {
        EXPECT_EQ(TableFileNames[n].View(), names[n]);
        Write_File(std::string("DATA/") + names[n], Records(n));
        ASSERT_TRUE(Load_Table(n));
        EXPECT_EQ(Protocol_Table.EntryCount, n);
    }
    // The directory is a plain prefix: empty means here, no backslash joins
    // the name onto the directory's own.
    Config.DataDir.Assign("");
    Write_File("PROT_R.DAT", Records(2));
    ASSERT_TRUE(Load_Table(1));
    EXPECT_EQ(Protocol_Table.EntryCount, 2);
    Config.DataDir.Assign("DATA");
    ASSERT_TRUE(Load_Table(1));
    EXPECT_EQ(Protocol_Table.EntryCount, 0);
    EXPECT_TRUE(fs::exists("DATAPROT_R.DAT"));
}

TEST_F(Protocol_Table_Test, ATableThatCannotBeOpenedIsLeftAlone) {
    // Read-only: shows as empty, the file keeps every byte.
    Write_File("DATA/PROT_U.DAT", Records(3));
    Make_Read_Only("DATA/PROT_U.DAT");
    EXPECT_TRUE(Load_Table(3));
    EXPECT_EQ(Protocol_Table.EntryCount, 0);
    EXPECT_EQ(Read_File("DATA/PROT_U.DAT"), Records(3));
    // No directory: nothing is created anywhere.
    Config.DataDir.Assign("GONE\\");
    EXPECT_TRUE(Load_Table(3));
    EXPECT_EQ(Protocol_Table.EntryCount, 0);
    EXPECT_FALSE(fs::exists("GONE"));
    // A record that cannot be read: refused, not cut short.
    Config.DataDir.Assign("DATA\\");
    Write_File("DATA/PROT_D.DAT", Records(5));
    pc::Dos_Faults faults;
    faults.Read_Fails_At = 3 * 106 + 5;
    pc::Set_Dos_Faults(faults);
    EXPECT_FALSE(Load_Table(4));
    EXPECT_EQ(Protocol_Table.EntryCount, 0);
    pc::Init_Dos();
    EXPECT_EQ(Read_File("DATA/PROT_D.DAT"), Records(5));
}

TEST_F(Protocol_Table_Test, SaveWritesTheEntriesInUseByteForByte) {
    for (int n : {0, 1, 15}) {
        Write_File("DATA/PROT_R.DAT", Records(n));
        ASSERT_TRUE(Load_Table(1));
        const Save_Outcome saved = Save_Table(1);
        EXPECT_TRUE(saved.Saved) << saved.Reason;
        EXPECT_EQ(Read_File("DATA/PROT_R.DAT"), Records(n)) << n << " records";  // spare bytes too
    }
    // Fewer entries than the file had (a delete), then a new one (an append).
    Write_File("DATA/PROT_R.DAT", Records(4));
    ASSERT_TRUE(Load_Table(1));
    Protocol_Table.EntryCount = 2;
    ASSERT_TRUE(Save_Table(1).Saved);
    EXPECT_EQ(Read_File("DATA/PROT_R.DAT"), Records(2));
    Protocol_Table.Entries[3] = ProtocolRecord{};
    Protocol_Table.EntryCount = 3;
    ASSERT_TRUE(Save_Table(1).Saved);
    EXPECT_EQ(Read_File("DATA/PROT_R.DAT"), Records(2) + std::string(106, '\0'));
    // The permission bits of the table stay.
    fs::permissions("DATA/PROT_R.DAT", fs::perms(0604));
    ASSERT_TRUE(Save_Table(1).Saved);
    EXPECT_EQ(fs::status("DATA/PROT_R.DAT").permissions(), fs::perms(0604));
}

TEST_F(Protocol_Table_Test, AFailedSaveSaysWhyAndLeavesTheOldTableWhole) {
    Write_File("DATA/PROT_S.DAT", Records(6));
    ASSERT_TRUE(Load_Table(2));
    Protocol_Table.EntryCount = 3;

    pc::Dos_Faults disk_full;
    disk_full.Write_Fails_At = 200;
    pc::Set_Dos_Faults(disk_full);
    Save_Outcome saved = Save_Table(2);
    pc::Init_Dos();
    EXPECT_FALSE(saved.Saved);
    EXPECT_EQ(saved.Reason, "disk full");

    Make_Read_Only("DATA/PROT_S.DAT");
    saved = Save_Table(2);
    EXPECT_FALSE(saved.Saved);
    EXPECT_EQ(saved.Reason, "access denied");
    EXPECT_EQ(Read_File("DATA/PROT_S.DAT"), Records(6));
    std::size_t files = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator("DATA")) ++files;
    EXPECT_EQ(files, 1u) << "a temporary file was left behind";

    Config.DataDir.Assign("GONE\\");
    saved = Save_Table(2);
    EXPECT_FALSE(saved.Saved);
    EXPECT_EQ(saved.Reason, "path not found");
}

}  // namespace
