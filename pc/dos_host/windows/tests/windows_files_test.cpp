// The file layer on the Windows host, through the DOS services: the
// read-only attribute, DOS device names and what is no disk file, saves by
// replacement and in place, the changed-on-disk stamp, native drive letters.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "pc/dos.h"
#include "pc/dos_faults.h"
#include "pc/text_files.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Read_File;
using testing_support::Temp_Dir;
using testing_support::Write_File;

DWORD Attributes(const fs::path& p) { return GetFileAttributesW(p.wstring().c_str()); }

void Set_Read_Only(const fs::path& p, bool on) {
    const DWORD a = Attributes(p);
    SetFileAttributesW(p.wstring().c_str(), on ? (a | FILE_ATTRIBUTE_READONLY) : (a & ~FILE_ATTRIBUTE_READONLY));
}

TEST(Windows_Files, Read_Only_Attribute) {
    Temp_Dir dir;
    Write_File("TABLE.DAT", "old bytes!");
    Set_Read_Only("TABLE.DAT", true);
    pc::Dos_File f;
    EXPECT_EQ(pc::Open_File(f, "TABLE.DAT", 1), pc::Dos_Status::Access_Denied);
    EXPECT_EQ(pc::Create_File(f, "TABLE.DAT", 1), pc::Dos_Status::Access_Denied);
    EXPECT_EQ(pc::Erase_File("TABLE.DAT"), pc::Dos_Status::Access_Denied);
    EXPECT_EQ(pc::Check_Write_Access("TABLE.DAT"), pc::Dos_Status::Access_Denied);
    EXPECT_EQ(pc::Replace_File("TABLE.DAT", "new", 3), pc::Dos_Status::Access_Denied);
    EXPECT_EQ(pc::Dos_Status_Reason("TABLE.DAT", pc::Dos_Status::Access_Denied), "it is read-only");
    EXPECT_EQ(Read_File("TABLE.DAT"), "old bytes!");
    // Reading is allowed.
    ASSERT_EQ(pc::Open_File_Read(f, "TABLE.DAT", 1), pc::Dos_Status::Ok);
    EXPECT_EQ(pc::File_Size(f), 10u);
    EXPECT_EQ(pc::Close_File(f), pc::Dos_Status::Ok);
    // Without the attribute the same file is writable.
    Set_Read_Only("TABLE.DAT", false);
    EXPECT_EQ(pc::Check_Write_Access("TABLE.DAT"), pc::Dos_Status::Ok);
    ASSERT_EQ(pc::Open_File(f, "TABLE.DAT", 1), pc::Dos_Status::Ok);
    EXPECT_EQ(pc::Close_File(f), pc::Dos_Status::Ok);
}

// A DOS device name opens the device on Windows, whatever folder or
// extension it has: each is refused before anything is opened or made.
TEST(Windows_Files, Device_Names_Are_No_Files) {
    Temp_Dir dir;
    fs::create_directory("DATA");
    const std::vector<std::string> names = {"CON",      "con.log",  "NUL",         "DATA\\nul.dat", "AUX",
                                            "PRN.TXT",  "COM1",     "com9.dat",    "LPT1",          "lpt9",
                                            "CONIN$",   "CON .DAT"};
    for (const std::string& name : names) {
        pc::Dos_File f;
        EXPECT_EQ(pc::Open_File(f, name, 1), pc::Dos_Status::Not_A_File) << name;
        EXPECT_EQ(pc::Open_File_Read(f, name, 1), pc::Dos_Status::Not_A_File) << name;
        EXPECT_EQ(pc::Create_File(f, name, 1), pc::Dos_Status::Not_A_File) << name;
        EXPECT_EQ(pc::Replace_File(name, "x", 1), pc::Dos_Status::Not_A_File) << name;
        pc::File_Stamp stamp;
        EXPECT_EQ(pc::Stamp_File(name, stamp), pc::Dos_Status::Not_A_File) << name;
        EXPECT_EQ(pc::Erase_File(name), pc::Dos_Status::Not_A_File) << name;
        EXPECT_NE(pc::Dos_Status_Reason(name, pc::Dos_Status::Not_A_File).find("DOS device"), std::string::npos) << name;
    }
    // A directory setting that is a device (DataDir or AutoSigDir "NUL." or
    // "COM1 .") gives one reason, whichever call met it, naming the device
    // as DOS does.
    for (const auto& [path, device] : {std::pair{"NUL.AUTOSIG.TXT", "NUL"}, std::pair{"COM1 .USERS.", "COM1"},
                                       std::pair{"DATA\\lpt2 .MAP", "LPT2"}}) {
        pc::Dos_File f;
        const std::string reason = std::string("it is the DOS device ") + device;
        EXPECT_EQ(pc::Dos_Status_Reason(path, pc::Open_File(f, path, 1)), reason) << path;
        EXPECT_EQ(pc::Erase_Reason(path, pc::Erase_File(path)), reason) << path;
    }
    // Names that only begin like a device are files.
    for (const std::string name : {"CONFIG.BBS", "COM10", "LPT0.DAT", "NULL"}) {
        pc::Dos_File f;
        EXPECT_EQ(pc::Create_File(f, name, 1), pc::Dos_Status::Ok) << name;
        EXPECT_EQ(pc::Close_File(f), pc::Dos_Status::Ok) << name;
        EXPECT_TRUE(fs::is_regular_file(name)) << name;
    }
}

