// Test and benchmark support: terminal bytes as readable text, for failure
// messages and byte reports.
#pragma once

#include <cstdio>
#include <string>

namespace testing_support {

// What happens to the bytes from 80h up: kept as they are (the renderer's
// UTF-8 then reads as the glyphs it draws), or shown as \xNN like the control
// bytes (raw input bytes, which need not be UTF-8 at all).
enum class High_Bytes { Kept, Escaped };

// ESC as \e, the other control bytes and DEL as \xNN.
inline std::string Escaped(const std::string& bytes, High_Bytes high) {
    std::string s;
    for (unsigned char b : bytes) {
        if (b == 0x1B) {
            s += "\\e";
        } else if (b < 0x20 || b == 0x7F || (b > 0x7F && high == High_Bytes::Escaped)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            s += buf;
        } else {
            s += static_cast<char>(b);
        }
    }
    return s;
}

}  // namespace testing_support
