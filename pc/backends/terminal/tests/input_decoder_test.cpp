// Terminal bytes → keyboard BIOS pairs, per terminal family, and the key code
// that the toolkit's Read_Key makes of each pair.
#include "pc/backends/terminal/input_decoder.h"
#include "console/keys.h"
#include "pc/backends/terminal/terminfo.h"
#include "pc/backends/terminal/tests/escaped_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pc::term {
namespace {

// The key code Read_Key returns for a BIOS pair (-1: the key gives no code).
int Read_Key_Code(std::uint8_t character, std::uint8_t scan) {
    if (character != 0) return character;
    const std::uint8_t code = console::Extended_Code(scan);
    return code != 0 ? code : -1;
}

// Raw input bytes as readable text, for failure messages.
std::string Printable(const std::string& bytes) {
    return testing_support::Escaped(bytes, testing_support::High_Bytes::Escaped);
}

std::vector<Input_Event> Decode_As(Family family, const std::string& bytes, std::uint8_t erase = 0x7F) {
    Decoder d;
    d.Term_Family = family;
    d.Erase_Character = erase;
    std::vector<Input_Event> out;
    Decode(d, bytes, out);
    Decode_Timeout(d, out);
    return out;
}

// Key codes of the key events, in order.
std::vector<int> Codes(const std::vector<Input_Event>& events) {
    std::vector<int> codes;
    for (const Input_Event& e : events)
        if (e.What == Input_Event::Kind::Key) codes.push_back(Read_Key_Code(e.Character, e.Scan));
    return codes;
}

struct Key_Case {
    const char* Bytes;
    int Code;  // the Read_Key code; -1: a keystroke that Read_Key drops
};

void Expect_Codes(Family family, const std::vector<Key_Case>& cases) {
    for (const Key_Case& k : cases) {
        const std::vector<Input_Event> events = Decode_As(family, k.Bytes);
        ASSERT_EQ(events.size(), 1u) << "bytes " << Printable(k.Bytes);
        EXPECT_EQ(Codes(events), std::vector<int>{k.Code}) << "bytes " << Printable(k.Bytes);
    }
}

// What xterm and its kin send (VTE, kitty and alacritty in their legacy
// mode, iTerm2, Windows Terminal), and tmux and screen, which speak the same.
TEST(Decoder, Xterm_Family_Keys) {
    Expect_Codes(Family::Xterm, {
        {"\r", 13}, {"\x1b", 27}, {"a", 97}, {"\t", 9}, {"\x7f", 8},
        {"\x1b[A", 200}, {"\x1b[B", 208}, {"\x1b[C", 205}, {"\x1b[D", 203},
        {"\x1bOA", 200}, {"\x1bOB", 208}, {"\x1bOC", 205}, {"\x1bOD", 203},
        {"\x1b[H", 199}, {"\x1b[F", 207}, {"\x1bOH", 199}, {"\x1bOF", 207},
        {"\x1b[1~", 199}, {"\x1b[4~", 207}, {"\x1b[7~", 199}, {"\x1b[8~", 207},
        {"\x1b[5~", 201}, {"\x1b[6~", 209}, {"\x1b[2~", 210}, {"\x1b[3~", 211},
        {"\x1bOP", 187}, {"\x1bOQ", 188}, {"\x1bOR", 189}, {"\x1bOS", 190},
        {"\x1b[15~", 191}, {"\x1b[17~", 192}, {"\x1b[18~", 193}, {"\x1b[19~", 194},
        {"\x1b[20~", 195}, {"\x1b[21~", 196}, {"\x1b[23~", 139}, {"\x1b[24~", 140},
        // Shift, Ctrl, Alt with the function keys
        {"\x1b[1;2P", 212}, {"\x1b[1;2S", 215}, {"\x1b[15;2~", 216}, {"\x1b[21;2~", 221},
        {"\x1b[23;2~", 141}, {"\x1b[24;2~", 142},
        {"\x1b[1;5P", 222}, {"\x1b[21;5~", 231}, {"\x1b[23;5~", 143}, {"\x1b[24;5~", 144},
        {"\x1b[1;3P", 232}, {"\x1b[21;3~", 241}, {"\x1b[23;3~", 145}, {"\x1b[24;3~", 146},
        {"\x1b[1;9P", 232},               // Meta counts as Alt
        {"\x1b[1;7P", 232},               // Ctrl-Alt: Alt wins
        {"\x1bO5P", 222}, {"\x1bO2Q", 213},  // SS3 with a modifier
        {"\x1b[2P", 212}, {"\x1b[5Q", 223},  // old xterm: modifier as the only parameter
        // Ctrl with the cursor keys
        {"\x1b[1;5D", 243}, {"\x1b[1;5C", 244}, {"\x1b[1;5F", 245}, {"\x1b[6;5~", 246},
        {"\x1b[1;5H", 247}, {"\x1b[5;5~", 138},
        {"\x1b[1;5A", -1}, {"\x1b[1;5B", -1},  // Ctrl-Up/Down exist but have no code
        {"\x1b[1;2A", 200}, {"\x1b[1;2D", 203},  // Shift-arrows are the arrows
        {"\x1b[Z", 143},
        // Alt with letters, digits, minus and equals (Esc prefix)
        {"\x1bq", 144}, {"\x1bp", 153}, {"\x1b" "a", 158}, {"\x1b" "d", 160}, {"\x1bl", 166},
        {"\x1bz", 172}, {"\x1bm", 178}, {"\x1b" "A", 158},
        {"\x1b" "1", 248}, {"\x1b" "8", 255}, {"\x1b" "9", 134}, {"\x1b" "0", 135},
        {"\x1b-", 136}, {"\x1b=", 137},
        {"\x1b\x7f", -1},  // Alt-Backspace: a key outside the table
        {"\x1b\x1b", -1},  // Alt-Esc
        // modifyOtherKeys and the progressive keyboard protocol
        {"\x1b[27;3;97~", 158}, {"\x1b[27u", 27}, {"\x1b[97;3u", 158}, {"\x1b[97;5u", 1},
        {"\x1b[13u", 13}, {"\x1b[9;2u", 143},
    });
}

// The key-code table's runs of Alt keys, row by row of the keyboard, and the
// function keys with each modifier, as xterm sends them.
TEST(Decoder, Alt_Rows_And_Function_Key_Ranges) {
    struct Run {
        std::string Keys;
        int First_Code;
    };
    const Run runs[] = {{"qwertyuiop", 144}, {"asdfghjkl", 158}, {"zxcvbnm", 172}, {"12345678", 248}, {"90-=", 134}};
    for (const Run& r : runs)
        for (std::size_t i = 0; i < r.Keys.size(); ++i)
            EXPECT_EQ(Codes(Decode(std::string("\x1b") + r.Keys[i])), std::vector<int>{r.First_Code + int(i)})
                << "Alt-" << r.Keys[i];
    const char* tilde[] = {"11", "12", "13", "14", "15", "17", "18", "19", "20", "21"};  // F1..F10 as CSI n ~
    const struct {
        const char* Modifier;
        int First_Code;
    } mods[] = {{"", 187}, {";2", 212}, {";5", 222}, {";3", 232}};
    for (const auto& m : mods)
        for (int i = 0; i < 10; ++i) {
            const std::string bytes = std::string("\x1b[") + tilde[i] + m.Modifier + "~";
            EXPECT_EQ(Codes(Decode_As(Family::Xterm, bytes)), std::vector<int>{m.First_Code + i}) << Printable(bytes);
        }
}

TEST(Decoder, Rxvt_Family_Keys) {
    Expect_Codes(Family::Rxvt, {
        {"\x1b[11~", 187}, {"\x1b[12~", 188}, {"\x1b[13~", 189}, {"\x1b[14~", 190},
        {"\x1b[7~", 199}, {"\x1b[8~", 207},
        {"\x1b[23~", 139},                     // F11 (Shift-F1 sends the same bytes)
        {"\x1b[25~", 214}, {"\x1b[34~", 221},  // Shift-F3 .. Shift-F10
        {"\x1b[23$", 141}, {"\x1b[24$", 142},  // Shift-F11, Shift-F12
        {"\x1b[11^", 222}, {"\x1b[21^", 231}, {"\x1b[23^", 143}, {"\x1b[24^", 144},
        {"\x1b[5^", 138}, {"\x1b[6^", 246}, {"\x1b[7^", 247}, {"\x1b[8^", 245},
        {"\x1b[3$", 211}, {"\x1b[2@", -1},  // Shift-Del is Del; Ctrl-Shift-Ins has no code
        {"\x1bOd", 243}, {"\x1bOc", 244}, {"\x1b[d", 203}, {"\x1b[a", 200},
        {"\x1b\x1b[11~", 232}, {"\x1b\x1b[D", -1},  // Alt by Esc prefix: Alt-F1, Alt-Left
    });
}

TEST(Decoder, Linux_Console_Keys) {
    Expect_Codes(Family::Linux, {
        {"\x1b[[A", 187}, {"\x1b[[B", 188}, {"\x1b[[C", 189}, {"\x1b[[D", 190}, {"\x1b[[E", 191},
        {"\x1b[17~", 192}, {"\x1b[21~", 196}, {"\x1b[23~", 139}, {"\x1b[24~", 140},
        {"\x1b[25~", 212}, {"\x1b[26~", 213}, {"\x1b[28~", 214}, {"\x1b[34~", 219},  // Shift-F1..F8
        {"\x1b[1~", 199}, {"\x1b[4~", 207}, {"\x1b[A", 200},
    });
}

TEST(Decoder, Putty_Keys) {
    Expect_Codes(Family::Putty, {
        {"\x1b[11~", 187}, {"\x1b[14~", 190}, {"\x1b[1~", 199}, {"\x1b[4~", 207},
        {"\x1b[D", 203}, {"\x1bOD", 243}, {"\x1bOC", 244},  // Ctrl-arrows in the SS3 form
        {"\x1b[25~", 214},
        {"\x1b\x1b[11~", 232},
    });
}

TEST(Decoder, Control_Bytes_And_Backspace) {
    // Backspace as DEL or as BS gives character 8; the scan code follows the tty's erase character.
    const std::vector<Input_Event> del = Decode_As(Family::Xterm, "\x7f");
    const std::vector<Input_Event> bs_vt220 = Decode_As(Family::Xterm, "\x08", 0x08);
    const std::vector<Input_Event> ctrl_h = Decode_As(Family::Xterm, "\x08", 0x7F);
    ASSERT_EQ(del.size(), 1u);
    ASSERT_EQ(bs_vt220.size(), 1u);
    ASSERT_EQ(ctrl_h.size(), 1u);
    EXPECT_EQ(del[0].Character, 8);
    EXPECT_EQ(del[0].Scan, 0x0E);
    EXPECT_EQ(bs_vt220[0].Character, 8);
    EXPECT_EQ(bs_vt220[0].Scan, 0x0E);
    EXPECT_EQ(ctrl_h[0].Character, 8);
    EXPECT_EQ(ctrl_h[0].Scan, 0x23);
    // Ctrl letters keep their character and carry the letter's scan code.
    const std::vector<Input_Event> ctrl_y = Decode_As(Family::Xterm, "\x19");
    ASSERT_EQ(ctrl_y.size(), 1u);
    EXPECT_EQ(ctrl_y[0].Character, 0x19);
    EXPECT_EQ(ctrl_y[0].Scan, 0x15);
    // Ctrl-Space / Ctrl-@ is the extended key 03h, dropped by Read_Key.
    EXPECT_EQ(Codes(Decode_As(Family::Xterm, std::string(1, '\0'))), std::vector<int>{-1});
}

TEST(Decoder, Bios_Pairs_Of_Typed_Characters) {
    const std::vector<Input_Event> events = Decode("aA1 \r\x1b");
    const std::vector<std::pair<int, int>> expected = {{'a', 0x1E}, {'A', 0x1E}, {'1', 0x02},
                                                       {' ', 0x39}, {13, 0x1C},  {27, 0x01}};
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].Character, expected[i].first) << i;
        EXPECT_EQ(events[i].Scan, expected[i].second) << i;
    }
}

