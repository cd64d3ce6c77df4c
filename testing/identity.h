// Test support: another user's identity. When the tests run as root, a test
// acts as a user by number (no account of that name needs to exist), either
// for a piece of the test itself (In_Child_As) or for a program it starts
// (Launch::As_Other_User in testing/child_process.h).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// The account a test runs a program as when it needs one without root's rights.
constexpr uid_t Other_User = 65534;  // nobody
constexpr gid_t Other_Group = 65534;

// A user by number: no account of that name needs to exist.
struct Identity {
    uid_t User = Other_User;
    gid_t Group = Other_Group;
    std::vector<gid_t> Groups;  // supplementary groups
};

// Drops every right of root for good: `who`'s groups, group and user.
// Async-signal-safe: a child calls it between fork and exec.
bool Become(const Identity& who);

// Runs body in a forked child (no exec) that has become `who`, so that the
// host judges its file calls as it judges that user's, and gives back the
// text body returned; the test itself keeps its rights. A child that cannot
// become the user, throws, or does not end within timeout_ms gives a text
// that begins with "child failed:".
std::string In_Child_As(const Identity& who, const std::function<std::string()>& body, int timeout_ms = 30000);

// Why Other_User cannot enter `folder`, or "" when the user can; judged by
// a child that became the user, as the host judges it (modes, ACLs, every
// folder above).
std::string Folder_Closed_To_Other_User(const std::string& folder);

// Why a test cannot run a program as another user here, or "" when it can:
// that needs root, and a temporary folder the user may enter, since the
// tests' files and the program's reachable copy are made there (a TMPDIR of
// mode 0700, as some log-in set-ups give each user, is closed to it).
std::string Other_User_Unavailable();

}  // namespace testing_support
