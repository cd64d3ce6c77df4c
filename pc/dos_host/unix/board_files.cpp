// New files belong to the board: who owns a file the programs create, its
// group and its mode, on the Unix host.
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "pc/dos_host/unix/private/unix_files.h"

namespace pc::internal {

namespace {

constexpr mode_t Read_Write_Bits = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

// The read and write bits that the most of these files have (their owner's
// always counted as read and write, which a new file gets anyway), fewer
// bits before more where two counts are equal; false when none of them is a
// regular file. The file `except` is not counted (CONFIG.BBS among the
// folder's files, by whatever path it was reached).
bool Common_Bits(const std::vector<std::string>& paths, mode_t& bits, const struct stat* except = nullptr) {
    std::map<mode_t, int> counts;
    for (const std::string& path : paths) {
        struct stat st{};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (except != nullptr && st.st_dev == except->st_dev && st.st_ino == except->st_ino) continue;
        ++counts[(st.st_mode & Read_Write_Bits) | S_IRUSR | S_IWUSR];
    }
    int best = 0;
    for (const auto& [candidate, count] : counts) {
        if (count > best || (count == best && std::popcount(candidate) < std::popcount(bits))) {
            bits = candidate;
            best = count;
        }
    }
    return best > 0;
}

// The read and write bits a new file in `folder` takes: those of its nearest
// models (the folder's other files only where they are the board's: not in
// a sticky folder), or the folder's own less its execute bits. Where anyone
// may add files but only their owners remove them (a sticky folder, /tmp),
// the file is not left open to the writes of others. The owner may always
// read and write it: a file without its owner's write bit is a DOS read-only
// file, which no program could then complete or save.
mode_t Board_Mode(const struct stat& folder, const New_File_Models& models) {
    const bool sticky = (folder.st_mode & S_ISVTX) != 0;
    mode_t bits = 0;
    struct stat config{};
    const bool config_there = !models.Config.empty() && ::stat(models.Config.c_str(), &config) == 0;
    if (Common_Bits(models.Kin, bits)) return bits;
    if (!sticky && Common_Bits(models.Neighbours, bits, config_there ? &config : nullptr)) return bits;
    if (!models.Config.empty() && Common_Bits({models.Config}, bits)) return bits;
    bits = folder.st_mode & Read_Write_Bits;
    if (sticky) bits &= ~(S_IWGRP | S_IWOTH);
    return bits | S_IRUSR | S_IWUSR;
}

}  // namespace

Dos_Status Give_To_Board(int fd, const std::string& path, const New_File_Models& models) {
    struct stat folder{};
    if (::stat(Folder_Of(path).c_str(), &folder) != 0) return From_Errno(errno);
    // Root makes the file the folder owner's, the board's account; anyone
    // else gives it the folder's group where the host lets them (a member of
    // that group). Where it does not, the file stays in this user's group:
    // the file is made all the same.
    const uid_t owner = Root() ? folder.st_uid : static_cast<uid_t>(-1);
    Host().Change_Owner(fd, owner, folder.st_gid);
    // The mode last: a change of owner may clear bits.
    return Host().Change_Mode(fd, Board_Mode(folder, models)) == 0 ? Dos_Status::Ok : From_Errno(errno);
}

}  // namespace pc::internal
