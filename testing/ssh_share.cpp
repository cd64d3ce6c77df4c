/*
 * Runs a private sshd and two sshfs clients as child processes and reports the first thing that
 * stops them as text. The constructor works in stages, each needing the one before: checks of the
 * host, keys, server, mount A, mount B. A stage that fails sets why_not_ and ends the construction
 * early, yet the object still exists, so the destructor copes with clients that were never
 * started. Readiness is polled from outside: the server's from its log file, a mount's from the
 * file system type of its folder.
 */
#include "testing/ssh_share.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "testing/child_process.h"
#include "testing/clock.h"
#include "testing/host_tools.h"
#include "testing/read_only_mount.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

constexpr long Fuse_Magic = 0x65735546;
constexpr const char* Host_Alias = "brackwin-share";  // the server's name in the client's configuration
// The limit applies to each sshd attempt and each sshfs mount separately, not to the whole setup.
constexpr int Start_Ms = 15000;

// A file that does not exist reads as empty text; Start_Server relies on this while sshd has not
// yet made its log.
std::string Read_Text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

bool Write_Text(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
    // The flush pushes buffered bytes out before the state is tested, so a full disk shows up here
    // and not unseen in the destructor. A failed open gives false as well.
    return static_cast<bool>(f.flush());
}

// Before sshfs has mounted, statfs reports the file system the plain folder lies on, so this turns
// true only when the mount is there. It tells FUSE from other types, not sshfs from another FUSE
// program.
bool Is_Fuse_Mount(const fs::path& at) {
    struct statfs s{};
    return ::statfs(at.c_str(), &s) == 0 && s.f_type == Fuse_Magic;
}

// A port of 127.0.0.1 that nothing listens on at the moment (another test
// may take it before sshd does: the start then tries another).
int Free_Port() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    // The port stays 0 in the address, which makes the kernel choose a free one at bind;
    // getsockname then reads back which. The function's own result 0 means failure.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// The last few lines of a log, for a reason.
std::string Tail(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    std::size_t from = t.size();
    // Steps back one line break at a time, at most four: "a\nb\nc\nd\ne" stops at the break after
    // "a" and yields "b;c;d;e". With fewer breaks rfind gives npos and the whole text is kept.
    for (int lines = 0; lines < 4 && from != std::string::npos && from > 0; ++lines) from = t.rfind('\n', from - 1);
    t = from == std::string::npos ? t : t.substr(from + 1);
    for (char& c : t)
        if (c == '\n') c = ';';
    return t;
}

// sshfs takes several options as one -o value: "dir_cache=no" and "entry_timeout=0" become
// "dir_cache=no,entry_timeout=0".
std::string Joined(const std::vector<std::string>& options) {
    std::string all;
    for (const std::string& o : options) all += (all.empty() ? "" : ",") + o;
    return all;
}

// The first two words of a public key file: its type and the key.
std::string Public_Key(const fs::path& p) {
    // Leaves out the trailing comment of the key file, so the result can follow a host name in
    // known_hosts or stand alone in authorized_keys.
    std::istringstream words(Read_Text(p));
    std::string type, key;
    words >> type >> key;
    return type + " " + key;
}

}  // namespace

std::vector<std::string> Sshfs_Caches_Off() {
    return {"dir_cache=no", "entry_timeout=0", "attr_timeout=0", "negative_timeout=0"};
}

