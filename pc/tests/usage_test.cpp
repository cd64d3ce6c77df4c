// --help, -h, --version and /? through the real programs: answered on standard
// output with nothing else done (the board's files keep their bytes and
// times, no screen is taken); arguments that are no option are ignored and
// the program does its work as always, an unknown option is refused with
// nothing done; an answer that cannot be written is not
// passed off as success.
#include "pc/usage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pc/program.h"
#include "pc/version.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// A small board in the current directory, raw bytes: CONFIG.BBS of version
// 69 with both directories empty (the current one), a USERS file whose
// record 1 holds the user Fay, a protocol table, a short STRINGS.DAT and the
// auto-signature files. Every file's times are set an hour back, so that any
// write shows.
void Make_Board() {
    std::string config(3427, '\0');
    config[0] = 69;
    Write_File("CONFIG.BBS", config);
    std::string users(2 * 453, 'u');
    users[0] = 5;  // record 0, the board's own
    users[453] = 3;
    users.replace(454, 3, "Fay");
    Write_File("USERS", users);
    Write_File("PROT_R.DAT", std::string(106, 'p'));
    Write_File("STRINGS.DAT", std::string(3 * 81, 's'));
    Write_File("AUTOSIG.TXT", "signatures");
    Write_File("AUTOSIG.MAP", "map");
    const time_t past = ::time(nullptr) - 3600;
    const utimbuf times{past, past};
    for (const auto& e : fs::directory_iterator(".")) ::utime(e.path().c_str(), &times);
}

struct File_State {
    std::string Bytes;
    time_t Modified;
    bool operator==(const File_State&) const = default;
};
using Board = std::map<std::string, File_State>;

Board Board_Now() {
    Board b;
    for (const auto& e : fs::directory_iterator(".")) {
        struct stat st{};
        ::stat(e.path().c_str(), &st);
        b[e.path().filename().string()] = {Read_File(e.path()), st.st_mtime};
    }
    return b;
}

struct Program {
    std::string Name;
    // Whether a run did the program's ordinary work on the board.
    bool (*Worked)(const Program_Run& run);
};
const Program Programs[] = {
    {"protedit",
     [](const Program_Run& run) {  // without a terminal it gets as far as taking the screen
         return run.Exit_Code == 1 && run.Err.find("needs a terminal") != std::string::npos;
     }},
    {"mkstrings", [](const Program_Run&) { return fs::file_size("STRINGS.DAT") == 181 * 81; }},
    {"sigreset", [](const Program_Run& run) { return run.Out == "Re-Setting: Fay\n" && !fs::exists("AUTOSIG.TXT"); }},
};

class Usage_Test : public ::testing::Test {
protected:
    Temp_Dir dir;
};

TEST_F(Usage_Test, HelpAndVersionAreAnsweredAndTouchNothing) {
    for (const Program& p : Programs) {
        std::string help;
        // The DOS and Windows ways of asking too, which a program that ignored
        // them would take for a run of its job.
        for (const char* request : {"--help", "-h", "--version", "/?", "-?", "/h", "/H"}) {
            Make_Board();
            const Board before = Board_Now();
            const Program_Run run = Run_Binary(Program_Path(p.Name), {request});
            const std::string what = p.Name + " " + request;
            EXPECT_EQ(run.Exit_Code, 0) << what;
            EXPECT_EQ(run.Err, "") << what;
            EXPECT_EQ(run.Out.find('\x1b'), std::string::npos) << what << ": an escape sequence";
            EXPECT_TRUE(Board_Now() == before) << what << ": the board's files changed";
            if (std::string_view(request) == "--version") {
                EXPECT_EQ(run.Out, p.Name + " " + std::string(pc::Tools_Version) + "\n");
            } else {
                EXPECT_EQ(run.Out.rfind("Usage: " + p.Name + " ", 0), 0u) << what << ":\n" << run.Out;
                EXPECT_NE(run.Out.find("Exit status"), std::string::npos) << what << ":\n" << run.Out;
                EXPECT_NE(run.Out.find("man " + p.Name), std::string::npos) << what << ":\n" << run.Out;
                if (help.empty()) help = run.Out;
                EXPECT_EQ(run.Out, help) << what << ": not the answer to --help";
            }
        }
    }
}

