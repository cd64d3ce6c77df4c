// The other protedit of the folder lock's test: takes Lock_Folder_Of of the
// DOS path given, in the current folder, then makes the file HELD, keeps
// the lock for the milliseconds given, makes LET_GO and lets the lock go.
// Exits 1 when the lock was not had.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "pc/dos.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    pc::Folder_Lock lock;
    if (pc::Lock_Folder_Of(argv[1], lock) != pc::Dos_Status::Ok || !lock.Held()) return 1;
    std::ofstream("HELD").put('x');
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[2])));
    std::ofstream("LET_GO").put('x');
    lock.Unlock();
    return 0;
}
