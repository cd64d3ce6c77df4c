// The repository's list of host programs as the build found it (made by
// CMake from host-tools.list), and the folder the build puts its own
// programs in, which are no host programs.
#pragma once

namespace testing_support::internal {

extern const char* const Host_Tools_List_Text;
extern const char* const Host_Tools_List_Path;
extern const char* const Build_Folder;

}  // namespace testing_support::internal
