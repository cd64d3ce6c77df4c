// Test support: a folder of the test's own shown read-only, as a file system
// mounted read-only shows it (every write fails with EROFS). It is a
// read-only bind mount of the folder over itself, in a mount namespace of
// the test process's own, so that nothing outside the test sees it and it
// goes with the process; the programs the test starts see it too.
#pragma once

#include <string>

namespace testing_support {

// Mounts of the test's own, made once per test process (the programs it
// starts later see them too): why the test cannot have them, or "".
const std::string& Own_Mount_Namespace();

class Read_Only_Mount {
public:
    explicit Read_Only_Mount(std::string folder);
    ~Read_Only_Mount();
    Read_Only_Mount(const Read_Only_Mount&) = delete;
    Read_Only_Mount& operator=(const Read_Only_Mount&) = delete;

    // "" when the folder is mounted read-only, else why not (needs root; a
    // test skips with it).
    const std::string& Why_Not() const { return why_not_; }

private:
    std::string folder_;
    std::string why_not_;
    bool mounted_ = false;
};

}  // namespace testing_support
