// The terminal input decoder on arbitrary bytes: truncated and overlong
// escape sequences, mouse reports in both forms, bracketed paste, invalid
// UTF-8, bytes of an 8-bit character set. The input's first byte picks the
// terminal family, the erase character, whether a cursor report is awaited,
// how the bytes are cut into reads and (its top bit set) a locale character
// set other than UTF-8; the rest is what the terminal sent.
//
// Whatever arrives: the events do not depend on where the reads were cut (an
// SSH link cuts anywhere); the decoder never keeps more than a bounded
// amount pending and nothing once its wait is over; every event stands
// for at least one byte; every key is a key the BIOS can store; every mouse
// report names a cell from 1 up and only the three buttons; and plain
// printable ASCII is typed as itself.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pc/backends/terminal/input_decoder.h"

namespace {

using pc::term::Decoder;
using pc::term::Input_Event;

// More than one collected sequence plus a read's slice could ever need.
constexpr std::size_t Pending_Bound = pc::term::Max_String_Sequence + pc::term::Max_Sequence + 8;

Decoder Configured(std::uint8_t setup) {
    Decoder d;
    d.Term_Family = static_cast<pc::term::Family>(setup & 3);
    d.Erase_Character = (setup & 4) ? 0x08 : 0x7F;
    d.Expect_Cursor_Report = (setup & 8) != 0;
    if (setup & 0x80) {
        constexpr pc::term::Charset Sets[] = {pc::term::Charset::Latin1, pc::term::Charset::Latin9,
                                              pc::term::Charset::Ascii, pc::term::Charset::Latin1};
        d.Input_Charset = Sets[(setup >> 2) & 3];
    }
    return d;
}

// Decodes the bytes as reads of the given sizes (cycled), then ends the wait.
std::vector<Input_Event> Decode_In_Reads(std::uint8_t setup, std::string_view bytes,
                                         const std::vector<std::size_t>& reads) {
    Decoder d = Configured(setup);
    std::vector<Input_Event> events;
    std::size_t k = 0;
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), reads[k++ % reads.size()]);
        pc::term::Decode(d, bytes.substr(0, n), events);
        bytes.remove_prefix(n);
        fuzz::Check(d.Pending.size() <= Pending_Bound, "the decoder keeps too much pending");
    }
    pc::term::Decode_Timeout(d, events);
    fuzz::Check(!pc::term::Decoder_Waiting(d), "bytes still pending after the wait ended");
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t setup = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::vector<Input_Event> whole = Decode_In_Reads(setup, bytes, {bytes.size() + 1});
    // Reads cut at odd places: the upper bits choose one of a few patterns.
    static const std::vector<std::size_t> patterns[] = {{1}, {2, 1}, {3, 5, 1}, {7}, {1, 1, 4}, {13, 2}, {64}, {5}};
    const std::vector<Input_Event> cut = Decode_In_Reads(setup, bytes, patterns[(setup >> 4) & 7]);
    fuzz::Check(cut == whole, "the events depend on where the reads were cut");

    fuzz::Check(whole.size() <= bytes.size(), "more events than bytes");
    for (const Input_Event& e : whole) {
        if (e.What == Input_Event::Kind::Key)
            fuzz::Check(e.Character != 0 || e.Scan != 0, "a key event that is no key");
        if (e.What == Input_Event::Kind::Mouse) {
            fuzz::Check(e.Column >= 1 && e.Row >= 1, "a mouse report outside the cells");
            fuzz::Check((e.Buttons & ~7) == 0, "a mouse report with a button the mouse lacks");
        }
        if (e.What == Input_Event::Kind::Wheel) {
            fuzz::Check(e.Column >= 1 && e.Row >= 1, "a wheel report outside the cells");
            fuzz::Check(e.Value == -1 || e.Value == 1, "a wheel report of more than one step");
        }
    }

    bool plain = true;
    for (const unsigned char b : bytes) plain = plain && b >= 0x20 && b <= 0x7E;
    if (plain) {
        fuzz::Check(whole.size() == bytes.size(), "plain text did not give one key per character");
        for (std::size_t i = 0; i < whole.size(); ++i)
            fuzz::Check(whole[i].What == Input_Event::Kind::Key &&
                            whole[i].Character == static_cast<std::uint8_t>(bytes[i]),
                        "plain text was not typed as itself");
    }
    return 0;
}
