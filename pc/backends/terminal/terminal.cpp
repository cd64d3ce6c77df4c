// The terminal backend: takes /dev/tty when the program first needs the full
// screen, presents frames through the renderer, decodes input into the
// machine's keyboard buffer and mouse driver, and gives the terminal back.
#include "pc/backends/terminal/terminal.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <optional>
#include <vector>

#include "pc/standard_streams.h"
#include "pc/window_screen.h"
#include "pc/backends/terminal/input_decoder.h"
#include "pc/backends/terminal/renderer.h"
#include "pc/backends/terminal/settings.h"
#include "pc/backends/terminal/terminfo.h"
#include "pc/backends/terminal/tty.h"

namespace pc {

namespace {

using namespace term;

// The least time a hand-over of the terminal waits for the answer to its
// last question (pc/backends/terminal/tty.h); more when the round trip is longer.
constexpr int Local_Drain_Floor_Ms = 200;
constexpr int Remote_Drain_Floor_Ms = 1000;

struct Terminal_State {
    bool Settings_Read = false;
    Settings Config;
    bool Taken = false;
    Family Term_Family = Family::Xterm;
    Renderer Screen;
    Decoder Input;
    std::vector<Input_Event> Events;  // what the decoder gave at the last look
    // Button states for the driver, each with the cell (from 0) of the
    // user's pointer when it came.
    struct Button_State {
        std::uint8_t Bits;
        int Column, Row;
    };
    std::deque<Button_State> Pending_Buttons;
    // When the decoder's present wait began (see Decoder::Waits_Begun).
    std::uint32_t Waits_Begun = 0;
    std::uint64_t Wait_Since_Ms = 0;

    // The colours of coloured line output, chosen at its first use; none
    // when it shows no colour.
    bool Line_Colours_Chosen = false;
    std::optional<Colour_Mode> Line_Colours;

    std::string Refusal;  // why the screen could not be taken

    // The buttons as the terminal last reported them, and as the driver was last given them.
    std::uint8_t Reported_Buttons = 0;
    std::uint8_t Buttons = 0;

