// The DOS path rules of pc/dos.h, between the files of the file layer. Not
// for use outside pc/.
#pragma once

#include <string>
#include <string_view>

#include "pc/dos.h"

namespace pc::internal {

// The host path a DOS path names (the final name as the program spells it
// when there is no such entry yet), or the status that says why there is none.
// *link_free, when asked, is how many of its first components are folders
// known to be no link: the folder the host gave as it is (the current
// directory, a drive's folder) and those the mapping looked at and found to
// be folders themselves. They need no second look for links.
[[nodiscard]] Dos_Status Map_Path(std::string_view dos_path, std::string& host_path,
                                  std::size_t* link_free = nullptr);

// The DOS path spelled without "." and "..", as the mapping takes it
// (C:\BBS\..\DATA\X is C:\DATA\X); a path DOS does not allow as it is.
std::string Without_Dots(std::string_view dos_path);

// Whether host path `path` is `folder` or lies inside it.
bool Inside_Folder(const std::string& path, const std::string& folder);

// Forgets the drives noted so far (the file layer's start-up).
void Reset_Drive_Notes();

}  // namespace pc::internal