TEST(Decoder, Esc_Waits_For_A_Continuation) {
    Decoder d;
    std::vector<Input_Event> out;
    Decode(d, "\x1b", out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(Decoder_Waiting(d));
    Decode(d, "[", out);
    EXPECT_TRUE(out.empty());
    Decode(d, "A", out);  // the sequence came in three reads: still one Up
    EXPECT_EQ(Codes(out), std::vector<int>{200});
    EXPECT_FALSE(Decoder_Waiting(d));

    out.clear();
    Decode(d, "\x1b", out);
    Decode_Timeout(d, out);  // nothing followed in time: the Esc key
    EXPECT_EQ(Codes(out), std::vector<int>{27});
    EXPECT_FALSE(Decoder_Waiting(d));

    // A cut-off sequence is dropped whole at the timeout, nothing leaks.
    out.clear();
    Decode(d, "\x1b[1;5", out);
    Decode_Timeout(d, out);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(Decoder_Waiting(d));

    // Esc and one character alone are Alt with that character.
    out.clear();
    Decode(d, "\x1bO", out);
    Decode_Timeout(d, out);
    EXPECT_EQ(Codes(out), std::vector<int>{152});  // Alt-O
}

// Events as short text: "k27" a key and its Read_Key code, "m10,5" a mouse
// report at column 10, row 5, "w-1" a wheel step up (+1 down), "r" any
// answer of the terminal.
std::vector<std::string> Kinds(const std::vector<Input_Event>& events) {
    std::vector<std::string> out;
    for (const Input_Event& e : events) {
        switch (e.What) {
            case Input_Event::Kind::Key: out.push_back("k" + std::to_string(Read_Key_Code(e.Character, e.Scan))); break;
            case Input_Event::Kind::Mouse:
                out.push_back("m" + std::to_string(e.Column) + "," + std::to_string(e.Row));
                break;
            case Input_Event::Kind::Wheel: out.push_back("w" + std::to_string(e.Value)); break;
            default: out.push_back("r"); break;
        }
    }
    return out;
}

// Reads fed one after the other, the wait over at the end.
std::vector<Input_Event> Decode_Reads(const std::vector<std::string>& reads, Decoder d = {}) {
    std::vector<Input_Event> out;
    for (const std::string& r : reads) Decode(d, r, out);
    Decode_Timeout(d, out);
    return out;
}

// No terminal puts an Esc before a mouse report or an answer: an Esc that
// comes just before one, in the same read or the next, is the Esc key.
TEST(Decoder, Esc_Before_A_Mouse_Report_Is_The_Esc_Key) {
    struct Case {
        std::vector<std::string> Reads;
        std::vector<std::string> Events;
    };
    const std::vector<Case> cases = {
        {{"\x1b\x1b[<35;10;5M"}, {"k27", "m10,5"}},
        {{"\x1b", "\x1b[<35;10;5M"}, {"k27", "m10,5"}},          // the report in the next read
        {{"\x1b", "\x1b[<35;1", "0;5M"}, {"k27", "m10,5"}},       // and itself cut
        {{"\x1b\x1b[<64;10;5M"}, {"k27", "w-1"}},                 // a wheel report
        {{"\x1b\x1b[M #!"}, {"k27", "m3,1"}},                     // the X10 form
        {{"\x1b\x1b[?1u"}, {"k27", "r"}},                         // answers
        {{"\x1b\x1bP1$r2 q\x1b\\"}, {"k27", "r"}},
        {{"\x1b\x1b]11;rgb:0/0/0\x07x"}, {"k27", "k120"}},
        // A hand resting on the mouse: reports every few milliseconds, Esc between them.
        {{"\x1b[<35;1;1M\x1b", "\x1b[<35;2;1M\x1b", "\x1b[<35;3;1M"}, {"m1,1", "k27", "m2,1", "k27", "m3,1"}},
        // Alt with a key is still Alt.
        {{"\x1b\x1b[11~"}, {"k232"}},
        {{"\x1b\x1b[D"}, {"k-1"}},
    };
    for (const Case& c : cases) {
        std::string all;
        for (const std::string& r : c.Reads) all += Printable(r) + " | ";
        EXPECT_EQ(Kinds(Decode_Reads(c.Reads)), c.Events) << all;
    }
}

// A lone Esc waits only the short Esc wait; a sequence already begun waits
// for its end up to a bound of its own (Decoder_Wait tells which), its tail
// completing it whenever it comes before the bound, and at the bound it is
// dropped whole, never typed.
TEST(Decoder, A_Begun_Sequence_Waits_For_Its_End) {
    struct Case {
        const char* Bytes;
        Wait Expected;
    };
    const Case waits[] = {
        {"", Wait::None},           {"a", Wait::None},          {"\x1b", Wait::Esc},
        {"\x1b\x1b", Wait::Esc},  {"\x1b[", Wait::Sequence}, {"\x1bO", Wait::Sequence},
        {"\x1bP", Wait::Sequence}, {"\x1b]", Wait::Sequence}, {"\x1b[<35;41", Wait::Sequence},
        {"\x1b\x1b[1;", Wait::Sequence}, {"\xe2\x96", Wait::Sequence}, {"\x1b[200~\x1b[20", Wait::Sequence},
    };
    for (const Case& w : waits) {
        Decoder d;
        std::vector<Input_Event> out;
        Decode(d, w.Bytes, out);
        EXPECT_EQ(Decoder_Wait(d), w.Expected) << Printable(w.Bytes);
        EXPECT_EQ(Decoder_Waiting(d), w.Expected != Wait::None) << Printable(w.Bytes);
    }

    // Tails that come late, before the bound: one event each.
    EXPECT_EQ(Kinds(Decode_Reads({"\x1b[<35;41", ";12M"})), std::vector<std::string>{"m41,12"});
    EXPECT_EQ(Kinds(Decode_Reads({"\x1b[", "B"})), std::vector<std::string>{"k208"});
    EXPECT_EQ(Kinds(Decode_Reads({"\x1b", "[", "2", "1", "~"})), std::vector<std::string>{"k196"});
    EXPECT_EQ(Kinds(Decode_Reads({"\x1bO", "P"})), std::vector<std::string>{"k187"});
    EXPECT_EQ(Kinds(Decode_Reads({"\xe2\x96", "\x91"})), std::vector<std::string>{"k176"});

    // At the bound: dropped whole. Only an introducer alone is the key the
    // terminal sends for it (Alt-O); the tail that comes later is new input.
    struct Dropped {
        const char* Bytes;
        std::vector<std::string> Events;
    };
    const Dropped dropped[] = {
        {"\x1b[<35;41", {}}, {"\x1b[1;5", {}}, {"\x1bO5", {}}, {"\x1b\x1b[1;", {}},
        {"\x1b]11;rgb:0", {}}, {"\xe2\x96", {}}, {"\x1bO", {"k152"}}, {"\x1bP", {"k153"}},
    };
    for (const Dropped& c : dropped) {
        Decoder d;
        std::vector<Input_Event> out;
        Decode(d, c.Bytes, out);
        Decode_Timeout(d, out);
        EXPECT_EQ(Kinds(out), c.Events) << Printable(c.Bytes);
        EXPECT_FALSE(Decoder_Waiting(d)) << Printable(c.Bytes);
    }

    // A string too long to keep whose end never comes is skipped until the
    // bound, then what follows is input again.
    Decoder d;
    std::vector<Input_Event> out;
    Decode(d, "\x1bP1$r" + std::string(600, 'q'), out);
    EXPECT_EQ(Decoder_Wait(d), Wait::Sequence);
    Decode_Timeout(d, out);
    Decode(d, "x", out);
    EXPECT_EQ(Kinds(out), std::vector<std::string>{"k120"});
}

// The caller times each wait from its start: a new wait is one that begins
// when nothing was pending or after what was pending ended.
TEST(Decoder, Each_Wait_Is_Counted_Once) {
    Decoder d;
    std::vector<Input_Event> out;
    Decode(d, "\x1b", out);
    EXPECT_EQ(d.Waits_Begun, 1u);
    Decode(d, "[<3", out);  // the same sequence goes on: the same wait
    Decode(d, "5;1", out);
    EXPECT_EQ(d.Waits_Begun, 1u);
    Decode(d, ";1M\x1b[", out);  // ends, and the next one begins
    EXPECT_EQ(d.Waits_Begun, 2u);
    Decode(d, "Aq", out);  // ends, nothing pending
    EXPECT_EQ(d.Waits_Begun, 2u);
    EXPECT_FALSE(Decoder_Waiting(d));
    Decode(d, "\xc3", out);
    EXPECT_EQ(d.Waits_Begun, 3u);
    EXPECT_EQ(Kinds(out), (std::vector<std::string>{"m1,1", "k200", "k113"}));
}

// Typed characters and extended keys stay apart: a character comes as
// (character, scan 0), an extended key as (0, scan), whatever the numbers.
TEST(Decoder, High_Characters_Stay_Characters) {
    struct Case {
        const char* Bytes;
        int Character, Scan;
    };
    const Case cases[] = {
        {"\xc3\xa4", 0x84, 0},      // ä: the code of the right button, as a character
        {"\xe2\x94\x80", 0xC4, 0},  // ─: F10's code
        {"\xc3\xa1", 0xA0, 0},      // á: Alt-D's
        {"\xe2\x95\x9f", 0xC7, 0},  // ╟: Home's
        {"\x1b[21~", 0, 0x44},       // F10 itself
        {"\x1b[H", 0, 0x47},
        {"\x1b" "d", 0, 0x20},        // Alt-D
    };
    for (const Case& c : cases) {
        const std::vector<Input_Event> events = Decode(c.Bytes);
        ASSERT_EQ(events.size(), 1u) << Printable(c.Bytes);
        EXPECT_EQ(events[0].Character, c.Character) << Printable(c.Bytes);
        EXPECT_EQ(events[0].Scan, c.Scan) << Printable(c.Bytes);
    }
}

// In a Latin-1 or Latin-9 locale a typed byte is a character of that set:
// code page 437's byte where it has the character, else nothing; never a
// meta key. In another set that is not UTF-8, only UTF-8 characters are read.
TEST(Decoder, Bytes_In_The_Locale_Character_Set) {
    struct Case {
        Charset Set;
        std::string Bytes;
        std::vector<int> Codes;
    };
    const std::vector<Case> cases = {
        {Charset::Latin1, "\xe9", {0x82}},                 // é
        {Charset::Latin1, "\xe1", {0xA0}},                 // á, not Alt-A
        {Charset::Latin1, "\xc4\xdf\xbd\xf1", {0x8E, 0xE1, 0xAB, 0xA4}},  // Ä ß ½ ñ
        {Charset::Latin1, "\xa4x", {'x'}},                 // ¤ has no byte in code page 437
        {Charset::Latin1, "\x85\x9f", {}},                // C1 controls
        {Charset::Latin1, "\x1b\xe9", {}},                // Alt-é: no such PC key
        {Charset::Latin1, "\x1b[200~\xe9\xe1\x1b[201~", {0x82, 0xA0}},  // pasted
        {Charset::Latin9, "\xe9", {0x82}},
        {Charset::Latin9, "\xa4", {}},                     // €
        {Charset::Latin9, "\xbd", {}},                     // œ (½ in Latin-1)
        {Charset::Latin9, "\xbc\xfc", {0x81}},            // Œ, then ü
        {Charset::Ascii, "\xe9x", {'x'}},                  // no character of the set, no meta
        {Charset::Ascii, "\xe1", {}},
        {Charset::Ascii, "\xc3\xa9", {0x82}},             // a UTF-8 terminal behind the C locale
        {Charset::Utf8, "\xe1", {158}},                    // in UTF-8: 8-bit meta, as before
    };
    for (const Case& c : cases) {
        Decoder d;
        d.Input_Charset = c.Set;
        EXPECT_EQ(Codes(Decode_Reads({c.Bytes}, d)), c.Codes)
            << Printable(c.Bytes) << " in set " << static_cast<int>(c.Set);
    }
}

TEST(Decoder, Esc_Then_Keys_In_One_Read) {
    EXPECT_EQ(Codes(Decode("\x1b[A\x1b[B\x1bOPx")), (std::vector<int>{200, 208, 187, 'x'}));
    EXPECT_EQ(Codes(Decode("\x1b\x1b\x1b")), (std::vector<int>{-1, 27}));  // Alt-Esc, then Esc
}

TEST(Decoder, Utf8_Input) {
    struct Case {
        const char* Bytes;
        std::vector<int> Codes;
    };
    const std::vector<Case> cases = {
        {"\xc3\xa9", {0x82}},               // é
        {"\xc3\x9f", {0xE1}},               // ß
        {"\xe2\x96\x91", {0xB0}},           // ░
        {"\xe2\x82\xac", {}},               // € has no code page 437 byte: dropped
        {"\xf0\x9f\x98\x80z", {'z'}},       // an emoji: dropped, the next key stays
        {"\xc3", {174}},                    // a lone lead byte: 8-bit meta, Alt-C
        {"\xe1", {158}},                  // 8-bit meta a: Alt-A
        {"\xe2\x96", {}},                   // cut-off character: dropped at the timeout
        {"\xed\xa0\x80x", {'x'}},           // an encoded surrogate is no character
        {"\xc3\xa9\xa9x", {0x82, 'x'}},    // é and a stray continuation byte after it
        {"\xe2\x28\xa1", {176, '('}},      // 8-bit meta Alt-B, '(', a stray continuation byte
    };
    for (const Case& c : cases) EXPECT_EQ(Codes(Decode(c.Bytes)), c.Codes) << Printable(c.Bytes);
}

TEST(Decoder, Bracketed_Paste_Arrives_As_Typed_Characters) {
    const std::string paste = "\x1b[200~ab\r\nc\td\xc3\xa9\x1b[A\x07\x1b[201~x";
    EXPECT_EQ(Codes(Decode(paste)), (std::vector<int>{'a', 'b', 13, 'c', 9, 'd', 0x82, '[', 'A', 'x'}));
    // A byte that starts no character is dropped from a paste, not taken as a meta key.
    EXPECT_EQ(Codes(Decode("\x1b[200~\xe4x\xc3\x1b[201~")), (std::vector<int>{'x'}));
    // The end marker split across reads.
    Decoder d;
    std::vector<Input_Event> out;
    Decode(d, "\x1b[200~q\x1b[20", out);
    Decode(d, "1~\x1b[B", out);
    EXPECT_EQ(Codes(out), (std::vector<int>{'q', 208}));
}

TEST(Decoder, Mouse_Reports) {
    Decoder d;
    std::vector<Input_Event> out;
    Decode(d, "\x1b[<35;10;5M", out);  // motion, no button
    Decode(d, "\x1b[<0;11;5M", out);   // left press
    Decode(d, "\x1b[<32;12;6M", out);  // drag with left
    Decode(d, "\x1b[<2;12;6M", out);   // right press
    Decode(d, "\x1b[<0;12;6m", out);   // left release
    Decode(d, "\x1b[<2;12;6m", out);   // right release
    Decode(d, "\x1b[<64;12;7M", out);  // wheel up
    Decode(d, "\x1b[<65;13;7M", out);  // wheel down
    Decode(d, "\x1b[<69;13;8M", out);  // wheel down with Shift
    Decode(d, "\x1b[<64;12;7m", out);  // a wheel "release": nothing
    Decode(d, "\x1b[<66;12;7M", out);  // sideways: nothing
    Decode(d, "\x1b[<128;12;7M", out); // an extra button: nothing
    Decode(d, "\x1b[M #!", out);       // X10 form: left press at 3,1
    Decode(d, "\x1b[M##!", out);       // X10 release
    Decode(d, "\x1b[Ma$!", out);       // X10 wheel down at 4,1
    using Kind = Input_Event::Kind;
    struct Want {
        Kind What;
        int Column, Row, Buttons, Value;
    };
    const std::vector<Want> want = {
        {Kind::Mouse, 10, 5, 0, 0}, {Kind::Mouse, 11, 5, 1, 0}, {Kind::Mouse, 12, 6, 1, 0},
        {Kind::Mouse, 12, 6, 3, 0}, {Kind::Mouse, 12, 6, 2, 0}, {Kind::Mouse, 12, 6, 0, 0},
        {Kind::Wheel, 12, 7, 0, -1}, {Kind::Wheel, 13, 7, 0, 1}, {Kind::Wheel, 13, 8, 0, 1},
        {Kind::Mouse, 3, 1, 1, 0},  {Kind::Mouse, 3, 1, 0, 0},  {Kind::Wheel, 4, 1, 0, 1},
    };
    ASSERT_EQ(out.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(out[i].What, want[i].What) << i;
        EXPECT_EQ(out[i].Column, want[i].Column) << i;
        EXPECT_EQ(out[i].Row, want[i].Row) << i;
        EXPECT_EQ(out[i].Buttons, want[i].Buttons) << i;
        EXPECT_EQ(out[i].Value, want[i].Value) << i;
    }
}

TEST(Decoder, Terminal_Answers) {
    Decoder d;
    d.Expect_Cursor_Report = true;
    std::vector<Input_Event> out;
    Decode(d, "\x1b[3;1R\x1b[?2026;2$y\x1b[?1u\x1bP1$r2 q\x1b\\", out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].What, Input_Event::Kind::Cursor_Report);
    EXPECT_EQ(out[0].Row, 3);
    EXPECT_EQ(out[0].Column, 1);
    EXPECT_EQ(out[1].What, Input_Event::Kind::Mode_Report);
    EXPECT_EQ(out[1].Value, 2026);
    EXPECT_EQ(out[1].Column, 2);
    EXPECT_EQ(out[2].What, Input_Event::Kind::Keyboard_Flags);
    EXPECT_EQ(out[2].Value, 1);
    EXPECT_EQ(out[3].What, Input_Event::Kind::Cursor_Style);
    EXPECT_EQ(out[3].Value, 2);
    // Not awaiting a cursor report, the same bytes are xterm's Ctrl-F3.
    EXPECT_EQ(Codes(Decode("\x1b[1;5R")), std::vector<int>{224});
}

