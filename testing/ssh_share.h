// Test support: a folder of the test's own served as a network share, the
// way a board whose nodes run on several machines has its folder. An sshd of
// the test's own on 127.0.0.1 (a free port, its own configuration, host key
// and user key, all made in the test's folder; nothing of the system's
// configuration is read or changed) serves the folder, and sshfs mounts it
// twice, as two machines would: mount A with sshfs's defaults and mount B
// with its caches off (or the options the test gives). Each mount has its
// own connection and its own page cache, as another machine has. The
// mounts are the test process's own (testing/read_only_mount.h); the
// programs it starts see them too. The destructor unmounts both and stops
// the sshd; a mount that is still the test's current folder, or holds a
// file open, is detached and its sshfs killed after 10 seconds.
//
//   Ssh_Share share(dir.Path());
//   if (!share.Why_Not().empty()) GTEST_SKIP() << share.Why_Not();
//   Write_File(share.Served() / "USERS", ...);     // the server's own file
//   ... run a program in share.Mount_A(), another in share.Mount_B() ...
//
// It needs root (a mount of the test's own, and sshd's privilege separation
// as root), /dev/fuse, and openssh-server, openssh-client, sshfs and the
// other tools host-tools.list names for it: Why_Not says which is missing.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class Child;

// sshfs's -o options for a mount whose caches are off: no directory cache of
// sshfs, and the kernel keeps no names or attributes (every stat asks).
std::vector<std::string> Sshfs_Caches_Off();

class Ssh_Share {
public:
    // Makes `folder`/share (the served folder, the two mount points and the
    // keys and configuration beside them) in `folder`, which must exist (a
    // Temp_Dir's path). `mount_b_options` are sshfs -o options for mount B.
    explicit Ssh_Share(const std::filesystem::path& folder,
                       std::vector<std::string> mount_b_options = Sshfs_Caches_Off());
    ~Ssh_Share();
    Ssh_Share(const Ssh_Share&) = delete;
    Ssh_Share& operator=(const Ssh_Share&) = delete;

    // "" when the folder is served and both mounts are up, else why not (for
    // a skip).
    const std::string& Why_Not() const { return why_not_; }

    // The folder on the server (a plain folder of the test's: what the
    // server's disk holds), and the same folder through mount A and B.
    const std::filesystem::path& Served() const { return served_; }
    const std::filesystem::path& Mount_A() const { return mount_a_; }
    const std::filesystem::path& Mount_B() const { return mount_b_; }

private:
    bool Start_Server(const std::string& sshd);
    bool Mount(const std::filesystem::path& at, const std::vector<std::string>& options, std::unique_ptr<Child>& held);
    void Unmount(const std::filesystem::path& at, std::unique_ptr<Child>& held);

    std::filesystem::path top_, served_, mount_a_, mount_b_, keys_;
    std::string why_not_;
    std::unique_ptr<Child> server_, client_a_, client_b_;
};

}  // namespace testing_support
