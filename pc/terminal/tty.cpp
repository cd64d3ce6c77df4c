/*
 * Switches the controlling terminal to raw mode, moves bytes to and from it, and gives it back
 * when the program leaves, is suspended or gets one of the handled fatal signals. All functions
 * share one global state, because a signal handler receives no pointer to anything. Tty_Open comes
 * first; Tty_Set_Sequences belongs before Tty_Enter_Raw, which sends the first sequence and
 * installs the handlers. The handlers for resizing and resuming set flags and write to a pipe that
 * Tty_Read polls beside the terminal, so the caller wakes and can collect the flags. Tty_Close
 * leaves raw mode and closes the descriptors, after which Tty_Open may be called again.
 */
#include "pc/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc::term {

namespace {

// Arrays of a fixed size let the handlers send the sequences without touching allocated memory.
constexpr std::size_t Max_Sequence_Bytes = 1024;

// Signals after which the process ends: the terminal is given back first,
// then the signal takes its default course.
constexpr int Fatal_Signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV,
                                 SIGBUS, SIGFPE,  SIGILL, SIGPIPE};

struct Tty_State {
    int Fd = -1;
    termios Saved{};
    // Stays true after Tty_Leave, until Tty_Close, so the questions about the user's keys can
    // still be answered from Saved.
    bool Have_Saved = false;
    termios Raw{};
    // The handlers restore or re-enter raw mode only while this is set; a terminal that was never
    // switched is left alone.
    volatile sig_atomic_t Raw_Active = 0;
    int Wake[2] = {-1, -1};  // self-pipe: a signal handler wakes the poll
    char Enter[Max_Sequence_Bytes] = {};
    std::size_t Enter_Length = 0;
    char Leave[Max_Sequence_Bytes] = {};
    std::size_t Leave_Length = 0;
    volatile sig_atomic_t Resized = 0;
    volatile sig_atomic_t Resumed = 0;
    // Runs parallel to Fatal_Signals: the same index means the same signal.
    struct sigaction Old_Fatal[sizeof Fatal_Signals / sizeof Fatal_Signals[0]] = {};
    struct sigaction Old_Winch{}, Old_Tstp{}, Old_Cont{};
    bool Handlers = false;
};

Tty_State Tty;

// Carries on after a partial or interrupted write and drops the rest on any other failure, which
// callers do not learn of. It uses nothing but write, so the handlers may call it.
void Write_Raw(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// The pipe does not block: when it is full the write fails at once, and the bytes already in it
// wake the poll just as well.
void Wake_Up() {
    if (Tty.Wake[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(Tty.Wake[1], &b, 1);
    }
}

// Gives the terminal back: async-signal-safe.
void Restore_From_Handler() {
    if (!Tty.Raw_Active || Tty.Fd < 0) return;
    Write_Raw(Tty.Fd, Tty.Leave, Tty.Leave_Length);
    static constexpr char Below[] = "\x1b[25H\r\n";  // the shell's prompt below the screen
    // One less than the array leaves out the terminating zero: seven of its eight bytes are sent.
    Write_Raw(Tty.Fd, Below, sizeof Below - 1);
    if (Tty.Have_Saved) tcsetattr(Tty.Fd, TCSANOW, &Tty.Saved);
    Tty.Raw_Active = 0;
}

// Sends itself the same signal again under the default action, so that the parent process sees a
// death by that signal and not an ordinary exit.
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

// Stops the process from inside the handler: what follows the kill runs only after SIGCONT. The
// enter sequence is not sent here; Resumed tells the caller that the terminal was given away.
void On_Tstp(int) {
    const int saved_errno = errno;
    const bool was_raw = Tty.Raw_Active;
    if (was_raw) {
        Write_Raw(Tty.Fd, Tty.Leave, Tty.Leave_Length);
        if (Tty.Have_Saved) tcsetattr(Tty.Fd, TCSANOW, &Tty.Saved);
        // Cleared before the stop, so that On_Cont, which SIGCONT triggers too, finds nothing to
        // do and leaves the return to raw mode to this handler.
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
    // A signal is blocked while its own handler runs; without this the kill would stay pending and
    // the process would not stop here.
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
        // The shell may have changed the terminal's settings during the stop.
        tcsetattr(Tty.Fd, TCSANOW, &Tty.Raw);
        Tty.Resumed = 1;
        Wake_Up();
    }
    errno = saved_errno;
}

void Install(int sig, void (*handler)(int), int flags, struct sigaction* old) {
    struct sigaction sa{};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, old);
}

void Install_Handlers() {
    // Installing twice would record our own handlers as the old ones, and the original actions
    // would be lost.
    if (Tty.Handlers) return;
    for (std::size_t i = 0; i < sizeof Fatal_Signals / sizeof Fatal_Signals[0]; ++i) {
        struct sigaction current{};
        sigaction(Fatal_Signals[i], nullptr, &current);
        // A signal the shell told us to ignore (nohup) stays ignored.
        if (current.sa_handler == SIG_IGN && Fatal_Signals[i] != SIGSEGV && Fatal_Signals[i] != SIGABRT) {
            Tty.Old_Fatal[i] = current;
            continue;
        }
        // With SA_RESETHAND a second arrival, such as another fault while restoring, ends the
        // process instead of entering On_Fatal again.
        Install(Fatal_Signals[i], On_Fatal, SA_RESETHAND | SA_NODEFER, &Tty.Old_Fatal[i]);
    }
    Install(SIGWINCH, On_Winch, SA_RESTART, &Tty.Old_Winch);
    Install(SIGTSTP, On_Tstp, SA_RESTART, &Tty.Old_Tstp);
    Install(SIGCONT, On_Cont, SA_RESTART, &Tty.Old_Cont);
    Tty.Handlers = true;
}

void Remove_Handlers() {
    if (!Tty.Handlers) return;
    for (std::size_t i = 0; i < sizeof Fatal_Signals / sizeof Fatal_Signals[0]; ++i)
        sigaction(Fatal_Signals[i], &Tty.Old_Fatal[i], nullptr);
    sigaction(SIGWINCH, &Tty.Old_Winch, nullptr);
    sigaction(SIGTSTP, &Tty.Old_Tstp, nullptr);
    sigaction(SIGCONT, &Tty.Old_Cont, nullptr);
    Tty.Handlers = false;
}

void Copy_Sequence(char* to, std::size_t& length, std::string_view from) {
    // Changed while a handler might read it: the length goes to 0 first.
    length = 0;
    // A longer sequence is cut: of 1500 bytes the first 1024 are kept.
    const std::size_t n = from.size() < Max_Sequence_Bytes ? from.size() : Max_Sequence_Bytes;
    if (n > 0) std::memcpy(to, from.data(), n);
    length = n;
}

}  // namespace

