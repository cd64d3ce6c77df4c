// What the DOS file layer's tests share (dos_test.cpp, path_bounds_test.cpp
// and dos_patch_test.cpp on every host, their *_unix_test.cpp on Unix): no drive mapped around each test, the
// test folder as the host spells it, and tables of DOS paths with the host
// file each names.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/dos_faults.h"
#include "testing/environment.h"
#include "testing/temp_dir.h"

namespace dos_cases {

namespace fs = std::filesystem;

// No drive mapped, before and after every test.
inline void Reset_Dos() {
    for (char d = 'A'; d <= 'Z'; ++d) testing_support::Unset_Environment(std::string("BRACKWIN_DRIVE_") + d);
}

class Dos_Test : public ::testing::Test {
protected:
    void SetUp() override { Reset_Dos(); }
    void TearDown() override { Reset_Dos(); }
    testing_support::Temp_Dir dir;
    std::string Root() const { return fs::canonical(dir.Path()).string(); }
};

// A path under root, written with '/', in the host's separators.
inline std::string On_Host(const std::string& root, const std::string& relative) {
    std::string path = root + "/" + relative;
    std::replace(path.begin(), path.end(), '/', static_cast<char>(fs::path::preferred_separator));
    return path;
}

// A host path (UTF-8) as the disk spells it: a component that the file
// system finds under another case (one that matches case itself, as
// Windows' does) in the spelling of its folder's entry, the rest as given.
// Where the file system tells case apart nothing changes, so a host path
// in the wrong case still shows.
inline std::string Spelled_On_Disk(const std::string& host) {
    const auto same_ignoring_case = [](const std::u8string& a, const std::u8string& b) {
        const auto lower = [](char8_t c) { return c >= u8'A' && c <= u8'Z' ? static_cast<char8_t>(c + 32) : c; };
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [&](char8_t x, char8_t y) { return lower(x) == lower(y); });
    };
    const fs::path given(std::u8string(host.begin(), host.end()));
    fs::path out = given.root_path();
    for (const fs::path& part : given.relative_path()) {
        fs::path spelled = part;
        std::error_code ec;
        if (fs::exists(out / part, ec)) {
            for (const fs::directory_entry& e : fs::directory_iterator(out, ec)) {
                const fs::path name = e.path().filename();
                if (name == part) {
                    spelled = part;
                    break;
                }
                if (same_ignoring_case(name.u8string(), part.u8string())) spelled = name;
            }
        }
        out /= spelled;
    }
    const std::u8string spelled = out.u8string();
    return std::string(spelled.begin(), spelled.end());
}

inline std::size_t Entries_In(const fs::path& p) {
    std::size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(p)) ++n;
    return n;
}

// One mapping: a DOS path, the status, and the host path relative to the test
// directory ("" when the status is a failure).
struct Mapping {
    std::string dos;
    pc::Dos_Status status;
    std::string host;
};

inline void Expect_Mappings(const std::string& root, const Mapping* first, const Mapping* last) {
    for (const Mapping* c = first; c != last; ++c) {
        std::string host;
        EXPECT_EQ(pc::Host_Path(c->dos, host), c->status) << "path: " << c->dos;
        if (c->status == pc::Dos_Status::Ok) {
            EXPECT_EQ(Spelled_On_Disk(host), On_Host(root, c->host)) << "path: " << c->dos << ", host: " << host;
        }
    }
}

// A replace of DATA\T.DAT that meets each fault: it fails with the case's
// status, and the old table stays whole with no temporary beside it.
struct Replace_Fault {
    const char* what;
    pc::Dos_Faults faults;
    pc::Dos_Status status;
};

inline void Expect_Failed_Replaces(const Replace_Fault* first, const Replace_Fault* last) {
    fs::create_directory("DATA");
    testing_support::Write_File("DATA/T.DAT", "the old table");
    const std::string content(300, 'n');
    for (const Replace_Fault* c = first; c != last; ++c) {
        pc::Set_Dos_Faults(c->faults);
        EXPECT_EQ(pc::Replace_File("DATA\\T.DAT", content.data(), content.size()), c->status) << c->what;
        EXPECT_EQ(testing_support::Read_File("DATA/T.DAT"), "the old table") << c->what;
        EXPECT_EQ(Entries_In("DATA"), 1u) << c->what;
    }
}

// ---------------------------------------------------------------------------
// How far ".." climbs (path_bounds_test.cpp, path_bounds_unix_test.cpp)

class Path_Bounds_Test : public ::testing::Test {
protected:
    void SetUp() override {
        pc::Init_Dos();
        Reset_Dos();
        root_ = fs::canonical(dir_.Path()).string();
        // dos/ is a drive whose board home is dos/bbs; outside/ lies beside
        // the drive, and a file of the same name waits there.
        fs::create_directories("dos/bbs/data");
        fs::create_directories("outside/data");
        testing_support::Write_File("dos/bbs/data/USERS", "board");
        testing_support::Write_File("outside/data/USERS", "not the board's");
    }
    void TearDown() override {
        fs::current_path(dir_.Path());
        Reset_Dos();
        (void)pc::Take_Drive_Notes();
    }
    testing_support::Temp_Dir dir_;
    std::string root_;
};

// One path from a folder below the test folder, with the drives set as
// `where` says: "C mapped" (C: is dos/), "C is /" (C: is the host's root) or
// "none".
struct Bounds_Case {
    const char* where;         // how the drives are set
    const char* cwd;           // below the test folder
    std::string dos;
    pc::Dos_Status status;
    std::string host;          // below the test folder, when Ok
};

inline void Expect_Bounds(const fs::path& dir, const std::string& root, const Bounds_Case* first,
                          const Bounds_Case* last) {
    for (const Bounds_Case* c = first; c != last; ++c) {
        Reset_Dos();
        if (std::string(c->where) == "C mapped") testing_support::Set_Environment("BRACKWIN_DRIVE_C", root + "/dos");
        if (std::string(c->where) == "C is /") testing_support::Set_Environment("BRACKWIN_DRIVE_C", "/");
        fs::current_path(dir / c->cwd);
        std::string host;
        const pc::Dos_Status s = pc::Host_Path(c->dos, host);
        EXPECT_EQ(s, c->status) << c->where << ", from " << c->cwd << ": " << c->dos;
        if (c->status == pc::Dos_Status::Ok) {
            EXPECT_EQ(Spelled_On_Disk(host), On_Host(root, c->host)) << c->where << ": " << c->dos << ", host: " << host;
        }
    }
}

// ---------------------------------------------------------------------------
// Patch_Records (dos_patch_test.cpp, dos_patch_unix_test.cpp)

inline constexpr std::size_t Record = 453;  // the user file's records, several to a page
inline constexpr std::size_t Offset = 449;
inline const unsigned char Bytes[4] = {0xFF, 0xFE, 0xFD, 0xFC};

// A file of `records` records (and a tail), every byte numbered, so that a
// byte written that should not have been shows.
inline std::string Numbered(std::size_t records, std::size_t tail) {
    std::string s(records * Record + tail, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 7 + i / 253);
    return s;
}

// What the file must hold: `original` cut to `size`, with the first `done`
// of the records patched.
inline std::string Patched(std::string original, std::size_t size, const std::vector<std::uint64_t>& records,
                    std::size_t done) {
    original.resize(size);
    for (std::size_t i = 0; i < done; ++i)
        std::memcpy(original.data() + records[i] * Record + Offset, Bytes, sizeof Bytes);
    return original;
}

}  // namespace dos_cases
