// The real terminal backend: shows the emulated PC's screen in the user's
// terminal (/dev/tty) and turns the terminal's keys and mouse into the PC's
// keyboard and mouse. Plain console output goes to standard output, error
// lines to standard error. See pc/backends/terminal/README.md.
#pragma once

#include "pc/backend.h"

namespace pc {

class Terminal_Backend final : public Backend {
public:
    Terminal_Backend();
    ~Terminal_Backend() override;
    Terminal_Backend(const Terminal_Backend&) = delete;
    Terminal_Backend& operator=(const Terminal_Backend&) = delete;

    bool Take_Screen() override;
    std::string Why_No_Screen() override;
    void Present(const Frame& frame) override;
    void Wait_Input(int timeout_ms) override;
    std::uint64_t Now_Ms() override;
    void Tone(unsigned hz) override;
    void Silence() override;
    int Line_Output(std::string_view utf8) override;
    int Finish_Line_Output() override;
    bool Line_Colours() override;
    int Coloured_Line_Output(std::span<const Coloured_Text> stretches) override;
    void Error_Output(std::string_view utf8) override;
    bool Mouse_Available() override;
    void Shutdown() override;
};

}  // namespace pc
