// Terminal input → PC keystrokes and mouse reports. Pure: bytes in, events
// out, no I/O and no clock. The caller feeds whatever read() returned; a
// sequence cut off at the end of a read stays pending until more bytes come
// or the caller decides that its wait is over (Decode_Timeout): the short Esc
// wait for a lone Esc, a longer bound for a sequence already begun
// (Decoder_Wait says which).
//
// Everything it does not understand is dropped whole; its pending buffer and
// the sequences it collects are bounded, so no input makes it grow or hang.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/backends/terminal/charset.h"
#include "pc/enhanced_keyboard.h"

namespace pc::term {

// Which terminal family's spelling settles the sequences that mean different
// keys on different terminals (F11/Shift-F1, the 25~ to 34~ range, SS3 arrows).
enum class Family : std::uint8_t { Xterm, Rxvt, Linux, Putty };

// TERM → family: rxvt*/urxvt*/Eterm → Rxvt, linux* → Linux, putty* → Putty,
// everything else (xterm*, screen*, tmux*, vte, kitty, alacritty, ...) → Xterm.
Family Family_For_Term(std::string_view term);

struct Input_Event {
    enum class Kind : std::uint8_t {
        Key,              // Character, Scan: one BIOS keystroke
        Mouse,            // Column, Row (1-based cell), Buttons held after this report
        Wheel,            // Column, Row (1-based cell), Value = -1 up (away from the user), +1 down
        Cursor_Report,    // Row, Column: answer to CSI 6n
        Mode_Report,      // Value = mode, Column = state: answer to DECRQM (CSI ? mode $ p)
        Keyboard_Flags,   // Value = flags: the terminal speaks the progressive keyboard protocol
        Cursor_Style,     // Value = DECSCUSR number: answer to DECRQSS for the cursor style
    };
    Kind What = Kind::Key;
    std::uint8_t Character = 0;
    std::uint8_t Scan = 0;
    int Column = 0;
    int Row = 0;
    std::uint8_t Buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
    int Value = 0;

    bool operator==(const Input_Event&) const = default;
};

// An extra key sequence (from terminfo): exact bytes → key.
struct Extra_Sequence {
    std::string Bytes;
    Named_Key Key = Named_Key::F1;
    unsigned Modifiers = 0;
};

struct Decoder {
    Family Term_Family = Family::Xterm;
    // The tty's erase character: which of BS and DEL is the Backspace key.
    std::uint8_t Erase_Character = 0x7F;
    std::vector<Extra_Sequence> Extra;  // terminfo's sequences: taken before the built-in forms
    // Set while the caller awaits an answer to CSI 6n: then CSI row;col R is
    // that answer and not xterm's modified F3.
    bool Expect_Cursor_Report = false;
    // The locale's character set: in UTF-8 a byte C0h or above that starts no
    // character is a key with 8-bit meta; in Latin-1 and Latin-9 every byte
    // is a character; in any other set only UTF-8 characters are read.
    Charset Input_Charset = Charset::Utf8;
    // Counts the waits begun: when it changes, the pending bytes are a new
    // wait, which the caller times from now.
    std::uint32_t Waits_Begun = 0;

    // Internal state.
    std::string Pending;           // bytes of a sequence not yet complete
    bool In_Paste = false;         // between the bracketed-paste markers
    bool Paste_Last_Cr = false;    // pasted CR LF is one Enter
    bool Skipping_String = false;  // a too-long string sequence, skipped to its end
    bool Skipping_Csi = false;     // a too-long control sequence, skipped to its final byte
    std::uint8_t Buttons = 0;      // mouse buttons held, as the reports said
};

// Longest escape sequence collected; a longer one is garbage and dropped.
constexpr std::size_t Max_Sequence = 64;
// Longest string sequence (DCS, OSC, APC) collected before it is dropped.
constexpr std::size_t Max_String_Sequence = 512;

// Feeds bytes; complete events are appended to out.
void Decode(Decoder& decoder, std::string_view bytes, std::vector<Input_Event>& out);
// The wait for what is pending is over: a lone Esc becomes the Esc key, Esc
// and one character an Alt key (ESC [, ESC O, ESC P and ESC ] alone too: the
// terminal's Alt-[, Alt-O, Alt-P, Alt-]); anything else still pending (a
// begun sequence, a partial UTF-8 character, a too-long string being
// skipped) is dropped whole.
void Decode_Timeout(Decoder& decoder, std::vector<Input_Event>& out);

enum class Wait : std::uint8_t {
    None,      // nothing pending
    Esc,       // a lone Esc: the Esc key, unless the rest of a sequence follows at once
    Sequence,  // a sequence already begun, waiting for its end
};
// What the pending bytes wait for.
Wait Decoder_Wait(const Decoder& decoder);
// Whether bytes are pending, waiting for more input or for Decode_Timeout.
bool Decoder_Waiting(const Decoder& decoder);

// One-shot form for tests and fuzzing: xterm family, DEL as erase, all bytes
// fed at once and the Esc wait taken as over at the end.
std::vector<Input_Event> Decode(std::string_view bytes);

}  // namespace pc::term