TEST(Windows_Files, A_Folder_Is_No_File) {
    Temp_Dir dir;
    fs::create_directory("USERS");
    pc::Dos_File f;
    EXPECT_EQ(pc::Open_File(f, "USERS", 1), pc::Dos_Status::Not_A_File);
    EXPECT_EQ(pc::Open_File_Read(f, "USERS", 1), pc::Dos_Status::Not_A_File);
    EXPECT_EQ(pc::Replace_File("USERS", "x", 1), pc::Dos_Status::Not_A_File);
    EXPECT_EQ(pc::Dos_Status_Reason("USERS", pc::Dos_Status::Not_A_File), "it is a folder");
    EXPECT_TRUE(fs::is_directory("USERS"));
}

// A save replaces the file whole and keeps its attributes; a file with a
// second hard link is written in place, so that both names keep the new
// bytes; no temporary file is left beside it either way.
TEST(Windows_Files, Saves_By_Replacement_And_In_Place) {
    Temp_Dir dir;
    Write_File("PROT_R.DAT", std::string(300, 'o'));
    SetFileAttributesW(L"PROT_R.DAT", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    ASSERT_EQ(pc::Replace_File("PROT_R.DAT", "new table", 9), pc::Dos_Status::Ok);
    EXPECT_EQ(Read_File("PROT_R.DAT"), "new table");
    EXPECT_TRUE(Attributes("PROT_R.DAT") & FILE_ATTRIBUTE_HIDDEN) << "the file's attributes are kept";

    Write_File("PROT_S.DAT", "short");
    ASSERT_TRUE(CreateHardLinkW(L"SECOND.DAT", L"PROT_S.DAT", nullptr));
    const std::string longer(5000, 'n');
    ASSERT_EQ(pc::Replace_File("PROT_S.DAT", longer.data(), longer.size()), pc::Dos_Status::Ok);
    EXPECT_EQ(Read_File("PROT_S.DAT"), longer);
    EXPECT_EQ(Read_File("SECOND.DAT"), longer) << "the second link sees the save";
    ASSERT_EQ(pc::Replace_File("PROT_S.DAT", "tiny", 4), pc::Dos_Status::Ok);
    EXPECT_EQ(Read_File("SECOND.DAT"), "tiny") << "an in-place save is cut to the new length";

    // A table that is not there yet is made.
    ASSERT_EQ(pc::Replace_File("PROT_U.DAT", "made", 4), pc::Dos_Status::Ok);
    EXPECT_EQ(Read_File("PROT_U.DAT"), "made");

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"PROT_R.DAT", "PROT_S.DAT", "PROT_U.DAT", "SECOND.DAT"}));
}

// A replacement that Windows refuses with the table still there sends the
// save in place (Unix fails it: protedit/tests/table_save_fault_unix_test.cpp):
// the new bytes are the table's, nothing is left beside it. A new table,
// which has no old file to write in place, fails with the refusal.
TEST(Windows_Files, A_Refused_Replacement_Saves_In_Place) {
    Temp_Dir dir;
    Write_File("PROT_R.DAT", std::string(300, 'o'));
    pc::Dos_Faults refused;
    refused.Rename_Fails = true;
    pc::Set_Dos_Faults(refused);
    const pc::Dos_Status existing = pc::Replace_File("PROT_R.DAT", "new table", 9);
    const pc::Dos_Status fresh = pc::Replace_File("PROT_S.DAT", "new table", 9);
    pc::Set_Dos_Faults({});
    EXPECT_EQ(existing, pc::Dos_Status::Ok);
    EXPECT_EQ(Read_File("PROT_R.DAT"), "new table");
    EXPECT_EQ(fresh, pc::Dos_Status::Access_Denied);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"PROT_R.DAT"});
}

