// The Unix host's rules on links and its checked open: when root runs a
// program, a link on the way to a file is followed only when its owner is
// root or the owner of what it points to, and what was opened is asked where
// it is. See pc/dos.README.md.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "pc/private/dos_host.h"
#include "pc/dos_host/unix/private/unix_files.h"

namespace pc::internal {

// Turns a host path into one with its links resolved, then opens it and checks the descriptor
// against that result. Find_Target walks the path and fills a Target; Look_At refreshes such a
// Target later without another walk, and Open_Existing opens its Real. The open repeats the checks
// on the descriptor, since the entry can change after the walk. When the effective user is not
// root, link owners, hard links and the opened place are not judged.
bool Root() { return ::geteuid() == 0; }

Dos_Status Find_Target(const std::string& host, bool follow_last, Target& out, std::size_t link_free) {
    out = Target{};
    Host_Components pending = Split_Host_Path(host);
    std::reverse(pending.begin(), pending.end());  // next component at the back
    Host_Components at;
    int links = 0;
    // `at` holds the resolved part, `pending` what is left. With /a/b/c and b a link to ../x, b
    // leaves `at`, "x" and ".." go on top of c, ".." then removes a, and the result is /x/c.
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            if (!at.empty()) at.pop_back();
            continue;
        }
        const bool last = pending.empty();
        at.push_back(name);
        if (link_free > 0 && !last) {  // a folder known to be no link
            --link_free;
            continue;
        }
        // Dropped at the first component looked at, so names that a link's target brings in are
        // never taken unchecked.
        link_free = 0;
        const std::string path = Join_Host_Path(at);
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0) {
            // Only the final name may be absent: Ok with Exists false lets a caller create it. For
            // a dangling link that was followed, Real is the missing target's path.
            if (errno == ENOENT && last) {
                out.Real = path;
                return Dos_Status::Ok;
            }
            return errno == ENOENT ? Dos_Status::Path_Not_Found : From_Errno(errno);
        }
        if (S_ISLNK(st.st_mode) && (!last || follow_last)) {
            if (++links > 40) return Dos_Status::Path_Not_Found;  // a loop of links
            if (st.st_uid != 0 && Root()) {
                // stat goes through a whole chain of links, so this owner is the final file's;
                // later links of the chain are judged when the walk reaches them.
                struct stat pointed{};
                const bool missing = ::stat(path.c_str(), &pointed) != 0;
                if (missing || pointed.st_uid != st.st_uid) {
                    out.Refused = {path, st.st_uid, missing, pointed.st_uid};
                    return Dos_Status::Unsafe_Link;
                }
            }
            std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
            const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
            if (n < 0) return From_Errno(errno);
            target.resize(static_cast<std::size_t>(n));
            // A relative target starts in the link's folder, so the link's own name goes; an
            // absolute one starts again from the root.
            at.pop_back();
            if (!target.empty() && target.front() == '/') at.clear();
            Host_Components inner = Split_Host_Path(target);
            for (auto i = inner.rbegin(); i != inner.rend(); ++i) pending.push_back(*i);
            continue;
        }
        if (last) {
            out.Real = path;
            out.Exists = true;
            out.St = st;
            return Dos_Status::Ok;
        }
        if (!S_ISDIR(st.st_mode)) return Dos_Status::Path_Not_Found;
    }
    out.Real = Join_Host_Path(at);  // the path named a folder ("." or ".." at its end)
    out.Exists = ::lstat(out.Real.c_str(), &out.St) == 0;
    return out.Exists ? Dos_Status::Ok : Dos_Status::Path_Not_Found;
}

Dos_Status Look_At(const std::string& resolved, Target& out) {
    out = Target{};
    out.Real = resolved;
    if (::lstat(resolved.c_str(), &out.St) == 0) {
        out.Exists = true;
        return Dos_Status::Ok;
    }
    if (errno != ENOENT) return From_Errno(errno);
    // Absent: a new file, unless its folder went too.
    struct stat folder{};
    return ::stat(Folder_Of(resolved).c_str(), &folder) == 0 ? Dos_Status::Ok : Dos_Status::Path_Not_Found;
}

Dos_Status Resolve_Host_Path(const std::string& path, std::size_t link_free, bool follow_last,
                             std::string& resolved) {
    Target t;
    const Dos_Status s = Find_Target(path, follow_last, t, link_free);
    // Empty on every failure, so no half-resolved path gets out. The refused link's details go
    // with `t`; Host_Status_Reason walks again for them.
    resolved = s == Dos_Status::Ok ? t.Real : std::string();
    return s;
}

bool Shared_Foreign_File(const struct stat& st) { return st.st_nlink > 1 && st.st_uid != 0 && Root(); }

Dos_Status Writable(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return Dos_Status::Not_A_File;
    // Mode bits do not stop root's open, so the read-only attribute has to be tested here.
    if (Read_Only(st)) return Dos_Status::Access_Denied;
    if (Shared_Foreign_File(st)) return Dos_Status::Unsafe_Link;
    return Dos_Status::Ok;
}

// The comparison is of exact text, so `checked` must be an absolute path with its links resolved,
// as Real is.
bool Opened_Where_Checked(int fd, const std::string& checked) {
    if (!Root()) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::string where(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t n = ::readlink(self.c_str(), where.data(), where.size());
    if (n < 0) return true;
    where.resize(static_cast<std::size_t>(n));
    return where == checked;
}

Dos_Status Open_Existing(const Target& t, int access, bool for_writing, int& fd, struct stat* opened) {
    // O_NOFOLLOW guards only the final name, where a link now gives ELOOP; a folder swapped for a
    // link is left to Opened_Where_Checked.
    fd = Host().Open(t.Real.c_str(), access | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) return errno == ELOOP ? Dos_Status::Path_Not_Found : From_Errno(errno);
    struct stat st{};
    Dos_Status s = Dos_Status::Ok;
    if (::fstat(fd, &st) != 0)
        s = From_Errno(errno);
    else if (!S_ISREG(st.st_mode))
        s = Dos_Status::Not_A_File;
    else if (!Opened_Where_Checked(fd, t.Real))
        s = Dos_Status::Unsafe_Link;
    else if (for_writing)
        s = Writable(st);
    const int flags = ::fcntl(fd, F_GETFL);
    if (s == Dos_Status::Ok && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) s = From_Errno(errno);
    // A refused file is closed here, so the caller owns a descriptor only on Ok, and *opened stays
    // untouched otherwise.
    if (s != Dos_Status::Ok) {
        Host().Close(fd);
        fd = -1;
    } else if (opened != nullptr) {
        *opened = st;
    }
    return s;
}

}  // namespace pc::internal
