#include "testing/small_disk.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "testing/host_tools.h"
#include "testing/read_only_mount.h"

namespace testing_support {

namespace {

std::string Failed(const std::string& what) { return what + ": " + std::strerror(errno); }

// Attaches the image to a free loop device, which goes again once the file
// system on it is unmounted and `held` closed; its path, or "" with why not.
std::string Attach_Loop(const std::string& image, int& held, std::string& why_not) {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        why_not = Failed("no loop devices (/dev/loop-control)");
        return {};
    }
    const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    std::string device;
    // Another test may take the same free device first: then the next.
    for (int attempt = 0; attempt < 20 && backing >= 0 && device.empty(); ++attempt) {
        const int n = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (n < 0) {
            why_not = Failed("no free loop device");
            break;
        }
        const std::string path = "/dev/loop" + std::to_string(n);
        const int loop = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (loop < 0) {
            why_not = Failed("cannot open " + path);
            break;
        }
        loop_config config{};
        config.fd = static_cast<std::uint32_t>(backing);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(loop, LOOP_CONFIGURE, &config) == 0) {
            device = path;
            held = loop;  // until the mount holds the device
            break;
        }
        const int error = errno;
        ::close(loop);
        if (error != EBUSY) {
            errno = error;
            why_not = Failed("cannot attach " + image + " to " + path);
            break;
        }
    }
    if (backing < 0) why_not = Failed("cannot open " + image);
    if (backing >= 0) ::close(backing);
    ::close(control);
    if (!device.empty()) why_not.clear();
    return device;
}

}  // namespace

Small_Disk::Small_Disk(std::string folder, const std::string& type, std::uint64_t kib)
    : folder_(std::move(folder)) {
    if (why_not_ = Own_Mount_Namespace(); !why_not_.empty()) return;
    const std::string image = folder_ + ".img";
    const int fd = ::open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(kib * 1024)) != 0) {
        why_not_ = Failed("cannot make " + image);
        if (fd >= 0) ::close(fd);
        return;
    }
    ::close(fd);
    // No blocks kept for root: the tests run as root, and the disk is to be
    // full for everyone.
    if (Run_Tool("mkfs." + type, {"-q", "-F", "-m", "0", image}) != 0) {
        why_not_ = "mkfs." + type + " failed on " + image;
        return;
    }
    int held = -1;
    const std::string device = Attach_Loop(image, held, why_not_);
    if (device.empty()) return;
    if (::mount(device.c_str(), folder_.c_str(), type.c_str(), 0, nullptr) == 0)
        mounted_ = true;
    else
        why_not_ = Failed("cannot mount " + device + " on " + folder_);
    ::close(held);
}

Small_Disk::~Small_Disk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

std::uint64_t Small_Disk::Fill(std::uint64_t left) {
    const std::string filler = folder_ + "/FILLER";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    const std::string block(4096, 'f');
    off_t size = 0;
    for (;;) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n <= 0) break;
        size += n;
    }
    // Then single bytes, into what is left of the last block.
    while (::write(fd, block.data(), 1) == 1) ++size;
    const auto given_back = static_cast<off_t>(left);
    const bool cut = left == 0 || ::ftruncate(fd, size > given_back ? size - given_back : 0) == 0;
    ::fsync(fd);
    ::close(fd);
    if (!cut) return 0;
    struct statvfs vfs{};
    if (::statvfs(folder_.c_str(), &vfs) != 0) return 0;
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

}  // namespace testing_support
