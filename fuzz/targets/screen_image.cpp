// Unpack_Screen on arbitrary packed data and lengths, into the colour text
// page of an 80x25 screen. The input's first two bytes are the destination
// offset within segment B800h (little-endian), the rest is the packed data,
// handed over in a buffer of exactly its length, so that reading one byte
// past the length is a heap overflow the sanitizer reports.
//
// The decoder is checked against a plain model of the packed codes: after
// the call, every byte of the interrupt vector table and of the monochrome
// and colour windows is what the model says, that is unchanged except for
// the cells the picture writes, and those only where the machine has video
// memory.
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/recording_backend.h"
#include "pc/machine.h"
#include "protedit/screen_image.h"

using namespace protedit;

namespace {

// The model: which offsets of segment B800h the picture writes, and with what.
struct Model_Page {
    std::array<std::uint8_t, 0x10000> Value{};
    std::array<bool, 0x10000> Written{};
};

void Model_Unpack(const std::uint8_t* source, std::size_t length, std::uint16_t destination, Model_Page& page) {
    std::uint8_t attribute = 0;
    std::uint16_t row_start = destination;
    std::uint16_t position = destination;
    auto put = [&](std::uint8_t character) {
        page.Value[position] = character;
        page.Written[position] = true;
        // The attribute byte follows in linear memory: at offset FFFFh it
        // falls past the segment, where the machine has no memory.
        if (position != 0xFFFF) {
            page.Value[position + 1] = attribute;
            page.Written[position + 1] = true;
        }
        position = static_cast<std::uint16_t>(position + 2);
    };
    std::size_t i = 0;
    while (i < length) {
        const std::uint8_t b = source[i++];
        if (b <= 15) {
            attribute = static_cast<std::uint8_t>((attribute & 0xF0) | b);
        } else if (b <= 23) {
            attribute = static_cast<std::uint8_t>((attribute & 0x0F) | ((b - 16) << 4));
        } else if (b == 24) {
            row_start = static_cast<std::uint16_t>(row_start + 160);
            position = row_start;
        } else if (b == 25) {
            if (i + 1 > length) break;  // the operand is not there: nothing drawn
            for (int k = 0; k <= source[i]; ++k) put(' ');
            i += 1;
        } else if (b == 26) {
            if (i + 2 > length) break;
            for (int k = 0; k <= source[i]; ++k) put(source[i + 1]);
            i += 2;
        } else {
            put(b);
        }
    }
}

// Emulated memory as the checks read it: the vector table, and B000:0000 to
// BFFF:000F, both text windows. (Past the colour window the machine has no
// memory; a write there is dropped by the machine, not the decoder.)
struct Memory_Image {
    std::vector<std::uint8_t> Vectors = std::vector<std::uint8_t>(0x400);
    std::vector<std::uint8_t> Windows = std::vector<std::uint8_t>(0x10000);
};

Memory_Image Snapshot() {
    Memory_Image m;
    pc::Move_From_Memory(0x0000, 0x0000, m.Vectors.data(), m.Vectors.size());
    pc::Move_From_Memory(pc::Mono_Segment, 0x0000, m.Windows.data(), m.Windows.size());
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size - 2 > 0xFFFF) return 0;
    const auto destination = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    const std::size_t length = size - 2;
    const std::unique_ptr<std::uint8_t[]> packed(new std::uint8_t[length == 0 ? 1 : length]);
    std::memcpy(packed.get(), data + 2, length);

    static fuzz::Recording_Backend backend;
    pc::Start_Machine(backend, pc::Adapter::VGA);
    // A started machine's memory is always the same: read it once.
    static const Memory_Image before = Snapshot();
    static Model_Page model;
    model.Written.fill(false);
    Model_Unpack(packed.get(), length, destination, model);

    Unpack_Screen(packed.get(), pc::Colour_Segment, destination, static_cast<std::uint16_t>(length));

    const Memory_Image after = Snapshot();
    fuzz::Check(after.Vectors == before.Vectors, "the picture changed the interrupt vector table");
    for (std::size_t i = 0; i < 0x8000; ++i)
        fuzz::Check(after.Windows[i] == before.Windows[i], "the picture changed the monochrome window");
    for (std::size_t o = 0; o < 0x8000; ++o) {
        const std::uint8_t expected = model.Written[o] ? model.Value[o] : before.Windows[0x8000 + o];
        fuzz::Check(after.Windows[0x8000 + o] == expected, "a colour window byte is not what the picture makes it");
    }
    return 0;
}
