// Benchmark (not a test): protedit in a pseudo-terminal (xterm-256color,
// 80x25), its output counted as it arrives and read by a terminal emulator.
// Prints the bytes of the first picture, of a menu move, of a key that changes
// nothing, of opening a table and of each typed character; the CPU time and
// the wake-ups of 10 seconds idle in the menu; the time to the first picture;
// how soon a key, a click and a resize are answered after that idle time.
// Then the same screens, as the emulator showed them, are painted by a small
// ncurses program on the same terminal type, and its bytes and idle wake-ups
// are printed beside ours.
//
// Usage: terminal_bench <build dir> [idle seconds] [--dump]
// (--dump prints the bytes of every step after the table)
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "pc/backends/terminal/tests/escaped_bytes.h"
#include "testing/board_files.h"
#include "testing/pty_session.h"

namespace {

using testing_support::Escaped;
using testing_support::High_Bytes;
using testing_support::Pty_Run;
using Clock = std::chrono::steady_clock;

struct Cell {
    std::uint32_t Glyph;
    std::uint8_t Fg, Bg, Blink, Pad;
};

// The emulator's screen, in the ncurses painter's frame format.
void Append_Screen(std::string& file, const testing_support::Vterm_Screen& s) {
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const auto c = s.At(col, row);
            Cell cell{static_cast<std::uint32_t>(c.Glyph), static_cast<std::uint8_t>(c.Fg < 0 ? 7 : c.Fg),
                      static_cast<std::uint8_t>(c.Bg < 0 ? 0 : c.Bg), static_cast<std::uint8_t>(c.Blink), 0};
            file.append(reinterpret_cast<const char*>(&cell), sizeof cell);
        }
    }
    const std::int32_t cursor[3] = {s.Cursor_Row(), s.Cursor_Column(), s.Cursor_Visible() ? 1 : 0};
    file.append(reinterpret_cast<const char*>(cursor), sizeof cursor);
}

// Reads output until none has come for quiet_ms; returns the bytes read.
std::size_t Settle(Pty_Run& run, int quiet_ms = 150, int max_ms = 5000);
std::size_t Settle(Pty_Run& run, int quiet_ms, int max_ms) {
    const std::size_t start = run.Output().size();
    const auto until = Clock::now() + std::chrono::milliseconds(max_ms);
    std::size_t seen = start;
    auto last_change = Clock::now();
    while (Clock::now() < until) {
        run.Pump(10);
        if (run.Output().size() != seen) {
            seen = run.Output().size();
            last_change = Clock::now();
        } else if (Clock::now() - last_change > std::chrono::milliseconds(quiet_ms)) {
            break;
        }
    }
    return run.Output().size() - start;
}

// CPU time of the process: from /proc/<pid>/schedstat (nanoseconds on the
// CPU) where the kernel keeps it, else utime + stime of /proc/<pid>/stat.
const char* Cpu_Source = "/proc/<pid>/stat, 10 ms ticks";

double Cpu_Seconds_Stat(pid_t pid);

double Cpu_Seconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = -1;
    if (f >> ns && ns >= 0) {
        Cpu_Source = "/proc/<pid>/schedstat, nanoseconds";
        return ns / 1e9;
    }
    return Cpu_Seconds_Stat(pid);
}

