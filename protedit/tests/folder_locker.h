// Test support: another program that holds a folder's lock as protedit's
// saves take it (flock on the folder), here flock(1) itself, so that what a
// save meets is the real thing. flock runs cat once the lock is taken (its
// own descriptor closed to cat, -o), and cat's echo says so; the lock goes
// when the locker does (the child killed, its input closed).
#pragma once

#include <string>

#include "testing/child_process.h"
#include "testing/host_tools.h"

namespace protedit_testing {

struct Folder_Locker {
    explicit Folder_Locker(const std::string& folder) : Locker(Locking(folder)) {}
    static testing_support::Launch Locking(const std::string& folder) {
        testing_support::Launch how;
        how.Program = testing_support::Host_Tool("flock");
        how.Args = {"-o", folder, "cat"};
        how.In = testing_support::Stream::Capture;
        return how;
    }
    // Whether the lock is held now; a test stops on false, with Why().
    bool Holding() { return Locker.Started() && Locker.Send("locked\n") && Locker.Read_Until_Text("locked\n", 10000); }
    std::string Why() const { return Locker.Start_Error() + Locker.Err(); }
    // How protedit names the holder: "flock, process 4711".
    std::string Holder() const { return "flock, process " + std::to_string(Locker.Pid()); }
    testing_support::Child Locker;
};

}  // namespace protedit_testing
