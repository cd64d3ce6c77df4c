// The Windows host calls through which the file layer reads and writes
// files (also through a view of a mapping) and puts a saved file in place,
// as one table of plain functions. The real table is in force by default; a
// test puts in a table of its own to make any one step fail as a failing
// disk would (pc/dos_faults.h is such a table). Calls that only look or open
// go to the host directly, but for the size of an open file that
// Patch_Records takes before and after its stores, to learn whether they
// stand, and what Windows says of an open file (where it lives: a test
// makes a local file one on a network drive). Every call answers as the
// host call does: FALSE with GetLastError set on failure.
#pragma once

#include <windows.h>

namespace pc {

struct Host_Files {
    BOOL(WINAPI* Read)(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, LPOVERLAPPED at);
    BOOL(WINAPI* Write)(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD written, LPOVERLAPPED at);
    BOOL(WINAPI* Flush)(HANDLE file);
    // ReplaceFileW and MoveFileExW: the temporary file put in the target's place.
    BOOL(WINAPI* Replace)(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID, LPVOID);
    BOOL(WINAPI* Move)(LPCWSTR from, LPCWSTR to, DWORD flags);
    // MapViewOfFile: the view that Patch_Records stores through; NULL with
    // GetLastError set when there is none, and the records are written.
    LPVOID(WINAPI* Map_View)(HANDLE mapping, DWORD access, DWORD offset_high, DWORD offset_low, SIZE_T bytes);
    // FlushViewOfFile: the view's stores sent to the file.
    BOOL(WINAPI* Flush_View)(LPCVOID view, SIZE_T bytes);
    // GetFileSizeEx.
    BOOL(WINAPI* Size)(HANDLE file, PLARGE_INTEGER size);
    // GetFileInformationByHandleEx: whether the file is on a network drive
    // (FileRemoteProtocolInfo), and its size there (FileStandardInfo).
    BOOL(WINAPI* Information)(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD bytes);
};

// The host's own calls.
const Host_Files& Real_Host_Files();
// The table in force; Set_Dos_Faults({}) puts the real one back.
const Host_Files& Current_Host_Files();
void Use_Host_Files(const Host_Files& files);

}  // namespace pc
