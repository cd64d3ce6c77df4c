// Test support: the job-control shell for pseudo-terminal tests. A program
// that a shell with job control starts runs in a process group of its own,
// in the terminal's foreground (a stop signal is void in a process group
// without one); the shell waits for it, passes its end on, and may then read
// the terminal as its prompt would, to show what the program left unread.
#pragma once

namespace testing_support {

// What the shell writes before the bytes it read, escaped, up to ']'.
constexpr const char* Shell_Marker = "left for the shell: [";

// Called in a child on its controlling terminal, between fork and exec.
// Forks: the new process (the job) takes the foreground in a group of its
// own and returns true, to go on to exec the program; the one in between
// becomes the shell and never returns: it closes report (only the program's
// exec may close the harness's report pipe, which waits on it), waits for
// the job, reads the terminal for shell_reads_ms when that is above 0, and
// ends as the job ended. False when the fork failed.
bool Become_Job(int report, int shell_reads_ms);

}  // namespace testing_support
