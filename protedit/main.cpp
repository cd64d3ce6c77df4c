#include "pc/program.h"
#include "pc/terminal/terminal.h"
#include "protedit/protedit.h"

int main() {
    pc::Terminal_Backend t;
    return pc::Run_Program(t, Protedit_Main);
}
