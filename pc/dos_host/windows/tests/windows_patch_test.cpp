// Patch_Records under wine when the host fails after the stores: a view
// whose flush fails, a file cut or its size lost between the stores and the
// look at its size. Each failure is laid on a record of the call (Done less
// than the count), and the file is never made longer.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "pc/dos.h"
#include "pc/dos_faults.h"
#include "pc/dos_host/windows/host_files.h"
#include "testing/temp_dir.h"

namespace {

using pc::Dos_Status;
using testing_support::Read_File;
using testing_support::Temp_Dir;
using testing_support::Write_File;

// Ten records of ten bytes, each its own letter; the patch writes "XYZW" at
// byte 6 of records 1, 4 and 8.
const std::string Before = "aaaaaaaaaabbbbbbbbbbccccccccccddddddddddeeeeeeeeeeffffffffff"
                           "gggggggggghhhhhhhhhhiiiiiiiiiijjjjjjjjjj";
const std::uint64_t Records[] = {1, 4, 8};

// The file after the first `done` of the records were patched, cut to `size`.
std::string Patched(std::size_t done, std::size_t size) {
    std::string s = Before;
    for (std::size_t i = 0; i < done; ++i) s.replace(Records[i] * 10 + 6, 4, "XYZW");
    return s.substr(0, size);
}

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

}  // namespace
