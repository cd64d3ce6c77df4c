// Text helpers of the form engine: centring a message in a row, and writing a
// number as plain digits.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/counted_string.h"

namespace console {

String255 Center_Text(std::string_view text, std::uint8_t width, char pad);
String255 Format_Real(double value, std::uint8_t decimals);

}  // namespace console