TEST_F(Usage_Test, ArgumentsThatAreNoOptionAreIgnoredAndUnknownOptionsRefused) {
    // What the program does with each command line: its work as always, the
    // answer to --help, or a refusal naming the argument.
    enum class Outcome { Works, Helps, Refused };
    struct Case {
        std::vector<std::string> Args;
        Outcome Expected;
        const char* Named = "";  // the argument the refusal names
    };
    const Case cases[] = {
        {{}, Outcome::Works},
        {{"help"}, Outcome::Works},
        {{"/X", "3", "COM2"}, Outcome::Works},
        {{"/help", "/??", "?", "/h1"}, Outcome::Works},
        {{"COM1", "/?"}, Outcome::Helps},
        {{"/?", "--", "-x"}, Outcome::Helps},
        {{"/?", "-H"}, Outcome::Refused, "-H"},
        {{"--", "--dry-run", "-V"}, Outcome::Works},
        {{"/X", "--", "--help"}, Outcome::Works},
        {{"--help", "extra"}, Outcome::Helps},
        {{"-h", "-h"}, Outcome::Helps},
        {{"/X", "-h"}, Outcome::Helps},
        {{"--dry-run"}, Outcome::Refused, "--dry-run"},
        {{"-V"}, Outcome::Refused, "-V"},
        {{"--versions"}, Outcome::Refused, "--versions"},
        {{"-"}, Outcome::Refused, "-"},
        {{"--help", "--verbose"}, Outcome::Refused, "--verbose"},
        {{"/X", "-q", "--"}, Outcome::Refused, "-q"},
        {{"/X", "--export"}, Outcome::Refused, "--export"},  // protedit's own command, but not first
        // An argument that would drive the terminal is named as glyphs.
        {{"-\x1B]2;PWNED\x07\x1B[2J\r"}, Outcome::Refused, "-←]2;PWNED•←[2J♪"},
    };
    for (const Program& p : Programs) {
        for (const Case& c : cases) {
            std::string what = p.Name;
            for (const auto& a : c.Args) what += " " + a;
            Make_Board();
            const Board before = Board_Now();
            const Program_Run run = Run_Binary(Program_Path(p.Name), c.Args);
            const std::string seen = what + ": exit " + std::to_string(run.Exit_Code) + ", out: " + run.Out +
                                     ", err: " + run.Err;
            switch (c.Expected) {
                case Outcome::Works:
                    EXPECT_TRUE(p.Worked(run)) << seen;
                    break;
                case Outcome::Helps:
                    EXPECT_EQ(run.Exit_Code, 0) << seen;
                    EXPECT_EQ(run.Out.rfind("Usage: " + p.Name + " ", 0), 0u) << seen;
                    EXPECT_TRUE(Board_Now() == before) << what << ": the board's files changed";
                    break;
                case Outcome::Refused:
                    EXPECT_EQ(run.Exit_Code, pc::Exit_Usage) << seen;
                    EXPECT_EQ(run.Out, "") << seen;
                    EXPECT_NE(run.Err.find(c.Named), std::string::npos) << seen;
                    EXPECT_EQ(run.Err.rfind(p.Name + ": ", 0), 0u) << seen;
                    EXPECT_NE(run.Err.find(p.Name + " --help"), std::string::npos) << seen;
                    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << seen;
                    EXPECT_EQ(std::count_if(run.Err.begin(), run.Err.end(),
                                            [](unsigned char b) { return b < 0x20 || b == 0x7F; }),
                              1)
                        << seen << ": a control byte besides the line's end";
                    EXPECT_TRUE(Board_Now() == before) << what << ": the board's files changed";
                    break;
            }
            for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
        }
    }
}

