// A backend for the fuzz targets: no screen, no input, a clock that stands
// still, and the program's console lines kept so a target can check them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/backend.h"

namespace fuzz {

struct Recording_Backend final : pc::Backend {
    std::string Lines;   // ordinary console output, UTF-8
    std::string Errors;  // the program's own error lines
    std::uint64_t Now_Ms() override { return 0; }
    int Line_Output(std::string_view utf8) override {
        Lines.append(utf8);
        return 0;
    }
    void Error_Output(std::string_view utf8) override { Errors.append(utf8); }
};

}  // namespace fuzz
