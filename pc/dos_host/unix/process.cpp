// The Unix process around a program: its standard descriptors and SIGPIPE.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pc/private/host_process.h"
#include "pc/program.h"
#include "pc/standard_streams.h"

namespace pc::internal {

namespace {

bool Descriptor_Closed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// A descriptor made non-blocking by another program that shares it (a
// shell's pipe) says EAGAIN when full: the write waits for room, as it
// would on a blocking one.
int Write_All(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd room{fd, POLLOUT, 0};
            if (::poll(&room, 1, -1) < 0 && errno != EINTR) return errno;
            continue;
        }
        if (n < 0) return errno;
        if (n == 0) return EIO;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace

Closed_Standard Prepare_Process(std::string_view program_name) {
    const Closed_Standard closed{Descriptor_Closed(0), Descriptor_Closed(1)};
    // In ascending order, so that each open takes the lowest free number:
    // the one being filled.
    for (int fd = 0; fd <= 2; ++fd) {
        if (!Descriptor_Closed(fd)) continue;
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened == fd) continue;
        if (opened >= 0) ::close(opened);
        if (!Descriptor_Closed(2)) {
            const std::string line =
                std::string(program_name) + ": cannot open /dev/null for a closed standard descriptor\n";
            [[maybe_unused]] const ssize_t n = ::write(2, line.data(), line.size());
        }
        ::_exit(Exit_Output_Lost);
    }
    // A pipe that closes and a file-size limit (a shell's ulimit -f) make
    // the write fail instead of ending the process: the program then says
    // what was not written (a write past the limit fails with EFBIG, which
    // the file layer reports as a full disk) and leaves the files whole.
    Ignore_Broken_Pipe();
    ::signal(SIGXFSZ, SIG_IGN);
    return closed;
}

void Ignore_Broken_Pipe() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace pc::internal

namespace pc {

// Bytes go out as they are: a pipe or a terminal takes a character cut
// between two writes whole once its rest follows.
int Write_Standard_Output(std::string_view utf8) { return internal::Write_All(STDOUT_FILENO, utf8); }
int Write_Standard_Error(std::string_view utf8) { return internal::Write_All(STDERR_FILENO, utf8); }

}  // namespace pc
