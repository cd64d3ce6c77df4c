// The real mkstrings --show in a pseudo-terminal, read back cell by cell by
// a terminal emulator (libvterm): the colours a caller sees, the codes shown
// dim as they are written, and no colour where the user or the terminal
// wants none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mkstrings/mkstrings.h"
#include "testing/pty_session.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::Pty_Run;
using testing_support::Vterm_Screen;

// The environment a case starts from: whatever the test runner has, with
// the colour settings cleared (an empty NO_COLOR is no NO_COLOR) unless the
// case sets them (the first of two entries of a name is the one read).
std::vector<std::string> Terminal(std::string term, std::vector<std::string> more = {}) {
    std::vector<std::string> env = more;
    env.insert(env.end(), {"TERM=" + term, "NO_COLOR=", "COLORTERM=", "BRACKWIN_COLOURS="});
    return env;
}

// A stretch of a shown prompt: its text (UTF-8) and the PC colour it must
// be in, as the board would show it.
struct Stretch {
    std::u32string Text;
    int Pc_Colour;
};

// The palette index that libvterm reports for a PC colour in the
// 16-colour mode (the PC's blue is the terminal's colour 4, its red 1).
int Terminal_Index(int pc) {
    constexpr int Ansi_Of_Pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return Ansi_Of_Pc[pc & 7] + (pc & 8);
}

// The row, from the column after "NNN  ", holds these stretches in their
// colours on black, and nothing after them in any colour.
void Expect_Row(const Vterm_Screen& screen, int row, const std::vector<Stretch>& stretches) {
    int column = 6;
    for (const Stretch& s : stretches) {
        for (const char32_t c : s.Text) {
            const Vterm_Screen::Cell cell = screen.At(column, row);
            EXPECT_EQ(cell.Glyph, c) << "row " << row << ", column " << column;
            EXPECT_EQ(cell.Fg, Terminal_Index(s.Pc_Colour)) << "row " << row << ", column " << column;
            EXPECT_EQ(cell.Bg, 0) << "row " << row << ", column " << column;
            ++column;
        }
    }
    const Vterm_Screen::Cell after = screen.At(column, row);
    EXPECT_EQ(after.Glyph, U' ') << "row " << row;
    EXPECT_EQ(after.Fg, -1) << "row " << row << ": the colours were not put back";
}

class Prompt_Show : public ::testing::Test {
protected:
    void SetUp() override {
        Build_Prompt_Table();
        std::string bytes;
        for (std::size_t k = 1; k <= Prompt_Count; ++k)
            bytes.append(reinterpret_cast<const char*>(&PromptTable[k]), sizeof(PromptRecord));
        testing_support::Write_File("STRINGS.DAT", bytes);
    }
    testing_support::Temp_Dir dir;
};

// Prompts 1, 27 and 159 of the defaults: |08 and |15 as dark grey and white,
// |B1 and |B0 and the colour code of no text-mode colour (|34) shown as
// written, dim, and the two-letter codes too.
TEST_F(Prompt_Show, ColourCodesAreColoursAndOtherCodesAreShownDim) {
    Pty_Run run(testing_support::Program_Path("mkstrings"), 80, 25, Terminal("xterm-256color"), false,
                {"--show", "1", "27", "159"});
    ASSERT_TRUE(run.Started()) << run.Start_Error();
    ASSERT_EQ(run.Wait_Exit_Code(), 0);
    const Vterm_Screen& s = run.Screen();
    EXPECT_EQ(run.Row_Utf8(1).substr(0, 5), "  1  ");
    EXPECT_EQ(s.At(3, 1).Fg, Terminal_Index(7)) << "the number in the PC's light grey";
    Expect_Row(s, 1, {{U"■ ", 8}, {U"Connect ", 15}, {U"(", 8}, {U"|BR", 8}, {U")", 8}});
    Expect_Row(s, 2,
               {{U"■", 15}, {U"■", 7}, {U"■", 8}, {U"|B1", 8}, {U"▌ ", 9}, {U"Stroke Me! ", 15}, {U"▐", 9},
                {U"|B0", 8}, {U"■", 8}, {U"■", 7}, {U"■", 15}});
    Expect_Row(s, 3,
               {{U"F", 5}, {U"i", 13}, {U"le ", 15}, {U"L", 5}, {U"i", 13}, {U"st ∙ ", 15}, {U"|AN", 8}, {U" ", 13},
                {U"∙ ", 15}, {U"(", 5}, {U"?", 13}, {U"/", 5}, {U"|34", 8}, {U"Help", 5}, {U"): ", 5}});
    EXPECT_EQ(run.Row_Utf8(2).substr(0, 5), " 27  ");
    EXPECT_EQ(run.Row_Utf8(3).substr(0, 5), "159  ");
}

// NO_COLOR, and terminals that show no colour: the prompt as it is written,
// codes and all, in the terminal's own colours.
TEST_F(Prompt_Show, NoColourWhereTheUserOrTheTerminalHasNone) {
    const std::vector<std::string> cases[] = {
        Terminal("xterm-256color", {"NO_COLOR=1"}),
        Terminal("dumb"),
        Terminal("vt100"),  // terminfo: no colours
    };
    for (const std::vector<std::string>& env : cases) {
        SCOPED_TRACE(env.front() + " " + env.back());
        Pty_Run run(testing_support::Program_Path("mkstrings"), 80, 25, env, false, {"--show", "27"});
        ASSERT_TRUE(run.Started()) << run.Start_Error();
        ASSERT_EQ(run.Wait_Exit_Code(), 0);
        EXPECT_EQ(run.Row_Utf8(1), " 27  |15■|07■|08■|B1|09▌ |15Stroke Me! |09▐|B0|08■|07■|15■");
        for (int column = 1; column <= 60; ++column) {
            EXPECT_EQ(run.Screen().At(column, 1).Fg, -1) << column;
            EXPECT_EQ(run.Screen().At(column, 1).Bg, -1) << column;
        }
        EXPECT_EQ(run.Output().find('\x1b'), std::string::npos) << "an escape sequence was sent";
    }
}

}  // namespace
