// The console backend: takes the console when the program first needs the
// full screen, draws on a screen buffer of its own, hands key and mouse
// events to the machine, and gives the user's buffer back.
#include "pc/backends/windows_console/console_backend.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "pc/standard_streams.h"
#include "pc/backends/windows_console/console_cells.h"
#include "pc/backends/windows_console/console_input.h"
#include "pc/window_screen.h"
#include "pc/dos_host/windows/wide_text.h"

namespace pc {

namespace {

using namespace windows_console;

struct Console_Backend_State {
    HANDLE Input = INVALID_HANDLE_VALUE;        // CONIN$
    HANDLE User_Buffer = INVALID_HANDLE_VALUE;  // the buffer that was active: given back
    HANDLE Own_Buffer = INVALID_HANDLE_VALUE;   // the buffer the program draws on
    DWORD Saved_Input_Mode = 0;
    std::string Refusal;

    // What the own buffer holds, by the window's rows.
    std::array<CHAR_INFO, Screen_Columns * Screen_Lines> Shown{};
    bool Shown_Valid = false;

    Pointer Mouse_Pointer;
    Alt_Entry Alt_Keypad;
    std::uint8_t Buttons = 0;
};

Console_Backend_State State;
// The screen in the console's window, the keys and the pointer (pc/window_screen.h).
Window_Screen Window;
// Set once the console has been given back, by Shutdown or by the control
// handler, which runs on a thread of its own.
std::atomic<bool> Given_Back{true};

bool Is_Console(HANDLE h) {
    DWORD mode = 0;
    return GetConsoleMode(h, &mode) != 0;
}

const char* Env(const char* name) { return std::getenv(name); }

// BRACKWIN_MOUSE=off (or 0, no) turns the mouse off, as on Unix.
bool Mouse_Setting_On() {
    const char* value = Env("BRACKWIN_MOUSE");
    return value == nullptr || Switch_Setting(value).value_or(true);
}

// The user's buffer active again and the input modes as they were. Safe to
// call twice and from the control handler's thread.
void Give_Console_Back() {
    if (Given_Back.exchange(true)) return;
    SetConsoleActiveScreenBuffer(State.User_Buffer);
    SetConsoleMode(State.Input, State.Saved_Input_Mode);
}

// Ctrl-C, Ctrl-Break and the window's close end the program as SIGINT does
// on Unix: the console is given back and the process ends at once with
// Windows' own code for it, nothing saved.
BOOL WINAPI Control_Handler(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            Give_Console_Back();
            ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
        default:
            return FALSE;
    }
}

void Read_Window_Size() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(State.Own_Buffer, &info)) return;
    Window.Columns = info.srWindow.Right - info.srWindow.Left + 1;
    Window.Rows = info.srWindow.Bottom - info.srWindow.Top + 1;
}

void Clear_Own_Buffer() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(State.Own_Buffer, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputCharacterW(State.Own_Buffer, L' ', cells, {0, 0}, &done);
    FillConsoleOutputAttribute(State.Own_Buffer, 0x07, cells, {0, 0}, &done);
    State.Shown_Valid = false;
}

// The notice alone on the cleared buffer.
void Show_Notice() {
    Clear_Own_Buffer();
    const std::wstring text = Wide(*Window.Notice);
    DWORD done = 0;
    WriteConsoleOutputCharacterW(State.Own_Buffer, text.data(), static_cast<DWORD>(text.size()), {0, 0}, &done);
    SetConsoleCursorPosition(State.Own_Buffer, {0, 1});
}

