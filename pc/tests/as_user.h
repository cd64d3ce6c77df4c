// Test support for the file layer's cases of other users: runs a piece of the
// test in a forked child that has become another user (setgroups, setresgid,
// setresuid), so that the host judges its file calls as it judges that
// user's. Only root can become another user; the cases skip otherwise.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace dos_testing {

// A user by number: no account of that name needs to exist.
struct Identity {
    uid_t User = 0;
    gid_t Group = 0;
    std::vector<gid_t> Groups;  // supplementary groups
};

// Why a case of another user cannot run here, or empty when it can.
inline std::string Other_Users_Unavailable() {
    return ::geteuid() == 0 ? std::string() : std::string("needs root to act as another user");
}

// Runs body as `who` in a child process and returns what body returned, or
// "child failed: ..." when the child could not become that user or ended
// otherwise.
inline std::string As_User(const Identity& who, const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "child failed: no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return "child failed: no fork";
    if (pid == 0) {
        ::close(fds[0]);
        std::string answer;
        if (::setgroups(who.Groups.size(), who.Groups.data()) != 0 ||
            ::setresgid(who.Group, who.Group, who.Group) != 0 || ::setresuid(who.User, who.User, who.User) != 0)
            answer = "child failed: cannot become the user";
        else
            answer = body();
        std::size_t done = 0;
        while (done < answer.size()) {
            const ssize_t n = ::write(fds[1], answer.data() + done, answer.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: ended abnormally";
    return answer;
}

}  // namespace dos_testing
