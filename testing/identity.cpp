/*
 * Runs work under another user's ids in a forked child, since dropping root cannot be undone in
 * the process that does it. The child sends its answer as text through a pipe; the parent collects
 * it until end of file or a deadline, then reaps the child. The folder check is built on that
 * round trip, and the check whether another user can be used at all applies it to the temporary
 * folder.
 */
#include "testing/identity.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>

#include "testing/clock.h"

namespace testing_support {

bool Become(const Identity& who) {
    // The user id goes last: once it is no longer root's, the process may not change its groups.
    // Real, effective and saved ids are all set, so none is left to switch back to.
    return ::setgroups(who.Groups.size(), who.Groups.data()) == 0 &&
           ::setresgid(who.Group, who.Group, who.Group) == 0 && ::setresuid(who.User, who.User, who.User) == 0;
}

std::string In_Child_As(const Identity& who, const std::function<std::string()>& body, int timeout_ms) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "child failed: no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "child failed: no fork";
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string answer;
        if (!Become(who)) {
            answer = "child failed: cannot become the user";
        } else {
            try {
                answer = body();
            } catch (const std::exception& e) {
                answer = std::string("child failed: threw ") + e.what();
            }
        }
        // A pipe may take only part of a long answer, so writing resumes at done. The child then
        // leaves by _exit, which skips the exit handlers and stream buffers copied from the
        // parent.
        for (std::size_t done = 0; done < answer.size();) {
            const ssize_t n = ::write(fds[1], answer.data() + done, answer.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    const std::uint64_t end = Now_Ms() + static_cast<std::uint64_t>(timeout_ms);
    bool timed_out = false;
    // Reading comes before waitpid because a child with an answer larger than the pipe's buffer
    // would block in write and never end. A timed-out or interrupted poll just returns to the
    // deadline check.
    for (;;) {
        const std::uint64_t now = Now_Ms();
        if (now >= end) {
            timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<std::uint64_t>(end - now, 100))) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    // Without the kill, the waitpid below could block for as long as the body hangs.
    if (timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (timed_out) return "child failed: did not end in time";
    // The child's own path ends with status 0, so anything else means that body crashed or exited
    // by itself; a partial answer is dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: ended abnormally";
    return answer;
}

std::string Folder_Closed_To_Other_User(const std::string& folder) {
    const std::string seen = In_Child_As(Identity{}, [&folder] {
        // access judges by the real ids, which Become has changed along with the effective ones.
        return ::access(folder.c_str(), X_OK) == 0 ? std::string("open") : std::string(std::strerror(errno));
    });
    if (seen == "open") return "";
    return "user " + std::to_string(Other_User) + " cannot enter " + folder + " (" + seen + ")";
}

std::string Other_User_Unavailable() {
    if (::geteuid() != 0) return "the tests do not run as root, so they cannot act as another user";
    // The folder is probed once per process and the result kept, so a later change of TMPDIR is
    // not noticed.
    static const std::string closed = [] {
        std::error_code ec;
        const std::string folder = std::filesystem::temp_directory_path(ec).string();
        if (ec) return "no temporary folder: " + ec.message();
        const std::string why = Folder_Closed_To_Other_User(folder);
        return why.empty() ? why : why + ": set TMPDIR to a folder that others may enter";
    }();
    return closed;
}

}  // namespace testing_support
