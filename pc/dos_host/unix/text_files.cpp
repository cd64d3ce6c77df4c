// The Unix host's text files named on a command line: reading one (or
// standard input as "-"), finding one to be written, and writing what is no
// regular file (pc/text_files.cpp writes the rest).
#include "pc/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/private/dos_host.h"
#include "pc/program.h"
#include "pc/dos_host/unix/private/unix_files.h"

namespace pc {

namespace {

Text_File_Outcome Failed(int error) { return {false, std::strerror(error)}; }

bool Write_Stream(int fd, std::string_view bytes, int& error) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

Text_File_Outcome Read_Text_File(std::string_view host_path, std::size_t max_bytes, std::string& bytes) {
    bytes.clear();
    const bool standard_input = host_path == "-";
    if (standard_input && Standard_Input_Was_Closed()) return {false, "standard input is closed"};
    const int fd = standard_input ? STDIN_FILENO : ::open(std::string(host_path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Failed(errno);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (!standard_input) ::close(fd);
        return {false, "it is a folder"};
    }
    Text_File_Outcome outcome{true, ""};
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            outcome = Failed(errno);
            break;
        }
        if (n == 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
            outcome = {false, "it is longer than " + std::to_string(max_bytes) + " bytes"};
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (!standard_input) ::close(fd);
    if (!outcome.Ok) bytes.clear();
    return outcome;
}

}  // namespace pc

namespace pc::internal {

Dos_Status Find_Text_File(std::string_view typed, std::string& resolved, bool& plain) {
    const std::string path(typed);
    resolved = path;
    plain = false;
    if (char* real = ::realpath(path.c_str(), nullptr); real != nullptr) {
        resolved = real;
        std::free(real);
        struct stat st {};
        if (::stat(resolved.c_str(), &st) != 0) return From_Errno(errno);
        plain = S_ISREG(st.st_mode);
        return Dos_Status::Ok;
    }
    if (errno != ENOENT) return From_Errno(errno);
    // A link to nothing yet is written through, making what it names.
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0) return Dos_Status::Ok;
    // A new file: its name in its folder as that folder is found.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char* real_folder = name.empty() ? nullptr : ::realpath(folder.c_str(), nullptr);
    if (real_folder == nullptr) return Dos_Status::Path_Not_Found;
    const std::string base = real_folder;
    std::free(real_folder);
    resolved = (base == "/" ? "" : base) + "/" + name;
    plain = true;
    return Dos_Status::Ok;
}

Dos_Status Write_Through(const std::string& path, const void* data, std::size_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return From_Errno(errno);
    int error = 0;
    const bool written = Write_Stream(fd, std::string_view(static_cast<const char*>(data), bytes), error);
    // A file system that reports a failed write only at the close.
    if (::close(fd) != 0 && written && errno != EINTR) return From_Errno(errno);
    return written ? Dos_Status::Ok : From_Errno(error);
}

}  // namespace pc::internal
