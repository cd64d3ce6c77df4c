// Set_Dos_Faults on Windows: the faults of pc/dos_faults.h as a table of host
// calls (pc/dos_host/windows/host_files.h) that fail where the faults say and
// otherwise call the host. Stores through a view would be no calls of the
// table, so the failing disk has no views: Patch_Records writes each record
// through the table's Write, where the faults strike, as on Unix.
#include "pc/dos_faults.h"

#include "pc/dos_host/windows/host_files.h"

namespace pc {

namespace {

Dos_Faults Active{};

std::uint64_t Offset_Of(const OVERLAPPED* at) {
    return at == nullptr ? 0 : (static_cast<std::uint64_t>(at->OffsetHigh) << 32) | at->Offset;
}

bool Reaches(std::int64_t fault_offset, std::uint64_t offset, DWORD bytes) {
    return fault_offset >= 0 && static_cast<std::uint64_t>(fault_offset) >= offset &&
           static_cast<std::uint64_t>(fault_offset) < offset + bytes;
}

BOOL WINAPI Faulty_Read(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, LPOVERLAPPED at) {
    if (Reaches(Active.Read_Fails_At, Offset_Of(at), bytes)) {
        if (read != nullptr) *read = 0;
        SetLastError(ERROR_CRC);  // a bad sector: nothing of the call is delivered
        return FALSE;
    }
    return Real_Host_Files().Read(file, buffer, bytes, read, at);
}

BOOL WINAPI Faulty_Write(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD written, LPOVERLAPPED at) {
    if (written != nullptr) *written = 0;
    if (Active.Writes_Before_Failure == 0) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    if (Active.Writes_Before_Failure > 0) --Active.Writes_Before_Failure;
    const std::uint64_t offset = Offset_Of(at);
    if (Reaches(Active.Write_Fails_At, offset, bytes)) {
        const auto room = static_cast<DWORD>(static_cast<std::uint64_t>(Active.Write_Fails_At) - offset);
        if (room == 0) {
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        bytes = room;  // the bytes before the full spot are stored
    }
    return Real_Host_Files().Write(file, buffer, bytes, written, at);
}

BOOL WINAPI Faulty_Flush(HANDLE file) {
    if (Active.Flush_Fails) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return Real_Host_Files().Flush(file);
}

BOOL WINAPI Faulty_Replace(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID a, LPVOID b) {
    if (Active.Rename_Fails) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return Real_Host_Files().Replace(replaced, replacement, backup, flags, a, b);
}

BOOL WINAPI Faulty_Move(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (Active.Rename_Fails) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return Real_Host_Files().Move(from, to, flags);
}

LPVOID WINAPI Faulty_Map_View(HANDLE, DWORD, DWORD, DWORD, SIZE_T) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
}

}  // namespace

void Set_Dos_Faults(const Dos_Faults& faults) {
    Active = faults;
    // The real calls, but for those a fault can strike, as on Unix: a call
    // added to the table stays real here without being named twice.
    static const Host_Files faulty = [] {
        Host_Files files = Real_Host_Files();
        files.Read = Faulty_Read;
        files.Write = Faulty_Write;
        files.Flush = Faulty_Flush;
        files.Replace = Faulty_Replace;
        files.Move = Faulty_Move;
        files.Map_View = Faulty_Map_View;
        return files;
    }();
    Use_Host_Files(faults == Dos_Faults{} ? Real_Host_Files() : faulty);
}

}  // namespace pc
