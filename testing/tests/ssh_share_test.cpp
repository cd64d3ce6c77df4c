// The share as a test sees it: one folder, three ways in (the server's own
// folder, mount A, mount B), each a real sshfs mount of its own, what one
// writes seen by the others, and mount B's caches off where mount A keeps
// sshfs's.
#include "testing/ssh_share.h"

#include <gtest/gtest.h>
#include <sys/vfs.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

void Append(const fs::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::app);
    f << bytes;
}

TEST(Ssh_Share, WhatOneWayInWritesTheOthersRead) {
    Temp_Dir dir;
    Ssh_Share share(dir.Path());
    if (!share.Why_Not().empty()) GTEST_SKIP() << share.Why_Not();
    for (const fs::path& mount : {share.Mount_A(), share.Mount_B()}) {
        struct statfs s{};
        ASSERT_EQ(::statfs(mount.c_str(), &s), 0) << mount;
        EXPECT_EQ(s.f_type, 0x65735546) << mount << " is no FUSE mount";
    }
    struct Case {
        const char* Name;
        fs::path Written, Read1, Read2;
    };
    const Case cases[] = {
        {"FROM_A", share.Mount_A(), share.Mount_B(), share.Served()},
        {"FROM_B", share.Mount_B(), share.Mount_A(), share.Served()},
        {"SERVER", share.Served(), share.Mount_A(), share.Mount_B()},
    };
    for (const Case& c : cases) {
        const std::string bytes = std::string("written through ") + c.Name + std::string(5000, '.');
        Write_File(c.Written / c.Name, bytes);
        EXPECT_EQ(Read_File(c.Read1 / c.Name), bytes) << c.Name << " read through " << c.Read1;
        EXPECT_EQ(Read_File(c.Read2 / c.Name), bytes) << c.Name << " read through " << c.Read2;
    }
}

// What the sharing tests depend on: a client with sshfs's caches keeps a
// size the server no longer has, and mount B, caches off, asks.
TEST(Ssh_Share, MountAKeepsSizesMountBAsks) {
    Temp_Dir dir;
    Ssh_Share share(dir.Path());
    if (!share.Why_Not().empty()) GTEST_SKIP() << share.Why_Not();
    Write_File(share.Served() / "USERS", std::string(1000, 'u'));
    ASSERT_EQ(fs::file_size(share.Mount_A() / "USERS"), 1000u);
    ASSERT_EQ(fs::file_size(share.Mount_B() / "USERS"), 1000u);
    Append(share.Served() / "USERS", std::string(500, 'v'));
    EXPECT_EQ(fs::file_size(share.Mount_A() / "USERS"), 1000u) << "sshfs's attribute cache (20 s) was not there";
    EXPECT_EQ(fs::file_size(share.Mount_B() / "USERS"), 1500u);
}

TEST(Ssh_Share, TheDestructorLeavesNoMount) {
    Temp_Dir dir;
    fs::path a;
    {
        Ssh_Share share(dir.Path());
        if (!share.Why_Not().empty()) GTEST_SKIP() << share.Why_Not();
        a = share.Mount_A();
        Write_File(a / "KEPT", "on the server");
    }
    struct statfs s{};
    ASSERT_EQ(::statfs(a.c_str(), &s), 0);
    EXPECT_NE(s.f_type, 0x65735546);
    EXPECT_EQ(Read_File(dir.Path() / "share" / "server" / "KEPT"), "on the server");
}

}  // namespace
