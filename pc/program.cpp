// Running a program's body on the emulated PC, and the process around it.
#include "pc/program.h"

#include <cstring>
#include <string>

#include "pc/dos.h"
#include "pc/glyph_text.h"
#include "pc/halt.h"
#include "pc/private/host_process.h"
#include "pc/private/machine_state.h"

namespace pc {

namespace {

std::string Program_Name;
internal::Closed_Standard Closed_At_Start;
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
                internal::Finish_Console();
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
            if (!notes.empty()) Attached.Error_Output(Printable_Lines(notes));
        } catch (...) {
        }
    }
};

}  // namespace

void Start_Process(std::string_view name) {
    Program_Name = name;
    Closed_At_Start = internal::Prepare_Process(Program_Name);
}

bool Standard_Input_Was_Closed() { return Closed_At_Start.Input; }
bool Standard_Output_Was_Closed() { return Closed_At_Start.Output; }

void Note_At_End(std::string_view line) {
    End_Notes += line;
    End_Notes += '\n';
}

int Run_Program(Backend& backend, void (*body)(), Adapter adapter) {
    Start_Machine(backend, adapter);  // the file layer's too: only this run's drive notes are shown at its end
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
        internal::Finish_Console();
    }
    if (const int lost = internal::Finish_Line_Output(); lost != 0) {
        const std::string prefix = Program_Name.empty() ? "" : Program_Name + ": ";
        backend.Error_Output(prefix + "cannot write standard output: " + std::strerror(lost) + "\n");
        if (code == 0) code = Exit_Output_Lost;
    }
    return code;
}

}  // namespace pc
