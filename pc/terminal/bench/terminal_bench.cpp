// Benchmark (not a test): protedit in a pseudo-terminal (xterm-256color,
// 80x25), its output counted as it arrives and read by a terminal emulator.
// Prints the bytes of the first picture, of a menu move, of a key that changes
// nothing, of opening a table and of each typed character; the CPU time of 10
// seconds idle in the menu; the time to the first picture. Then the same
// screens, as the emulator showed them, are painted by a small ncurses
// program on the same terminal type, and its bytes are printed beside ours.
//
// Usage: terminal_bench <build dir> [idle seconds] [--dump]
// (--dump prints the bytes of every step after the table)
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/testing/board_files.h"
#include "pc/terminal/tests/escaped_bytes.h"
#include "pc/terminal/tests/pty_session.h"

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
std::size_t Settle(Pty_Run& run, int quiet_ms = 150, int max_ms = 5000) {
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

void Write_File(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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
    double idle_cpu = -1;
    std::size_t idle_bytes = 0;
    {
        Pty_Run run(build + "/protedit", 80, 25, {"TERM=xterm-256color"});
        run.Pump_Until([&] { return run.Screen().Row_Text(3).find(" Upload Protocols") != std::string::npos; }, 5000);
        first_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        steps[0].Ours = run.Output().size() + Settle(run);
        Append_Screen(frames, run.Screen());

        const double cpu0 = Cpu_Seconds(run.Pid());
        const std::size_t before = run.Output().size();
        run.Pump(idle_seconds * 1000);
        idle_bytes = run.Output().size() - before;
        idle_cpu = Cpu_Seconds(run.Pid()) - cpu0;

        for (std::size_t i = 1; i < steps.size(); ++i) {
            run.Send(steps[i].Keys);
            // The backend answers at once; the wait only makes sure that nothing more comes.
            const std::size_t at = run.Output().size();
            steps[i].Ours = Settle(run);
            steps[i].Ours_Bytes = run.Output().substr(at);
            Append_Screen(frames, run.Screen());
        }
    }
    const std::string frame_file = (board / "frames.bin").string();
    Write_File(frame_file, frames);
    {
        Pty_Run painter(build + "/pc/terminal/bench/terminal_ncurses_painter", 80, 25, {"TERM=xterm-256color"}, false,
                        {frame_file});
        // Wait for the picture itself, not only ncurses' own start-up.
        painter.Pump_Until([&] { return painter.Screen().Row_Text(3).find(" Upload Protocols") != std::string::npos; },
                           5000);
        steps[0].Ncurses = painter.Output().size() + Settle(painter);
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
    std::printf("bytes sent during %d s idle in the menu: %zu\n", idle_seconds, idle_bytes);
    std::printf("CPU seconds during %d s idle in the menu: %.4f (from %s)\n", idle_seconds, idle_cpu, Cpu_Source);
    std::printf("time from start to the first complete picture: %.1f ms\n", first_ms);
    if (dump)
        for (const Step& s : steps)
            std::printf("%s\n  protedit: %s\n  ncurses:  %s\n", s.Name.c_str(),
                        Escaped(s.Ours_Bytes, High_Bytes::Kept).c_str(),
                        Escaped(s.Ncurses_Bytes, High_Bytes::Kept).c_str());
    return 0;
}
