// The process's standard output and standard error: the host's one writer
// for each, which everything that writes them uses (the backends' line
// output and error lines, the answers to --help and --version, a text file
// named "-"). Each host implements it in its own folder (pc/dos_host/unix/process.cpp,
// pc/dos_host/windows/process.cpp).
#pragma once

#include <string_view>

namespace pc {

// Writes all of the UTF-8 text to standard output, or standard error; 0, or
// the C library's error number of the write that failed. A descriptor that
// another program sharing it made non-blocking (a full pipe) is waited on
// until it takes the rest, not counted as a failure. Where the output takes
// only whole characters (a Windows console), a character cut at the end of
// the text is kept and goes out with its rest at the next call.
int Write_Standard_Output(std::string_view utf8);
int Write_Standard_Error(std::string_view utf8);

}  // namespace pc
