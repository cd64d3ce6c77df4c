// The tests' failing disk: faults that the file layer meets the way it would
// meet a failing disk, made by a table of failing host calls (on Unix
// pc/dos_host/unix/host_files.h). Only tests link it (the library pc_dos_faults).
#pragma once

#include <cstdint>

#include "pc/dos.h"

namespace pc {

// Offsets are byte offsets within a file; -1 switches a fault off.
struct Dos_Faults {
    // A read whose range reaches this offset fails as a whole (a bad sector),
    // with nothing delivered.
    std::int64_t Read_Fails_At = -1;
    // A write whose range reaches this offset stores the bytes before it and
    // then fails with Disk_Full (the disk filled up there); so does a
    // reservation of room beyond it.
    std::int64_t Write_Fails_At = -1;
    // After this many more successful write calls, every write fails as a
    // whole with Write_Fault.
    std::int64_t Writes_Before_Failure = -1;
    // The flush of Replace_File fails, or its final rename does.
    bool Flush_Fails = false;
    bool Rename_Fails = false;
    friend bool operator==(const Dos_Faults&, const Dos_Faults&) = default;
};

// Puts these faults in force. No faults (Dos_Faults{}) puts the host's own
// calls back, whatever table of calls a test had put in.
void Set_Dos_Faults(const Dos_Faults& faults);

// The file layer as a program finds it: no drive noted, no faults, the
// host's own calls. Every test starts and ends so (pc/tests/test_main.cpp).
inline void Reset_Dos_For_Test() {
    Init_Dos();
    Set_Dos_Faults({});
}

}  // namespace pc