// A file that another program holds open without sharing (Windows' sharing
// violation) is named so, not taken for one that this user may not read or
// write; once it lets go, the file is the board's again.
TEST(Windows_Files, A_File_Held_Without_Sharing_Is_Named) {
    Temp_Dir dir;
    Write_File("PROT_R.DAT", std::string(106, 't'));
    for (const DWORD sharing : {DWORD{0}, DWORD{FILE_SHARE_READ}}) {
        const HANDLE held = CreateFileW(L"PROT_R.DAT", GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        pc::Dos_File f;
        const pc::Dos_Status written = pc::Open_File(f, "PROT_R.DAT", 106);
        EXPECT_EQ(written, pc::Dos_Status::Access_Denied) << sharing;
        EXPECT_EQ(pc::Dos_Status_Reason("PROT_R.DAT", written), "another program has it open") << sharing;
        EXPECT_EQ(pc::Dos_Status_Reason("PROT_R.DAT", pc::Check_Write_Access("PROT_R.DAT")),
                  "another program has it open")
            << sharing;
        CloseHandle(held);
    }
    EXPECT_EQ(pc::Check_Write_Access("PROT_R.DAT"), pc::Dos_Status::Ok);
}

// A save keeps the name as the folder spells it, as on Unix: the sysop's
// data\prot_r.dat is not renamed PROT_R.DAT by the replacement.
TEST(Windows_Files, A_Save_Keeps_The_Names_Spelling) {
    Temp_Dir dir;
    fs::create_directory("data");
    Write_File("data/prot_r.dat", std::string(212, 'o'));
    ASSERT_EQ(pc::Replace_File("DATA\\PROT_R.DAT", "new table", 9), pc::Dos_Status::Ok);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("data")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"prot_r.dat"});
    EXPECT_EQ(Read_File("data/prot_r.dat"), "new table");
}

// The stamp changes with the size, the last write and the file itself (a
// replacement is another file), and not without them.
TEST(Windows_Files, Stamp) {
    Temp_Dir dir;
    Write_File("PROT_D.DAT", "0123456789");
    pc::File_Stamp first, again;
    ASSERT_EQ(pc::Stamp_File("PROT_D.DAT", first), pc::Dos_Status::Ok);
    ASSERT_EQ(pc::Stamp_File("PROT_D.DAT", again), pc::Dos_Status::Ok);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first.Size, 10u);
    EXPECT_NE(first.Inode, 0u);
    EXPECT_GT(first.Modified_Ns, 1577836800LL * 1000000000) << "nanoseconds since 1970, and after 2020";

    pc::Dos_File f;
    ASSERT_EQ(pc::Open_File_Read(f, "PROT_D.DAT", 1), pc::Dos_Status::Ok);
    pc::File_Stamp open_stamp;
    ASSERT_EQ(pc::Stamp_File(f, open_stamp), pc::Dos_Status::Ok);
    EXPECT_EQ(open_stamp, first) << "the open file's stamp is the path's";
    EXPECT_EQ(pc::Close_File(f), pc::Dos_Status::Ok);

    // The same size, a later write time.
    const HANDLE h = CreateFileW(L"PROT_D.DAT", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME later{};
    // 2 s on, in FILETIME's hundreds of nanoseconds since 1601.
    const std::uint64_t ticks = static_cast<std::uint64_t>(first.Modified_Ns / 100) + 116444736000000000 + 20000000;
    later.dwLowDateTime = static_cast<DWORD>(ticks);
    later.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &later)) << GetLastError();
    CloseHandle(h);
    pc::File_Stamp touched;
    ASSERT_EQ(pc::Stamp_File("PROT_D.DAT", touched), pc::Dos_Status::Ok);
    EXPECT_NE(touched, first);
    EXPECT_EQ(touched.Modified_Ns - first.Modified_Ns, 2000000000);

    ASSERT_EQ(pc::Replace_File("PROT_D.DAT", "9876543210", 10), pc::Dos_Status::Ok);
    pc::File_Stamp replaced;
    ASSERT_EQ(pc::Stamp_File("PROT_D.DAT", replaced), pc::Dos_Status::Ok);
    EXPECT_NE(replaced.Inode, touched.Inode) << "a replacement is another file";

    pc::File_Stamp none;
    EXPECT_EQ(pc::Stamp_File("ABSENT.DAT", none), pc::Dos_Status::File_Not_Found);
}

