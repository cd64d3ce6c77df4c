// Test support: runs a built program (testing_support::Program_Path) in the
// current directory, with standard input on /dev/null, and collects its exit
// code, standard output and standard error.
#pragma once

#include <string>
#include <vector>

#include "testing/process.h"

namespace testing_support {

// args are passed as they are; out is where standard output goes (captured,
// or Stream::Full for a failing output, ...).
inline Program_Run Run_Binary(const std::string& path, const std::vector<std::string>& args = {},
                              Stream out = Stream::Capture) {
    Launch how;
    how.Program = path;
    how.Args = args;
    how.Out = out;
    return Run_To_End(how);
}

}  // namespace testing_support
