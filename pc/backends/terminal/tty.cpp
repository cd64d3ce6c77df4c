#include "pc/backends/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstring>

namespace pc::term {

namespace {

constexpr std::size_t Max_Sequence_Bytes = 1024;
// Without a controlling terminal no SIGWINCH comes: the window size is
// looked at this often while the program waits.
constexpr int Size_Poll_Ms = 250;
// Input read while draining before a suspend, handed to the program after
// the resume: keys typed just before Ctrl-Z are not lost.
constexpr std::size_t Max_Held_Bytes = 4096;

// The last question of every hand-over: primary device attributes, which
// every terminal answers, and answers in order after everything it sent
// before.
constexpr char Attributes_Query[] = "\x1b[c";
// How long a drain waits for the answers at most, whatever the round trip.
constexpr long Max_Drain_Ms = 5000;
// With no round trip measured yet but a question still out, the link is slow
// or the terminal silent: this long, unless the question went out longer ago
// than Silent_After_Ms, after which the terminal is taken not to answer.
constexpr long Unmeasured_Drain_Ms = 2000;
constexpr long Silent_After_Ms = 3000;

// Where the scanner for the answers (ESC [ ? digits ; ... c) stands.
enum Answer_Scan : int { Scan_Idle, Scan_Esc, Scan_Csi, Scan_Private };

// Signals whose default course ends the process: the terminal is given
// back first, then the signal takes that course. Every such signal is here,
// the ones a user rarely sends (a CPU-time limit, a stray SIGUSR1 or alarm,
// the real-time signals) as much as Ctrl-C: whichever ends the program, the
// shell gets its terminal back. (SIGXFSZ is ignored by the process set-up:
// a file-size limit makes the write fail, and the save says so.)
constexpr int Named_Fatal_Signals[] = {
    SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,    SIGILL, SIGPIPE, SIGXCPU,
    SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF, SIGSYS, SIGTRAP, SIGIO,  SIGPWR, SIGSTKFLT,
};
constexpr std::size_t Max_Fatal_Signals = sizeof Named_Fatal_Signals / sizeof Named_Fatal_Signals[0] + 64;

struct Tty_State {
    int Fd = -1;   // read from, and the one whose settings change
    int Out = -1;  // written to: Fd itself, or standard output's terminal (below)
    bool Controlling = true;  // the process's controlling terminal: its signal keys are signals
    termios Saved{};
    bool Have_Saved = false;
    termios Raw{};
    volatile sig_atomic_t Raw_Active = 0;
    int Wake[2] = {-1, -1};  // self-pipe: a signal handler wakes the poll
    char Enter[Max_Sequence_Bytes] = {};
    std::size_t Enter_Length = 0;
    char Leave[Max_Sequence_Bytes] = {};
    std::size_t Leave_Length = 0;
    volatile sig_atomic_t Resized = 0;
    volatile sig_atomic_t Resumed = 0;
    // Device attribute questions not yet answered, when the oldest of them
    // went out, the round trip measured (-1 until one was), the least a
    // drain waits (set by the backend: longer over SSH).
    volatile sig_atomic_t Questions_Out = 0;
    volatile long Asked_At_Ms = 0;
    volatile long Round_Trip_Ms = -1;
    volatile long Drain_Floor_Ms = 200;
    volatile sig_atomic_t Scan = Scan_Idle;
    char Held[Max_Held_Bytes] = {};
    volatile std::size_t Held_Length = 0;
    // The signals handled (the named ones, then SIGRTMIN to SIGRTMAX, whose
    // numbers are known only at run time) and what they did before.
    int Fatal[Max_Fatal_Signals] = {};
    std::size_t Fatal_Count = 0;
    struct sigaction Old_Fatal[Max_Fatal_Signals] = {};
    struct sigaction Old_Winch{}, Old_Tstp{}, Old_Cont{};
    bool Handlers = false;
};

Tty_State Tty;

void Write_Raw(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Standard output shared with a program that made it non-blocking.
            pollfd out{fd, POLLOUT, 0};
            const int ready = ::poll(&out, 1, 1000);
            if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
            return;
        }
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void Wake_Up() {
    if (Tty.Wake[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(Tty.Wake[1], &b, 1);
    }
}

// Milliseconds on the monotonic clock (clock_gettime is async-signal-safe).
long Clock_Ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void Ask_Attributes() {
    if (Tty.Questions_Out == 0) Tty.Asked_At_Ms = Clock_Ms();
    Tty.Questions_Out = Tty.Questions_Out + 1;
    Write_Raw(Tty.Out, Attributes_Query, sizeof Attributes_Query - 1);
}

void Answer_Seen() {
    if (Tty.Questions_Out <= 0) return;
    const long now = Clock_Ms();
    Tty.Round_Trip_Ms = now - Tty.Asked_At_Ms;
    Tty.Questions_Out = Tty.Questions_Out - 1;
    Tty.Asked_At_Ms = now;  // the next one out is timed from here
}

// Follows the bytes read for device attribute answers; the bytes themselves
// go on to the decoder, which drops such answers.
void Scan_For_Answers(const char* p, std::size_t n) {
    int state = Tty.Scan;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(p[i]);
        if (b == 0x1B) {
            state = Scan_Esc;
            continue;
        }
        switch (state) {
            case Scan_Esc: state = b == '[' ? Scan_Csi : Scan_Idle; break;
            case Scan_Csi: state = b == '?' ? Scan_Private : Scan_Idle; break;
            case Scan_Private:
                if (b == 'c') {
                    Answer_Seen();
                    state = Scan_Idle;
                } else if (!((b >= '0' && b <= '9') || b == ';')) {
                    state = Scan_Idle;
                }
                break;
            default: break;
        }
    }
    Tty.Scan = state;
}

long Drain_Bound_Ms(long now) {
    const long floor = Tty.Drain_Floor_Ms;
    long bound = floor;
    if (Tty.Round_Trip_Ms >= 0) {
        bound = 4 * Tty.Round_Trip_Ms + 100;
    } else if (Tty.Questions_Out > 0 && now - Tty.Asked_At_Ms < Silent_After_Ms) {
        bound = Unmeasured_Drain_Ms;
    }
    if (bound > Max_Drain_Ms) bound = Max_Drain_Ms;
    return bound < floor ? floor : bound;
}

// Asks the last question and reads input until every question out has been
// answered, within the bound: then nothing the terminal says to the program
// is left for the shell to read as typed. What is read is dropped, or with
// hold kept for Tty_Read after a resume. Async-signal-safe.
void Drain(bool hold) {
    Ask_Attributes();
    const long deadline = Clock_Ms() + Drain_Bound_Ms(Clock_Ms());
    char buffer[512];
    for (long now = Clock_Ms(); Tty.Questions_Out > 0 && now < deadline; now = Clock_Ms()) {
        pollfd p{Tty.Fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(deadline - now));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t r = ::read(Tty.Fd, buffer, sizeof buffer);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r <= 0) break;  // the terminal has gone
        const std::size_t n = static_cast<std::size_t>(r);
        if (hold) {
            const std::size_t held = Tty.Held_Length;
            const std::size_t take = n < Max_Held_Bytes - held ? n : Max_Held_Bytes - held;
            std::memcpy(Tty.Held + held, buffer, take);
            Tty.Held_Length = held + take;
        }
        Scan_For_Answers(buffer, n);
    }
    // Unanswered questions are given up: no later drain waits for them.
    Tty.Questions_Out = 0;
}

// The cursor below the picture, where the shell's next line goes.
void Move_Below() {
    static constexpr char Below[] = "\x1b[25H\r\n";
    Write_Raw(Tty.Out, Below, sizeof Below - 1);
}

// Gives the terminal back: async-signal-safe.
void Restore_From_Handler() {
    if (!Tty.Raw_Active || Tty.Fd < 0) return;
    Write_Raw(Tty.Out, Tty.Leave, Tty.Leave_Length);
    Move_Below();
    Drain(false);
    if (Tty.Have_Saved) tcsetattr(Tty.Fd, TCSANOW, &Tty.Saved);
    Tty.Raw_Active = 0;
}

void On_Fatal(int sig) {
    const int saved_errno = errno;
    Restore_From_Handler();
    // The handler was installed with SA_RESETHAND: the default action is back.
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    kill(getpid(), sig);
    errno = saved_errno;
}

void On_Winch(int) {
    const int saved_errno = errno;
    Tty.Resized = 1;
    Wake_Up();
    errno = saved_errno;
}

void On_Tstp(int) {
    const int saved_errno = errno;
    const bool was_raw = Tty.Raw_Active;
    if (was_raw) {
        Write_Raw(Tty.Out, Tty.Leave, Tty.Leave_Length);
        Move_Below();  // the shell's "Stopped" line goes below the picture
        Drain(true);
        if (Tty.Have_Saved) tcsetattr(Tty.Fd, TCSANOW, &Tty.Saved);
        Tty.Raw_Active = 0;
    }
    // Stop for real, with the default action, then carry on here after SIGCONT.
    struct sigaction dfl{}, mine{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &mine);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    kill(getpid(), SIGTSTP);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    sigaction(SIGTSTP, &mine, nullptr);
    if (was_raw) {
        tcsetattr(Tty.Fd, TCSANOW, &Tty.Raw);
        Tty.Raw_Active = 1;
        Tty.Resumed = 1;
        Wake_Up();
    }
    errno = saved_errno;
}

// Continued after a stop that was not ours (SIGSTOP): the screen may have
// been overwritten meanwhile.
void On_Cont(int) {
    const int saved_errno = errno;
    if (Tty.Raw_Active) {
        tcsetattr(Tty.Fd, TCSANOW, &Tty.Raw);
        Tty.Resumed = 1;
        Wake_Up();
    }
    errno = saved_errno;
}

void Install(int sig, void (*handler)(int), int flags, struct sigaction* old, const sigset_t* mask = nullptr) {
    struct sigaction sa{};
    sa.sa_handler = handler;
    if (mask) {
        sa.sa_mask = *mask;
    } else {
        sigemptyset(&sa.sa_mask);
    }
    sa.sa_flags = flags;
    sigaction(sig, &sa, old);
}

void List_Fatal_Signals() {
    Tty.Fatal_Count = 0;
    for (int sig : Named_Fatal_Signals) Tty.Fatal[Tty.Fatal_Count++] = sig;
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && Tty.Fatal_Count < Max_Fatal_Signals; ++sig)
        Tty.Fatal[Tty.Fatal_Count++] = sig;
}

