// Text helpers: centring a message in a row, and numbers as plain digits.
#include "console/text.h"

#include <cstdio>
#include <string>

namespace console {

String255 Center_Text(std::string_view text, std::uint8_t width, char pad) {
    const String255 source(text);  // a text longer than a string holds is cut first
    const std::string_view t = source.View();
    const std::size_t n = t.size();
    std::string result(width, pad);
    if (n <= width)
        result.replace((width - n) / 2, n, t);  // an odd surplus puts the extra pad on the right
    else
        result = t.substr((n - width) / 2, width);  // the odd character comes off the right end
    return String255(result);
}

String255 Format_Real(double value, std::uint8_t decimals) {
    if (value == 0) value = 0;  // no "-0"
    // Fixed point, right-aligned in at least 20 columns, leading spaces removed.
    char buffer[512];
    int n = std::snprintf(buffer, sizeof buffer, "%20.*f", int{decimals}, value);
    if (n < 0 || n > 255) {
        // Too long for a string in fixed point (huge values or many decimals):
        // scientific notation keeps the number's value readable instead of
        // cutting digits off it.
        n = std::snprintf(buffer, sizeof buffer, "%.*e", decimals > 200 ? 200 : int{decimals}, value);
    }
    std::string_view text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::size_t first = text.find_first_not_of(' ');
    text.remove_prefix(first == std::string_view::npos ? text.size() : first);
    return String255(text);
}

}  // namespace console
