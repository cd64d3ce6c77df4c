// Test support: runs a built program (testing_support::Program_Path) in the
// current directory and collects its exit code, standard output and
// standard error.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/testing/temp_dir.h"

namespace testing_support {

struct Program_Run {
    int Exit_Code = -1;
    std::string Out;
    std::string Err;
};

// args are passed as they are (each quoted for the shell; no ' in them).
// stdout_to, when given, is where standard output goes instead of being
// captured (/dev/full, for a failing output).
inline Program_Run Run_Binary(const std::string& path, const std::vector<std::string>& args = {},
                              const std::string& stdout_to = "") {
    char pattern[] = "/tmp/brackwin-run-XXXXXX";
    const std::string capture = mkdtemp(pattern) ? pattern : "/tmp";
    const std::string out = capture + "/out", err = capture + "/err";
    std::string command = "'" + path + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " </dev/null >'" + (stdout_to.empty() ? out : stdout_to) + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    Program_Run run;
    run.Exit_Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Out = Read_File(out);
    run.Err = Read_File(err);
    std::error_code ec;
    std::filesystem::remove_all(capture, ec);
    return run;
}

}  // namespace testing_support
