#include "pc/program.h"
#include "pc/terminal/terminal.h"
#include "sigreset/sigreset.h"

int main() {
    pc::Terminal_Backend t;
    return pc::Run_Program(t, Sigreset_Main);
}
