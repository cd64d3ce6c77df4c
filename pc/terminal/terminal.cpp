// First cut: plain line output and the clock only; taking the full screen is
// not available yet.
#include "pc/terminal/terminal.h"

#include <unistd.h>

#include <chrono>
#include <thread>

namespace pc {

namespace {
void Write_All(int fd, std::string_view bytes) {
    // write may take fewer bytes than asked, so the part taken is dropped and the loop goes on
    // with the rest.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}
}  // namespace

Terminal_Backend::Terminal_Backend() = default;
Terminal_Backend::~Terminal_Backend() { Flush_Lines(); }

bool Terminal_Backend::Take_Screen() { return false; }
void Terminal_Backend::Present(const Frame&) {}
void Terminal_Backend::Wait_Input(int timeout_ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
}
std::uint64_t Terminal_Backend::Now_Ms() {
    using namespace std::chrono;
    // The steady clock never runs backwards when the system time is changed; only differences
    // between two readings mean anything.
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
void Terminal_Backend::Line_Output(std::string_view utf8) {
    line_buffer_ += utf8;
    // Short lines gather into one write; less than 65536 bytes waits for Error_Output, Shutdown or
    // the destructor.
    if (line_buffer_.size() >= 64 * 1024) Flush_Lines();
}
void Terminal_Backend::Error_Output(std::string_view utf8) {
    // Buffered lines go out first, so an error appears after the output that preceded it.
    Flush_Lines();
    Write_All(2, utf8);
}
bool Terminal_Backend::Mouse_Available() { return false; }
void Terminal_Backend::Shutdown() { Flush_Lines(); }
void Terminal_Backend::Flush_Lines() {
    Write_All(1, line_buffer_);
    line_buffer_.clear();
}

}  // namespace pc
