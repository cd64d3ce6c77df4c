// The Unix host's paths and folders, as the DOS path rules look at them.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "pc/private/dos_host.h"

namespace pc::internal {

// Runs of slashes count as one separator, so "/a//b/" gives "a" and "b", while "/" and "" give no
// parts. "." and ".." stay as ordinary parts, and "a/b" splits just like "/a/b".
Host_Components Split_Host_Path(const std::string& path) {
    Host_Components parts;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        std::size_t j = i;
        while (j < path.size() && path[j] != '/') ++j;
        if (j > i) parts.emplace_back(path.substr(i, j - i));
        i = j;
    }
    return parts;
}

// The result is absolute and has no slash at its end, except for the root itself, which no parts
// stand for.
std::string Join_Host_Path(const Host_Components& parts) {
    if (parts.empty()) return "/";
    std::string out;
    for (const auto& p : parts) {
        out += '/';
        out += p;
    }
    return out;
}

std::string Current_Directory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return {};
    return buffer;
}

// The path comes back with its links resolved; an empty string means that it cannot be resolved or
// is no folder.
std::string Existing_Folder(const char* setting) {
    char resolved[PATH_MAX];
    if (::realpath(setting, resolved) == nullptr) return {};
    struct stat st{};
    if (::stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return resolved;
}

// Unix has no drive letters: a drive is a setting or is found from the
// current directory.
std::string Native_Drive_Root(char) { return {}; }

// lstat does not follow a link, so a link to a folder is Other. A failure of any kind, not only a
// missing entry, counts as Absent.
Entry_Kind Look_Up_Entry(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return Entry_Kind::Absent;
    return S_ISDIR(st.st_mode) ? Entry_Kind::Folder : Entry_Kind::Other;
}

// Unlike Look_Up_Entry this follows links: a link to a folder is a folder here.
bool Is_Folder(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool List_Folder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) return false;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    return true;
}

}  // namespace pc::internal
