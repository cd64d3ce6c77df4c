// Console output before the program takes the screen: plain UTF-8 lines,
// collected into large pieces, with error lines kept in order.
#include <gtest/gtest.h>

#include <cerrno>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/crt.h"
#include "pc/halt.h"
#include "pc/backends/headless/headless.h"
#include "pc/peek.h"
#include "pc/program.h"

namespace {

// Records every call the console makes on the seam, in order.
struct Recording_Backend final : pc::Backend {
    // Output, error lines and the shutdown share one list, so a test can compare their order and
    // not just their text.
    std::vector<std::string> Calls;
    std::string Out;
    std::size_t Line_Calls = 0;
    bool Shut_Down = false;
    // The clock stands still, which is enough for bodies that only write lines.
    std::uint64_t Now_Ms() override { return 0; }
    int Line_Output(std::string_view utf8) override {
        ++Line_Calls;
        Out += utf8;
        // Keeps a copy of the text, because a string_view does not own its characters and the
        // caller may reuse them after the call.
        Calls.push_back("out:" + std::string(utf8));
        return 0;
    }
    void Error_Output(std::string_view utf8) override { Calls.push_back("err:" + std::string(utf8)); }
    void Shutdown() override {
        Shut_Down = true;
        Calls.push_back("shutdown");
    }
};

// A lambda with captures does not convert to a plain function pointer. The body is therefore
// parked here, and Run_Current_Body, which has no captures, calls it.
std::function<void()> Current_Body;
void Run_Current_Body() { Current_Body(); }

// Runs the body as a whole program and returns its exit code. There is one slot for the body, so a
// call made from inside another body would replace the one that is running.
int Run_Body(pc::Backend& backend, std::function<void()> body) {
    Current_Body = std::move(body);
    return pc::Run_Program(backend, Run_Current_Body);
}

struct Write_Call {
    bool Ln;  // Write_Ln instead of Write
    std::string Text;
};

struct Line_Case {
    const char* Name;
    std::vector<Write_Call> Writes;
    std::string Expected;
};

TEST(Line_Output, Cp437_Becomes_Utf8_And_Only_Write_Ln_Ends_A_Line) {
    const Line_Case cases[] = {
        {"Write_Ln ends the line", {{true, "Hello"}}, "Hello\n"},
        {"empty Write_Ln", {{true, ""}}, "\n"},
        // Only Write_Ln ends a line: a text's own CR, LF, BEL, BS and Esc
        // (a user's name) show as glyphs and never reach a terminal raw.
        {"CR LF inside a text", {{false, "a\r\nb"}}, "a\xE2\x99\xAA\xE2\x97\x99" "b"},
        {"CR LF ending a Write_Ln's text", {{true, "x\r\n"}}, "x\xE2\x99\xAA\xE2\x97\x99\n"},
        {"bare CR, BEL, BS, Esc",
         {{false, "50%\r\a\b\x1B[2J"}},
         "50%\xE2\x99\xAA\xE2\x80\xA2\xE2\x97\x98\xE2\x86\x90[2J"},
        {"NUL shows as the blank the screen shows", {{false, std::string("a\0b", 3)}}, "a b"},
        {"accented letters", {{false, "caf\x82 \x81"}}, "caf\xC3\xA9 \xC3\xBC"},
        {"box drawing and blocks", {{false, "\xC9\xCD\xBB\xDB"}}, "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xE2\x96\x88"},
        {"control glyph and house", {{false, "\x01\x7F"}}, "\xE2\x98\xBA\xE2\x8C\x82"},
        {"Greek and maths", {{false, "\xE0\xE3\xF1\xFB"}}, "\xCE\xB1\xCF\x80\xC2\xB1\xE2\x88\x9A"},
    };
    for (const Line_Case& c : cases) {
        pc::Headless_Backend backend;
        const auto writes = c.Writes;
        EXPECT_EQ(Run_Body(backend,
                      [&] {
                          for (const Write_Call& w : writes) {
                              if (w.Ln)
                                  pc::Write_Ln(w.Text);
                              else
                                  pc::Write(w.Text);
                          }
                      }),
                  0)
            << c.Name;
        EXPECT_EQ(backend.Line_Output(), c.Expected) << c.Name;
        EXPECT_EQ(backend.Error_Output(), "") << c.Name;
        EXPECT_FALSE(pc::peek::Screen_Taken()) << c.Name;
        EXPECT_EQ(backend.Frames(), 0) << c.Name;
        EXPECT_TRUE(backend.Was_Shut_Down()) << c.Name;
    }
}

// Runs of printable ASCII are taken eight bytes at a time: every byte, at
// every place of a text longer than two such words, shows as its own glyph,
// as a byte-by-byte look at the code page gives, the bytes around it as they
// are.
TEST(Line_Output, Every_Byte_At_Every_Place_Of_A_Long_Text_Shows_As_Its_Glyph) {
    const std::string plain = "Bench User 0123456789";
    std::string expected;
    for (int b = 0; b < 256; ++b)
        for (std::size_t at = 0; at < plain.size(); ++at) {
            expected += plain.substr(0, at);
            if (b >= 0x20 && b < 0x7F)
                expected += static_cast<char>(b);
            else
                pc::Append_Utf8(expected, pc::Cp437_To_Unicode[b]);
            expected += plain.substr(at + 1) + "\n";
        }
    pc::Headless_Backend backend;
    EXPECT_EQ(Run_Body(backend,
                  [&] {
                      for (int b = 0; b < 256; ++b)
                          for (std::size_t at = 0; at < plain.size(); ++at) {
                              std::string text = plain;
                              text[at] = static_cast<char>(b);
                              pc::Write_Ln(text);
                          }
                  }),
              0);
    EXPECT_EQ(backend.Line_Output(), expected);
}

TEST(Line_Output, A_Million_Lines_Go_Out_In_Large_Pieces) {
    Recording_Backend backend;
    constexpr int Lines = 1'000'000;
    EXPECT_EQ(Run_Body(backend,
                  [] {
                      for (int i = 0; i < Lines; ++i) pc::Write_Ln("line");
                  }),
              0);
    // Stops the test when the size is wrong, since the checks below rest on it. Each line is four
    // letters and a newline, 5 bytes.
    ASSERT_EQ(backend.Out.size(), 5u * Lines);
    EXPECT_EQ(backend.Out.substr(0, 10), "line\nline\n");
    // 5 MB in pieces of at least 64 KiB, plus the rest at the end.
    EXPECT_LE(backend.Line_Calls, 5u * Lines / (64 * 1024) + 1);
    EXPECT_TRUE(backend.Shut_Down);
}

TEST(Line_Output, Error_Lines_Come_After_The_Output_Written_Before_Them) {
    Recording_Backend backend;
    EXPECT_EQ(Run_Body(backend,
                  [] {
                      pc::Write_Ln("Reading CONFIG.BBS");
                      pc::Error_Line("Can't open \x82t\x82.");
                      pc::Write("after");
                  }),
              0);
    // The waiting output goes out before the error line, although nothing had filled a piece yet.
    // Error_Line adds its own newline and converts its text as Write does. The last text has no
    // newline and is still written before the shutdown.
    const std::vector<std::string> expected = {
        "out:Reading CONFIG.BBS\n",
        "err:Can't open \xC3\xA9t\xC3\xA9.\n",
        "out:after",
        "shutdown",
    };
    EXPECT_EQ(backend.Calls, expected);
}

TEST(Run_Program, Returns_The_Halt_Code_And_Flushes_First) {
    struct Exit_Case {
        const char* Name;
        // These bodies capture nothing, so they convert to function pointers and need no Run_Body.
        void (*Body)();
        int Code;
        const char* Out;
    };
    // The text after Halt(5) must not appear in the output, which shows that Halt does not return
    // to the body. Text written before a Halt still goes out, whatever the code.
    const Exit_Case cases[] = {
        {"body returns", [] { pc::Write("ok"); }, 0, "ok"},
        {"Halt(5)", [] { pc::Write_Ln("no config"); pc::Halt(5); pc::Write("unreached"); }, 5, "no config\n"},
        {"Halt(100)", [] { pc::Halt(100); }, 100, ""},
        {"Halt(0)", [] { pc::Write("bye"); pc::Halt(0); }, 0, "bye"},
    };
    for (const Exit_Case& c : cases) {
        pc::Headless_Backend backend;
        EXPECT_EQ(pc::Run_Program(backend, c.Body), c.Code) << c.Name;
        EXPECT_EQ(backend.Line_Output(), c.Out) << c.Name;
        EXPECT_TRUE(backend.Was_Shut_Down()) << c.Name;
    }
}

// A failed write of the line output does not end the run: the body goes on
// to its end, no more output is tried, and the loss is told once after the
// terminal is given back, with its own exit code unless the run failed
// otherwise.
TEST(Run_Program, Lost_Line_Output_Is_Told_Once_At_The_End) {
    // Static, so that the lambdas can set it without a capture and remain plain function pointers.
    static bool body_finished = false;
    struct Loss_Case {
        const char* Name;
        int Error;
        std::size_t After_Bytes;  // taken before the failure
        // The writes succeed and the error shows up only when the output is closed, as can happen
        // when the system writes the data late.
        bool At_Close;
        void (*Body)();
        int Code;
        // A null pointer skips the comparison of the text where it would be long; its size is
        // still checked below.
        const char* Out;
        const char* Err;
    };
    // 200,000 lines of 20 bytes: many 64 KiB pieces.
    const auto many_lines = [] {
        for (int i = 0; i < 200000; ++i) pc::Write_Ln("Re-Setting: a user");
        body_finished = true;
    };
    // The loss has its own exit code only where the body would have ended with 0. The two cases
    // that call Halt keep 5 and 1, and the message about the loss is added all the same.
    const Loss_Case cases[] = {
        {"a reader that quits in the first piece", EPIPE, 5, false, many_lines, pc::Exit_Output_Lost, "Re-Se",
         "cannot write standard output: Broken pipe\n"},
        {"a full disk in the fourth piece", ENOSPC, 200 * 1024, false, many_lines, pc::Exit_Output_Lost, nullptr,
         "cannot write standard output: No space left on device\n"},
        {"an I/O error at the close", EIO, 0, true, [] { pc::Write_Ln("done"); body_finished = true; },
         pc::Exit_Output_Lost, "done\n", "cannot write standard output: Input/output error\n"},
        {"a failed run keeps its code", ENOSPC, 0, false,
         [] { pc::Write_Ln("CONFIG.BBS not found!"); body_finished = true; pc::Halt(5); }, 5, "",
         "cannot write standard output: No space left on device\n"},
        {"an error line written before the loss", EPIPE, 0, false,
         [] { pc::Error_Line("own message"); pc::Write_Ln("lost"); pc::Write_Ln("lost too"); body_finished = true; pc::Halt(1); },
         1, "", "own message\ncannot write standard output: Broken pipe\n"},
    };
    for (const Loss_Case& c : cases) {
        // The flag is shared by the cases, so a value left from the last one would hide a body
        // that was cut short.
        body_finished = false;
        pc::Headless_Backend backend;
        if (c.At_Close)
            backend.Fail_Line_Output_At_Close(c.Error);
        else
            backend.Fail_Line_Output(c.Error, c.After_Bytes);
        EXPECT_EQ(pc::Run_Program(backend, c.Body), c.Code) << c.Name;
        // The bodies set the flag before they call Halt, so it tells that the failed write did not
        // stop them.
        EXPECT_TRUE(body_finished) << c.Name;
        // The whole error text is compared, so a second message about the loss would fail here. In
        // the last case the body's own error line has to come first.
        EXPECT_EQ(backend.Error_Output(), c.Err) << c.Name;
        if (c.Out != nullptr) {
            EXPECT_EQ(backend.Line_Output(), c.Out) << c.Name;
        }
        // What came before the failure is kept; the failing write is the
        // last one tried (a close is no write).
        if (!c.At_Close) {
            EXPECT_EQ(backend.Line_Output().size(), c.After_Bytes) << c.Name;
            // The failing call counts as well. With 200 KiB accepted, 204800 / 65536 gives 3 whole
            // pieces and the fourth fails; with 5 bytes accepted the first one does.
            EXPECT_EQ(static_cast<std::size_t>(backend.Line_Output_Calls()), c.After_Bytes / (64 * 1024) + 1)
                << c.Name;
        }
        EXPECT_TRUE(backend.Was_Shut_Down()) << c.Name;
    }
}

TEST(Run_Program, Gives_The_Terminal_Back_When_Another_Exception_Passes) {
    Recording_Backend backend;
    // An exception that is not a program exit goes on to the caller with its type kept, but only
    // after the waiting text is written and the backend is shut down.
    EXPECT_THROW(Run_Body(backend,
                     [] {
                         pc::Write("partial");
                         throw std::runtime_error("boom");
                     }),
                 std::runtime_error);
    const std::vector<std::string> expected = {"out:partial", "shutdown"};
    EXPECT_EQ(backend.Calls, expected);
}

TEST(Run_Program, Without_A_Screen_A_Full_Screen_Program_Ends_With_One_Error_Line) {
    struct Take_Case {
        const char* Name;
        void (*Body)();
    };
    // Each body prints a line and then makes a call that needs the screen. Key test and key read
    // are among them, so input takes the screen just as drawing does.
    const Take_Case cases[] = {
        {"Clr_Scr", [] { pc::Write_Ln("before"); pc::Clr_Scr(); pc::Write("unreached"); }},
        {"Goto_XY", [] { pc::Write_Ln("before"); pc::Goto_XY(1, 1); }},
        {"Read_Char", [] { pc::Write_Ln("before"); (void)pc::Read_Char(); }},
        {"Key_Pressed", [] { pc::Write_Ln("before"); (void)pc::Key_Pressed(); }},
    };
    for (const Take_Case& c : cases) {
        // The second option is off, so the backend has no screen to give; the mouse makes no
        // difference here.
        pc::Headless_Backend backend(pc::Headless_Backend::Options{true, false});
        EXPECT_EQ(pc::Run_Program(backend, c.Body), 1) << c.Name;
        // The line printed earlier is kept, and "unreached" is missing because Clr_Scr ends the
        // program and does not return.
        EXPECT_EQ(backend.Line_Output(), "before\n") << c.Name;
        EXPECT_EQ(backend.Error_Output(), "This program needs a terminal for its full-screen display.\n") << c.Name;
        EXPECT_EQ(backend.Frames(), 0) << c.Name;
        EXPECT_TRUE(backend.Was_Shut_Down()) << c.Name;
    }
}

}  // namespace