void Install_Handlers() {
    if (Tty.Handlers) return;
    List_Fatal_Signals();
    // While a fatal signal gives the terminal back (the drain may take a
    // while), a second Ctrl-C or a Ctrl-Z waits: the terminal is whole first.
    sigset_t during_fatal;
    sigemptyset(&during_fatal);
    for (std::size_t i = 0; i < Tty.Fatal_Count; ++i) sigaddset(&during_fatal, Tty.Fatal[i]);
    sigaddset(&during_fatal, SIGTSTP);
    for (std::size_t i = 0; i < Tty.Fatal_Count; ++i) {
        const int sig = Tty.Fatal[i];
        struct sigaction current{};
        sigaction(sig, nullptr, &current);
        // A signal ignored already stays ignored: one the shell told us to
        // ignore (nohup), SIGPIPE and SIGXFSZ, which the process set-up
        // ignores so that a write fails instead.
        if (current.sa_handler == SIG_IGN && sig != SIGSEGV && sig != SIGABRT) {
            Tty.Old_Fatal[i] = current;
            continue;
        }
        Install(sig, On_Fatal, SA_RESETHAND, &Tty.Old_Fatal[i], &during_fatal);
    }
    Install(SIGWINCH, On_Winch, SA_RESTART, &Tty.Old_Winch);
    Install(SIGTSTP, On_Tstp, SA_RESTART, &Tty.Old_Tstp);
    Install(SIGCONT, On_Cont, SA_RESTART, &Tty.Old_Cont);
    Tty.Handlers = true;
}