TEST(Decoder, Garbage_Is_Dropped_Whole) {
    struct Case {
        std::string Bytes;
        std::vector<int> Codes;
    };
    const std::vector<Case> cases = {
        {"\x1b[99~x", {'x'}},                        // unknown numbered key
        {"\x1b[1;5Yx", {'x'}},                       // unknown final
        {"\x1b[I\x1b[Ox", {'x'}},                    // focus reports
        {"\x1b[>0;276;0cx", {'x'}},                  // device attributes answer
        {"\x1b[12\x1b[A", {200}},                    // broken off by a new sequence
        {"\x1b[1;\x01x", {1, 'x'}},                  // broken off by a control byte
        {"\x1b[" + std::string(100, '1') + "~x", {'x'}},  // too long: still dropped whole
        {"\x1bP1$r" + std::string(1000, 'q') + "\x1b\\z", {'z'}},  // too-long string skipped to its end
        {"\x1b[201~y", {'y'}},                       // a stray paste end
        {"\x1b[<0;0;0Mw", {'w'}},                    // mouse report outside the screen
    };
    for (const Case& c : cases) EXPECT_EQ(Codes(Decode(c.Bytes)), c.Codes) << Printable(c.Bytes);
}

TEST(Decoder, Any_Input_Ends_And_Stays_Bounded) {
    // A deterministic stream of pseudo-random bytes, fed in odd-sized reads:
    // the decoder finishes, and what it keeps pending never grows past one sequence.
    std::uint32_t x = 12345;
    std::string bytes;
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245u + 12345u;
        const std::uint8_t b = static_cast<std::uint8_t>(x >> 16);
        bytes += static_cast<char>((b & 7) == 0 ? 0x1B : (b & 15) == 1 ? '[' : b);
    }
    Decoder d;
    std::vector<Input_Event> out;
    std::size_t at = 0, step = 1;
    while (at < bytes.size()) {
        const std::size_t n = std::min(step, bytes.size() - at);
        Decode(d, std::string_view(bytes).substr(at, n), out);
        EXPECT_LE(d.Pending.size(), Max_String_Sequence + 1);
        at += n;
        step = step * 7 % 61 + 1;
    }
    Decode_Timeout(d, out);
    EXPECT_FALSE(Decoder_Waiting(d));
    EXPECT_GT(out.size(), 0u);
}

