#include "pc/backends/terminal/input_decoder.h"

#include <array>

#include "pc/cp437.h"

namespace pc::term {

namespace {

constexpr char Esc = '\x1b';

enum class Status { Done, Need_More };

struct Step {
    Status What = Status::Done;
    std::size_t Consumed = 0;
};

Step Done(std::size_t n) { return {Status::Done, n}; }
Step Need_More() { return {Status::Need_More, 0}; }

std::uint8_t U8(char c) { return static_cast<std::uint8_t>(c); }

void Emit(std::vector<Input_Event>& out, Bios_Key key) {
    if (!key.Exists()) return;
    Input_Event e;
    e.What = Input_Event::Kind::Key;
    e.Character = key.Character;
    e.Scan = key.Scan;
    out.push_back(e);
}

// xterm's modifier parameter (1 + bits) → our modifier bits. Meta counts as Alt;
// Caps Lock and Num Lock (the progressive protocol's 64 and 128) are ignored.
unsigned Modifiers_From_Parameter(int p) {
    if (p < 2) return 0;
    const unsigned m = static_cast<unsigned>(p - 1);
    return (m & 7u) | ((m & 8u) ? Mod_Alt : 0u);
}

struct Csi_Params {
    char Marker = 0;          // '<', '=', '>' or '?' before the parameters
    std::vector<int> Values;  // main values; an empty field is 0
    std::vector<int> Sub;     // the first sub-parameter (after ':') of each field, -1 none
    std::string Intermediates;
    char Final = 0;

