// Shared pieces of the fuzz targets: the libFuzzer entry point's signature,
// a check that stops the run with a message (libFuzzer records the input as
// a crash, the replay program fails), and one scratch board directory per
// process that the file-reading targets write their input into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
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

// A fresh directory under the host's temporary folder, removed at exit: a
// new name made (never one found there), open to its owner alone.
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
    std::random_device seed;
    std::mt19937_64 names(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          (std::string("brackwin-fuzz-") + tag + "-" + std::to_string(names()));
        std::error_code ec;
        if (!std::filesystem::create_directory(dir, ec)) continue;  // there already, or no room: another name
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
        dirs.Paths.push_back(dir.string());
        return dir.string();
    }
    Check(false, "cannot make a scratch directory under the temporary folder");
    return {};
}

// Makes `dir` the current directory, or stops the run.
inline void Enter_Dir(const std::string& dir) {
    std::error_code ec;
    std::filesystem::current_path(dir, ec);
    Check(!ec, "cannot enter the scratch directory");
}

// The whole content of a host file, or empty when it cannot be read.
inline std::string Read_Host_File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces a host file by exactly these bytes.
inline void Write_Host_File(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    Check(static_cast<bool>(out), "cannot create the input file in the scratch directory");
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    Check(static_cast<bool>(out), "cannot write the input file in the scratch directory");
}

// The regular files in a host directory (a save must leave nothing beside
// the table) but the folder lock's file, which a Windows save makes there
// and leaves for the next one (pc/dos.README.md).
inline std::size_t Files_In(const std::string& dir) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        n += e.is_regular_file() && e.path().filename() != "PROTEDIT.LCK" ? 1 : 0;
    return n;
}

}  // namespace fuzz
