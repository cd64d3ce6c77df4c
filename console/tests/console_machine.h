// Test fixture of the console toolkit: a fresh headless machine with the
// adapter and mouse of the test's choice, the console and the toolkit started
// by Init_Console, and one-line readers of the screen and the counters.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "console/regions.h"
#include "console/screen_writer.h"
#include "pc/crt.h"
#include "pc/backends/headless/headless.h"
#include "pc/peek.h"
#include "pc/machine.h"

namespace console_test {

inline const char* Adapter_Name(pc::Adapter a) {
    switch (a) {
        case pc::Adapter::MDA: return "MDA";
        case pc::Adapter::CGA: return "CGA";
        case pc::Adapter::EGA: return "EGA";
        case pc::Adapter::VGA: return "VGA";
    }
    return "?";
}

struct Console_Machine {
    pc::Headless_Backend Backend;

    explicit Console_Machine(pc::Adapter adapter = pc::Adapter::VGA, bool mouse = false)
        : Backend(pc::Headless_Backend::Options{.Mouse = mouse, .Screen = true}) {
        pc::Start_Machine(Backend, adapter);
        console::Init_Console();
    }

    // The cell word (attribute << 8 | character) in the toolkit's segment.
    static std::uint16_t Cell(int column, int row) {
        return pc::MemW(console::State().Video_Segment, static_cast<std::uint16_t>((row - 1) * 160 + (column - 1) * 2));
    }
    static void Set_Cell(int column, int row, std::uint16_t value) {
        pc::Set_MemW(console::State().Video_Segment,
                     static_cast<std::uint16_t>((row - 1) * 160 + (column - 1) * 2), value);
    }
    // Fills the whole page with one cell, so untouched cells are easy to see.
    static void Fill(std::uint16_t value) {
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) Set_Cell(column, row, value);
    }
    // Characters of columns first..last of a row in the toolkit's segment.
    static std::string Text(int row, int first = 1, int last = 80) {
        std::string s;
        for (int c = first; c <= last; ++c) s += static_cast<char>(Cell(c, row) & 0xFF);
        return s;
    }
    static pc::peek::Counters Counters() { return pc::peek::Machine_Counters(); }
};

inline std::uint16_t Cell_Word(char character, std::uint8_t attribute) {
    return static_cast<std::uint16_t>(attribute << 8 | static_cast<std::uint8_t>(character));
}

// What happened to the hardware between two readings of the counters.
struct Counter_Change {
    std::uint64_t Status_Reads, Cli, Sti, Disabled_Accesses, Enabled_Accesses, Int10, Int33;
};
inline Counter_Change Since(const pc::peek::Counters& before) {
    const pc::peek::Counters now = pc::peek::Machine_Counters();
    return {now.Status_Port_Reads - before.Status_Port_Reads, now.Cli - before.Cli, now.Sti - before.Sti,
            now.Video_Accesses_Disabled - before.Video_Accesses_Disabled,
            now.Video_Accesses_Enabled - before.Video_Accesses_Enabled, now.Int10_Calls - before.Int10_Calls,
            now.Int33_Calls - before.Int33_Calls};
}

}  // namespace console_test
