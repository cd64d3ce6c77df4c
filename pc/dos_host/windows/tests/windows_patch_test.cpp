// Patch_Records under wine when the host fails after the stores: a view
// whose flush fails, a file cut or its size lost between the stores and the
// look at its size; and during them, a page of the view that the file no
// longer holds. Each failure is laid on a record of the call (Done less
// than the count), the program goes on, and the file is never made longer.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "pc/dos.h"
#include "pc/dos_faults.h"
#include "pc/dos_host/windows/host_files.h"
#include "pc/dos_host/windows/tests/patch_cases.h"
#include "testing/temp_dir.h"

namespace {

using pc::Dos_Status;
using testing_support::Read_File;
using testing_support::Temp_Dir;
using testing_support::Write_File;

using namespace patch_cases;

BOOL WINAPI Flush_Fails(LPCVOID, SIZE_T) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
}

// The second look at the size, after the stores, meets a file that another
// program cut to 70 bytes (records 0 to 6) in between, or none at all.
int Size_Calls = 0;
BOOL WINAPI Cut_Before_Second_Size(HANDLE file, PLARGE_INTEGER size) {
    if (++Size_Calls == 2) {
        LARGE_INTEGER at{};
        at.QuadPart = 70;
        if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) ADD_FAILURE() << "no cut";
    }
    return GetFileSizeEx(file, size);
}
BOOL WINAPI Second_Size_Fails(HANDLE file, PLARGE_INTEGER size) {
    if (++Size_Calls == 2) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return GetFileSizeEx(file, size);
}

TEST(Windows_Patch, A_Failure_After_The_Stores_Is_Laid_On_A_Record) {
    struct Case {
        const char* what;
        BOOL(WINAPI* flush_view)(LPCVOID, SIZE_T);
        BOOL(WINAPI* size)(HANDLE, PLARGE_INTEGER);
        Dos_Status status;
        std::size_t done;
        std::size_t stored;  // records whose bytes the file holds after
        std::size_t size_after;
    };
    const Case cases[] = {
        {"the view's flush fails: the stores are not known to reach the disk", Flush_Fails, GetFileSizeEx,
         Dos_Status::Write_Fault, 2, 3, 100},
        {"the file cut after the stores: record 8 is gone", FlushViewOfFile, Cut_Before_Second_Size,
         Dos_Status::File_Shortened, 2, 2, 70},
        {"the size lost after the stores", FlushViewOfFile, Second_Size_Fails, Dos_Status::Write_Fault, 2, 3, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Temp_Dir dir;
        Write_File("USERS", Before);
        pc::Host_Files host = pc::Real_Host_Files();
        host.Flush_View = c.flush_view;
        host.Size = c.size;
        Size_Calls = 0;
        pc::Use_Host_Files(host);
        pc::Dos_File f;
        ASSERT_EQ(pc::Open_File(f, "USERS", 10), Dos_Status::Ok);
        const pc::Patch_Result r = pc::Patch_Records(f, Records, 3, 6, "XYZW", 4);
        EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
        pc::Reset_Dos_For_Test();
        EXPECT_EQ(r.Status, c.status);
        EXPECT_EQ(r.Done, c.done);
        EXPECT_EQ(Read_File("USERS"), Patched(c.stored, c.size_after));
    }
}

// A Unix program cuts the file while the view exists, which no Windows
// program may do (SetEndOfFile fails then) but a program on the far side of
// a share, or on the Unix side of wine, can: a store into a page the file no
// longer holds raises an exception (an in-page error on Windows; wine 8
// raises an access violation for the SIGBUS), which ends the stores.
// truncate(1) of coreutils, run as wine runs a Unix program.
constexpr std::uint64_t Big_Record = 1024;
constexpr std::uint64_t Big_Records = 64;  // 64 KB, sixteen pages
constexpr std::uint64_t Cut_To = 16 * Big_Record;
const std::uint64_t Big_Patched[] = {2, 10, 20, 40};  // 20 and 40 lie beyond the cut
std::string Cut_Failure;

std::string Big_Before() {
    std::string s;
    for (std::uint64_t r = 0; r < Big_Records; ++r) s += std::string(Big_Record, static_cast<char>('a' + r % 26));
    return s;
}

// Cuts USERS to `bytes` as another program would, and waits until this
// process sees the new size; what went wrong, else "".
std::string Cut_By_A_Unix_Program(HANDLE file, std::uint64_t bytes) {
    std::wstring line = L"/usr/bin/truncate -s " + std::to_wstring(bytes) + L" USERS";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"/usr/bin/truncate", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                        &process))
        return "truncate(1) does not start (not under wine?), error " + std::to_string(GetLastError());
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 1000; ++i) {  // wine may signal the end of a Unix program before it ran
        LARGE_INTEGER size{};
        if (GetFileSizeEx(file, &size) && static_cast<std::uint64_t>(size.QuadPart) == bytes) return "";
        Sleep(10);
    }
    return "the file was not cut";
}