Ssh_Share::Ssh_Share(const fs::path& folder, std::vector<std::string> mount_b_options)
    : top_(folder / "share"),
      served_(top_ / "server"),
      mount_a_(top_ / "a"),
      mount_b_(top_ / "b"),
      keys_(top_ / "ssh") {
    // sshd's privilege separation chroots, which only root may; the mounts
    // are made in a namespace of the test's own.
    if (::geteuid() != 0) {
        why_not_ = "a share needs root (sshd's privilege separation, a mount of the test's own)";
        return;
    }
    if (const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC); fuse < 0) {
        why_not_ = std::string("no FUSE for sshfs: /dev/fuse: ") + std::strerror(errno);
        return;
    } else {
        ::close(fuse);
    }
    // Must come before any child is started: children inherit the namespace, and only because
    // sshfs shares it can this process see the mount that sshfs makes.
    if (why_not_ = Own_Mount_Namespace(); !why_not_.empty()) return;
    if (::getpwnam("sshd") == nullptr) {
        why_not_ = "no user sshd (openssh-server makes it for its privilege separation)";
        return;
    }
    for (const char* tool : {"ssh-keygen", "ssh", "sshfs", "unshare", "mount"})
        if (Host_Tool(tool).empty()) {
            why_not_ = std::string(tool) + " is not installed (scripts/install-deps.sh installs it from host-tools.list)";
            return;
        }
    // sshd is in /usr/sbin, which a user's PATH may lack.
    std::string sshd = Host_Tool("sshd");
    if (sshd.empty() && ::access("/usr/sbin/sshd", X_OK) == 0) sshd = "/usr/sbin/sshd";
    if (sshd.empty()) {
        why_not_ = "sshd is not installed (openssh-server; scripts/install-deps.sh installs it from host-tools.list)";
        return;
    }
    std::error_code ec;
    for (const fs::path& p : {top_, served_, mount_a_, mount_b_, keys_}) fs::create_directory(p, ec);
    if (ec) {
        why_not_ = "cannot make " + top_.string() + ": " + ec.message();
        return;
    }
    // Each run also writes the public half beside the private one (host_key.pub, user_key.pub),
    // which the next step reads.
    for (const char* key : {"host_key", "user_key"}) {
        if (Run_Tool("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-C", Host_Alias, "-f", (keys_ / key).string()}) !=
            0) {
            why_not_ = std::string("ssh-keygen could not make ") + key;
            return;
        }
    }
    // The host key is filed under the alias, not under address and port, so it stays valid when
    // Start_Server moves to another port. The client checks host keys strictly and cannot ask, so
    // without this entry it would refuse the server.
    if (!Write_Text(keys_ / "authorized_keys", Public_Key(keys_ / "user_key.pub") + "\n") ||
        !Write_Text(keys_ / "known_hosts", std::string(Host_Alias) + " " + Public_Key(keys_ / "host_key.pub") + "\n")) {
        why_not_ = "cannot write the keys' files in " + keys_.string();
        return;
    }
    if (!Start_Server(sshd)) return;
    if (!Mount(mount_a_, {}, client_a_)) return;
    // The result needs no check: a failure has already put its reason into why_not_, and nothing
    // follows.
    Mount(mount_b_, mount_b_options, client_b_);
}

// Tries up to five ports. Both configurations name the port, so both are written anew in each
// round; the keys stay the same.
bool Ssh_Share::Start_Server(const std::string& sshd) {
    const passwd* me = ::getpwuid(::geteuid());
    const std::string user = me != nullptr ? me->pw_name : "root";
    const fs::path log = keys_ / "sshd.log";
    // Another program may take the free port before sshd binds it: then
    // another port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = Free_Port();
        if (port == 0) {
            why_not_ = std::string("no free port on 127.0.0.1: ") + std::strerror(errno);
            return false;
        }
        const std::string k = keys_.string();
        // Only a login by key is left open, for the one user the test runs as. internal-sftp is
        // served by sshd itself, so no path to a separate sftp-server program is needed.
        const std::string server_config = "ListenAddress 127.0.0.1\nPort " + std::to_string(port) + "\nHostKey " + k +
                                          "/host_key\nAuthorizedKeysFile " + k +
                                          "/authorized_keys\n"
                                          "AllowUsers " +
                                          user +
                                          "\nPermitRootLogin prohibit-password\n"
                                          "PubkeyAuthentication yes\nPasswordAuthentication no\n"
                                          "KbdInteractiveAuthentication no\nUsePAM no\n"
                                          // The test's folder is 0700 and root's; its files need no check.
                                          "StrictModes no\nPidFile none\nUseDNS no\nPrintMotd no\nPrintLastLog no\n"
                                          "X11Forwarding no\nAllowTcpForwarding no\nMaxStartups 20\n"
                                          "Subsystem sftp internal-sftp\nLogLevel INFO\n";
        // IdentitiesOnly and IdentityAgent keep the user's own keys and agent out of the login.
        // BatchMode makes ssh fail where it would otherwise prompt and hang the test, and
        // ControlMaster no keeps the two mounts from sharing a connection.
        const std::string client_config = std::string("Host ") + Host_Alias +
                                          "\n  HostName 127.0.0.1\n  Port " + std::to_string(port) + "\n  User " +
                                          user + "\n  IdentityFile " + k +
                                          "/user_key\n  IdentitiesOnly yes\n  IdentityAgent none\n"
                                          "  UserKnownHostsFile " +
                                          k +
                                          "/known_hosts\n  GlobalKnownHostsFile /dev/null\n"
                                          "  HostKeyAlias " +
                                          Host_Alias +
                                          "\n  StrictHostKeyChecking yes\n  UpdateHostKeys no\n"
                                          "  BatchMode yes\n  ControlMaster no\n  LogLevel ERROR\n";
        if (!Write_Text(keys_ / "sshd_config", server_config) || !Write_Text(keys_ / "ssh_config", client_config)) {
            why_not_ = "cannot write the configuration in " + k;
            return false;
        }
        std::error_code ec;
        // sshd appends to the file given with -E. An "Address already in use" left from the last
        // round would make a different failure look like a busy port.
        fs::remove(log, ec);
        // sshd as root chroots its unprivileged half into /run/sshd, which
        // only its service makes: here it is a folder of a tmpfs on /run in
        // a mount namespace of sshd's own, so nothing of the host changes.
        Launch how;
        how.Program = Host_Tool("unshare");
        // After the script, sh takes sshd's path as $0 and the rest as $@. The exec puts sshd in
        // the shell's place, and -D keeps it in the foreground, so the child held in server_ is
        // sshd itself and its end can be noticed. If the tmpfs or the folder cannot be made, sh
        // ends and so does the wait below.
        how.Args = {"--mount", "--propagation", "private", "sh", "-c",
                    "mount -t tmpfs -o mode=0755 brackwin-sshd /run && mkdir -m 0755 /run/sshd && exec \"$0\" \"$@\"",
                    sshd, "-D", "-f", (keys_ / "sshd_config").string(), "-E", log.string()};
        how.Out = Stream::Null;
        how.Err = Stream::Capture;
        server_ = std::make_unique<Child>(how);
        if (!server_->Started()) {
            why_not_ = "sshd did not start: " + server_->Start_Error();
            return false;
        }
        const std::uint64_t until = Now_Ms() + Start_Ms;
        while (Now_Ms() < until && !server_->Has_Ended() &&
               Read_Text(log).find("Server listening on 127.0.0.1") == std::string::npos)
            server_->Read_Some(20);
        const std::string said = Read_Text(log);
        // The log is read afresh after the loop, which may have ended by timeout or by sshd's
        // exit. The line alone is not enough: sshd must also still be running.
        if (said.find("Server listening on 127.0.0.1") != std::string::npos && !server_->Has_Ended()) return true;
        server_->Wait(2000);
        // Only a port taken in the meantime is worth another round; any other reason would come
        // back the same.
        if (said.find("Address already in use") != std::string::npos) continue;
        why_not_ = "sshd did not start: " + Tail(server_->Err() + said);
        return false;
    }
    why_not_ = "sshd found no free port on 127.0.0.1";
    return false;
}

