#include "mkstrings/mkstrings.h"
#include "pc/program.h"
#include "pc/terminal/terminal.h"

int main() {
    pc::Terminal_Backend t;
    return pc::Run_Program(t, Mkstrings_Main);
}
