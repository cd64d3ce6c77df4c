// Test support: the test process's own environment, set and unset the same
// way on every host (the drive settings, BRACKWIN_DRIVE_x, are read from it).
#pragma once

#include <string>

namespace testing_support {

// name=value in this process's environment, replacing any value it had.
void Set_Environment(const std::string& name, const std::string& value);
// name taken out of this process's environment; nothing if it was not there.
void Unset_Environment(const std::string& name);

}  // namespace testing_support