void Remove_Handlers() {
    if (!Tty.Handlers) return;
    for (std::size_t i = 0; i < Tty.Fatal_Count; ++i) sigaction(Tty.Fatal[i], &Tty.Old_Fatal[i], nullptr);
    sigaction(SIGWINCH, &Tty.Old_Winch, nullptr);
    sigaction(SIGTSTP, &Tty.Old_Tstp, nullptr);
    sigaction(SIGCONT, &Tty.Old_Cont, nullptr);
    Tty.Handlers = false;
}

void Copy_Sequence(char* to, std::size_t& length, std::string_view from) {
    // Changed while a handler might read it: the length goes to 0 first.
    length = 0;
    const std::size_t n = from.size() < Max_Sequence_Bytes ? from.size() : Max_Sequence_Bytes;
    if (n > 0) std::memcpy(to, from.data(), n);
    length = n;
}

}  // namespace

namespace {

bool Same_Terminal(int a, int b) {
    struct stat sa{}, sb{};
    return ::isatty(a) && ::isatty(b) && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
           sa.st_rdev == sb.st_rdev;
}

// A descriptor of its own for d, above 2 and closed on exec.
int Own_Copy(int d) { return ::fcntl(d, F_DUPFD_CLOEXEC, 3); }

}  // namespace

