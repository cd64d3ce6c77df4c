// What starting a program and answering on its command line need from the
// host: each host implements these in its own folder (pc/dos_host/unix/,
// pc/dos_host/windows/). Not for use outside pc/.
#pragma once

#include <string_view>

namespace pc::internal {

// Closed standard descriptors 0-2 opened on the null device, so that no
// board file opened later becomes one of them; a reader that quits, and a
// write past the process's file-size limit, are failed writes, not the end
// of the process. When the null device cannot be
// opened the process ends at once with Exit_Output_Lost, having touched
// nothing, after one line on standard error that names the program.
// Returns which of standard input and output were closed (before the null
// device took their place).
struct Closed_Standard {
    bool Input = false, Output = false;
};
Closed_Standard Prepare_Process(std::string_view program_name);

// A reader that quits is a failed write, not the end of the process.
void Ignore_Broken_Pipe();

}  // namespace pc::internal
