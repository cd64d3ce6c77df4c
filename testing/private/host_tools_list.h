// The repository's list of host programs as the build found it (made by
// CMake from host-tools.list) and where that list is.
#pragma once

namespace testing_support::internal {

extern const char* const Host_Tools_List_Text;
extern const char* const Host_Tools_List_Path;

}  // namespace testing_support::internal
