/*
 * Splits a prompt into stretches of one colour by scanning it once from left to right.
 * Prompt_Stretches asks Code_Length at each place whether a code begins there, and text gathers
 * until one does. A colour code then changes the running colour, while another code becomes a
 * stretch of its own.
 */
#include "mkstrings/prompt_show.h"

namespace mkstrings {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }
bool Upper_Or_Digit(char c) { return Digit(c) || (c >= 'A' && c <= 'Z'); }
bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The length of the code that begins at `at`, 0 when none does there.
std::size_t Code_Length(std::string_view prompt, std::size_t at) {
    // `at` must lie inside the prompt. Checking `rest` first keeps a cut-off code at the end, such
    // as a last "|1", as plain text.
    const std::size_t rest = prompt.size() - at;
    const char c = prompt[at];
    if (c == '|' && rest >= 3 && Upper_Or_Digit(prompt[at + 1]) && Upper_Or_Digit(prompt[at + 2])) return 3;
    if (c == '|' && rest >= 2 && prompt[at + 1] == '@') return 2;
    if ((c == '$' || c == '^') && rest >= 2 && Letter(prompt[at + 1])) return 2;
    if (c == '@' && rest == 1) return 1;  // a question's final @
    return 0;
}

}  // namespace

std::vector<pc::Coloured_Stretch> Prompt_Stretches(std::string_view prompt) {
    std::vector<pc::Coloured_Stretch> stretches;
    std::uint8_t colour = Plain_Colour;
    std::size_t text_from = 0;
    const auto end_text = [&](std::size_t at) {
        if (at > text_from) stretches.push_back({prompt.substr(text_from, at - text_from), colour});
    };
    for (std::size_t at = 0; at < prompt.size();) {
        const std::size_t length = Code_Length(prompt, at);
        if (length == 0) {
            ++at;
            continue;
        }
        end_text(at);
        const std::string_view code = prompt.substr(at, length);
        // "|12Hi$A" gives "Hi" in colour 12, then "$A" in Code_Colour; 12 stays in force for text
        // after it. |16 fails the limit and is shown.
        if (length == 3 && Digit(code[1]) && Digit(code[2]) && (code[1] - '0') * 10 + (code[2] - '0') <= 15)
            colour = static_cast<std::uint8_t>((code[1] - '0') * 10 + (code[2] - '0'));
        else
            stretches.push_back({code, Code_Colour});
        at += length;
        text_from = at;
    }
    end_text(prompt.size());
    return stretches;
}

}  // namespace mkstrings
