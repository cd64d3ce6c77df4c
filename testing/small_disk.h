// Test support: a small file system of the test's own (ext2, ext4), made by
// mkfs in an image file of the test's folder and mounted on a folder through
// a loop device, in the test process's own mount namespace
// (testing/read_only_mount.h), so that nothing outside the test sees it; the
// programs the test starts see it too. A real full disk, and a file system
// without fallocate (ext2). It needs root and loop devices: Why_Not says why
// not, and a test skips with it (the file layer's seam covers the same
// steps everywhere).
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

class Small_Disk {
public:
    // A file system of `type` ("ext2", "ext4") of `kib` KiB on `folder`,
    // which must exist.
    Small_Disk(std::string folder, const std::string& type, std::uint64_t kib);
    ~Small_Disk();
    Small_Disk(const Small_Disk&) = delete;
    Small_Disk& operator=(const Small_Disk&) = delete;

    // "" when the file system is mounted, else why not.
    const std::string& Why_Not() const { return why_not_; }

    // Fills it with a file of its own (FILLER) until a write finds no room,
    // then gives back `left` bytes of it; the bytes free after.
    std::uint64_t Fill(std::uint64_t left);

private:
    std::string folder_;
    std::string why_not_;
    bool mounted_ = false;
};

}  // namespace testing_support