bool Tty_Open() {
    if (Tty.Fd >= 0) return true;
    // This name reaches the terminal even when standard input and output are redirected.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (!isatty(fd)) {
        ::close(fd);
        return false;
    }
    if (pipe(Tty.Wake) != 0) {
        ::close(fd);
        return false;
    }
    for (int p : Tty.Wake) {
        // Both ends: the reader's drain loop must end on an empty pipe, and a handler must not
        // wait on a full one.
        fcntl(p, F_SETFL, fcntl(p, F_GETFL) | O_NONBLOCK);
        fcntl(p, F_SETFD, FD_CLOEXEC);
    }
    // Set last, since the other functions take a valid Fd as the sign that the pipe is ready too.
    Tty.Fd = fd;
    return true;
}

bool Tty_Is_Open() { return Tty.Fd >= 0; }

// Gives 0x08 only when that is the erase key; any other key, or a closed terminal, gives 0x7F. The
// saved settings go before those in force.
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

// Call it while raw mode is off, because the settings read here are the ones given back later.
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
    Tty.Raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    Tty.Raw.c_cflag |= CS8;
    // A read returns as soon as one byte is there, with no timer of its own; the waiting is done
    // by poll in Tty_Read.
    Tty.Raw.c_cc[VMIN] = 1;
    Tty.Raw.c_cc[VTIME] = 0;
    Install_Handlers();
    if (tcsetattr(Tty.Fd, TCSANOW, &Tty.Raw) != 0) {
        Remove_Handlers();
        return false;
    }
    // Set before the sequence is written, so that a signal in the middle of it still sends the
    // leave sequence.
    Tty.Raw_Active = 1;
    Write_Raw(Tty.Fd, Tty.Enter, Tty.Enter_Length);
    return true;
}

void Tty_Leave() {
    if (Tty.Fd < 0) return;
    if (Tty.Raw_Active) {
        Write_Raw(Tty.Fd, Tty.Leave, Tty.Leave_Length);
        // Drop whatever input came in raw mode and was not read, so that no
        // late mouse report lands in the shell.
        if (Tty.Have_Saved) tcsetattr(Tty.Fd, TCSAFLUSH, &Tty.Saved);
        // Cleared after the restoring: a fatal signal in between restores twice rather than not at
        // all.
        Tty.Raw_Active = 0;
    }
    Remove_Handlers();
}

void Tty_Close() {
    // Must come first: it writes to the open terminal, and it removes the handlers before their
    // pipe is closed.
    Tty_Leave();
    for (int& p : Tty.Wake) {
        if (p >= 0) ::close(p);
        p = -1;
    }
    if (Tty.Fd >= 0) ::close(Tty.Fd);
    Tty.Fd = -1;
    Tty.Have_Saved = false;
}

void Tty_Write(std::string_view bytes) {
    if (Tty.Fd >= 0) Write_Raw(Tty.Fd, bytes.data(), bytes.size());
}

// Returns the number of bytes, 0 when there is nothing to read yet, or -1 when the terminal has
// gone. A negative timeout means no waiting, where poll itself would wait for ever.
long Tty_Read(char* buffer, std::size_t size, int timeout_ms) {
    if (Tty.Fd < 0) return -1;
    pollfd fds[2] = {{Tty.Fd, POLLIN, 0}, {Tty.Wake[0], POLLIN, 0}};
    const int n = ::poll(fds, 2, timeout_ms < 0 ? 0 : timeout_ms);
    // A handler interrupts poll; the 0 lets the caller look at the flags.
    if (n < 0) return errno == EINTR ? 0 : -1;
    if (n == 0) return 0;
    if (fds[1].revents & POLLIN) {
        char drain[64];
        while (::read(Tty.Wake[0], drain, sizeof drain) > 0) {
        }
    }
    if (fds[0].revents & POLLNVAL) return -1;
    // A hang-up goes on to the read as well, so input still waiting is delivered before the end is
    // reported.
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return 0;
    const ssize_t r = ::read(Tty.Fd, buffer, size);
    if (r > 0) return static_cast<long>(r);
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    return -1;  // end of file or an error: the terminal has gone
}

bool Tty_Size(int& columns, int& rows) {
    winsize ws{};
    // A size of zero means that the terminal does not know it. On failure columns and rows keep
    // their values.
    if (Tty.Fd < 0 || ioctl(Tty.Fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    columns = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

// Reading clears the flag, so several resizes before a call are reported as one.
bool Tty_Take_Resized() {
    const bool r = Tty.Resized != 0;
    Tty.Resized = 0;
    return r;
}

bool Tty_Take_Resumed() {
    const bool r = Tty.Resumed != 0;
    Tty.Resumed = 0;
    return r;
}

}  // namespace pc::term
