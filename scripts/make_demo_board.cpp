// Writes a fresh demo board into a directory: CONFIG.BBS (version 69), the
// four protocol tables, a USERS file, the auto-signature files and a partial
// STRINGS.DAT. Built and run by scripts/make-demo-board.sh. The records come
// from the programs' own record structs (testing/board_files.h).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "testing/board_files.h"

using namespace protedit;

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

void Put(const fs::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
        std::cerr << "make_demo_board: cannot write " << p << '\n';
        std::exit(1);
    }
}

std::string Table(const std::vector<ProtocolRecord>& entries) {
    std::string bytes;
    for (const ProtocolRecord& r : entries) bytes += Bytes_Of(r);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_demo_board <directory>\n";
        return 2;
    }
    const fs::path board = argv[1];
    if (fs::exists(board / "CONFIG.BBS")) {
        std::cerr << "make_demo_board: " << board << " already holds a board; not touching it\n";
        return 1;
    }
    fs::create_directories(board / "DATA" / "AUTOSIG");

    Put(board / "CONFIG.BBS", Config_File(Sigreset_Config_Size, Config_Version, "DATA\\", "DATA\\AUTOSIG\\"));

    Put(board / "DATA" / "PROT_R.DAT",
        Table({Protocol('Z', "Zmodem", "DSZ.COM", "port %1 speed %2 handshake both rz %3"),
               Protocol('X', "Xmodem-CRC", "DSZ.COM", "port %1 speed %2 rx %3"),
               Protocol('Y', "Ymodem", "DSZ.COM", "port %1 speed %2 rb %3"),
               Protocol('K', "Kermit", "KERMIT.EXE", "-l COM%1 -b %2 -r -a %3")}));
    Put(board / "DATA" / "PROT_S.DAT",
        Table({Protocol('Z', "Zmodem", "DSZ.COM", "port %1 speed %2 handshake both sz %3"),
               Protocol('X', "Xmodem-CRC", "DSZ.COM", "port %1 speed %2 sx %3"),
               Protocol('Y', "Ymodem", "DSZ.COM", "port %1 speed %2 sb %3"),
               Protocol('K', "Kermit", "KERMIT.EXE", "-l COM%1 -b %2 -s %3"),
               Protocol('-', "ASCII text (no protocol)", "TYPE.COM", "%3")}));
    Put(board / "DATA" / "PROT_U.DAT",
        Table({Protocol('Z', "Zmodem Batch", "DSZ.COM", "port %1 speed %2 est 0 %5 restrict rz"),
               Protocol('Y', "Ymodem Batch", "DSZ.COM", "port %1 speed %2 rb")}));
    Put(board / "DATA" / "PROT_D.DAT",
        Table({Protocol('Z', "Zmodem Batch", "DSZ.COM", "port %1 speed %2 est 0 %5 sz @%3"),
               Protocol('Y', "Ymodem Batch", "DSZ.COM", "port %1 speed %2 sb @%3"),
               Protocol('H', "HS/Link", "HSLINK.EXE", "-P%1 -U%4 -E%5 @%3")}));

    // Record 0 is the board's own; empty names are deleted users. Names are
    // code page 437 ("Bj\x94rn" is Björn).
    const std::vector<UserRecord> users = {
        User("SysOp", 0, 0, 0),          User("Alice Smith", 0, 12, 0),   User("", 1, 40, 0),
        User("Bj\x94rn \x8Engstr\x94m", 1, 52, 0), User("Carol Jones", -1, -1, 0), User("", -1, -1, 0),
        User("Dave Miller", 2, 8, 0),    User("Erin Walsh", 2, 96, 0),
    };
    std::string user_file;
    for (const UserRecord& u : users) user_file += Bytes_Of(u);
    Put(board / "DATA" / "USERS", user_file);

    Put(board / "DATA" / "AUTOSIG" / "AUTOSIG.TXT",
        "Alice -- keeping the lines warm since 1991\r\nBj\x94rn -- 2400 baud and proud\r\n");
    Put(board / "DATA" / "AUTOSIG" / "AUTOSIG.MAP", std::string(16, '\0'));

    // An older prompt file of 120 prompts, some customised by the sysop;
    // mkstrings adds the 61 it lacks and leaves these alone.
    std::string strings;
    for (int k = 1; k <= 120; ++k)
        strings += Bytes_Of(Prompt("|11Demo board prompt " + std::to_string(k) + "|08: "));
    Put(board / "STRINGS.DAT", strings);
    return 0;
}
