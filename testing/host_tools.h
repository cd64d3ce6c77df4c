// Test support: the host's own programs that a test runs (setfacl for the
// ACL cases, localedef for a locale of its own, ...).
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The path of a host tool found on PATH, or "" when it is not installed.
std::string Host_Tool(const std::string& name);

// Runs a host tool with its arguments to its end in the current directory;
// its exit code (-1 when it is missing or did not end as it should).
int Run_Tool(const std::string& name, const std::vector<std::string>& args);

}  // namespace testing_support