    bool Keyboard_Protocol = false;  // progressive keyboard protocol pushed
    int Saved_Cursor_Style = -1;     // the user's DECSCUSR style, if the terminal told it
};

Terminal_State State;
// The screen in the terminal's window, the keys and the pointer (pc/window_screen.h).
Window_Screen Window;

const char* Env(const char* name) { return std::getenv(name); }

void Read_Settings_Once() {
    if (State.Settings_Read) return;
    State.Config = Read_Settings(Env);
    State.Settings_Read = true;
}

// What is sent on taking the terminal (and again after a resume).
std::string Enter_Sequence() {
    std::string s;
    s += "\x1b[?1l\x1b>";  // normal cursor keys and numeric keypad: the forms the decoder expects
    if (State.Term_Family != Family::Linux) s += "\x1b[?1036s\x1b[?1036h";  // Alt as an Esc prefix
    s += "\x1b[?2004h";                                                       // bracketed paste
    if (State.Config.Mouse) s += "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";  // SGR reports, all motion
    if (State.Term_Family != Family::Linux) {
        // Questions whose answers come back as input: the progressive keyboard
        // protocol, synchronized output, and the user's cursor style.
        s += "\x1b[?u\x1b[?2026$p\x1bP$q q\x1b\\";
    }
    return s;
}

// What gives the terminal back: every mode we set, undone.
std::string Leave_Sequence() {
    std::string s;
    if (State.Keyboard_Protocol) s += "\x1b[<u";
    if (State.Config.Mouse) s += "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
    s += "\x1b[?2004l";
    if (State.Term_Family != Family::Linux) s += "\x1b[?1036r";
    s += "\x1b[?1l\x1b>\x1b[0m";
    switch (State.Screen.Options.Cursor) {
        case Cursor_Form::Decscusr:
            s += "\x1b[" + std::to_string(State.Saved_Cursor_Style >= 0 ? State.Saved_Cursor_Style : 0) + " q";
            break;
        case Cursor_Form::Linux_Console: s += "\x1b[?0c"; break;
        case Cursor_Form::None: break;
    }
    s += "\x1b[?25h";
    return s;
}

void Update_Sequences() { Tty_Set_Sequences(Enter_Sequence(), Leave_Sequence()); }

void Check_Size() {
    int columns = 0, rows = 0;
    if (Tty_Size(columns, rows)) {
        Window.Columns = columns;
        Window.Rows = rows;
    }
}

void Paint() {
    if (!Window.Have_Frame) return;
    switch (Plan_Paint(Window, "Terminal")) {
        case Window_Paint::Nothing: return;
        case Window_Paint::Notice: Tty_Write(Render_Notice(State.Screen, *Window.Notice)); return;
        case Window_Paint::Rows: break;
    }
    if (State.Screen.Rows.Count != Window.Shown.Count || State.Screen.Columns_Shown != Screen_Columns) {
        Render_Invalidate(State.Screen);
        State.Screen.Columns_Shown = Screen_Columns;
    }
    // Which rows are left out may change from frame to frame; the renderer
    // repaints what that changes.
    State.Screen.Rows = Window.Shown;
    Tty_Write(Render_Frame(State.Screen, Window.Last));
}

// On leaving: the last screen (the exit banner) on the terminal's own
// colours; with the too-small notice up, what of it fits the window, so the
// end looks as it always does.
void Paint_Final() {
    if (State.Screen.Notice_Shown) {
        Render_Invalidate(State.Screen);
        State.Screen.Columns_Shown = std::min(Window.Columns, Screen_Columns);
        State.Screen.Rows = Renderer::Identity_Rows(Window.Rows);
    }
    Tty_Write(Render_Final(State.Screen, Window.Last));
}

void Handle_Signals() {
    if (Tty_Take_Resumed()) {
        // The suspend popped the keyboard protocol; the terminal's answer to
        // the query in the enter bytes pushes it again.
        State.Keyboard_Protocol = false;
        Update_Sequences();
        Tty_Write(Enter_Sequence());
        Tty_Ask_Round_Trip();
        Render_Invalidate(State.Screen);
        Window.Notice.reset();  // the shell may have written over it
        Window.Pointer.Known = false;
        State.Reported_Buttons = 0;  // a release may have come while stopped
        Check_Size();
        Paint();
    }
    if (Tty_Take_Resized()) {
        const int old_columns = Window.Columns, old_rows = Window.Rows;
        Check_Size();
        if (Window.Columns != old_columns || Window.Rows != old_rows) {
            Render_Invalidate(State.Screen);
            Paint();
        }
    }
}

// The mouse runs in real time, as a PC's driver does: motion moves the
// pointer when it is reported, and button changes are not held up behind
// typed keys that wait for room in the keyboard buffer.
//
// A press the terminal reports is one click: the driver sees the button go
// down, and up again once the program has had a look (the next wait),
// whatever the terminal says of the release and however late it says it. A
// button held on a PC repeats its code in Read_Key; in a terminal a release
// comes late over a slow link, and a right button held a moment would leave
// the table and then the program. Button states not yet shown wait here.
constexpr std::size_t Max_Pending_Buttons = 32;

// Applies waiting button states up to and including the first press after
// which more states wait. Returns whether the driver's buttons changed.
bool Apply_Buttons() {
    bool changed = false;
    while (!State.Pending_Buttons.empty()) {
        const Terminal_State::Button_State next = State.Pending_Buttons.front();
        State.Pending_Buttons.pop_front();
        if (next.Bits == State.Buttons) continue;
        const bool press = (next.Bits & ~State.Buttons) != 0;
        State.Buttons = next.Bits;
        Mouse_Buttons_At(next.Bits, next.Column, next.Row);
        changed = true;
        if (press && !State.Pending_Buttons.empty()) break;
    }
    return changed;
}

void Queue_Buttons(std::uint8_t bits, int column, int row) {
    State.Pending_Buttons.push_back({bits, column, row});
    // An endless stream of clicks: the oldest states go, the last ones stay.
    while (State.Pending_Buttons.size() > Max_Pending_Buttons) State.Pending_Buttons.pop_front();
}

// Takes freshly decoded events: keys wait in order for the keyboard buffer,
// mouse motion goes to the driver at once, button states queue behind a
// press not yet seen, the terminal's answers are acted on. Returns whether
// the program got anything it can see (the pointer moved, the wheel turned).
bool Take_Events(const std::vector<Input_Event>& events) {
    bool delivered = false;
    for (const Input_Event& e : events) {
        switch (e.What) {
            case Input_Event::Kind::Key:
                if ((State.Keyboard_Protocol && e.Scan != 0) || !Tty_Controlling()) {
                    // Ctrl-C, Ctrl-\ and Ctrl-Z as sequences, or as characters
                    // from a terminal that is not the controlling one: what the
                    // tty would have done. Without a controlling terminal no
                    // shell could resume a stopped program, so Ctrl-Z does nothing.
                    if (const int sig = Tty_Signal_For_Character(e.Character)) {
                        if (sig != SIGTSTP || Tty_Controlling()) ::raise(sig);
                        break;
                    }
                }
                Window.Keys.Add(e.Character, e.Scan);  // beyond Max_Pending_Keys, dropped
                break;
            case Input_Event::Kind::Mouse: {
                if (!State.Config.Mouse) break;
                // Motion first: a press reported somewhere new (a terminal
                // that reports no motion without a button) shows as motion
                // to the program before it shows as a click.
                if (Follow_Pointer(Window, e.Column, e.Row)) delivered = true;
                const std::uint8_t bits = e.Buttons & 3;
                const std::uint8_t pressed = bits & ~State.Reported_Buttons;
                State.Reported_Buttons = bits;
                if (pressed != 0) {
                    // The click is on the screen cell the terminal shows there.
                    const Pointer_Place at = Window.Pointer;
                    Queue_Buttons(bits, at.Column - 1, at.Row - 1);
                    Queue_Buttons(0, at.Column - 1, at.Row - 1);
                }
                break;
            }
            case Input_Event::Kind::Wheel:
                if (!State.Config.Mouse) break;
                Follow_Pointer(Window, e.Column, e.Row);
                Mouse_Wheel(e.Value);
                delivered = true;
                break;
            case Input_Event::Kind::Mode_Report:
                // Mode 2026 known to the terminal (set or reset): frames may be held back.
                if (e.Value == 2026 && (e.Column == 1 || e.Column == 2)) State.Screen.Options.Synchronized = true;
                break;
            case Input_Event::Kind::Keyboard_Flags:
                if (!State.Keyboard_Protocol) {
                    Tty_Write("\x1b[>1u");  // Esc arrives as CSI 27 u: no guessing
                    State.Keyboard_Protocol = true;
                    Update_Sequences();
                }
                break;
            case Input_Event::Kind::Cursor_Style:
                // The first answer is the user's own style; later ones (after
                // a resume) could only repeat it.
                if (State.Saved_Cursor_Style < 0 && e.Value >= 0 && e.Value <= 6) {
                    State.Saved_Cursor_Style = e.Value;
                    Update_Sequences();
                }
                break;
            case Input_Event::Kind::Cursor_Report:
                break;
        }
    }
    return delivered;
}

void Sleep_Ms(int ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); }

// One look at the terminal: answers a resize or a resume, then reads until
// the deadline, or until the decoder's wait for the rest of a sequence is
// over, and takes what came. A hang-up or a read error is the input lost.
Look_Result Look(std::uint64_t deadline) {
    Handle_Signals();
    const std::uint64_t now = Monotonic_Ms();
    std::uint64_t wait = Ms_Left(deadline, now);
    std::vector<Input_Event>& events = State.Events;
    if (Decoder_Waiting(State.Input)) {
        // A lone Esc waits the Esc wait; a sequence already begun waits
        // longer for its end.
        const int bound = Decoder_Wait(State.Input) == Wait::Esc ? State.Config.Esc_Delay_Ms
                                                                 : State.Config.Sequence_Delay_Ms;
        const std::uint64_t due = State.Wait_Since_Ms + static_cast<std::uint64_t>(bound);
        if (now >= due) {
            events.clear();
            Decode_Timeout(State.Input, events);
            return Take_Events(events) ? Look_Result::Seen : Look_Result::Go_On;
        }
        if (due - now < wait) wait = due - now;
    }
    char buffer[4096];
    const long n = Tty_Read(buffer, sizeof buffer, static_cast<int>(wait));
    if (n < 0) return Look_Result::Lost;
    if (n > 0) {
        events.clear();
        Decode(State.Input, std::string_view(buffer, static_cast<std::size_t>(n)), events);
        if (State.Input.Waits_Begun != State.Waits_Begun) {
            State.Waits_Begun = State.Input.Waits_Begun;
            State.Wait_Since_Ms = Monotonic_Ms();
        }
        // What moved the pointer is seen before the buttons and keys
        // that came after it, which go at the next wait.
        return Take_Events(events) ? Look_Result::Seen : Look_Result::Go_On;
    }
    // Nothing came: the deadline, unless the decoder's wait is still to end.
    const bool over = Monotonic_Ms() >= deadline && (!Decoder_Waiting(State.Input) || wait == 0);
    return over ? Look_Result::Time_Up : Look_Result::Go_On;
}

constexpr Input_Host Terminal_Input{Monotonic_Ms, Sleep_Ms, Look, Apply_Buttons};

// TERM as it may be shown in a line: control bytes as '?'.
std::string Printable(std::string_view text) {
    std::string out;
    for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return out;
}

// Why a terminal cannot show the screen: no TERM, a dumb one, or a terminfo
// entry without cursor addressing. Empty when it can (an entry that is not
// installed is taken to be a terminal of the common kind).
std::string Refusal_For(const std::string& term, const Terminfo_Facts& facts) {
    std::string seen;
    if (term.empty()) {
        seen = "TERM is not set";
    } else if (term == "dumb" || (facts.Found && !facts.Cursor_Addressing)) {
        seen = "TERM=" + Printable(term);
    } else {
        return {};
    }
    return "This terminal cannot show the full-screen display (" + seen +
           "): it cannot move the cursor; run the program in a terminal that can, such as xterm.";
}

// The colours of line output: only on standard output that is a terminal,
// not turned off (NO_COLOR), whose TERM has colours: not a dumb one, nor one
// whose terminfo entry has fewer than 8 (an entry that is not installed is
// taken to be a terminal of the common kind, as for the screen).
std::optional<Colour_Mode> Choose_Line_Colours() {
    if (::isatty(1) != 1) return std::nullopt;
    Read_Settings_Once();
    if (State.Config.No_Colour) return std::nullopt;
    if (State.Config.Forced_Colours) return State.Config.Forced_Colours;
    const char* term_env = Env("TERM");
    const std::string term = term_env ? term_env : "";
    if (term.empty() || term == "dumb") return std::nullopt;
    const Terminfo_Facts facts = Read_Terminfo(term);
    if (facts.Found && facts.Colours < 8) return std::nullopt;
    return Default_Colour_Mode(Env("COLORTERM"), facts.Colours);
}

}  // namespace