bool Tty_Open() {
    if (Tty.Fd >= 0) return true;
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    int out = -1;
    bool controlling = true;
    if (fd >= 0 && !isatty(fd)) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0 && errno != EMFILE && errno != ENFILE && Same_Terminal(0, 1)) {
        // No controlling terminal (started through setsid, or by su without
        // a terminal of its own), but standard input and output are one:
        // read from the one, write to the other, as editors do there.
        fd = Own_Copy(0);
        out = fd >= 0 ? Own_Copy(1) : -1;
        if (out < 0 && fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        controlling = false;
    }
    if (fd < 0) return false;
    if (pipe(Tty.Wake) != 0) {
        const int error = errno;  // the caller names it (too many open files)
        ::close(fd);
        if (out >= 0) ::close(out);
        errno = error;
        return false;
    }
    for (int p : Tty.Wake) {
        fcntl(p, F_SETFL, fcntl(p, F_GETFL) | O_NONBLOCK);
        fcntl(p, F_SETFD, FD_CLOEXEC);
    }
    Tty.Fd = fd;
    Tty.Out = out >= 0 ? out : fd;
    Tty.Controlling = controlling;
    return true;
}

bool Tty_Controlling() { return Tty.Controlling; }

bool Tty_Is_Open() { return Tty.Fd >= 0; }

std::uint8_t Tty_Erase_Character() {
    termios t{};
    if (Tty.Fd < 0 || tcgetattr(Tty.Fd, &t) != 0) return 0x7F;
    const cc_t erase = Tty.Have_Saved ? Tty.Saved.c_cc[VERASE] : t.c_cc[VERASE];
    return erase == 0x08 ? 0x08 : 0x7F;
}

int Tty_Signal_For_Character(std::uint8_t character) {
    if (!Tty.Have_Saved || !(Tty.Saved.c_lflag & ISIG) || character == 0) return 0;
    if (character == Tty.Saved.c_cc[VINTR]) return SIGINT;
    if (character == Tty.Saved.c_cc[VQUIT]) return SIGQUIT;
    if (character == Tty.Saved.c_cc[VSUSP]) return SIGTSTP;
    return 0;
}

void Tty_Set_Sequences(std::string_view enter, std::string_view leave) {
    Copy_Sequence(Tty.Enter, Tty.Enter_Length, enter);
    Copy_Sequence(Tty.Leave, Tty.Leave_Length, leave);
}

bool Tty_Enter_Raw() {
    if (Tty.Fd < 0) return false;
    if (tcgetattr(Tty.Fd, &Tty.Saved) != 0) return false;
    Tty.Have_Saved = true;
    Tty.Raw = Tty.Saved;
    // Raw bytes in both directions, but the terminal's signal keys stay: Ctrl-C
    // ends the program (as Ctrl-Break did) and Ctrl-Z suspends it.
    Tty.Raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    Tty.Raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    Tty.Raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    Tty.Raw.c_lflag |= ISIG;
    // A terminal that is not the controlling one would send its signals to
    // the process group in its foreground (su, a waiting setsid), not to
    // this program: the keys come in as characters, and the backend acts
    // on them (Tty_Signal_For_Character).
    if (!Tty.Controlling) Tty.Raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    Tty.Raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    Tty.Raw.c_cflag |= CS8;
    Tty.Raw.c_cc[VMIN] = 1;
    Tty.Raw.c_cc[VTIME] = 0;
    Install_Handlers();
    if (tcsetattr(Tty.Fd, TCSANOW, &Tty.Raw) != 0) {
        Remove_Handlers();
        return false;
    }
    Tty.Raw_Active = 1;
    Write_Raw(Tty.Out, Tty.Enter, Tty.Enter_Length);
    return true;
}