TEST(Decoder, Terminfo_Sequences_Come_First) {
    Decoder d;
    d.Extra.push_back({"\x1b[99~", Named_Key::F5, 0});         // an odd terminal's F5
    d.Extra.push_back({"\x1b\t", Named_Key::Tab, Mod_Shift});  // the Linux console's back tab, not Alt-Tab
    std::vector<Input_Event> out;
    Decode(d, "\x1b[99~\x1b\t\x1b[A", out);
    EXPECT_EQ(Codes(out), (std::vector<int>{191, 143, 200}));
    // Except PuTTY's application-mode arrows: there SS3 arrows are Ctrl-arrows.
    Decoder putty;
    putty.Term_Family = Family::Putty;
    putty.Extra.push_back({"\x1bOD", Named_Key::Left, 0});
    out.clear();
    Decode(putty, "\x1bOD", out);
    EXPECT_EQ(Codes(out), std::vector<int>{243});
}

// What terminfo says each terminal sends for its unmodified keys: decoded
// with the entry's keys installed (as the backend installs them) and without
// (the built-in forms alone), each gives the key terminfo names, for every
// entry installed here.
TEST(Decoder, Builtin_Forms_Cover_Terminfo_Keys) {
    int entries = 0;
    for (const char* term : {"xterm-256color", "xterm", "screen", "tmux-256color", "rxvt-unicode-256color", "rxvt",
                             "linux", "vt220", "putty"}) {
        const Terminfo_Facts facts = Read_Terminfo(term);
        if (!facts.Found) continue;
        ++entries;
        for (const Extra_Sequence& k : facts.Keys) {
            // PuTTY's terminfo lists the application-mode arrows, which this
            // backend never asks for; in PuTTY's normal mode that form is Ctrl.
            if (std::string(term) == "putty" && k.Key >= Named_Key::Up && k.Key <= Named_Key::Right) continue;
            const Bios_Key want = Bios_For_Key(k.Key, k.Modifiers);
            Decoder with;
            with.Term_Family = Family_For_Term(term);
            with.Extra = facts.Keys;
            std::vector<Input_Event> got;
            Decode(with, k.Bytes, got);
            Decode_Timeout(with, got);
            ASSERT_EQ(got.size(), 1u) << term << " " << Printable(k.Bytes);
            EXPECT_EQ(got[0].Scan, want.Scan) << term << " " << Printable(k.Bytes);
            EXPECT_EQ(got[0].Character, want.Character) << term << " " << Printable(k.Bytes);
            // The Linux console's back tab (Esc Tab) is Alt-Tab to the built-in forms.
            if (k.Bytes == "\x1b\t") continue;
            const std::vector<Input_Event> builtin = Decode_As(Family_For_Term(term), k.Bytes);
            ASSERT_EQ(builtin.size(), 1u) << term << " " << Printable(k.Bytes);
            EXPECT_EQ(builtin[0].Scan, want.Scan) << term << " built-in " << Printable(k.Bytes);
        }
    }
    EXPECT_GT(entries, 0) << "no terminfo entry found";
}

TEST(Decoder, Family_From_Term) {
    EXPECT_EQ(Family_For_Term("xterm-256color"), Family::Xterm);
    EXPECT_EQ(Family_For_Term("tmux-256color"), Family::Xterm);
    EXPECT_EQ(Family_For_Term("screen"), Family::Xterm);
    EXPECT_EQ(Family_For_Term("rxvt-unicode-256color"), Family::Rxvt);
    EXPECT_EQ(Family_For_Term("linux"), Family::Linux);
    EXPECT_EQ(Family_For_Term("putty-256color"), Family::Putty);
}

}  // namespace
}  // namespace pc::term