Terminal_Backend::Terminal_Backend() = default;

Terminal_Backend::~Terminal_Backend() {
    if (Window.Taken) Shutdown();
}

bool Terminal_Backend::Take_Screen() {
    if (Window.Taken) return true;
    Read_Settings_Once();
    const char* term_env = Env("TERM");
    const std::string term = term_env ? term_env : "";
    const Terminfo_Facts facts = Read_Terminfo(term);
    // Before /dev/tty is opened: a terminal that cannot show the screen gets
    // not one byte.
    State.Refusal = Refusal_For(term, facts);
    if (!State.Refusal.empty()) return false;
    if (!Tty_Open()) {
        // A terminal is there, but the process may open no more files (a
        // shell's ulimit -n): that, not a missing terminal, is the cause.
        if (errno == EMFILE || errno == ENFILE)
            State.Refusal = std::string("This program cannot open its terminal: too many open files (") +
                            (errno == EMFILE ? "the process's limit, ulimit -n" : "the system's limit") + ").";
        return false;
    }
    State.Term_Family = Family_For_Term(term);

    Render_Options options;
    options.Colours = State.Config.Forced_Colours ? *State.Config.Forced_Colours
                      : State.Config.No_Colour    ? Colour_Mode::Monochrome
                                                  : Default_Colour_Mode(Env("COLORTERM"), facts.Colours);
    // (A dumb terminal was refused above.)
    options.Cursor = State.Term_Family == Family::Linux ? Cursor_Form::Linux_Console : Cursor_Form::Decscusr;
    options.Erase_Fills_Background = facts.Erase_Fills_Background;
    options.Repeat = facts.Repeat && !State.Config.Repeat_Never;
    options.Repeat_Ascii_Only = State.Config.Repeat_Ascii_Only;
    // The character set follows the locale, read once, unless a setting names it.
    const Charset charset = State.Config.Forced_Charset ? *State.Config.Forced_Charset : Locale_Charset();
    options.Ascii = charset != Charset::Utf8;
    options.Lines = Line_Drawing_From(facts.Line_Pairs, facts.Line_Enter, facts.Line_Leave, facts.Line_Enable);
    Render_Start(State.Screen, options);

    State.Input = Decoder{};
    State.Input.Term_Family = State.Term_Family;
    State.Input.Erase_Character = Tty_Erase_Character();
    State.Input.Extra = facts.Keys;
    State.Input.Input_Charset = charset;
    State.Waits_Begun = State.Input.Waits_Begun;
    State.Pending_Buttons.clear();
    State.Keyboard_Protocol = false;
    State.Saved_Cursor_Style = -1;
    State.Buttons = 0;
    State.Reported_Buttons = 0;
    Window = Window_Screen{};

    Update_Sequences();
    Tty_Set_Drain_Floor(State.Config.Remote ? Remote_Drain_Floor_Ms : Local_Drain_Floor_Ms);
    if (!Tty_Enter_Raw()) {
        Tty_Close();
        return false;
    }
    Tty_Ask_Round_Trip();  // after the start-up queries: its answer times them all
    Check_Size();
    Window.Taken = true;
    return true;
}

