// The DOS file services on every host: path rules, read-only attribute,
// record I/O, the all-or-nothing replace and the test faults. A drive mapped
// with BRACKWIN_DRIVE_x is the same on both hosts; what the host decides
// itself (Unix's permissions and links, drives found without a setting,
// names Windows refuses) is in dos_unix_test.cpp and
// pc/dos_host/windows/tests/windows_files_test.cpp.
#include "pc/dos.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pc/dos_faults.h"
#include "pc/tests/dos_cases.h"
#include "testing/environment.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;
using namespace dos_cases;
using pc::Dos_Status;

namespace {

TEST_F(Dos_Test, PathsMapOntoTheHostByTheDosRules) {
    fs::create_directories("data/sub");
    Write_File("USERS", "u");
    Write_File("data/PROT_R.DAT", "p");
    Write_File("data/Mixed.Dat", "m");
    Write_File(fs::path(u8"DAT\u00C4"), "high");  // a name with code page 437 byte 8Eh (Ä)
    Set_Environment("BRACKWIN_DRIVE_C", Root());  // C: is the test folder, the current directory
    const Mapping cases[] = {
        {"USERS.", Dos_Status::Ok, "USERS"},                     // final '.': no extension
        {"users", Dos_Status::Ok, "USERS"},                      // matched ignoring case
        {"DATA\\prot_r.dat", Dos_Status::Ok, "data/PROT_R.DAT"}, // each component ignoring case
        {"DATA\\MIXED.DAT", Dos_Status::Ok, "data/Mixed.Dat"},
        {"DATA\\NEW.DAT", Dos_Status::Ok, "data/NEW.DAT"},       // a new name keeps the program's spelling
        {"DATA\\SUB\\..\\PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {".\\DATA\\.\\PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {"DAT\x8E", Dos_Status::Ok, "DAT\xC3\x84"},
        {"C:\\DATA\\PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {"c:data\\PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {"\\DATA\\PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},  // current drive: the one holding the cwd
        {"C:\\..\\..\\..\\USERS", Dos_Status::Ok, "USERS"},         // ".." stops at the drive's root
        {"DATA\\..\\..\\..\\USERS.", Dos_Status::Ok, "USERS"},
        {"Q:\\USERS", Dos_Status::Invalid_Drive, ""},
        {"MISSING\\USERS", Dos_Status::Path_Not_Found, ""},
        {"USERS\\X", Dos_Status::Path_Not_Found, ""},                // a file is no directory
        {"DATA\\\\PROT_R.DAT", Dos_Status::Path_Not_Found, ""},      // empty component
        {"DATA/../../../etc\\passwd", Dos_Status::Path_Not_Found, ""},  // ".." stops at the drive's root
        {std::string("DATA\0\\PROT_R.DAT", 16), Dos_Status::Path_Not_Found, ""},
        {"DATA\\PR\x01T_R.DAT", Dos_Status::Path_Not_Found, ""},
        {"DATA\\*.DAT", Dos_Status::Path_Not_Found, ""},
        {"DATA\\A:B", Dos_Status::Path_Not_Found, ""},
        {"DATA\\", Dos_Status::File_Not_Found, ""},
        {"USERS..", Dos_Status::Path_Not_Found, ""},
        // The same place spelled with or without "..": the same answer,
        // whatever the folders a ".." takes away are.
        {"DATA\\MISSING\\..\\PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {"USERS\\..\\DATA\\PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {"C:\\DATA\\..\\..\\DATA\\.\\PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {"DATA\\A..\\..\\PROT_R.DAT", Dos_Status::Path_Not_Found, ""},  // no such name, taken away or not
    };
    Expect_Mappings(Root(), std::begin(cases), std::end(cases));
}

TEST_F(Dos_Test, DriveMappedElsewhereAndDriveRelativePaths) {
    fs::create_directories("board/DATA");
    fs::create_directories("work");
    Set_Environment("BRACKWIN_DRIVE_D", Root() + "/board");
    fs::current_path("work");  // the current directory is on no drive
    std::string host;
    EXPECT_EQ(pc::Host_Path("D:\\DATA\\USERS.", host), Dos_Status::Ok);
    EXPECT_EQ(host, On_Host(Root(), "board/DATA/USERS"));
    EXPECT_EQ(pc::Host_Path("d:DATA\\USERS.", host), Dos_Status::Ok);  // drive's root when the cwd is elsewhere
    EXPECT_EQ(host, On_Host(Root(), "board/DATA/USERS"));
    Set_Environment("BRACKWIN_DRIVE_D", Root() + "/nonexistent");
    EXPECT_EQ(pc::Host_Path("D:\\DATA\\USERS.", host), Dos_Status::Invalid_Drive);
    fs::current_path(dir.Path());
}

TEST_F(Dos_Test, OnlyTheFirst79CharactersOfAPathAreUsed) {
    const std::string name79(79, 'A');
    pc::Dos_File f;
    ASSERT_EQ(pc::Create_File(f, name79 + "IGNORED", 1), Dos_Status::Ok);
    EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
    EXPECT_TRUE(fs::exists(name79));
    EXPECT_EQ(Entries_In("."), 1u);
    EXPECT_EQ(pc::Open_File(f, name79 + "X", 1), Dos_Status::Ok);
    EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
}

TEST_F(Dos_Test, ReadOnlyFilesCannotBeOpenedCreatedOverOrErasedEvenByRoot) {
    Write_File("RO.DAT", "keep");
    Make_Read_Only("RO.DAT");
    Write_File("RW.DAT", "rw");
    pc::Dos_File f;
    EXPECT_EQ(pc::Open_File(f, "RO.DAT", 1), Dos_Status::Access_Denied);
    EXPECT_EQ(f.Handle, -1);
    EXPECT_EQ(pc::Create_File(f, "ro.dat", 1), Dos_Status::Access_Denied);
    EXPECT_EQ(pc::Erase_File("RO.DAT"), Dos_Status::Access_Denied);
    EXPECT_EQ(pc::Replace_File("RO.DAT", "new", 3), Dos_Status::Access_Denied);
    EXPECT_EQ(Read_File("RO.DAT"), "keep");
    // A refused call leaves nothing behind for the next one.
    EXPECT_EQ(pc::Open_File(f, "RW.DAT", 1), Dos_Status::Ok);
    EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
    // A directory is no file either.
    fs::create_directory("SUB");
    EXPECT_EQ(pc::Open_File(f, "SUB", 1), Dos_Status::Not_A_File);
    EXPECT_EQ(pc::Create_File(f, "SUB", 1), Dos_Status::Not_A_File);
    EXPECT_EQ(pc::Erase_File("SUB"), Dos_Status::Access_Denied);
    EXPECT_EQ(pc::Open_File(f, "SUB\\.", 1), Dos_Status::Not_A_File);
}

TEST_F(Dos_Test, OpenCreateAndEraseReportTheirOwnOutcome) {
    pc::Dos_File f;
    EXPECT_EQ(pc::Open_File(f, "ABSENT.DAT", 1), Dos_Status::File_Not_Found);
    EXPECT_FALSE(fs::exists("ABSENT.DAT"));  // an open never creates
    EXPECT_EQ(pc::Create_File(f, "NODIR\\NEW.DAT", 1), Dos_Status::Path_Not_Found);
    EXPECT_EQ(pc::Erase_File("ABSENT.DAT"), Dos_Status::File_Not_Found);

    Write_File("full", "0123456789");
    ASSERT_EQ(pc::Create_File(f, "FULL", 1), Dos_Status::Ok);  // empties the existing file, keeps its name
    EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
    EXPECT_EQ(Read_File("full"), "");
    EXPECT_EQ(Entry_Names("."), "full");
    EXPECT_EQ(pc::Erase_File("FULL."), Dos_Status::Ok);
    EXPECT_FALSE(fs::exists("full"));
    EXPECT_EQ(pc::Close_File(f), Dos_Status::Invalid_Handle);
}

TEST_F(Dos_Test, RecordsAreReadAndWrittenAtTheirPosition) {
    Write_File("R.DAT", std::string("aaaa") + "bbbb" + "cc");  // two records and a 2-byte tail
    pc::Dos_File f;
    ASSERT_EQ(pc::Open_File(f, "R.DAT", 4), Dos_Status::Ok);
    EXPECT_EQ(pc::File_Size(f), 2u);
    EXPECT_FALSE(pc::Eof(f));
    char rec[8] = {};
    pc::Io_Result r = pc::Read_Records(f, rec, 2);
    EXPECT_EQ(r.Status, Dos_Status::Ok);
    EXPECT_EQ(std::string(rec, 8), "aaaabbbb");
    EXPECT_FALSE(pc::Eof(f));
    r = pc::Read_Record(f, rec);  // the tail is short
    EXPECT_EQ(r.Status, Dos_Status::Read_Fault);
    EXPECT_EQ(r.Bytes, 2u);
    EXPECT_TRUE(pc::Eof(f));
    r = pc::Read_Record(f, rec);
    EXPECT_EQ(r.Status, Dos_Status::Read_Fault);
    EXPECT_EQ(r.Bytes, 0u);

    ASSERT_EQ(pc::Seek_Record(f, 1), Dos_Status::Ok);
    EXPECT_EQ(pc::Write_Record(f, "BBBB").Status, Dos_Status::Ok);
    ASSERT_EQ(pc::Seek_Record(f, 3), Dos_Status::Ok);  // beyond the end: the file grows
    EXPECT_EQ(pc::Write_Record(f, "DDDD").Status, Dos_Status::Ok);
    EXPECT_EQ(pc::File_Size(f), 4u);
    EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
    EXPECT_EQ(Read_File("R.DAT"), std::string("aaaaBBBBcc\0\0DDDD", 16));
}

TEST_F(Dos_Test, FaultsStrikeTheCallsTheyName) {
    pc::Dos_File f;
    ASSERT_EQ(pc::Create_File(f, "F.DAT", 4), Dos_Status::Ok);
    pc::Dos_Faults faults;
    faults.Write_Fails_At = 6;  // the disk fills up in the middle of record 1
    pc::Set_Dos_Faults(faults);
    pc::Io_Result r = pc::Write_Records(f, "aaaabbbbcccc", 3);
    EXPECT_EQ(r.Status, Dos_Status::Disk_Full);
    EXPECT_EQ(r.Bytes, 6u);

    faults = {};
    faults.Writes_Before_Failure = 1;
    pc::Set_Dos_Faults(faults);
    ASSERT_EQ(pc::Seek_Record(f, 0), Dos_Status::Ok);
    EXPECT_EQ(pc::Write_Record(f, "AAAA").Status, Dos_Status::Ok);
    r = pc::Write_Record(f, "BBBB");
    EXPECT_EQ(r.Status, Dos_Status::Write_Fault);
    EXPECT_EQ(r.Bytes, 0u);

    faults = {};
    faults.Read_Fails_At = 5;
    pc::Set_Dos_Faults(faults);
    char buf[12] = {};
    ASSERT_EQ(pc::Seek_Record(f, 0), Dos_Status::Ok);
    EXPECT_EQ(pc::Read_Record(f, buf).Status, Dos_Status::Ok);   // bytes 0..3 are sound
    EXPECT_EQ(pc::Read_Record(f, buf).Status, Dos_Status::Read_Fault);  // 4..7 hold the bad byte
    ASSERT_EQ(pc::Seek_Record(f, 0), Dos_Status::Ok);
    r = pc::Read_Records(f, buf, 2);
    EXPECT_EQ(r.Status, Dos_Status::Read_Fault);
    EXPECT_EQ(r.Bytes, 0u);  // a bad sector spoils the whole call
    EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
    EXPECT_EQ(Read_File("F.DAT"), "AAAAbb");
}

TEST_F(Dos_Test, AFailedReplaceLeavesTheOldFileWholeAndNoTemporary) {
    pc::Dos_Faults disk_full;
    disk_full.Write_Fails_At = 100;
    pc::Dos_Faults write_fault;
    write_fault.Writes_Before_Failure = 0;
    pc::Dos_Faults flush;
    flush.Flush_Fails = true;
    const Replace_Fault cases[] = {
        {"disk full", disk_full, Dos_Status::Disk_Full},
        {"write fault", write_fault, Dos_Status::Write_Fault},
        {"flush", flush, Dos_Status::Write_Fault},
    };
    Expect_Failed_Replaces(std::begin(cases), std::end(cases));
    EXPECT_EQ(pc::Replace_File("GONE\\T.DAT", "x", 1), Dos_Status::Path_Not_Found);
    EXPECT_EQ(pc::Dos_Status_Text(Dos_Status::Disk_Full), "disk full");
}

// ---------------------------------------------------------------------------
// Separators

TEST_F(Dos_Test, SlashSeparatesFoldersLikeBackslash) {
    fs::create_directories("data/sub");
    Write_File("USERS", "u");
    Write_File("data/PROT_R.DAT", "p");
    Set_Environment("BRACKWIN_DRIVE_C", Root());
    const Mapping cases[] = {
        {"DATA/PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {"data/sub\\../prot_r.dat", Dos_Status::Ok, "data/PROT_R.DAT"},  // mixed, and matched ignoring case
        {"./DATA/./PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {"C:/DATA/PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},
        {"/DATA/PROT_R.DAT", Dos_Status::Ok, "data/PROT_R.DAT"},         // the current drive's root
        {"DATA/SUB/../../../../USERS.", Dos_Status::Ok, "USERS"},         // ".." stops at the drive's root
        {"DATA/NEW.DAT", Dos_Status::Ok, "data/NEW.DAT"},
        {"DATA/", Dos_Status::File_Not_Found, ""},                       // a folder, no file named
        {"DATA//PROT_R.DAT", Dos_Status::Path_Not_Found, ""},            // empty component
        {"USERS/X", Dos_Status::Path_Not_Found, ""},                     // a file is no folder
        {"MISSING/USERS", Dos_Status::Path_Not_Found, ""},
    };
    Expect_Mappings(Root(), std::begin(cases), std::end(cases));

    // As a board's DataDir: a record file opened through it.
    pc::Dos_File f;
    ASSERT_EQ(pc::Open_File(f, std::string("DATA/") + "PROT_R.DAT", 1), Dos_Status::Ok);
    char byte = 0;
    EXPECT_EQ(pc::Read_Record(f, &byte).Status, Dos_Status::Ok);
    EXPECT_EQ(byte, 'p');
    EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
}

}  // namespace
