// The DOS path rules of pc/dos.h, between the files of the file layer. Not
// for use outside pc/.
#pragma once

#include <string>
#include <string_view>

#include "pc/dos.h"

namespace pc::internal {

// How Map_Path came to a path's drive, for the note of a file that a drive
// puts outside the board in the current directory.
struct Drive_Choice {
    char Letter = '\0';      // the drive that a setting or the search chose; '\0' for none of them
    std::string Setting;     // BRACKWIN_DRIVE_<Letter> as set; "" for a drive found
    std::string Found_Root;  // the folder a drive was found as
    bool Outside = false;    // the host path lies outside the current directory
};

// The host path a DOS path names (the final name as the program spells it
// when there is no such entry yet), or the status that says why there is none.
// *link_free, when asked, is how many of its first components are folders
// known to be no link: the folder the host gave as it is (the current
// directory, a drive's folder) and those the mapping looked at and found to
// be folders themselves. They need no second look for links.
// *chosen, when asked, is how the drive was chosen (set only on Ok).
[[nodiscard]] Dos_Status Map_Path(std::string_view dos_path, std::string& host_path,
                                  std::size_t* link_free = nullptr, Drive_Choice* chosen = nullptr);

// Why a path on drive X is an invalid drive, with the setting to make
// ("invalid drive: set BRACKWIN_DRIVE_C"; the drive's note says more); ""
// for a path without a drive letter.
std::string Drive_Reason(std::string_view dos_path);

// Notes, once per drive for the run, a file that a drive's setting or the
// drive found from the current directory put outside the board there, and
// which setting it was (Take_Drive_Notes).
void Note_Outside_Board(std::string_view dos_path, const std::string& host_path, const Drive_Choice& chosen);

// Notes, once per file for the run, that a file at this host path was saved
// in place because it is on a share, whose client may not show every name,
// ACL and attribute that the server's file has (Take_Drive_Notes).
void Note_Saved_In_Place_On_Share(const std::string& host_path);

// The DOS path spelled without "." and "..", as the mapping takes it
// (C:\BBS\..\DATA\X is C:\DATA\X); a path DOS does not allow as it is.
std::string Without_Dots(std::string_view dos_path);

// Whether host path `path` is `folder` or lies inside it.
bool Inside_Folder(const std::string& path, const std::string& folder);

// Forgets the drives noted so far (the file layer's start-up).
void Reset_Drive_Notes();

}  // namespace pc::internal
