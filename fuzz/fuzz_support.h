// Shared pieces of the fuzz targets: the libFuzzer entry point's signature,
// a check that stops the run with a message (libFuzzer records the input as
// a crash, the replay program fails), and one scratch board directory per
// process that the file-reading targets write their input into.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

// A broken promise of the code under test: say which, then abort so that the
// fuzzer keeps the input and the replay fails loudly.
inline void Check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// A fresh directory under the host's temporary folder, removed at exit.
inline std::string Make_Scratch_Dir(const char* tag) {
    struct Scratch_Dirs {
        std::vector<std::string> Paths;
        ~Scratch_Dirs() {
            for (const auto& p : Paths) {
                std::error_code ec;
                std::filesystem::remove_all(p, ec);
            }
        }
    };
    static Scratch_Dirs dirs;
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string("brackwin-fuzz-") + tag + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    dirs.Paths.push_back(pattern);
    return pattern;
}

// The whole content of a host file, or empty when it cannot be read.
inline std::string Read_Host_File(const std::string& path) {
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

// Replaces a host file by exactly these bytes.
inline void Write_Host_File(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(fd >= 0, "cannot create the input file in the scratch directory");
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        Check(n > 0, "cannot write the input file in the scratch directory");
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

inline bool Host_File_Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The regular files in a host directory (a save must leave nothing beside the table).
inline std::size_t Files_In(const std::string& dir) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

}  // namespace fuzz
