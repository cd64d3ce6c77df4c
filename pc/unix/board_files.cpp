// New files belong to the board: who owns a file the programs create, its
// group and its mode, on the Unix host.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pc/unix/private/unix_files.h"

namespace pc::internal {

namespace {

constexpr mode_t Read_Write_Bits = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

// The read and write bits a new file in `folder` takes: the model's, or the
// folder's own less its execute bits. Where anyone may add files but only
// their owners remove them (a sticky folder, /tmp), the file is not left
// open to the writes of others. The owner may always read and write it: a
// file without its owner's write bit is a DOS read-only file, which no
// program could then complete or save.
mode_t Board_Mode(const struct stat& folder, const std::string& model) {
    struct stat m{};
    mode_t bits = 0;
    if (!model.empty() && ::stat(model.c_str(), &m) == 0 && S_ISREG(m.st_mode)) {
        bits = m.st_mode & Read_Write_Bits;
    } else {
        bits = folder.st_mode & Read_Write_Bits;
        if ((folder.st_mode & S_ISVTX) != 0) bits &= ~(S_IWGRP | S_IWOTH);
    }
    return bits | S_IRUSR | S_IWUSR;
}

}  // namespace

Dos_Status Give_To_Board(int fd, const std::string& path, const std::string& model) {
    struct stat folder{};
    if (::stat(Folder_Of(path).c_str(), &folder) != 0) return From_Errno(errno);
    // Root makes the file the folder owner's, the board's account; anyone
    // else gives it the folder's group where the host lets them (a member of
    // that group). Where it does not, the file stays in this user's group:
    // the file is made all the same.
    const uid_t owner = Root() ? folder.st_uid : static_cast<uid_t>(-1);
    Host().Change_Owner(fd, owner, folder.st_gid);
    // The mode last: a change of owner may clear bits.
    return Host().Change_Mode(fd, Board_Mode(folder, model)) == 0 ? Dos_Status::Ok : From_Errno(errno);
}

}  // namespace pc::internal
