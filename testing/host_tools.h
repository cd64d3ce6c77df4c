// Test support: the host's own programs that a test runs (setfacl for the
// ACL cases, localedef for a locale of its own, readlink and id in the
// harness's own tests). Only those named in host-tools.list at the top of the
// repository run: scripts/install-deps.sh installs from that list, so a tool
// a test needs is on every machine that ran it. A test that starts a host
// program off the list fails, saying which line to add where.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// "" when the program may run: a program of this build (in its build folder)
// or a host program whose file name host-tools.list names. Otherwise why
// not, naming the list file to edit.
std::string Unlisted_Host_Program(const std::string& program);

// The path of a listed host tool found on PATH, or "" when it is not
// installed. A tool off the list fails the test and gives "".
std::string Host_Tool(const std::string& name);

// Runs a host tool with its arguments to its end in the current directory;
// its exit code (-1 when it is missing or did not end as it should).
int Run_Tool(const std::string& name, const std::vector<std::string>& args);

}  // namespace testing_support
