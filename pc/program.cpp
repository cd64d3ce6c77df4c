// Running a program's body on the emulated PC.
#include "pc/program.h"

#include "pc/dos.h"
#include "pc/halt.h"
#include "pc/private/machine_state.h"

namespace pc {

namespace {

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
            if (const std::string notes = Take_Drive_Notes(); !notes.empty()) Attached.Error_Output(notes);
        } catch (...) {
        }
    }
};

}  // namespace

int Run_Program(Backend& backend, void (*body)(), Adapter adapter) {
    Start_Machine(backend, adapter);
    (void)Take_Drive_Notes();  // only this run's notes are shown at its end
    Shutdown_Guard guard{backend};
    int code = 0;
    try {
        body();
    } catch (const Program_Exit& exit) {
        code = exit.Code;
    }
    guard.Finished = true;
    machine_state::Finish_Console();
    return code;
}

}  // namespace pc