void Tty_Leave() {
    if (Tty.Fd < 0) return;
    if (Tty.Raw_Active) {
        Write_Raw(Tty.Out, Tty.Leave, Tty.Leave_Length);
        Drain(false);
        // Drop whatever else came in raw mode and was not read, so that no
        // late mouse report lands in the shell.
        if (Tty.Have_Saved) tcsetattr(Tty.Fd, TCSAFLUSH, &Tty.Saved);
        Tty.Raw_Active = 0;
    }
    Remove_Handlers();
}

void Tty_Close() {
    Tty_Leave();
    for (int& p : Tty.Wake) {
        if (p >= 0) ::close(p);
        p = -1;
    }
    if (Tty.Out >= 0 && Tty.Out != Tty.Fd) ::close(Tty.Out);
    if (Tty.Fd >= 0) ::close(Tty.Fd);
    Tty.Fd = Tty.Out = -1;
    Tty.Controlling = true;
    Tty.Have_Saved = false;
    Tty.Questions_Out = 0;
    Tty.Round_Trip_Ms = -1;
    Tty.Scan = Scan_Idle;
    Tty.Held_Length = 0;
}

void Tty_Write(std::string_view bytes) {
    if (Tty.Out >= 0) Write_Raw(Tty.Out, bytes.data(), bytes.size());
}

void Tty_Ask_Round_Trip() {
    if (Tty.Fd >= 0) Ask_Attributes();
}

void Tty_Set_Drain_Floor(int ms) { Tty.Drain_Floor_Ms = ms; }

long Tty_Read(char* buffer, std::size_t size, int timeout_ms) {
    if (Tty.Fd < 0) return -1;
    if (Tty.Held_Length > 0) {
        // What the drain before a suspend read, in its order, before anything newer.
        const std::size_t held = Tty.Held_Length;
        const std::size_t n = held < size ? held : size;
        std::memcpy(buffer, Tty.Held, n);
        std::memmove(Tty.Held, Tty.Held + n, held - n);
        Tty.Held_Length = held - n;
        return static_cast<long>(n);
    }
    pollfd fds[2] = {{Tty.Fd, POLLIN, 0}, {Tty.Wake[0], POLLIN, 0}};
    if (!Tty.Controlling && timeout_ms > Size_Poll_Ms) timeout_ms = Size_Poll_Ms;
    const int n = ::poll(fds, 2, timeout_ms < 0 ? 0 : timeout_ms);
    if (n < 0) return errno == EINTR ? 0 : -1;
    if (n == 0) return 0;
    if (fds[1].revents & POLLIN) {
        char drain[64];
        while (::read(Tty.Wake[0], drain, sizeof drain) > 0) {
        }
    }
    if (fds[0].revents & POLLNVAL) return -1;
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return 0;
    const ssize_t r = ::read(Tty.Fd, buffer, size);
    if (r > 0) {
        Scan_For_Answers(buffer, static_cast<std::size_t>(r));
        return static_cast<long>(r);
    }
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    return -1;  // end of file or an error: the terminal has gone
}

bool Tty_Size(int& columns, int& rows) {
    winsize ws{};
    if (Tty.Fd < 0 || ioctl(Tty.Fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    columns = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

bool Tty_Take_Resized() {
    // (Without a controlling terminal, the caller compares the size itself
    // each time.)
    const bool r = Tty.Resized != 0 || !Tty.Controlling;
    Tty.Resized = 0;
    return r;
}

bool Tty_Take_Resumed() {
    const bool r = Tty.Resumed != 0;
    Tty.Resumed = 0;
    return r;
}

}  // namespace pc::term
