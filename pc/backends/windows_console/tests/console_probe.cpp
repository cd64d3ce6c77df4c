// console_probe: what a console program's window shows, read from outside,
// for scripts/test-windows.sh, which drives protedit.exe in wineconsole's
// window with real X events and has no other way to see that window.
//
//   console_probe screen NAME.exe     the console of the running NAME.exe:
//                                     a line "window WxH cursor C,R size S
//                                     visible V" (the cursor's cell from 0,
//                                     its size in per cent of the cell),
//                                     then each row of the window as UTF-8
//   console_probe exit-code NAME.exe  waits for the running NAME.exe to end
//                                     and prints its exit code
//
// Exit code 0, or 1 with the reason on standard error (no such process, no
// console to attach to).
#include <windows.h>
#include <tlhelp32.h>

#include <cwchar>
#include <string>

namespace {

HANDLE Out = INVALID_HANDLE_VALUE;

void Put(const std::string& text) {
    DWORD done = 0;
    WriteFile(Out, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
}

int Refuse(const std::string& why) {
    DWORD done = 0;
    const std::string line = "console_probe: " + why + " (error " + std::to_string(GetLastError()) + ")\n";
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
    return 1;
}

// The newest process of that name; 0 for none.
DWORD Process_Named(const wchar_t* name) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, name) == 0) found = entry.th32ProcessID;
    CloseHandle(snapshot);
    return found;
}

std::string Utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    return bytes;
}

// The active screen buffer of the program's console: what its window shows.
int Show_Screen(DWORD process) {
    FreeConsole();
    if (!AttachConsole(process)) return Refuse("cannot attach to the program's console");
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    CONSOLE_CURSOR_INFO cursor{};
    if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info) ||
        !GetConsoleCursorInfo(screen, &cursor))
        return Refuse("cannot read the console's screen");
    const SHORT columns = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
    const SHORT rows = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
    std::string text = "window " + std::to_string(columns) + "x" + std::to_string(rows) + " cursor " +
                       std::to_string(info.dwCursorPosition.X - info.srWindow.Left) + "," +
                       std::to_string(info.dwCursorPosition.Y - info.srWindow.Top) + " size " +
                       std::to_string(cursor.dwSize) + " visible " + (cursor.bVisible ? "1" : "0") + "\n";
    for (SHORT row = info.srWindow.Top; row <= info.srWindow.Bottom; ++row) {
        std::wstring cells(static_cast<std::size_t>(columns), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(columns), {info.srWindow.Left, row},
                                    &read);
        cells.resize(read);
        text += Utf8(cells) + "\n";
    }
    Put(text);
    FreeConsole();
    return 0;
}

int Show_Exit_Code(DWORD process) {
    const HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (handle == nullptr) return Refuse("cannot open the program's process");
    DWORD code = 0;
    if (WaitForSingleObject(handle, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(handle, &code))
        return Refuse("cannot wait for the program");
    Put(std::to_string(code) + "\n");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (argc != 3) return Refuse("usage: console_probe screen|exit-code NAME.exe");
    const DWORD process = Process_Named(argv[2]);
    if (process == 0) return Refuse("no process is named so");
    if (std::wcscmp(argv[1], L"screen") == 0) return Show_Screen(process);
    if (std::wcscmp(argv[1], L"exit-code") == 0) return Show_Exit_Code(process);
    return Refuse("usage: console_probe screen|exit-code NAME.exe");
}
