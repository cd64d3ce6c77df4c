// `mkstrings --show`: a prompt as a caller sees it, in the board's colours.
// Pure: the stretches of one line, which pc::Write_Coloured_Ln shows.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/crt.h"

namespace mkstrings {

// The colour of a prompt's text before its first colour code: light grey on
// black, the PC's own.
constexpr std::uint8_t Plain_Colour = 0x07;
// The colour of a code that is shown as it is written: dark grey on black.
constexpr std::uint8_t Code_Colour = 0x08;

// The prompt (code page 437) in stretches of one colour each: a colour code
// |00 to |15 sets the colour of the text after it (foreground 0 to 15 on
// black) and shows nothing; every other code of the prompt language (|34,
// |B1, |CR and the other two-character codes after |, |@, $ and ^ before a
// letter, a final @) shows as it is written, in Code_Colour. The stretches
// look into `prompt`.
std::vector<pc::Coloured_Stretch> Prompt_Stretches(std::string_view prompt);

}  // namespace mkstrings