// A patch stores its bytes into the records listed and nowhere else, and
// never makes the file longer: a record past the end is not written.
TEST(Windows_Files, Patch_Writes_Only_Its_Bytes) {
    Temp_Dir dir;
    const std::string before = std::string(10, 'a') + std::string(10, 'b') + std::string(10, 'c') + "ddd";
    Write_File("USERS", before);
    pc::Dos_File f;
    ASSERT_EQ(pc::Open_File(f, "USERS", 10), pc::Dos_Status::Ok);
    const std::uint64_t records[] = {0, 2, 3};  // record 3 is not whole: the file has 33 bytes
    const pc::Patch_Result r = pc::Patch_Records(f, records, 3, 6, "XYZW", 4);
    EXPECT_EQ(r.Status, pc::Dos_Status::File_Shortened);
    EXPECT_EQ(r.Done, 2u);
    EXPECT_EQ(pc::Close_File(f), pc::Dos_Status::Ok);
    EXPECT_EQ(Read_File("USERS"), "aaaaaaXYZW" + std::string(10, 'b') + "ccccccXYZW" + "ddd");
}

// A drive letter is Windows' own drive unless a setting maps it; the
// setting always wins.
TEST(Windows_Files, Native_Drives_And_Settings) {
    Temp_Dir dir;
    fs::create_directories("BBS\\DATA");
    Write_File("BBS\\DATA\\USERS", "u");
    const std::string here = dir.Path().string();
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(here[0])));
    const std::string rest = here.substr(2);  // "\...\brackwin-test-..."

    std::string host;
    ASSERT_EQ(pc::Host_Path(std::string(1, drive) + ":" + rest + "\\BBS\\DATA\\USERS.", host), pc::Dos_Status::Ok);
    EXPECT_TRUE(fs::equivalent(host, dir.Path() / "BBS" / "DATA" / "USERS")) << host;

    _putenv_s("BRACKWIN_DRIVE_Q", here.c_str());
    EXPECT_EQ(pc::Host_Path("Q:\\BBS\\DATA\\USERS.", host), pc::Dos_Status::Ok);
    EXPECT_TRUE(fs::equivalent(host, dir.Path() / "BBS" / "DATA" / "USERS")) << host;
    EXPECT_EQ(pc::Host_Path("Q:\\..\\..\\BBS\\DATA\\USERS.", host), pc::Dos_Status::Ok) << "\"..\" stays on the drive";
    EXPECT_TRUE(fs::equivalent(host, dir.Path() / "BBS" / "DATA" / "USERS")) << host;
    _putenv_s("BRACKWIN_DRIVE_Q", "");
    (void)pc::Take_Drive_Notes();
}

// protedit --export FILE over last week's backup, on a disk that fills up
// while the new text is written: the backup stays as it was, bytes and
// length, with nothing beside it; a new file is not made; a backup with a
// second name is rewritten in place and its old text put back.
TEST(Windows_Files, AnExportThatCannotBeWrittenWholeKeepsTheOldBackup) {
    Temp_Dir dir;
    const std::string old_text(3000, 'o');
    const std::string new_text(8000, 'n');
    for (const bool second_name : {false, true}) {
        SCOPED_TRACE(second_name ? "a second name" : "one name");
        fs::remove_all("OUT");
        fs::create_directory("OUT");
        Write_File("OUT\\backup.txt", old_text);
        if (second_name) {
            ASSERT_TRUE(CreateHardLinkW(L"OUT\\second.txt", L"OUT\\backup.txt", nullptr));
        }
        pc::Dos_Faults full;
        full.Write_Fails_At = 1000;
        pc::Set_Dos_Faults(full);
        const pc::Text_File_Outcome written = pc::Write_Text_File("OUT\\backup.txt", new_text);
        const pc::Text_File_Outcome fresh = pc::Write_Text_File("OUT\\new.txt", new_text);
        pc::Set_Dos_Faults({});
        EXPECT_FALSE(written.Ok);
        EXPECT_EQ(written.Reason, "disk full");
        EXPECT_EQ(Read_File("OUT\\backup.txt"), old_text);
        EXPECT_FALSE(fresh.Ok);
        EXPECT_FALSE(fs::exists("OUT\\new.txt"));
        EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator("OUT"), fs::directory_iterator())),
                  second_name ? 2u : 1u);
        // Without the fault the new text replaces the old whole.
        ASSERT_TRUE(pc::Write_Text_File("OUT\\backup.txt", new_text).Ok);
        EXPECT_EQ(Read_File("OUT\\backup.txt"), new_text);
        if (second_name) {
            EXPECT_EQ(Read_File("OUT\\second.txt"), new_text);
        }
    }
}

}  // namespace
