// The Unix host's words for why a file failed: a read-only mount, owners,
// groups and modes by name, the kind of a file that is no regular file, the link that root
// refused.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "pc/private/dos_host.h"
#include "pc/private/dos_paths.h"
#include "pc/dos_host/unix/private/unix_files.h"

namespace pc::internal {

namespace {

std::string User_Name(uid_t uid) {
    if (const passwd* p = ::getpwuid(uid)) return p->pw_name;
    return std::to_string(uid);
}

std::string Group_Name(gid_t gid) {
    if (const group* g = ::getgrgid(gid)) return g->gr_name;
    return std::to_string(gid);
}

// A host path as the user knows it: relative to the current directory when
// it lies inside it.
std::string Shown_Path(const std::string& path) {
    const std::string cwd = Current_Directory();
    if (!cwd.empty() && cwd != "/" && Inside_Folder(path, cwd) && path.size() > cwd.size()) return path.substr(cwd.size() + 1);
    return path;
}

std::string Mode_Text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string Kind_Of(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (S_ISFIFO(st.st_mode)) return "it is a FIFO";
    if (S_ISSOCK(st.st_mode)) return "it is a socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device";
    return {};
}

// The owner, group and mode of a file this user may not use as asked.
std::string Permissions_Of(const struct stat& st) {
    return "owner " + User_Name(st.st_uid) + ", group " + Group_Name(st.st_gid) + ", mode " + Mode_Text(st.st_mode);
}

std::string Link_Reason(const Refused_Link& r) {
    std::string text = "refused symbolic link (" + Shown_Path(r.Link) + " is owned by " + User_Name(r.Link_Owner);
    if (r.Target_Missing) return text + " and points at nothing)";
    return text + ", its target by " + User_Name(r.Target_Owner) + ")";
}

// A file system mounted read-only, where no permission lets anyone write:
// the cause to name before any owner or mode.
constexpr const char* Read_Only_Mount = "the file system is mounted read-only";
bool On_Read_Only_Mount(const std::string& path) {
    struct statvfs fs{};
    return ::statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

}  // namespace

std::string Host_Status_Reason(const std::string& path, Dos_Status status) {
    Target t;
    const Dos_Status found = Find_Target(path, true, t);
    if (found == Dos_Status::Unsafe_Link) return Link_Reason(t.Refused);
    if (found != Dos_Status::Ok) return {};
    if (!t.Exists) {  // a new file: its folder decides
        struct stat folder{};
        const std::string folder_path = Folder_Of(t.Real);
        if (status != Dos_Status::Access_Denied || ::stat(folder_path.c_str(), &folder) != 0) return {};
        if (On_Read_Only_Mount(folder_path)) return Read_Only_Mount;
        if (::faccessat(AT_FDCWD, folder_path.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            return "you may not write its folder (" + Permissions_Of(folder) + ")";
        return {};
    }
    const struct stat& st = t.St;
    switch (status) {
        case Dos_Status::Not_A_File: return Kind_Of(st);
        case Dos_Status::Access_Denied:
            if (!S_ISREG(st.st_mode)) return Kind_Of(st);
            if (::faccessat(AT_FDCWD, t.Real.c_str(), R_OK, AT_EACCESS) != 0)
                return "you may not read it (" + Permissions_Of(st) + ")";
            if (On_Read_Only_Mount(t.Real)) return Read_Only_Mount;
            if (Read_Only(st)) return "it is read-only";
            if (::faccessat(AT_FDCWD, t.Real.c_str(), W_OK, AT_EACCESS) != 0)
                return "you may not write it (" + Permissions_Of(st) + ")";
            return {};
        case Dos_Status::Unsafe_Link:
            if (Shared_Foreign_File(st))
                return "it has " + std::to_string(st.st_nlink) + " hard links and another owner (" +
                       User_Name(st.st_uid) + ")";
            return {};
        default: return {};
    }
}

std::string Host_Erase_Reason(const std::string& path) {
    Target t;
    if (Find_Target(path, false, t) != Dos_Status::Ok || !t.Exists) return {};
    if (S_ISDIR(t.St.st_mode)) return "it is a folder";
    if (On_Read_Only_Mount(Folder_Of(t.Real))) return Read_Only_Mount;
    if (S_ISREG(t.St.st_mode) && Read_Only(t.St)) return "it is read-only";
    struct stat folder{};
    const std::string folder_path = Folder_Of(t.Real);
    if (::stat(folder_path.c_str(), &folder) != 0) return {};
    if (::faccessat(AT_FDCWD, folder_path.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return "you may not write its folder (" + Permissions_Of(folder) + ")";
    // A sticky folder (as /tmp) lets only a file's owner, or the folder's, delete it.
    if ((folder.st_mode & S_ISVTX) != 0 && !Root() && t.St.st_uid != ::geteuid() && folder.st_uid != ::geteuid())
        return "it is another user's file in a sticky folder (" + Permissions_Of(t.St) + ")";
    return {};
}

}  // namespace pc::internal