bool Ssh_Share::Mount(const fs::path& at, const std::vector<std::string>& options, std::unique_ptr<Child>& held) {
    Launch how;
    how.Program = Host_Tool("sshfs");
    // With -f sshfs stays in the foreground, so the held child is the process that serves the
    // mount. -F hands the configuration to ssh, where the alias resolves to address, port, user
    // and key.
    how.Args = {"-f", "-F", (keys_ / "ssh_config").string(), std::string(Host_Alias) + ":" + served_.string(),
                at.string()};
    if (!options.empty()) how.Args.insert(how.Args.end(), {"-o", Joined(options)});
    how.Out = Stream::Null;
    how.Err = Stream::Capture;
    // Stored in the caller's member before success is known, so the destructor also ends an sshfs
    // that started but never mounted.
    held = std::make_unique<Child>(how);
    if (!held->Started()) {
        why_not_ = "sshfs did not start: " + held->Start_Error();
        return false;
    }
    const std::uint64_t until = Now_Ms() + Start_Ms;
    while (Now_Ms() < until && !held->Has_Ended() && !Is_Fuse_Mount(at)) held->Read_Some(20);
    if (Is_Fuse_Mount(at)) return true;
    held->Wait(2000);
    // The server's log is added because a refused login is explained there rather than in sshfs's
    // own output.
    why_not_ = "sshfs did not mount " + at.string() + ": " + Tail(held->Err() + Read_Text(keys_ / "sshd.log"));
    return false;
}

void Ssh_Share::Unmount(const fs::path& at, std::unique_ptr<Child>& held) {
    // Empty when the constructor stopped before this mount was tried.
    if (!held) return;
    // sshfs ends once its mount is gone; a mount still in use goes when
    // its last file is closed.
    if (Is_Fuse_Mount(at) && ::umount2(at.c_str(), 0) != 0) ::umount2(at.c_str(), MNT_DETACH);
    held->Wait(10000);
    held.reset();
}

Ssh_Share::~Ssh_Share() {
    // The clients go first, while sshd still answers, so that data they have yet to write can
    // reach the served folder.
    Unmount(mount_b_, client_b_);
    Unmount(mount_a_, client_a_);
    server_.reset();  // the sshd is killed; its sessions ended with the mounts
}

}  // namespace testing_support