double Cpu_Seconds_Stat(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), {});
    const std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return -1;
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = paren + 2; i < stat.size(); ++i) {
        if (stat[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += stat[i];
        }
    }
    // Fields 14 and 15 of the whole line (utime, stime) are 12 and 13 after the name.
    if (fields.size() < 13) return -1;
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Wake-ups of the process: the times it gave up the CPU of its own accord
// (blocked in poll or read, slept), voluntary_ctxt_switches of
// /proc/<pid>/status. -1 when the kernel does not say.
long Wake_Ups(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return -1;
}

// Wake-ups and CPU time of a process left alone for some seconds.
struct Idle_Figures {
    long Wake_Ups = -1;
    double Cpu = -1;
    std::size_t Bytes = 0;
};

Idle_Figures Measure_Idle(Pty_Run& run, int seconds) {
    Idle_Figures f;
    const long w0 = Wake_Ups(run.Pid());
    const double cpu0 = Cpu_Seconds(run.Pid());
    const std::size_t before = run.Output().size();
    run.Pump(seconds * 1000);
    f.Bytes = run.Output().size() - before;
    f.Wake_Ups = Wake_Ups(run.Pid()) - w0;
    f.Cpu = Cpu_Seconds(run.Pid()) - cpu0;
    return f;
}

// Milliseconds from doing something (sending a key, resizing) to the first
// byte of the program's answer; the rest of the answer is then read.
double Answer_Ms(Pty_Run& run, const std::function<void()>& act);

void Write_File(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::size_t Settle(Pty_Run& run, int quiet_ms, int max_ms);

double Answer_Ms(Pty_Run& run, const std::function<void()>& act) {
    const std::size_t at = run.Output().size();
    const auto t0 = Clock::now();
    act();
    if (!run.Pump_Until([&] { return run.Output().size() > at; }, 3000)) return -1;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    Settle(run, 150, 5000);
    return ms;
}

struct Step {
    std::string Name;
    std::string Keys;
    std::size_t Ours = 0;
    std::size_t Ncurses = 0;
    std::string Ours_Bytes, Ncurses_Bytes;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: terminal_bench <build dir> [idle seconds]\n");
        return 2;
    }
    const std::string build = std::filesystem::absolute(argv[1]).string();
    const int idle_seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    const bool dump = argc > 3 && std::string(argv[3]) == "--dump";
    const auto board = std::filesystem::temp_directory_path() / ("brackwin-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(board / "DATA");
    std::filesystem::current_path(board);
    Write_File("CONFIG.BBS",
                                testing_support::Config_File(Protedit_Config_Size, Config_Version, "DATA\\", ""));

    std::vector<Step> steps;
    auto add = [&steps](std::string name, std::string keys) {
        Step s;
        s.Name = std::move(name);
        s.Keys = std::move(keys);
        steps.push_back(s);
    };
    add("first picture", "");
    add("menu move (Down)", "\x1b[B");
    add("key that changes nothing (Left)", "\x1b[D");
    add("open a table (Enter)", "\r");
    add("next field (Tab)", "\t");
    const std::string typed = "DSZ.COM";
    for (char c : typed) add(std::string("typed character '") + c + "'", std::string(1, c));

    std::string frames;
    const auto t0 = Clock::now();
    double first_ms = 0;
    Idle_Figures idle, ncurses_idle;
    struct Answer {
        const char* What;
        double Ms;
    };
    std::vector<Answer> answers;
    {
        Pty_Run run(build + "/protedit", 80, 25, {"TERM=xterm-256color"});
        run.Pump_Until([&] { return run.Screen().Row_Text(3).find(" Upload Protocols") != std::string::npos; }, 5000);
        first_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        steps[0].Ours = run.Output().size() + Settle(run);
        Append_Screen(frames, run.Screen());

        idle = Measure_Idle(run, idle_seconds);

        for (std::size_t i = 1; i < steps.size(); ++i) {
            run.Send(steps[i].Keys);
            // The backend answers at once; the wait only makes sure that nothing more comes.
            const std::size_t at = run.Output().size();
            steps[i].Ours = Settle(run);
            steps[i].Ours_Bytes = run.Output().substr(at);
            Append_Screen(frames, run.Screen());
        }

        // Answers after a rest, when the program sleeps its longest: a key
        // in the form, a resize, the right button (leaves the form).
        run.Pump(1000);
        answers.push_back({"typed character after 1 s idle", Answer_Ms(run, [&] { run.Send("X"); })});
        run.Pump(1000);
        answers.push_back({"resize after 1 s idle", Answer_Ms(run, [&] { run.Resize(81, 25); })});
        run.Pump(1000);
        answers.push_back({"right click after 1 s idle",
                           Answer_Ms(run, [&] { run.Send("\x1b[<2;40;13M\x1b[<2;40;13m"); })});
    }
    const std::string frame_file = (board / "frames.bin").string();
    Write_File(frame_file, frames);
    {
        Pty_Run painter(build + "/pc/backends/terminal/bench/terminal_ncurses_painter", 80, 25, {"TERM=xterm-256color"}, false,
                        {frame_file});
        // Wait for the picture itself, not only ncurses' own start-up.
        painter.Pump_Until([&] { return painter.Screen().Row_Text(3).find(" Upload Protocols") != std::string::npos; },
                           5000);
        steps[0].Ncurses = painter.Output().size() + Settle(painter);
        ncurses_idle = Measure_Idle(painter, idle_seconds);
        for (std::size_t i = 1; i < steps.size(); ++i) {
            painter.Send("n");
            const std::size_t at = painter.Output().size();
            steps[i].Ncurses = Settle(painter);
            steps[i].Ncurses_Bytes = painter.Output().substr(at);
        }
    }
    std::filesystem::remove_all(board);

    std::printf("protedit in a pseudo-terminal, TERM=xterm-256color, 80x25\n");
    std::printf("%-36s %10s %10s\n", "step", "protedit", "ncurses");
    std::size_t ours_typed = 0, nc_typed = 0;
    for (const Step& s : steps) {
        std::printf("%-36s %10zu %10zu\n", s.Name.c_str(), s.Ours, s.Ncurses);
        if (s.Name.rfind("typed", 0) == 0) {
            ours_typed += s.Ours;
            nc_typed += s.Ncurses;
        }
    }
    std::printf("%-36s %10.1f %10.1f\n", "bytes per typed character (mean)", double(ours_typed) / typed.size(),
                double(nc_typed) / typed.size());
    std::printf("%d s idle after the first picture     %10s %10s\n", idle_seconds, "protedit", "ncurses");
    std::printf("%-36s %10zu %10zu\n", "  bytes sent", idle.Bytes, ncurses_idle.Bytes);
    std::printf("%-36s %10ld %10ld\n", "  wake-ups (voluntary switches)", idle.Wake_Ups, ncurses_idle.Wake_Ups);
    std::printf("%-36s %10.4f %10.4f\n", "  CPU seconds", idle.Cpu, ncurses_idle.Cpu);
    std::printf("(wake-ups: voluntary_ctxt_switches of /proc/<pid>/status; CPU from %s)\n", Cpu_Source);
    for (const Answer& a : answers) std::printf("%-36s %8.1f ms to the first byte\n", a.What, a.Ms);
    std::printf("time from start to the first complete picture: %.1f ms\n", first_ms);
    if (dump)
        for (const Step& s : steps)
            std::printf("%s\n  protedit: %s\n  ncurses:  %s\n", s.Name.c_str(),
                        Escaped(s.Ours_Bytes, High_Bytes::Kept).c_str(),
                        Escaped(s.Ncurses_Bytes, High_Bytes::Kept).c_str());
    return 0;
}
