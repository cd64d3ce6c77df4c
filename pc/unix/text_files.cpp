// The Unix host's text files named on a command line, and standard input
// and output as "-".
#include "pc/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/program.h"

namespace pc {

namespace {

Text_File_Outcome Failed(int error) { return {false, std::strerror(error)}; }

bool Write_All(int fd, std::string_view bytes, int& error) {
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

Text_File_Outcome Write_Text_File(std::string_view host_path, std::string_view bytes) {
    int error = 0;
    if (host_path == "-" && Standard_Output_Was_Closed()) return {false, "standard output is closed"};
    if (host_path == "-") return Write_All(STDOUT_FILENO, bytes, error) ? Text_File_Outcome{true, ""} : Failed(error);
    // Not emptied at the open: an export over last week's backup that finds
    // the disk full (or the file-size limit) must not cost the old text.
    // The room is reserved first, so the text then goes whole or the old
    // one stays, and the file is cut to the text's length only at the end.
    const int fd = ::open(std::string(host_path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return Failed(errno);
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const auto length = static_cast<off_t>(bytes.size());
    if (regular && length > 0 && ::fallocate(fd, 0, 0, length) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        error = errno;
        ::close(fd);
        return Failed(error);
    }
    bool written = Write_All(fd, bytes, error);
    if (written && regular && ::ftruncate(fd, length) != 0) written = false, error = errno;
    // A file system that reports a failed write only at the close.
    if (::close(fd) != 0 && written && errno != EINTR) return Failed(errno);
    return written ? Text_File_Outcome{true, ""} : Failed(error);
}

}  // namespace pc
