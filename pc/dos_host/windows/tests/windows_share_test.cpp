// A file on a network drive, under wine. Wine 8 answers FileRemoteProtocolInfo
// for no file, and calls a letter on an sshfs mount DRIVE_FIXED unless the
// prefix's registry names it a network drive, so a host table whose
// GetFileInformationByHandleEx answers FileRemoteProtocolInfo as Windows
// does for a file of the SMB redirector makes a file of the test's folder
// one on a network drive: Patch_Records then writes each record instead of
// mapping and takes the size that the server gives, a save goes in place and
// says so, and the folder is one whose server holds the folder lock. A file
// of the machine's own, with the real table, gets none of that.
#include <gtest/gtest.h>
#include <windows.h>
#include <winnetwk.h>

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

int Maps = 0;
int Client_Sizes = 0;  // GetFileSizeEx, the client's size
int Server_Sizes = 0;  // FileStandardInfo, the server's size on a share
bool Cut_At_Second_Server_Size = false;

LPVOID WINAPI Counted_Map(HANDLE mapping, DWORD access, DWORD high, DWORD low, SIZE_T bytes) {
    ++Maps;
    return MapViewOfFile(mapping, access, high, low, bytes);
}
BOOL WINAPI Counted_Size(HANDLE file, PLARGE_INTEGER size) {
    ++Client_Sizes;
    return GetFileSizeEx(file, size);
}
// What Windows answers for a file of the SMB redirector; the server's size
// is the file's own, but that another machine cut it to 70 bytes (records
// 0 to 6) while the writes went, where the case says so.
BOOL WINAPI As_On_A_Network_Drive(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD bytes) {
    if (kind == FileRemoteProtocolInfo) {
        FILE_REMOTE_PROTOCOL_INFO remote{};
        remote.StructureVersion = 1;
        remote.StructureSize = sizeof remote;
        remote.Protocol = WNNC_NET_SMB;
        if (bytes < sizeof remote) return FALSE;
        *static_cast<FILE_REMOTE_PROTOCOL_INFO*>(info) = remote;
        return TRUE;
    }
    if (kind == FileStandardInfo && ++Server_Sizes == 2 && Cut_At_Second_Server_Size) {
        const HANDLE other = CreateFileW(L"USERS", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        LARGE_INTEGER at{};
        at.QuadPart = 70;
        if (other == INVALID_HANDLE_VALUE || !SetFilePointerEx(other, at, nullptr, FILE_BEGIN) || !SetEndOfFile(other))
            ADD_FAILURE() << "no cut";
        if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    }
    return GetFileInformationByHandleEx(file, kind, info, bytes);
}

void Use_Table(bool remote) {
    pc::Host_Files host = pc::Real_Host_Files();
    host.Map_View = Counted_Map;
    host.Size = Counted_Size;
    if (remote) host.Information = As_On_A_Network_Drive;
    Maps = Client_Sizes = Server_Sizes = 0;
    pc::Use_Host_Files(host);
}

TEST(Windows_Share, Patch_Records_On_A_Network_Drive_Writes_Each_Record_Within_The_Servers_End) {
    struct Case {
        const char* what;
        bool remote;
        bool cut;
        Dos_Status status;
        std::size_t done;
        std::string after;
    };
    const Case cases[] = {
        {"the machine's own disk: through a view", false, false, Dos_Status::Ok, 3, Patched(3, 100)},
        {"a network drive: a write per record, the server's size", true, false, Dos_Status::Ok, 3, Patched(3, 100)},
        {"a network drive cut by another machine during the writes: record 8 is gone", true, true,
         Dos_Status::File_Shortened, 2, Patched(2, 70)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Temp_Dir dir;
        Write_File("USERS", Before);
        Use_Table(c.remote);
        Cut_At_Second_Server_Size = c.cut;
        pc::Dos_File f;
        ASSERT_EQ(pc::Open_File(f, "USERS", 10), Dos_Status::Ok);
        EXPECT_EQ(f.On_Share, c.remote);
        EXPECT_EQ(pc::Share_Of_Folder(pc::Resolve_Path("USERS")),
                  c.remote ? pc::Folder_Share::Locking_Share : pc::Folder_Share::Local);
        const pc::Patch_Result r = pc::Patch_Records(f, Records, 3, 6, "XYZW", 4);
        EXPECT_EQ(pc::Close_File(f), Dos_Status::Ok);
        const int maps = Maps, client_sizes = Client_Sizes, server_sizes = Server_Sizes;
        pc::Reset_Dos_For_Test();
        EXPECT_EQ(r.Status, c.status);
        EXPECT_EQ(r.Done, c.done);
        EXPECT_FALSE(r.Grown_Back);
        EXPECT_EQ(Read_File("USERS"), c.after);
        if (c.remote) {
            EXPECT_EQ(maps, 0) << "a file on a network drive was mapped";
            EXPECT_EQ(client_sizes, 0) << "the client's size was taken";
            EXPECT_GE(server_sizes, 2) << "the server's size before and after the writes";
        } else {
            EXPECT_EQ(maps, 1);
            EXPECT_EQ(server_sizes, 0);
        }
    }
}

TEST(Windows_Share, A_Save_On_A_Network_Drive_Is_Made_In_Place_And_Said) {
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "a network drive" : "the machine's own disk");
        Temp_Dir dir;
        Write_File("PROT_R.DAT", "old table");
        (void)pc::Take_Drive_Notes();
        Use_Table(remote);
        pc::File_Stamp before, after;
        ASSERT_EQ(pc::Stamp_File("PROT_R.DAT", before), Dos_Status::Ok);
        ASSERT_EQ(pc::Replace_File("PROT_R.DAT", "new", 3), Dos_Status::Ok);
        ASSERT_EQ(pc::Stamp_File("PROT_R.DAT", after), Dos_Status::Ok);
        const std::string notes = pc::Take_Drive_Notes();
        pc::Reset_Dos_For_Test();
        EXPECT_EQ(Read_File("PROT_R.DAT"), "new");
        EXPECT_EQ(after.Inode == before.Inode, remote) << "in place keeps the file, a replacement is another";
        EXPECT_EQ(notes.find("is on a share") != std::string::npos, remote) << notes;
        EXPECT_EQ(Read_File("PROT_R.DAT").size(), 3u);
    }
}

}  // namespace