// sigreset's --if-idle is its own, taken anywhere before "--" beside the
// rest; the other programs refuse it as any unknown option.
TEST_F(Usage_Test, AnOptionOfOneProgramIsRefusedByTheOthers) {
    const struct {
        std::string Program;
        std::vector<std::string> Args;
        int Code;
        bool Helps;
    } cases[] = {
        {"sigreset", {"--if-idle"}, 0, false},
        {"sigreset", {"/X", "--if-idle", "3"}, 0, false},
        {"sigreset", {"--if-idle", "--help"}, 0, true},
        {"sigreset", {"--if-idle", "--dry-run"}, pc::Exit_Usage, false},
        {"mkstrings", {"--if-idle"}, pc::Exit_Usage, false},
        {"protedit", {"--if-idle"}, pc::Exit_Usage, false},
    };
    for (const auto& c : cases) {
        std::string what = c.Program;
        for (const auto& a : c.Args) what += " " + a;
        Make_Board();
        const Board before = Board_Now();
        const Program_Run run = Run_Binary(Program_Path(c.Program), c.Args);
        EXPECT_EQ(run.Exit_Code, c.Code) << what << ": " << run.Err;
        if (c.Code == 0 && !c.Helps) {
            EXPECT_EQ(run.Out, "Re-Setting: Fay\n") << what;
        } else {
            if (c.Helps) {
                EXPECT_EQ(run.Out.rfind("Usage: " + c.Program + " [--if-idle]", 0), 0u) << what;
            }
            EXPECT_TRUE(Board_Now() == before) << what << ": the board's files changed";
        }
        for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    }
}

TEST_F(Usage_Test, AnAnswerThatCannotBeWrittenFails) {
    for (const Program& p : Programs) {
        for (const auto& [request, out] : {std::pair{"--help", Stream::Full}, std::pair{"--version", Stream::Full},
                                           std::pair{"--help", Stream::Closed}, std::pair{"-h", Stream::Broken}}) {
            Make_Board();
            const Board before = Board_Now();
            const Program_Run run = Run_Binary(Program_Path(p.Name), {request}, out);
            const std::string what = p.Name + " " + request + " to stream " + std::to_string(static_cast<int>(out));
            EXPECT_EQ(run.Exit_Code, pc::Exit_Output_Lost) << what;
            EXPECT_EQ(run.Err.rfind(p.Name + ": cannot write standard output: ", 0), 0u) << what << ": " << run.Err;
            EXPECT_TRUE(Board_Now() == before) << what << ": the board's files changed";
        }
    }
}

// Standard output a pipe that another program made non-blocking, full when
// the program starts and read 300 ms later: every write waits for room, so
// the answer, the export and sigreset's lines arrive whole, as they do on a
// pipe that is read all along.
TEST_F(Usage_Test, AFullNonBlockingPipeIsWaitedOn) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"protedit", {"--help"}}, {"mkstrings", {"--help"}},   {"sigreset", {"--help"}},
        {"protedit", {"--version"}}, {"protedit", {"--export"}}, {"sigreset", {}},
    };
    for (const Case& c : cases) {
        std::string what = c.program;
        for (const std::string& a : c.args) what += " " + a;
        Make_Board();
        const Program_Run read_along = Run_Binary(Program_Path(c.program), c.args);
        ASSERT_EQ(read_along.Exit_Code, 0) << what << ": " << read_along.Err;
        Make_Board();
        const Program_Run run = Run_Binary(Program_Path(c.program), c.args, Stream::Full_Nonblocking);
        EXPECT_EQ(run.Exit_Code, 0) << what;
        EXPECT_EQ(run.Err, "") << what;
        EXPECT_TRUE(run.Out == read_along.Out) << what << ": the output differs from a pipe read along:\n" << run.Out;
        for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    }
}

}  // namespace
