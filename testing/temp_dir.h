// Test support: a fresh temporary directory per test that is also the current
// directory while the test runs (the programs work in the current directory),
// with small helpers to build and read files in it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "testing/build_folder.h"

namespace testing_support {

class Temp_Dir {
public:
    Temp_Dir() {
        // A folder that this test made (not one it found), open to its owner alone.
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device random;
        for (int attempt = 0; path_.empty(); ++attempt) {
            if (attempt == 100) throw std::runtime_error("no temporary folder could be made in " + base.string());
            const std::filesystem::path candidate = base / ("brackwin-test-" + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) path_ = candidate;
        }
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~Temp_Dir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        // Read-only files and folders made by a test must not stop the clean-up.
        for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    Temp_Dir(const Temp_Dir&) = delete;
    Temp_Dir& operator=(const Temp_Dir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path old_;
};

inline void Write_File(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole file, read in large blocks (a user file of the kill tests is
// 90 MB; a character at a time took minutes under the sanitizers); "" when
// it cannot be read.
inline std::string Read_File(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::string bytes;
    char block[1 << 16];
    while (f.read(block, sizeof block) || f.gcount() > 0) bytes.append(block, static_cast<std::size_t>(f.gcount()));
    return bytes;
}

// The names in a folder, in byte order, one space between: a name kept as
// it was spelled shows on a file system that matches case itself too.
inline std::string Entry_Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& n : names) all += (all.empty() ? "" : " ") + n;
    return all;
}

inline void Make_Read_Only(const std::filesystem::path& p) {
    std::filesystem::permissions(p,
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
}

// Path of a program the build makes (build/protedit, ...), for tests that
// run the real binaries: in BRACKWIN_BUILD_DIR when ctest sets it, otherwise
// in the build folder compiled in, so that a test binary run by hand finds
// them too.
inline std::string Program_Path(const std::string& name) {
    const char* dir = std::getenv("BRACKWIN_BUILD_DIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : Build_Folder) + "/" + name;
}

}  // namespace testing_support
