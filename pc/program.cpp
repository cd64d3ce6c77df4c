// Running a program's body on the emulated PC, and the process around it.
#include "pc/program.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "pc/dos.h"
#include "pc/halt.h"
#include "pc/private/machine_state.h"

namespace pc {

namespace {

std::string Program_Name;
bool Input_Was_Closed = false;
std::string End_Notes;  // Note_At_End's lines, each ended by '\n'

// Gives the terminal back however the body ends; if the body ended by an
// exception other than Halt, the console is still put in order first, as
// far as that can be done without throwing again.
struct Shutdown_Guard {
    Backend& Attached;
    bool Finished = false;
    ~Shutdown_Guard() {
        if (!Finished) {
            try {
                machine_state::Finish_Console();
            } catch (...) {
            }
        }
        Attached.Shutdown();
        // What the user must set for a drive the board's paths name: on
        // standard error once the terminal is the user's again, where a
        // line written over the full screen would be lost.
        try {
            std::string notes = Take_Drive_Notes();
            notes += End_Notes;
            End_Notes.clear();
            if (!notes.empty()) Attached.Error_Output(notes);
        } catch (...) {
        }
    }
};

bool Descriptor_Closed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

}  // namespace

void Start_Process(std::string_view name) {
    Program_Name = name;
    Input_Was_Closed = Descriptor_Closed(0);
    // In ascending order, so that each open takes the lowest free number:
    // the one being filled.
    for (int fd = 0; fd <= 2; ++fd) {
        if (!Descriptor_Closed(fd)) continue;
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened == fd) continue;
        if (opened >= 0) ::close(opened);
        if (!Descriptor_Closed(2)) {
            const std::string line = Program_Name + ": cannot open /dev/null for a closed standard descriptor\n";
            [[maybe_unused]] const ssize_t n = ::write(2, line.data(), line.size());
        }
        ::_exit(Exit_Output_Lost);
    }
    // A pipe that closes and a file-size limit (a shell's ulimit -f) make
    // the write fail instead of ending the process: the program then says
    // what was not written (a write past the limit fails with EFBIG, which
    // the file layer reports as a full disk) and leaves the files whole.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

bool Standard_Input_Was_Closed() { return Input_Was_Closed; }

void Note_At_End(std::string_view line) {
    End_Notes += line;
    End_Notes += '\n';
}

int Run_Program(Backend& backend, void (*body)(), Adapter adapter) {
    Start_Machine(backend, adapter);
    (void)Take_Drive_Notes();  // only this run's notes are shown at its end
    End_Notes.clear();
    int code = 0;
    {
        Shutdown_Guard guard{backend};
        try {
            body();
        } catch (const Program_Exit& exit) {
            code = exit.Code;
        }
        guard.Finished = true;
        machine_state::Finish_Console();
    }
    if (const int lost = machine_state::Finish_Line_Output(); lost != 0) {
        const std::string prefix = Program_Name.empty() ? "" : Program_Name + ": ";
        backend.Error_Output(prefix + "cannot write standard output: " + std::strerror(lost) + "\n");
        if (code == 0) code = Exit_Output_Lost;
    }
    return code;
}

}  // namespace pc