// The frame's cells as the console's, each window row the screen row it
// shows; writes the rows that changed, each run of neighbouring changed rows
// in one call.
void Paint() {
    if (!Window.Have_Frame) return;
    const bool notice_was_up = Window.Notice.has_value();
    switch (Plan_Paint(Window, "Console window")) {
        case Window_Paint::Nothing: return;
        case Window_Paint::Notice: Show_Notice(); return;
        case Window_Paint::Rows: break;
    }
    if (notice_was_up) Clear_Own_Buffer();
    const Window_Rows& shown = Window.Shown;
    const int rows = shown.Count;
    const bool mono = Window.Last.Video_Mode == 7;
    std::array<CHAR_INFO, Screen_Columns * Screen_Lines> cells{};
    for (int row = 0; row < rows; ++row) {
        const std::size_t from = static_cast<std::size_t>(shown.Screen_Row[static_cast<std::size_t>(row)] - 1) *
                                 Screen_Columns;
        for (int column = 0; column < Screen_Columns; ++column) {
            const std::size_t i = from + static_cast<std::size_t>(column);
            cells[static_cast<std::size_t>(row * Screen_Columns + column)] =
                Console_Cell(Window.Cells[i * 2], Window.Cells[i * 2 + 1], mono);
        }
    }
    auto row_changed = [&](int row) {
        if (!State.Shown_Valid) return true;
        for (int column = 0; column < Screen_Columns; ++column) {
            const std::size_t i = static_cast<std::size_t>(row * Screen_Columns + column);
            if (cells[i].Char.UnicodeChar != State.Shown[i].Char.UnicodeChar ||
                cells[i].Attributes != State.Shown[i].Attributes)
                return true;
        }
        return false;
    };
    for (int row = 0; row < rows;) {
        if (!row_changed(row)) {
            ++row;
            continue;
        }
        int end = row + 1;
        while (end < rows && row_changed(end)) ++end;
        SMALL_RECT target{0, static_cast<SHORT>(row), Screen_Columns - 1, static_cast<SHORT>(end - 1)};
        WriteConsoleOutputW(State.Own_Buffer, cells.data() + row * Screen_Columns,
                            {Screen_Columns, static_cast<SHORT>(end - row)}, {0, 0}, &target);
        row = end;
    }
    State.Shown = cells;
    State.Shown_Valid = true;
    const CONSOLE_CURSOR_INFO cursor = Cursor_Info(Window.Last);
    SetConsoleCursorInfo(State.Own_Buffer, &cursor);
    SetConsoleCursorPosition(State.Own_Buffer, {static_cast<SHORT>(Window.Last.Cursor_Column - 1),
                                                static_cast<SHORT>(Window_Row_Of(shown, Window.Last.Cursor_Row) - 1)});
}

// The last screen onto the user's buffer, where the program's end leaves it
// as the terminal backend leaves it on the screen: the rows down to the
// cursor (the exit banner) and any written below, in their colours, at the
// user's cursor; the cursor then where the program left it.
void Leave_Last_Screen_On_User_Buffer() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(State.User_Buffer, &info)) return;
    const bool mono = Window.Last.Video_Mode == 7;
    int rows = Window.Last.Cursor_Row - 1;
    for (int row = Screen_Lines; row > rows; --row) {
        if (!Row_Blank(Window.Last, row)) {
            rows = row;
            break;
        }
    }
    if (rows <= 0) return;
    const int width = info.dwSize.X < Screen_Columns ? info.dwSize.X : Screen_Columns;
    // Room below the user's cursor: new lines scroll the buffer as output would.
    DWORD done = 0;
    if (info.dwCursorPosition.X != 0) WriteConsoleW(State.User_Buffer, L"\r\n", 2, &done, nullptr);
    const std::wstring lines(static_cast<std::size_t>(rows), L'\n');
    WriteConsoleW(State.User_Buffer, lines.data(), static_cast<DWORD>(lines.size()), &done, nullptr);
    if (!GetConsoleScreenBufferInfo(State.User_Buffer, &info)) return;
    const int top = info.dwCursorPosition.Y - rows;
    if (top < 0) return;
    std::array<CHAR_INFO, Screen_Columns * Screen_Lines> cells{};
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < width; ++column) {
            const std::size_t i = static_cast<std::size_t>(row * Screen_Columns + column);
            cells[static_cast<std::size_t>(row * width + column)] =
                Console_Cell(Window.Cells[i * 2], Window.Cells[i * 2 + 1], mono);
        }
    SMALL_RECT target{0, static_cast<SHORT>(top), static_cast<SHORT>(width - 1), static_cast<SHORT>(top + rows - 1)};
    WriteConsoleOutputW(State.User_Buffer, cells.data(), {static_cast<SHORT>(width), static_cast<SHORT>(rows)},
                        {0, 0}, &target);
    const bool cursor_inside = Window.Last.Cursor_Row - 1 < rows;
    const COORD cursor = cursor_inside ? COORD{static_cast<SHORT>(Window.Last.Cursor_Column - 1),
                                               static_cast<SHORT>(top + Window.Last.Cursor_Row - 1)}
                                       : COORD{0, static_cast<SHORT>(top + rows)};
    SetConsoleCursorPosition(State.User_Buffer, cursor);
}

