// Running a program's body on the emulated PC.
#include "pc/program.h"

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
    }
};

}  // namespace

int Run_Program(Backend& backend, void (*body)(), Adapter adapter) {
    Start_Machine(backend, adapter);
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