    int At(std::size_t i, int fallback = 0) const { return i < Values.size() ? Values[i] : fallback; }
};

Csi_Params Split_Params(std::string_view params) {
    Csi_Params p;
    if (!params.empty() && params[0] >= '<' && params[0] <= '?') {
        p.Marker = params[0];
        params.remove_prefix(1);
    }
    if (params.empty()) return p;
    int value = 0, sub = -1;
    bool in_sub = false, sub_started = false;
    auto finish = [&] {
        p.Values.push_back(value);
        p.Sub.push_back(sub);
        value = 0;
        sub = -1;
        in_sub = false;
        sub_started = false;
    };
    for (char c : params) {
        if (c == ';') {
            finish();
        } else if (c == ':') {
            if (!in_sub) {
                in_sub = true;
            } else {
                sub_started = true;  // later sub-parameters are not looked at
            }
        } else if (c >= '0' && c <= '9') {
            if (in_sub) {
                if (!sub_started) sub = (sub < 0 ? 0 : sub) * 10 + (c - '0');
                if (sub > 0x10FFFF) sub = 0x10FFFF;
            } else {
                value = value * 10 + (c - '0');
                if (value > 0x10FFFF) value = 0x10FFFF;
            }
        }
    }
    finish();
    return p;
}

// A key named by its Unicode code point, as the progressive keyboard protocol
// (CSI code ; mods u) and xterm's modifyOtherKeys (CSI 27 ; mods ; code ~)
// send it.
void Emit_Code_Point(std::vector<Input_Event>& out, int code, unsigned mods) {
    switch (code) {
        case 27: Emit(out, Bios_For_Key(Named_Key::Escape, mods)); return;
        case 13: Emit(out, Bios_For_Key(Named_Key::Enter, mods)); return;
        case 9: Emit(out, Bios_For_Key(Named_Key::Tab, mods)); return;
        case 8: case 127: Emit(out, Bios_For_Key(Named_Key::Backspace, mods)); return;
        default: break;
    }
    if (code >= 0 && code < 0x80) {
        Emit(out, Bios_For_Character(static_cast<std::uint8_t>(code), mods));
        return;
    }
    if (mods & (Mod_Alt | Mod_Ctrl)) return;  // no PC key is Alt or Ctrl with a non-ASCII character
    const int b = Unicode_To_Cp437(static_cast<char32_t>(code));
    if (b >= 0x80) Emit(out, {static_cast<std::uint8_t>(b), 0});
}

// The numbered keys of CSI n ~ (and rxvt's n ^, n $, n @).
bool Tilde_Key(Family family, int n, Named_Key& key, unsigned& mods) {
    mods = 0;
    switch (n) {
        case 1: key = Named_Key::Home; return true;
        case 2: key = Named_Key::Insert; return true;
        case 3: key = Named_Key::Delete; return true;
        case 4: key = Named_Key::End; return true;
        case 5: key = Named_Key::Page_Up; return true;
        case 6: key = Named_Key::Page_Down; return true;
        case 7: key = Named_Key::Home; return true;
        case 8: key = Named_Key::End; return true;
        case 11: key = Named_Key::F1; return true;
        case 12: key = Named_Key::F2; return true;
        case 13: key = Named_Key::F3; return true;
        case 14: key = Named_Key::F4; return true;
        case 15: key = Named_Key::F5; return true;
        case 17: key = Named_Key::F6; return true;
        case 18: key = Named_Key::F7; return true;
        case 19: key = Named_Key::F8; return true;
        case 20: key = Named_Key::F9; return true;
        case 21: key = Named_Key::F10; return true;
        // rxvt and PuTTY send Shift-F1/F2 as these same bytes; F11/F12 it is.
        case 23: key = Named_Key::F11; return true;
        case 24: key = Named_Key::F12; return true;
        default: break;
    }
    // The vt220 range F13 to F20: shifted function keys, counted from Shift-F1
    // on the Linux console and from Shift-F3 on rxvt, PuTTY and the rest.
    static constexpr std::array<int, 8> Numbers = {25, 26, 28, 29, 31, 32, 33, 34};
    for (std::size_t i = 0; i < Numbers.size(); ++i) {
        if (Numbers[i] != n) continue;
        const std::size_t first = family == Family::Linux ? 0 : 2;
        key = static_cast<Named_Key>(static_cast<std::size_t>(Named_Key::F1) + first + i);
        mods = Mod_Shift;
        return true;
    }
    return false;
}

bool Letter_Key(char final, Named_Key& key) {
    switch (final) {
        case 'A': key = Named_Key::Up; return true;
        case 'B': key = Named_Key::Down; return true;
        case 'C': key = Named_Key::Right; return true;
        case 'D': key = Named_Key::Left; return true;
        case 'H': key = Named_Key::Home; return true;
        case 'F': key = Named_Key::End; return true;
        case 'E': key = Named_Key::Centre; return true;
        case 'P': key = Named_Key::F1; return true;
        case 'Q': key = Named_Key::F2; return true;
        case 'R': key = Named_Key::F3; return true;
        case 'S': key = Named_Key::F4; return true;
        default: return false;
    }
}

// Modifier of a letter-final key: CSI 1;5D, and the old form CSI 5D / SS3 5P.
unsigned Letter_Modifiers(const Csi_Params& p) {
    if (p.Values.size() >= 2) return Modifiers_From_Parameter(p.Values[1]);
    if (p.Values.size() == 1) return Modifiers_From_Parameter(p.Values[0]);
    return 0;
}

struct Context {
    Decoder& D;
    std::vector<Input_Event>& Out;
    bool At_End;  // no more bytes will come for what is pending
};

Step Parse(Context& c, std::string_view s, unsigned extra);

void Emit_Mouse(Context& c, int column, int row) {
    Input_Event e;
    e.What = Input_Event::Kind::Mouse;
    e.Column = column;
    e.Row = row;
    e.Buttons = c.D.Buttons;
    c.Out.push_back(e);
}

// Buttons 64 and 65 of a report: the wheel turned up or down, one step. The
// extra buttons (66 and 67: sideways, 128 and up) no PC mouse has.
void Emit_Wheel(Context& c, int b, int column, int row) {
    if ((b & ~3) != 64 || (b & 3) > 1) return;
    Input_Event e;
    e.What = Input_Event::Kind::Wheel;
    e.Column = column;
    e.Row = row;
    e.Buttons = c.D.Buttons;
    e.Value = (b & 3) == 0 ? -1 : 1;
    c.Out.push_back(e);
}

std::uint8_t Button_Bit(int low_bits) {
    switch (low_bits) {
        case 0: return 1;  // left
        case 1: return 4;  // middle
        case 2: return 2;  // right
        default: return 0;
    }
}

// SGR mouse report: CSI < b ; x ; y M (press or motion) / m (release).
void Sgr_Mouse(Context& c, const Csi_Params& p) {
    if (p.Values.size() < 3) return;
    const int b = p.Values[0], x = p.Values[1], y = p.Values[2];
    if (x < 1 || y < 1) return;
    if (b & 128) return;  // the extra buttons 8 to 11 (back, forward): no PC mouse has them
    if (b & 64) {
        // Modifier bits (4 Shift, 8 Alt, 16 Ctrl) make no difference to a PC mouse.
        if (p.Final == 'M') Emit_Wheel(c, b & ~28, x, y);
        return;
    }
    const std::uint8_t bit = Button_Bit(b & 3);
    if (b & 32) {
        // Motion. With no button reported held, none is (a release may have
        // happened outside the window).
        if ((b & 3) == 3) c.D.Buttons = 0;
    } else if (p.Final == 'M') {
        c.D.Buttons = static_cast<std::uint8_t>(c.D.Buttons | bit);
    } else {
        c.D.Buttons = static_cast<std::uint8_t>(c.D.Buttons & ~bit);
    }
    Emit_Mouse(c, x, y);
}

// The old X10 / normal form: CSI M, then three bytes of value + 32.
void X10_Mouse(Context& c, std::uint8_t cb, std::uint8_t cx, std::uint8_t cy) {
    if (cb < 32 || cx < 33 || cy < 33) return;
    const int b = cb - 32;
    if (b & 128) return;
    if (b & 64) {
        Emit_Wheel(c, b & ~28, cx - 32, cy - 32);
        return;
    }
    if (!(b & 32)) {
        if ((b & 3) == 3) {
            c.D.Buttons = 0;  // release: this form does not say which button
        } else {
            c.D.Buttons = static_cast<std::uint8_t>(c.D.Buttons | Button_Bit(b & 3));
        }
    }
    Emit_Mouse(c, cx - 32, cy - 32);
}

void Interpret_Csi(Context& c, const Csi_Params& p, unsigned extra) {
    if (p.Marker == '?') {
        Input_Event e;
        if (p.Final == 'u' && p.Intermediates.empty()) {
            e.What = Input_Event::Kind::Keyboard_Flags;
            e.Value = p.At(0);
            c.Out.push_back(e);
        } else if (p.Final == 'y' && p.Intermediates == "$") {
            e.What = Input_Event::Kind::Mode_Report;
            e.Value = p.At(0);
            e.Column = p.At(1);
            c.Out.push_back(e);
        } else if (p.Final == 'R' && p.Values.size() >= 2) {
            e.What = Input_Event::Kind::Cursor_Report;
            e.Row = p.At(0);
            e.Column = p.At(1);
            c.Out.push_back(e);
        }
        return;
    }
    if (p.Marker == '<') {
        if ((p.Final == 'M' || p.Final == 'm') && p.Intermediates.empty()) Sgr_Mouse(c, p);
        return;
    }
    if (p.Marker != 0) return;  // device attribute answers and the like

    if (!p.Intermediates.empty()) return;

    const char f = p.Final;
    if (f == '~' || f == '^' || f == '$' || f == '@') {
        const int n = p.At(0);
        if (f == '~' && n == 27 && p.Values.size() >= 3) {  // modifyOtherKeys
            Emit_Code_Point(c.Out, p.Values[2], Modifiers_From_Parameter(p.Values[1]) | extra);
            return;
        }
        if (f == '~' && n == 200) {
            c.D.In_Paste = true;
            c.D.Paste_Last_Cr = false;
            return;
        }
        Named_Key key{};
        unsigned mods = 0;
        if (!Tilde_Key(c.D.Term_Family, n, key, mods)) return;
        if (f == '~') mods |= Modifiers_From_Parameter(p.At(1));
        if (f == '^') mods |= Mod_Ctrl;
        if (f == '$') mods |= Mod_Shift;
        if (f == '@') mods |= Mod_Ctrl | Mod_Shift;
        Emit(c.Out, Bios_For_Key(key, mods | extra));
        return;
    }
    if (f == 'R' && c.D.Expect_Cursor_Report && p.Values.size() == 2) {
        Input_Event e;
        e.What = Input_Event::Kind::Cursor_Report;
        e.Row = p.Values[0];
        e.Column = p.Values[1];
        c.Out.push_back(e);
        return;
    }
    Named_Key key{};
    if (Letter_Key(f, key)) {
        Emit(c.Out, Bios_For_Key(key, Letter_Modifiers(p) | extra));
        return;
    }
    switch (f) {
        case 'a': Emit(c.Out, Bios_For_Key(Named_Key::Up, Mod_Shift | extra)); return;  // rxvt
        case 'b': Emit(c.Out, Bios_For_Key(Named_Key::Down, Mod_Shift | extra)); return;
        case 'c': Emit(c.Out, Bios_For_Key(Named_Key::Right, Mod_Shift | extra)); return;
        case 'd': Emit(c.Out, Bios_For_Key(Named_Key::Left, Mod_Shift | extra)); return;
        case 'Z': Emit(c.Out, Bios_For_Key(Named_Key::Tab, Mod_Shift | Letter_Modifiers(p) | extra)); return;
        case 'u':
            if (!p.Values.empty()) Emit_Code_Point(c.Out, p.Values[0], Modifiers_From_Parameter(p.At(1)) | extra);
            return;
        default: return;  // focus reports and everything else: dropped
    }
}

bool Is_Csi_Parameter(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool Is_Intermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool Is_Final(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// ESC and the introducer alone, once its wait is over: the terminal's Alt
// key of that character.
Step Introducer_Alone(Context& c, char introducer, unsigned extra) {
    Emit(c.Out, Bios_For_Character(U8(introducer), Mod_Alt | extra));
    return Done(2);
}

// s starts with ESC [.
Step Parse_Csi(Context& c, std::string_view s, unsigned extra) {
    if (s.size() < 3) return c.At_End ? Introducer_Alone(c, '[', extra) : Need_More();
    const std::uint8_t first = U8(s[2]);
    if (first == '[') {  // Linux console F1 to F5: ESC [ [ A .. E
        if (s.size() < 4) return c.At_End ? Done(s.size()) : Need_More();
        const std::uint8_t k = U8(s[3]);
        if (k >= 'A' && k <= 'E')
            Emit(c.Out, Bios_For_Key(static_cast<Named_Key>(static_cast<int>(Named_Key::F1) + (k - 'A')), extra));
        return Done(Is_Final(k) ? 4 : 3);
    }
    if (first == 'M') {  // X10 mouse: three raw bytes follow
        if (s.size() < 6) return c.At_End ? Done(s.size()) : Need_More();
        X10_Mouse(c, U8(s[3]), U8(s[4]), U8(s[5]));
        return Done(6);
    }
    std::size_t j = 2;
    while (j < s.size() && Is_Csi_Parameter(U8(s[j]))) ++j;
    const std::size_t params_end = j;
    const bool private_params = params_end > 2 && (s[2] == '?' || s[2] == '>' || s[2] == '<' || s[2] == '=');
    bool rxvt_dollar = false;
    while (j < s.size() && Is_Intermediate(U8(s[j]))) {
        // rxvt ends Shift-key sequences with '$' (ESC [ 3 $); an answer to
        // DECRQM has it as an intermediate before 'y' (ESC [ ? 2026 ; 2 $ y).
        if (s[j] == '$' && !private_params) {
            rxvt_dollar = true;
            break;
        }
        ++j;
    }
    if (j >= Max_Sequence) {  // garbage: drop it up to its final byte, however long
        c.D.Skipping_Csi = true;
        return Done(j);
    }
    if (j >= s.size()) {
        if (c.At_End) return Done(s.size());
        return Need_More();
    }
    const std::uint8_t final = U8(s[j]);
    if (!rxvt_dollar && !Is_Final(final)) return Done(j);  // broken off: drop it, go on from that byte
    Csi_Params p = Split_Params(s.substr(2, params_end - 2));
    p.Intermediates = std::string(s.substr(params_end, j - params_end));
    p.Final = static_cast<char>(final);
    Interpret_Csi(c, p, extra);
    return Done(j + 1);
}

// s starts with ESC O.
Step Parse_Ss3(Context& c, std::string_view s, unsigned extra) {
    if (s.size() < 3) return c.At_End ? Introducer_Alone(c, 'O', extra) : Need_More();
    std::size_t j = 2;
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
    if (j >= Max_Sequence) {  // garbage: drop it up to its final byte, however it was cut into reads
        c.D.Skipping_Csi = true;
        return Done(j);
    }
    if (j >= s.size()) return c.At_End ? Done(s.size()) : Need_More();
    const char f = s[j];
    if (!Is_Final(U8(f))) return Done(j);
    const Csi_Params p = Split_Params(s.substr(2, j - 2));
    unsigned mods = p.Values.empty() ? 0 : Modifiers_From_Parameter(p.Values.back());
    Named_Key key{};
    if (Letter_Key(f, key)) {
        // PuTTY in its normal cursor mode sends Ctrl-arrows in the SS3 form.
        if (c.D.Term_Family == Family::Putty && f >= 'A' && f <= 'D' && mods == 0) mods = Mod_Ctrl;
        Emit(c.Out, Bios_For_Key(key, mods | extra));
        return Done(j + 1);
    }
    switch (f) {
        case 'a': Emit(c.Out, Bios_For_Key(Named_Key::Up, Mod_Ctrl | extra)); break;  // rxvt
        case 'b': Emit(c.Out, Bios_For_Key(Named_Key::Down, Mod_Ctrl | extra)); break;
        case 'c': Emit(c.Out, Bios_For_Key(Named_Key::Right, Mod_Ctrl | extra)); break;
        case 'd': Emit(c.Out, Bios_For_Key(Named_Key::Left, Mod_Ctrl | extra)); break;
        case 'M': Emit(c.Out, Bios_For_Key(Named_Key::Enter, mods | extra)); break;  // keypad Enter
        default: {
            // The application keypad: ESC O p .. y are the digits, and the operators.
            static constexpr std::string_view From = "jklmnopqrstuvwxyX";
            static constexpr std::string_view To = "*+,-./0123456789=";
            const std::size_t at = From.find(f);
            if (at != std::string_view::npos) Emit(c.Out, Bios_For_Character(U8(To[at]), mods | extra));
            break;
        }
    }
    return Done(j + 1);
}

// Esc before a key: that key with Alt (meta sends escape).
Step Alt_Prefixed(Context& c, std::string_view s, unsigned extra) {
    const Step inner = Parse(c, s.substr(1), Mod_Alt | extra);
    return inner.What == Status::Need_More ? inner : Done(1 + inner.Consumed);
}

// A string sequence (ESC P, ESC ]) up to its end, BEL or ST.
struct String_Scan {
    Step At;
    bool Complete = false;  // Body holds the whole string
    std::string_view Body;
};

String_Scan Scan_String(Context& c, std::string_view s) {
    for (std::size_t j = 2; j < s.size(); ++j) {
        const bool bel = s[j] == '\x07';
        if (s[j] == Esc) {
            if (j + 1 >= s.size()) break;  // the next byte tells whether it ends the string
            // An Esc that does not end the string breaks it off: the string is
            // dropped and the Esc starts what follows, as when it was skipped.
            if (s[j + 1] != '\\') return {Done(j), false, {}};
        }
        const bool st = s[j] == Esc;
        if (!bel && !st) continue;
        const std::size_t end = j + (st ? 2 : 1);
        // A string whose end lies beyond what is kept is dropped unread,
        // whether it came in one read or was skipped across several.
        if (end - 1 > Max_String_Sequence) return {Done(end), false, {}};
        return {Done(end), true, s.substr(2, j - 2)};
    }
    if (s.size() > Max_String_Sequence) {
        c.D.Skipping_String = true;
        return {Done(s.back() == Esc ? s.size() - 1 : s.size()), false, {}};
    }
    return {c.At_End ? Done(s.size()) : Need_More(), false, {}};
}

// s starts with ESC P: a device control string, the answer to DECRQSS.
Step Parse_Dcs(Context& c, std::string_view s, unsigned extra) {
    if (s.size() < 3) return c.At_End ? Introducer_Alone(c, 'P', extra) : Need_More();
    if (s[2] != '0' && s[2] != '1') return Alt_Prefixed(c, s, extra);  // no answer of ours: Alt-P and what follows
    const String_Scan scan = Scan_String(c, s);
    const std::string_view body = scan.Body;
    // "1$r<n> q": the cursor style in force.
    if (scan.Complete && body.size() >= 5 && body.substr(0, 3) == "1$r" && body.substr(body.size() - 2) == " q") {
        const Csi_Params p = Split_Params(body.substr(3, body.size() - 5));
        Input_Event e;
        e.What = Input_Event::Kind::Cursor_Style;
        e.Value = p.At(0);
        c.Out.push_back(e);
    }
    return scan.At;
}

// s starts with ESC ]: an operating system command, which a terminal sends
// only as an answer ("ESC ] 11 ; rgb:... ST"); none is asked for, all are dropped.
Step Parse_Osc(Context& c, std::string_view s, unsigned extra) {
    if (s.size() < 3) return c.At_End ? Introducer_Alone(c, ']', extra) : Need_More();
    if (s[2] < '0' || s[2] > '9') return Alt_Prefixed(c, s, extra);  // Alt-] and what follows
    return Scan_String(c, s).At;
}

// Whether s (from an Esc on) starts a mouse report or an answer of the
// terminal, which no terminal sends with an Esc prefix.
bool Starts_Report(std::string_view s) {
    if (s.size() < 3 || s[0] != Esc) return false;
    const char kind = s[1], first = s[2];
    if (kind == '[') return first == '<' || first == 'M' || first == '?';
    if (kind == 'P') return first == '0' || first == '1';
    if (kind == ']') return first >= '0' && first <= '9';
    return false;
}

Step Parse_Escape_Builtin(Context& c, std::string_view s, unsigned extra);

bool Is_Arrow(Named_Key k) {
    return k == Named_Key::Up || k == Named_Key::Down || k == Named_Key::Left || k == Named_Key::Right;
}

// Terminfo's sequences for the unmodified keys are the terminal's own word
// and come first. PuTTY's entry lists the application-mode arrows, a mode
// this backend never asks for; in PuTTY's normal mode those bytes are the
// Ctrl-arrows, so there the built-in form decides.
Step Parse_Escape(Context& c, std::string_view s, unsigned extra) {
    const Extra_Sequence* best = nullptr;
    for (const Extra_Sequence& x : c.D.Extra) {
        if (x.Bytes.size() < 2 || s.substr(0, x.Bytes.size()) != x.Bytes) continue;
        if (c.D.Term_Family == Family::Putty && Is_Arrow(x.Key)) continue;
        if (!best || x.Bytes.size() > best->Bytes.size()) best = &x;
    }
    if (!best) return Parse_Escape_Builtin(c, s, extra);
    Emit(c.Out, Bios_For_Key(best->Key, best->Modifiers | extra));
    return Done(best->Bytes.size());
}

Step Parse_Escape_Builtin(Context& c, std::string_view s, unsigned extra) {
    if (s.size() < 2) {
        if (!c.At_End) return Need_More();
        Emit(c.Out, Bios_For_Key(Named_Key::Escape, extra));
        return Done(1);
    }
    switch (s[1]) {
        case '[': return Parse_Csi(c, s, extra);
        case 'O': return Parse_Ss3(c, s, extra);
        case 'P': return Parse_Dcs(c, s, extra);
        case ']': return Parse_Osc(c, s, extra);
        case Esc:
            // Esc Esc Esc: the first two are Alt-Esc. And an Esc before a
            // mouse report or an answer is the Esc key: the hand on the mouse
            // must not swallow it.
            if ((extra & Mod_Alt) || Starts_Report(s.substr(1))) {
                Emit(c.Out, Bios_For_Key(Named_Key::Escape, extra));
                return Done(1);
            }
            break;
        default: break;
    }
    return Alt_Prefixed(c, s, extra);
}

// Bytes of a UTF-8 character from its lead byte (0: not a lead byte).
std::size_t Utf8_Length(std::uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

// Whether byte i (1-based within the character) may follow the lead byte.
bool Utf8_Follows(std::uint8_t lead, std::size_t i, std::uint8_t b) {
    if (b < 0x80 || b > 0xBF) return false;
    if (i != 1) return true;
    if (lead == 0xE0) return b >= 0xA0;  // no overlong forms
    if (lead == 0xED) return b <= 0x9F;  // no surrogates
    if (lead == 0xF0) return b >= 0x90;
    if (lead == 0xF4) return b <= 0x8F;
    return true;
}

// A byte C0h or above that starts no UTF-8 character: a key with 8-bit meta
// (Alt sets bit 7), as a terminal not asked to send Esc prefixes may send it.
void Emit_Meta(Context& c, std::uint8_t b, unsigned extra) {
    const std::uint8_t low = b & 0x7F;
    if (low >= 0x20 && low < 0x7F) Emit(c.Out, Bios_For_Character(low, Mod_Alt | extra));
}

bool Is_Continuation(std::uint8_t b) { return b >= 0x80 && b <= 0xBF; }

// The bytes from `from` on that are continuation bytes: the rest of a
// malformed character, dropped with it.
std::size_t Skip_Continuations(std::string_view s, std::size_t from) {
    while (from < s.size() && Is_Continuation(U8(s[from]))) ++from;
    return from;
}

// One UTF-8 character at the start of s.
struct Utf8_Scan {
    enum class Result { Character, Need_More, Lone_Lead, Malformed } What = Result::Malformed;
    char32_t Code_Point = 0;
    std::size_t Length = 0;  // bytes of the character, or of the malformed run to drop
};

Utf8_Scan Scan_Utf8(std::string_view s, bool at_end) {
    Utf8_Scan r;
    const std::uint8_t lead = U8(s[0]);
    const std::size_t n = Utf8_Length(lead);
    if (n == 0) {
        r.What = Is_Continuation(lead) ? Utf8_Scan::Result::Malformed : Utf8_Scan::Result::Lone_Lead;
        r.Length = 1;
        return r;
    }
    char32_t cp = lead & (0xFF >> (n + 1));
    for (std::size_t i = 1; i < n; ++i) {
        if (i >= s.size()) {
            if (!at_end) {
                r.What = Utf8_Scan::Result::Need_More;
                return r;
            }
            r.What = i == 1 ? Utf8_Scan::Result::Lone_Lead : Utf8_Scan::Result::Malformed;
            r.Length = s.size();
            return r;
        }
        const std::uint8_t b = U8(s[i]);
        if (!Utf8_Follows(lead, i, b)) {
            if (i == 1 && !Is_Continuation(b)) {  // the lead byte stood alone
                r.What = Utf8_Scan::Result::Lone_Lead;
                r.Length = 1;
            } else {
                r.What = Utf8_Scan::Result::Malformed;  // dropped whole
                r.Length = Skip_Continuations(s, i);
            }
            return r;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    r.What = Utf8_Scan::Result::Character;
    r.Code_Point = cp;
    r.Length = n;
    return r;
}

// A byte 80h or above: typed text in the locale's character set. In
// Latin-1 and Latin-9 each byte is a character. Otherwise it is UTF-8, and in
// a UTF-8 locale a byte C0h and up that starts no character is a key with
// 8-bit meta (pasted text has no meta keys; in another set such a byte is a
// character that cannot be read); a stray continuation byte is noise.
Step Parse_High(Context& c, std::string_view s, unsigned extra, bool pasted) {
    const Charset set = c.D.Input_Charset;
    if (set == Charset::Latin1 || set == Charset::Latin9) {
        Emit_Code_Point(c.Out, static_cast<int>(Latin_Character(set, U8(s[0]))), extra);
        return Done(1);
    }
    const Utf8_Scan u = Scan_Utf8(s, c.At_End);
    switch (u.What) {
        case Utf8_Scan::Result::Need_More: return Need_More();
        case Utf8_Scan::Result::Character: Emit_Code_Point(c.Out, static_cast<int>(u.Code_Point), extra); break;
        case Utf8_Scan::Result::Lone_Lead:
            if (set == Charset::Utf8 && !pasted) Emit_Meta(c, U8(s[0]), extra);
            break;
        case Utf8_Scan::Result::Malformed: break;
    }
    return Done(u.Length);
}

Step Parse(Context& c, std::string_view s, unsigned extra) {
    if (s.empty()) return Need_More();
    const std::uint8_t b = U8(s[0]);
    if (b == 0x1B) return Parse_Escape(c, s, extra);
    if (b >= 0x80) return Parse_High(c, s, extra, false);
    switch (b) {
        case 0x08:
            // Which of BS and DEL the Backspace key sends, the tty's erase
            // character says; the other is Ctrl-H (character 8 all the same).
            if (c.D.Erase_Character == 0x08 || (extra & Mod_Alt)) {
                Emit(c.Out, Bios_For_Key(Named_Key::Backspace, extra));
            } else {
                Emit(c.Out, Bios_For_Character('h', Mod_Ctrl | extra));
            }
            return Done(1);
        case 0x7F: Emit(c.Out, Bios_For_Key(Named_Key::Backspace, extra)); return Done(1);
        case 0x09: Emit(c.Out, Bios_For_Key(Named_Key::Tab, extra)); return Done(1);
        case 0x0D: Emit(c.Out, Bios_For_Key(Named_Key::Enter, extra)); return Done(1);
        default: Emit(c.Out, Bios_For_Character(b, extra)); return Done(1);
    }
}

// Pasted text: characters only. Line ends become Enter, tabs Tab; other
// control bytes and escape sequences inside the paste are dropped.
Step Parse_Paste(Context& c, std::string_view s) {
    static constexpr std::string_view End_Marker = "\x1b[201~";
    const std::uint8_t b = U8(s[0]);
    if (b == 0x1B) {
        if (s.size() >= End_Marker.size() && s.substr(0, End_Marker.size()) == End_Marker) {
            c.D.In_Paste = false;
            return Done(End_Marker.size());
        }
        if (End_Marker.substr(0, s.size()) == s) return c.At_End ? Done(s.size()) : Need_More();
        return Done(1);
    }
    const bool after_cr = c.D.Paste_Last_Cr;
    c.D.Paste_Last_Cr = b == 0x0D;
    if (b == 0x0D || (b == 0x0A && !after_cr)) {
        Emit(c.Out, Bios_For_Key(Named_Key::Enter, 0));
        return Done(1);
    }
    if (b == 0x09) {
        Emit(c.Out, Bios_For_Key(Named_Key::Tab, 0));
        return Done(1);
    }
    if (b < 0x20 || b == 0x7F) return Done(1);
    if (b < 0x80) {
        Emit(c.Out, Bios_For_Character(b, 0));
        return Done(1);
    }
    return Parse_High(c, s, 0, true);
}

// Skips a string sequence too long to keep, up to its terminator.
Step Skip_String(Context& c, std::string_view s) {
    for (std::size_t j = 0; j < s.size(); ++j) {
        if (s[j] == '\x07') {
            c.D.Skipping_String = false;
            return Done(j + 1);
        }
        if (s[j] == Esc) {
            if (j + 1 >= s.size()) return j == 0 ? (c.At_End ? Done(1) : Need_More()) : Done(j);
            c.D.Skipping_String = false;
            return Done(s[j + 1] == '\\' ? j + 2 : j);
        }
    }
    return Done(s.size());
}

// Skips the rest of a too-long control sequence, through its final byte.
Step Skip_Csi(Context& c, std::string_view s) {
    std::size_t j = 0;
    while (j < s.size() && (Is_Csi_Parameter(U8(s[j])) || Is_Intermediate(U8(s[j])))) ++j;
    if (j >= s.size()) return Done(s.size());
    c.D.Skipping_Csi = false;
    return Done(Is_Final(U8(s[j])) ? j + 1 : j);
}

// Returns the bytes of Pending it consumed.
std::size_t Run(Decoder& d, std::vector<Input_Event>& out, bool at_end) {
    Context c{d, out, at_end};
    std::size_t pos = 0;
    const std::string_view all = d.Pending;
    while (pos < all.size()) {
        const std::string_view s = all.substr(pos);
        Step step;
        const bool skipping = d.Skipping_Csi || d.Skipping_String;
        if (d.Skipping_Csi) {
            step = Skip_Csi(c, s);
        } else if (d.Skipping_String) {
            step = Skip_String(c, s);
        } else if (d.In_Paste) {
            step = Parse_Paste(c, s);
        } else {
            step = Parse(c, s, 0);
        }
        if (step.What == Status::Need_More) break;
        // Every step consumes bytes, except the end of a skip, which leaves
        // the byte that ended it to be read anew.
        pos += (step.Consumed == 0 && !skipping) ? 1 : step.Consumed;
    }
    if (at_end) pos = all.size();
    d.Pending.erase(0, pos);
    return pos;
}

}  // namespace

Family Family_For_Term(std::string_view term) {
    auto starts = [&](std::string_view prefix) { return term.substr(0, prefix.size()) == prefix; };
    if (starts("rxvt") || starts("urxvt") || starts("Eterm") || starts("eterm")) return Family::Rxvt;
    if (starts("linux")) return Family::Linux;
    if (starts("putty")) return Family::Putty;
    return Family::Xterm;
}

void Decode(Decoder& decoder, std::string_view bytes, std::vector<Input_Event>& out) {
    // Feed in slices, so that a long read never makes Pending much longer
    // than one sequence.
    constexpr std::size_t Slice = 4096;
    while (!bytes.empty()) {
        const std::size_t n = bytes.size() < Slice ? bytes.size() : Slice;
        const bool was_waiting = Decoder_Waiting(decoder);
        decoder.Pending.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
        // A wait that went on takes nothing off the front; one that ended
        // and left bytes pending has made way for a new one.
        const std::size_t consumed = Run(decoder, out, false);
        if (Decoder_Waiting(decoder) && (!was_waiting || consumed > 0)) ++decoder.Waits_Begun;
    }
}

void Decode_Timeout(Decoder& decoder, std::vector<Input_Event>& out) {
    if (!decoder.Pending.empty()) Run(decoder, out, true);
    // A too-long sequence whose end never came: what follows is input again.
    decoder.Skipping_Csi = false;
    decoder.Skipping_String = false;
}

Wait Decoder_Wait(const Decoder& decoder) {
    if (decoder.Skipping_Csi || decoder.Skipping_String) return Wait::Sequence;
    if (decoder.Pending.empty()) return Wait::None;
    // Esc, or Esc Esc (Alt-Esc, or Esc before a sequence): nothing begun yet.
    if (decoder.Pending.find_first_not_of(Esc) == std::string::npos) return Wait::Esc;
    return Wait::Sequence;
}

bool Decoder_Waiting(const Decoder& decoder) { return Decoder_Wait(decoder) != Wait::None; }

std::vector<Input_Event> Decode(std::string_view bytes) {
    Decoder d;
    std::vector<Input_Event> out;
    Decode(d, bytes, out);
    Decode_Timeout(d, out);
    return out;
}

}  // namespace pc::term