// One input record. Returns whether the program got something it can see
// at once: mouse motion, a change of the buttons, the wheel. A change of the
// buttons ends the wait, so that a press is seen before its release is read.
bool Take_Record(const INPUT_RECORD& record) {
    switch (record.EventType) {
        case KEY_EVENT: {
            const Bios_Key key = Bios_For_Key_Event(State.Alt_Keypad, record.Event.KeyEvent);
            if (!key.Exists()) return false;
            const WORD repeat = record.Event.KeyEvent.wRepeatCount == 0 ? 1 : record.Event.KeyEvent.wRepeatCount;
            for (WORD i = 0; i < repeat; ++i)
                if (!Window.Keys.Add(key.Character, key.Scan)) break;  // beyond Max_Pending_Keys, dropped
            return false;
        }
        case MOUSE_EVENT: {
            const Mouse_Report report = Mouse_For_Event(State.Mouse_Pointer, record.Event.MouseEvent);
            // The driver's pointer follows the console's from its first move
            // on (a wheel event before it places nothing).
            bool seen = State.Mouse_Pointer.Known && Follow_Pointer(Window, report.Column + 1, report.Row + 1);
            if (report.Buttons != State.Buttons) {
                State.Buttons = report.Buttons;
                // The console shows its own pointer: a press is where it is.
                Mouse_Buttons_At(report.Buttons, report.Column, Screen_Row_Under(Window, report.Row + 1) - 1);
                seen = true;
            }
            if (report.Wheel_Steps != 0) {
                Mouse_Wheel(report.Wheel_Steps);
                seen = true;
            }
            return seen;
        }
        case WINDOW_BUFFER_SIZE_EVENT: {
            const int old_columns = Window.Columns, old_rows = Window.Rows;
            Read_Window_Size();
            if (Window.Columns != old_columns || Window.Rows != old_rows) {
                Clear_Own_Buffer();
                Window.Notice.reset();  // cleared with the buffer: shown again
                Paint();
            }
            return false;
        }
        default:
            return false;  // focus and menu events
    }
}

void Sleep_Ms(int ms) { Sleep(static_cast<DWORD>(ms)); }

// One look at the console: waits for a record until the deadline, and takes it.
Look_Result Look(std::uint64_t deadline) {
    const DWORD woken = WaitForSingleObject(State.Input, static_cast<DWORD>(Ms_Left(deadline, Monotonic_Ms())));
    if (woken == WAIT_TIMEOUT) return Look_Result::Time_Up;
    INPUT_RECORD record{};
    DWORD read = 0;
    if (woken != WAIT_OBJECT_0 || !ReadConsoleInputW(State.Input, &record, 1, &read)) return Look_Result::Lost;
    if (read == 1 && Take_Record(record)) return Look_Result::Seen;
    return Monotonic_Ms() >= deadline ? Look_Result::Time_Up : Look_Result::Go_On;
}

constexpr Input_Host Console_Input{Monotonic_Ms, Sleep_Ms, Look};

}  // namespace

Console_Backend::Console_Backend() = default;

Console_Backend::~Console_Backend() {
    if (Window.Taken) Shutdown();
}