std::string Terminal_Backend::Why_No_Screen() { return State.Refusal; }

void Terminal_Backend::Present(const Frame& frame) {
    if (Keep_Frame(Window, frame)) Paint();
}

void Terminal_Backend::Wait_Input(int timeout_ms) { Wait_For_Host_Input(Window, Terminal_Input, timeout_ms); }

std::uint64_t Terminal_Backend::Now_Ms() { return Monotonic_Ms(); }

void Terminal_Backend::Tone(unsigned hz) {
    // A terminal has one sound: the bell, once at the start of a tone.
    if (Tone_Starts(Window, hz)) Tty_Write("\a");
}

void Terminal_Backend::Silence() { Window.Tone_On = false; }

// The console hands line output over in large pieces already.
int Terminal_Backend::Line_Output(std::string_view utf8) { return Write_Standard_Output(utf8); }

bool Terminal_Backend::Line_Colours() {
    if (!State.Line_Colours_Chosen) {
        State.Line_Colours = Choose_Line_Colours();
        State.Line_Colours_Chosen = true;
    }
    return State.Line_Colours.has_value();
}

// Each stretch in its colours, and the colours put back before the line
// ends, so that nothing after it (the shell's prompt) takes them.
int Terminal_Backend::Coloured_Line_Output(std::span<const Coloured_Text> stretches) {
    if (!Line_Colours()) return Backend::Coloured_Line_Output(stretches);
    std::string line;
    int shown = -1;
    for (const Coloured_Text& s : stretches) {
        if (s.Utf8.empty()) continue;
        if (s.Attribute != shown) {
            line += "\x1b[0;" + Sgr_For_Attribute(s.Attribute, *State.Line_Colours, false) + 'm';
            shown = s.Attribute;
        }
        line += s.Utf8;
    }
    if (shown >= 0) line += "\x1b[0m";
    line += '\n';
    return Write_Standard_Output(line);
}

// Closing standard output is the last chance to hear of a write that failed
// late (a file on a network file system reports it only at the close).
int Terminal_Backend::Finish_Line_Output() {
    if (::close(1) == 0 || errno == EINTR) return 0;
    return errno;
}

// An error line that cannot be written has nowhere else to go.
void Terminal_Backend::Error_Output(std::string_view utf8) { Write_Standard_Error(utf8); }

bool Terminal_Backend::Mouse_Available() {
    Read_Settings_Once();
    return State.Config.Mouse;
}

void Terminal_Backend::Shutdown() {
    if (!Window.Taken) return;
    Window.Taken = false;
    // The cursor goes to the console's cursor of the last screen; with no
    // screen shown it stays. Then the modes are undone and the terminal
    // drained of its answers (Tty_Close), so that nothing the terminal still
    // sends the program lands in the shell.
    if (Window.Have_Frame) {
        Paint_Final();
        Tty_Write(Render_Leave(State.Screen, Window.Last.Cursor_Column, Window.Last.Cursor_Row));
    }
    Tty_Close();
    Window.Keys.Clear();
    State.Pending_Buttons.clear();
    Window.Have_Frame = false;
}

}  // namespace pc
