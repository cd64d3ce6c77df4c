/*
 * Makes a folder read-only for this process by binding it over itself and then remounting that
 * bind, once the process has a mount namespace of its own. The namespace is made at the first call
 * and its outcome kept, so later objects reuse it or fail with the same reason.
 */
#include "testing/read_only_mount.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace testing_support {

const std::string& Own_Mount_Namespace() {
    static const std::string why = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("no mount namespace of the test's own: ") + std::strerror(errno);
        // Where "/" is a shared mount, mounts made here would otherwise propagate back to the
        // host.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("cannot keep the test's mounts to itself: ") + std::strerror(errno);
        return std::string();
    }();
    return why;
}

Read_Only_Mount::Read_Only_Mount(std::string folder) : folder_(std::move(folder)) {
    why_not_ = Own_Mount_Namespace();
    if (!why_not_.empty()) return;
    if (::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        why_not_ = "cannot bind-mount " + folder_ + ": " + std::strerror(errno);
        return;
    }
    // Set before the remount, so the destructor detaches the bind even when making it read-only
    // fails.
    mounted_ = true;
    if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        why_not_ = "cannot make the mount of " + folder_ + " read-only: " + std::strerror(errno);
}

Read_Only_Mount::~Read_Only_Mount() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace testing_support