bool Console_Backend::Take_Screen() {
    if (Window.Taken) return true;
    State.Refusal.clear();
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    State.Input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    State.User_Buffer = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    auto refuse = [](const char* why) {
        State.Refusal = std::string("There is no console to show the full-screen display (") + why +
                        "): run the program in a console window, such as Command Prompt or Windows Terminal.";
        if (State.Input != INVALID_HANDLE_VALUE) CloseHandle(State.Input);
        if (State.User_Buffer != INVALID_HANDLE_VALUE) CloseHandle(State.User_Buffer);
        State.Input = State.User_Buffer = INVALID_HANDLE_VALUE;
        return false;
    };
    if (State.Input == INVALID_HANDLE_VALUE || State.User_Buffer == INVALID_HANDLE_VALUE)
        return refuse("the process has none");
    if (!GetConsoleMode(State.Input, &State.Saved_Input_Mode)) return refuse("its input cannot be read");
    CONSOLE_SCREEN_BUFFER_INFO user{};
    if (!GetConsoleScreenBufferInfo(State.User_Buffer, &user)) return refuse("its screen cannot be read");
    State.Own_Buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                                 CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (State.Own_Buffer == INVALID_HANDLE_VALUE) return refuse("no screen buffer can be made");
    // The own buffer as large as the user's window, so that it has no
    // scroll bars and the frame's top row is the window's.
    const COORD window{static_cast<SHORT>(user.srWindow.Right - user.srWindow.Left + 1),
                       static_cast<SHORT>(user.srWindow.Bottom - user.srWindow.Top + 1)};
    SetConsoleScreenBufferSize(State.Own_Buffer, window);

    static bool handler_installed = false;
    if (!handler_installed) handler_installed = SetConsoleCtrlHandler(Control_Handler, TRUE) != 0;
    DWORD mode = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;  // no quick edit
    if (Mouse_Setting_On()) mode |= ENABLE_MOUSE_INPUT;
    SetConsoleMode(State.Input, mode);
    Given_Back = false;
    SetConsoleActiveScreenBuffer(State.Own_Buffer);

    Window = Window_Screen{};
    Read_Window_Size();
    State.Mouse_Pointer = {};
    State.Alt_Keypad = {};
    State.Buttons = 0;
    State.Shown_Valid = false;
    Window.Taken = true;
    return true;
}

std::string Console_Backend::Why_No_Screen() { return State.Refusal; }

void Console_Backend::Present(const Frame& frame) {
    if (Keep_Frame(Window, frame)) Paint();
}

void Console_Backend::Wait_Input(int timeout_ms) { Wait_For_Host_Input(Window, Console_Input, timeout_ms); }

std::uint64_t Console_Backend::Now_Ms() { return Monotonic_Ms(); }

void Console_Backend::Tone(unsigned hz) {
    // The console's one sound: the bell, once at the start of a tone; the
    // console plays it without holding the program up.
    if (Tone_Starts(Window, hz)) {
        DWORD done = 0;
        WriteConsoleW(State.Own_Buffer, L"\a", 1, &done, nullptr);
    }
}

void Console_Backend::Silence() { Window.Tone_On = false; }

int Console_Backend::Line_Output(std::string_view utf8) { return Write_Standard_Output(utf8); }

// Closing standard output is the last chance to hear of a write that failed
// late; a console has nothing to close.
int Console_Backend::Finish_Line_Output() {
    const HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE || Is_Console(h)) return 0;
    SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    if (CloseHandle(h)) return 0;
    return Errno_Of(GetLastError());
}

// An error line that cannot be written has nowhere else to go.
// Colours on a console only, not with NO_COLOR set (and not empty): a pipe
// or a file gets the text alone.
bool Console_Backend::Line_Colours() {
    const HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    return h != nullptr && h != INVALID_HANDLE_VALUE && Is_Console(h) && !No_Colour(Env("NO_COLOR"));
}

// Each stretch in its attribute, whose bits are the console's own (blue,
// green, red, intensity), and the console's colours put back before the
// line ends.
int Console_Backend::Coloured_Line_Output(std::span<const Coloured_Text> stretches) {
    if (!Line_Colours()) return Backend::Coloured_Line_Output(stretches);
    const HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO before{};
    const bool known = GetConsoleScreenBufferInfo(h, &before) != 0;
    int error = 0;
    for (const Coloured_Text& s : stretches) {
        if (s.Utf8.empty()) continue;
        SetConsoleTextAttribute(h, s.Attribute);
        error = Write_Standard_Output(s.Utf8);
        if (error != 0) break;
    }
    if (known) SetConsoleTextAttribute(h, before.wAttributes);
    if (error == 0) error = Write_Standard_Output("\n");
    return error;
}

void Console_Backend::Error_Output(std::string_view utf8) { Write_Standard_Error(utf8); }

bool Console_Backend::Mouse_Available() { return Mouse_Setting_On(); }

void Console_Backend::Shutdown() {
    if (!Window.Taken) return;
    Window.Taken = false;
    Give_Console_Back();
    if (Window.Have_Frame) Leave_Last_Screen_On_User_Buffer();
    CloseHandle(State.Own_Buffer);
    CloseHandle(State.User_Buffer);
    CloseHandle(State.Input);
    State.Own_Buffer = State.User_Buffer = State.Input = INVALID_HANDLE_VALUE;
    Window.Keys.Clear();
    Window.Have_Frame = false;
}

}  // namespace pc