LPVOID WINAPI Map_Then_Cut(HANDLE mapping, DWORD access, DWORD high, DWORD low, SIZE_T bytes) {
    LPVOID view = MapViewOfFile(mapping, access, high, low, bytes);
    const HANDLE file = CreateFileW(L"USERS", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    Cut_Failure = file == INVALID_HANDLE_VALUE ? "USERS does not open" : Cut_By_A_Unix_Program(file, Cut_To);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return view;
}

// The look at the size after the stores finds the file as long as it was
// (another program made it so again): the page was not stored, yet the file
// holds it.
BOOL WINAPI Grown_Again_Before_Second_Size(HANDLE file, PLARGE_INTEGER size) {
    if (++Size_Calls == 2) {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(Big_Records * Big_Record);
        if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) ADD_FAILURE() << "not grown";
    }
    return GetFileSizeEx(file, size);
}

TEST(Windows_Patch, A_Page_The_File_No_Longer_Holds_Ends_The_Stores) {
    struct Case {
        const char* what;
        BOOL(WINAPI* size)(HANDLE, PLARGE_INTEGER);
        Dos_Status status;
        std::uint64_t size_after;
    };
    const Case cases[] = {
        {"the file stays cut", GetFileSizeEx, Dos_Status::File_Shortened, Cut_To},
        {"the file as long again when the size is looked at", Grown_Again_Before_Second_Size,
         Dos_Status::Write_Fault, Big_Records * Big_Record},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Temp_Dir dir;
        const std::string before = Big_Before();
        Write_File("USERS", before);
        pc::Host_Files host = pc::Real_Host_Files();
        host.Map_View = Map_Then_Cut;
        host.Size = c.size;
        Size_Calls = 0;
        Cut_Failure.clear();
        pc::Use_Host_Files(host);
        pc::Dos_File f;
        ASSERT_EQ(pc::Open_File(f, "USERS", Big_Record), Dos_Status::Ok);
        const pc::Patch_Result r = pc::Patch_Records(f, Big_Patched, 4, 6, "XYZW", 4);
        EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
        pc::Reset_Dos_For_Test();
        if (!Cut_Failure.empty()) GTEST_SKIP() << Cut_Failure;
        EXPECT_EQ(r.Status, c.status);
        EXPECT_EQ(r.Done, 2u) << "records 2 and 10 stored, 20 met the page";
        // Records 2 and 10 patched, nothing else of the first 16 changed;
        // what lies beyond the cut is no longer the old bytes.
        std::string expected = before.substr(0, Cut_To);
        for (const std::uint64_t record : {2, 10}) expected.replace(record * Big_Record + 6, 4, "XYZW");
        const std::string after = Read_File("USERS");
        EXPECT_EQ(after.size(), c.size_after);
        EXPECT_EQ(after.substr(0, Cut_To), expected);
        EXPECT_EQ(after.find("XYZW", Cut_To), std::string::npos) << "a store beyond the cut reached the file";
    }
}

}  // namespace
