// protedit --export, --check and --import through the real program, run by
// the Unix host's child-process harness: the text goes through pipes and
// files, the tables keep every byte that the text does not change (and their
// times, when nothing changes), a faulty text or command line changes
// nothing, and a table that this user may not write is refused while the
// others are written (in-process, on every host: table_commands_test.cpp).
#include "protedit/table_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "pc/dos.h"
#include "pc/halt.h"
#include "pc/backends/headless/headless.h"
#include "pc/program.h"
#include "protedit/protocol_table.h"
#include "protedit/table_text.h"
#include "protedit/tests/folder_locker.h"
#include "protedit/tests/table_commands_cases.h"
#include "testing/board_files.h"
#include "testing/child_process.h"
#include "testing/identity.h"
#include "testing/small_disk.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace protedit {
namespace {

constexpr int Timeout_Ms = 30000;

using namespace table_commands_cases;

class Table_Commands_Test : public ::testing::Test {
protected:
    Temp_Dir dir;

    void SetUp() override {
        fs::create_directories("DATA");
        Write_File("CONFIG.BBS", Config_File(Protedit_Config_Size, 69, "DATA\\", "", 0x11));
    }

    Program_Run Protedit(const std::vector<std::string>& args, std::optional<std::string> input = std::nullopt,
                         Stream in = Stream::Null, bool other_user = false) {
        Launch how;
        how.Program = Program_Path("protedit");
        how.Args = args;
        how.Directory = dir.Path().string();
        how.In = in;
        how.As_Other_User = other_user;
        return input ? Run_To_End(how, *input, Timeout_Ms) : Run_To_End(how, Timeout_Ms);
    }

    std::string Export() {
        const Program_Run run = Protedit({"--export"});
        EXPECT_EQ(run.Exit_Code, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        return run.Out;
    }
};

std::string Seen(const Program_Run& run) {
    return "exit " + std::to_string(run.Exit_Code) + "\nout:\n" + run.Out + "err:\n" + run.Err + run.Start_Error;
}

TEST_F(Table_Commands_Test, AnExportImportedBackChangesNothing) {
    struct Board_Case {
        const char* What;
        void (*Make)();
    };
    const Board_Case boards[] = {
        {"worn entries, 15 entries, a short last record, an absent table", Make_Board},
        {"four empty tables",
         [] {
             for (const char* name : Table_Files) Write_File(std::string("DATA/") + name, "");
             Age_Tables();
         }},
        {"four absent tables", [] {}},
    };
    for (const Board_Case& board : boards) {
        for (const char* name : Table_Files) fs::remove(std::string("DATA/") + name);
        board.Make();
        const Tables_State before = Tables_Now();
        const std::string text = Export();
        EXPECT_TRUE(Tables_Now() == before) << board.What << ": the export changed a table";

        const Program_Run run = Protedit({"--import", "-"}, text);
        EXPECT_EQ(run.Exit_Code, 0) << board.What << "\n" << Seen(run);
        EXPECT_TRUE(Tables_Now() == before) << board.What << ": the import wrote a table\n" << Seen(run);
        EXPECT_EQ(Export(), text) << board.What;
    }
}

TEST_F(Table_Commands_Test, OnATerminalTheCommandsOnlyWriteLines) {
    Make_Board();
    const std::string text = Export();
    Write_File("tables.txt", text);
    for (const auto& [args, wanted] :
         {std::pair{std::vector<std::string>{"--export"}, text},
          std::pair{std::vector<std::string>{"--check", "tables.txt"},
                    // The board's batch upload table has two entries with key Z.
                    std::string("tables.txt:32: key Z also at line 30: callers cannot choose this entry\n"
                                "PROT_R.DAT: unchanged\nPROT_S.DAT: unchanged\nPROT_U.DAT: unchanged\n"
                                "PROT_D.DAT: absent, and no entries: left absent\n")}}) {
        Launch how;
        how.Program = Program_Path("protedit");
        how.Args = args;
        how.Directory = dir.Path().string();
        how.On_Terminal = true;
        Child child(how);
        ASSERT_TRUE(child.Started()) << child.Start_Error();
        EXPECT_EQ(child.Wait_Exit_Code(Timeout_Ms), 0) << args[0] << ": " << child.Out();
        std::string lines = child.Out();
        for (std::size_t at; (at = lines.find("\r\n")) != std::string::npos;) lines.erase(at, 1);
        EXPECT_EQ(lines, wanted) << args[0] << ": no screen, no escape sequence, only the lines";
        EXPECT_EQ(child.Final_Terminal().c_lflag, child.Initial_Terminal().c_lflag) << args[0];
    }
}

TEST_F(Table_Commands_Test, CheckSaysWhatAnImportThenDoes) {
    Make_Board();
    const std::string text = Export();
    const std::string old_line = "Z\tZmodem\tDSZ.COM\tport %1 rz %3\n";
    ASSERT_NE(text.find(old_line), std::string::npos) << text;
    // The first command line becomes 60 characters, more than the form
    // shows; the batch upload table loses its entries; the absent batch
    // download table gets one.
    const std::string sixty = "port %1 speed %2 handshake both est 0 %5 restrict rz %3 -w32";
    ASSERT_EQ(sixty.size(), 60u);
    std::string edited = text;
    edited.replace(edited.find(old_line), old_line.size(), "Z\tZmodem\tDSZ.COM\t" + sixty + "\n");
    const std::size_t batch = edited.find("[PROT_U.DAT]\n") + 13;
    edited.erase(batch, edited.find("\n# Batch Download", batch) - batch);
    edited += "H\tHS/Link\tHSLINK.EXE\t-P%1 @%3\n";
    // What the export says once the import made the absent table.
    std::string exported = edited;
    const std::string absent = "# PROT_D.DAT is absent: entries here would create it.\n";
    ASSERT_NE(exported.find(absent), std::string::npos) << exported;
    exported.erase(exported.find(absent), absent.size());
    Write_File("edited.txt", edited);

    const Tables_State before = Tables_Now();
    const Program_Run check = Protedit({"--check", "edited.txt"});
    EXPECT_EQ(check.Exit_Code, 0) << Seen(check);
    EXPECT_EQ(check.Out, "PROT_R.DAT: 1 entry changed\n"
                         "  entry 1 command line: \"port %1 rz %3\" -> \"" + sixty + "\"\n"
                         "PROT_S.DAT: unchanged\n"
                         "PROT_U.DAT: 3 entries removed\n"
                         "  entry 1 removed: key \"Z\", \"Zmodem Batch\"\n"
                         "  entry 2 removed: key \"Y\", \"Ymodem\"\n"
                         "  entry 3 removed: key \"Z\", \"Zmodem Batch\"\n"
                         "PROT_D.DAT: 1 entry added (a new file)\n"
                         "  entry 1 added: key \"H\", \"HS/Link\"\n");
    EXPECT_EQ(check.Err, "");
    EXPECT_TRUE(Tables_Now() == before) << "the check changed a table";

    const Program_Run import = Protedit({"--import", "edited.txt"});
    EXPECT_EQ(import.Exit_Code, 0) << Seen(import);
    EXPECT_EQ(import.Out, "PROT_R.DAT: 1 entry changed\nPROT_S.DAT: unchanged\nPROT_U.DAT: 3 entries removed\n"
                          "PROT_D.DAT: 1 entry added (a new file)\n");
    const Tables_State after = Tables_Now();
    const std::string& r = after.at("PROT_R.DAT").Bytes;
    ASSERT_EQ(r.size(), 3 * sizeof(ProtocolRecord));
    EXPECT_EQ(r.substr(0, 106), Record_Bytes(Protocol('Z', "Zmodem", "DSZ.COM", sixty)))
        << "the changed entry is written whole, as the editor writes it";
    EXPECT_EQ(r.substr(106), before.at("PROT_R.DAT").Bytes.substr(106)) << "the others keep every byte";
    EXPECT_TRUE(after.at("PROT_S.DAT") == before.at("PROT_S.DAT")) << "an unchanged table is not written";
    EXPECT_EQ(after.at("PROT_U.DAT").Bytes, "");
    EXPECT_EQ(after.at("PROT_D.DAT").Bytes, Record_Bytes(Protocol('H', "HS/Link", "HSLINK.EXE", "-P%1 @%3")));
    EXPECT_EQ(Export(), exported) << "the export after the import is the text imported";
}

TEST_F(Table_Commands_Test, AFaultyTextChangesNothing) {
    Make_Board();
    const std::string good = Export();
    const std::string last_line = std::to_string(std::count(good.begin(), good.end(), '\n') + 1);
    struct Case {
        const char* What;
        std::string Text;
        int Exit_Code;
        std::string First_Error;  // the start of standard error; "" for none
    };
    std::string crlf;
    for (const char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const Case cases[] = {
        {"CR LF line ends", crlf, 0, ""},
        {"a byte order mark", "\xEF\xBB\xBF" + good, 0, ""},
        {"no final line end", good.substr(0, good.size() - 1), 0, ""},
        {"a field too long", good + "X\t" + std::string(31, 'd') + "\tF\tC\n", 65,
         "(standard input):" + last_line + ": description has 31 characters, at most 30\n"},
        {"a raw control character and a stray section", "[PROT_R.DAT]\nZ\tZ\x1Bmodem\t\t\n[USERS]\n", 65,
         "(standard input):2: description: control character 1Bh: write its glyph ←\n"
         "(standard input):3: unknown section [USERS]"},
        {"1.0.0's bad escape", std::string(Header_1_0_0) + "\n[PROT_R.DAT]\nZ\tZ\\modem\t\t\n", 65,
         "(standard input):3: description: unknown escape \\m (the escapes are \\\\, \\t and \\xNN)\n"},
        {"UTF-16", std::string("\xFF\xFE[\0P\0R\0", 8), 65, "(standard input): UTF-16: save the text as UTF-8\n"},
        {"a key the form refuses", "[PROT_R.DAT]\nZ\tZmodem\tDSZ.COM\tport %1 rz %3\n1\tOne\t\t\n", 65,
         "(standard input):3: key \"1\": the key of a changed or added entry is a letter (stored upper case) or -\n"},
        {"an empty text", "", 65, "(standard input): no table section in the text"},
        {"a section name that would drive the terminal",
         "[PROT_\x1B]2;PWNED\x07\x1B[2J\x1B[31mR.DAT]\r\r\n[PROT_R.DAT]\r\r\n", 65,
         "(standard input):1: a CR that is not part of a CR LF line end"},
        {"the same without the CR", "[PROT_\x1B]2;PWNED\x07\x1B[2J\x1B[31mR.DAT]\n", 65,
         "(standard input):1: unknown section [PROT_←]2;PWNED•←[2J←[31mR.DAT]"},
    };
    for (const Case& c : cases) {
        const Tables_State before = Tables_Now();
        const Program_Run run = Protedit({"--import", "-"}, c.Text);
        EXPECT_EQ(run.Exit_Code, c.Exit_Code) << c.What << "\n" << Seen(run);
        EXPECT_EQ(run.Err.rfind(c.First_Error, 0), 0u) << c.What << "\n" << Seen(run);
        for (const unsigned char b : run.Err)
            EXPECT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7F)) << c.What << ": byte " << int(b) << " on standard error";
        if (c.Exit_Code != 0) {
            EXPECT_EQ(run.Out, "") << c.What;
        }
        EXPECT_TRUE(Tables_Now() == before) << c.What << ": a table changed";
    }
}

TEST_F(Table_Commands_Test, CommandLinesThatAreRefusedOpenNothing) {
    Make_Board();
    const Tables_State before = Tables_Now();
    const std::vector<std::vector<std::string>> refused = {
        {"--check"},          {"--import"},          {"--export", "out.txt", "more"}, {"--import", "-", "-"},
        {"--check", "-x"},    {"--import", "--"},     {"--export", ""},                {"--export", "--help"},
        {"--check", "-\x1B[2J"}, {"--import", "-", "\x1B]2;PWNED\x07"},
    };
    for (const auto& args : refused) {
        const Program_Run run = Protedit(args);
        std::string what = "protedit";
        for (const auto& a : args) what += " " + a;
        EXPECT_EQ(run.Exit_Code, pc::Exit_Usage) << what << "\n" << Seen(run);
        EXPECT_EQ(run.Out, "") << what;
        EXPECT_EQ(run.Err.rfind("protedit: ", 0), 0u) << what << "\n" << run.Err;
        EXPECT_NE(run.Err.find("(see protedit --help)\n"), std::string::npos) << what << "\n" << run.Err;
        EXPECT_EQ(std::count_if(run.Err.begin(), run.Err.end(), [](unsigned char b) { return b < 0x20 || b == 0x7F; }), 1)
            << what << ": a control byte of the command line on standard error";
        EXPECT_FALSE(fs::exists("out.txt")) << what;
        EXPECT_TRUE(Tables_Now() == before) << what;
    }
}

TEST_F(Table_Commands_Test, ATextThatCannotBeReadChangesNothing) {
    Make_Board();
    const Tables_State before = Tables_Now();
    fs::create_directory("folder");
    struct Case {
        std::vector<std::string> Args;
        Stream In;
        const char* Says;
    };
    const Case cases[] = {
        {{"--import", "-"}, Stream::Closed, "protedit: cannot read (standard input): standard input is closed\n"},
        {{"--check", "-"}, Stream::Closed, "protedit: cannot read (standard input): standard input is closed\n"},
        {{"--import", "missing.txt"}, Stream::Null, "protedit: cannot read missing.txt: No such file or directory\n"},
        {{"--import", "folder"}, Stream::Null, "protedit: cannot read folder: it is a folder\n"},
    };
    for (const Case& c : cases) {
        const Program_Run run = Protedit(c.Args, std::nullopt, c.In);
        EXPECT_EQ(run.Exit_Code, Exit_No_Text) << c.Says << Seen(run);
        EXPECT_EQ(run.Err, c.Says);
        EXPECT_TRUE(Tables_Now() == before) << c.Says;
    }
}

TEST_F(Table_Commands_Test, AnExportThatCannotBeWholeWritesNoText) {
    Make_Board();
    // A table of 16 entries: the text could not hold it.
    Write_File("DATA/PROT_U.DAT", std::string(16 * sizeof(ProtocolRecord), 'x'));
    Program_Run run = Protedit({"--export"});
    EXPECT_EQ(run.Exit_Code, Exit_Table_Failed) << Seen(run);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "protedit: " + Shown_In_Board("DATA\\PROT_U.DAT", "DATA/PROT_U.DAT") +
                           " cannot be exported: it holds more than 15 entries\n");

    // No data folder: not four empty tables.
    fs::rename("DATA", "GONE");
    run = Protedit({"--export", "out.txt"});
    EXPECT_EQ(run.Exit_Code, Exit_Table_Failed) << Seen(run);
    EXPECT_EQ(run.Err.rfind("protedit: DATA\\PROT_R.DAT cannot be exported: ", 0), 0u) << run.Err;
    EXPECT_FALSE(fs::exists("out.txt"));
    EXPECT_FALSE(fs::exists("DATA"));
    fs::rename("GONE", "DATA");

    // Output that cannot be written, or that is not there at all.
    Write_File("DATA/PROT_U.DAT", "");
    for (const auto& [out, says] : {std::pair{Stream::Full, "No space left on device"},
                                    std::pair{Stream::Broken, "Broken pipe"},
                                    std::pair{Stream::Closed, "standard output is closed"}}) {
        Launch how;
        how.Program = Program_Path("protedit");
        how.Args = {"--export"};
        how.Directory = dir.Path().string();
        how.Out = out;
        run = Run_To_End(how);
        EXPECT_EQ(run.Exit_Code, pc::Exit_Output_Lost) << says << "\n" << Seen(run);
        EXPECT_EQ(run.Err.rfind(std::string("protedit: cannot write (standard output): ") + says, 0), 0u) << run.Err;
    }

    // To a file: the same text as on standard output.
    run = Protedit({"--export", "tables.txt"});
    EXPECT_EQ(run.Exit_Code, 0) << Seen(run);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(Read_File("tables.txt"), Export());

    // Over an older, shorter backup: a text that finds no room (here the
    // file-size limit) leaves the old one as it was, and a new file is not
    // made; one that fits replaces it whole, cut to its length.
    const std::string old_backup = "# last week's tables\n";
    Write_File("backup.txt", old_backup);
    Launch limited;
    limited.Program = Program_Path("protedit");
    limited.Args = {"--export", "backup.txt"};
    limited.Directory = dir.Path().string();
    limited.File_Size_Limit = static_cast<std::int64_t>(Export().size()) - 1;
    run = Run_To_End(limited);
    EXPECT_EQ(run.Exit_Code, pc::Exit_Output_Lost) << Seen(run);
    EXPECT_EQ(run.Err, "protedit: cannot write backup.txt: the file-size limit (ulimit -f) is reached\n");
    EXPECT_EQ(Read_File("backup.txt"), old_backup);
    limited.Args = {"--export", "fresh.txt"};
    run = Run_To_End(limited);
    EXPECT_EQ(run.Exit_Code, pc::Exit_Output_Lost) << Seen(run);
    EXPECT_FALSE(fs::exists("fresh.txt"));
    Write_File("backup.txt", old_backup + std::string(Export().size(), 'z'));
    run = Protedit({"--export", "backup.txt"});
    EXPECT_EQ(run.Exit_Code, 0) << Seen(run);
    EXPECT_EQ(Read_File("backup.txt"), Export());
}

// A DataDir that ".." leads out of the board, past a drive found from the
// home, exports nothing of the folder out there: it finds no drive, as the
// same place spelled without ".." finds none. Spelled back into the board,
// it exports the board's tables.
TEST_F(Table_Commands_Test, ADataDirThatLeadsOutOfTheBoardExportsNothingOfIt) {
    fs::create_directories("board/DATA");
    fs::create_directories("elsewhere");
    Write_File("board/DATA/PROT_R.DAT", Records({Protocol('Z', "Board's own", "DSZ.COM", "rz")}));
    Write_File("elsewhere/PROT_R.DAT", Records({Protocol('Q', "Not the board's", "Q.EXE", "q")}));
    const std::string above = fs::canonical(dir.Path()).filename().string();
    struct Case {
        std::string data_dir;
        int exit_code;
    };
    const Case cases[] = {
        {"C:\\BOARD\\..\\ELSEWHERE\\", Exit_Table_Failed},
        {"C:\\" + above + "\\BOARD\\..\\ELSEWHERE\\", Exit_Table_Failed},
        {"C:\\ELSEWHERE\\", Exit_Table_Failed},
        {"C:\\BOARD\\..\\BOARD\\DATA\\", 0},
        {"C:\\" + above + "\\ELSEWHERE\\..\\BOARD\\DATA\\", 0},
    };
    for (const Case& c : cases) {
        Write_File("board/CONFIG.BBS", Config_File(Protedit_Config_Size, 69, c.data_dir, "", 0x11));
        Launch how;
        how.Program = Program_Path("protedit");
        how.Args = {"--export"};
        how.Directory = (dir.Path() / "board").string();
        const Program_Run run = Run_To_End(how);
        EXPECT_EQ(run.Exit_Code, c.exit_code) << c.data_dir << "\n" << Seen(run);
        EXPECT_EQ(run.Out.find("Not the board's"), std::string::npos) << c.data_dir;
        if (c.exit_code == 0) {
            EXPECT_NE(run.Out.find("Board's own"), std::string::npos) << c.data_dir << "\n" << Seen(run);
        } else {
            EXPECT_EQ(run.Out, "") << c.data_dir;
            EXPECT_NE(run.Err.find("PROT_R.DAT cannot be exported: invalid drive: set BRACKWIN_DRIVE_C"), std::string::npos) << run.Err;
            EXPECT_NE(run.Err.find("BRACKWIN_DRIVE_C=<folder>"), std::string::npos) << run.Err;
        }
    }
}

// The backup on a real disk that fills up: ext2 has no fallocate, a small
// ext4 can fail a reservation part-way. Last week's backup stays as it was,
// bytes and length, whenever the new text is not written whole; with a
// second name it is rewritten in place and put back. Left with some room, a
// text that fits is written whole.
TEST_F(Table_Commands_Test, AnExportOnAFullDiskKeepsTheBackupAsItWas) {
    Make_Board();
    const std::string text = Export();
    std::string old_backup;
    while (old_backup.size() < 959)
        old_backup += "# last week's tables, line " + std::to_string(old_backup.size()) + "\n";
    struct Case {
        const char* type;
        bool second_name;
        std::uint64_t left;  // bytes given back after the disk was filled
    };
    const Case cases[] = {
        {"ext2", false, 0},   {"ext2", true, 0},   {"ext2", false, 1024}, {"ext2", true, 2048},
        {"ext4", false, 0},   {"ext4", true, 0},   {"ext4", false, 1024}, {"ext4", true, 3072},
        {"ext4", true, 5120}, {"ext2", true, 8192},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.type) + (c.second_name ? ", a second name" : "") + ", " +
                                 std::to_string(c.left) + " bytes given back";
        fs::remove_all("disk");
        fs::create_directory("disk");
        Small_Disk disk("disk", c.type, 2048);
        if (!disk.Why_Not().empty()) GTEST_SKIP() << disk.Why_Not();
        Write_File("disk/backup.txt", old_backup);
        if (c.second_name) fs::create_hard_link("disk/backup.txt", "disk/second.txt");
        const std::uint64_t room = disk.Fill(c.left);
        Program_Run run = Protedit({"--export", "disk/backup.txt"});
        const std::string now = Read_File("disk/backup.txt");
        if (run.Exit_Code == 0) {
            EXPECT_EQ(now, text) << what << " (" << room << " bytes free)";
        } else {
            EXPECT_EQ(run.Exit_Code, pc::Exit_Output_Lost) << what << "\n" << Seen(run);
            EXPECT_EQ(run.Err, "protedit: cannot write disk/backup.txt: disk full\n") << what;
            EXPECT_EQ(now, old_backup) << what << " (" << room << " bytes free)";
            EXPECT_LE(room, text.size() + 4096) << what << ": failed with room for the text";
        }
        // A rewrite in place may fit in the blocks the old text has; a new
        // file finds none.
        if (c.left == 0 && !c.second_name) {
            EXPECT_NE(run.Exit_Code, 0) << what << ": written on a full disk";
        }
        // Nothing beside it: no temporary, and no new file on a full disk.
        run = Protedit({"--export", "disk/new.txt"});
        EXPECT_EQ(fs::exists("disk/new.txt"), run.Exit_Code == 0) << what;
        std::size_t entries = 0;
        for (const auto& e : fs::directory_iterator("disk")) entries += e.path().filename() != "lost+found";
        EXPECT_EQ(entries, (c.second_name ? 3u : 2u) + (run.Exit_Code == 0 ? 1u : 0u)) << what;
    }
}

// protedit killed at each of its system calls in turn while it exports over
// last week's backup (strace stops it with SIGKILL as the call begins; the
// calls are those of a traced run, each named with its count, since
// strace counts the calls of each name): the backup is the old text or the
// new one, whole, every time; a temporary beside it is all a kill may leave.
TEST_F(Table_Commands_Test, AnExportKilledAtAnySystemCallLeavesTheOldBackupOrTheNew) {
    const std::string strace = Host_Tool("strace");
    if (strace.empty()) GTEST_FAIL() << "strace is missing (scripts/install-deps.sh installs it)";
    Make_Board();
    const std::string text = Export();
    const std::string old_backup = std::string(3 * text.size(), '#') + "\n";  // longer: the cut matters
    Write_File("backup.txt", old_backup);
    Launch how;
    how.Program = strace;
    how.Args = {"-o", "calls.txt", Program_Path("protedit"), "--export", "backup.txt"};
    how.Directory = dir.Path().string();
    how.Environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak check of a sanitizer build cannot run traced
    const Program_Run traced_run = Run_To_End(how);
    ASSERT_EQ(traced_run.Exit_Code, 0) << Seen(traced_run);
    std::vector<std::string> calls;
    std::istringstream traced(Read_File("calls.txt"));
    for (std::string line; std::getline(traced, line);)
        if (const std::size_t open = line.find('('); open != std::string::npos && std::isalpha(line[0]))
            calls.push_back(line.substr(0, open));
    ASSERT_GT(calls.size(), 20u);
    fs::remove("calls.txt");

    std::map<std::string, int> seen;
    int old_left = 0, new_left = 0;
    for (std::size_t call = 0; call < calls.size(); ++call) {
        const std::string& name = calls[call];
        const int count = ++seen[name];
        Write_File("backup.txt", old_backup);
        how.Args = {"-o", "/dev/null", "-e", "inject=" + name + ":signal=KILL:when=" + std::to_string(count),
                    Program_Path("protedit"), "--export", "backup.txt"};
        const Program_Run run = Run_To_End(how);
        const std::string now = Read_File("backup.txt");
        const std::string where = "killed at call " + std::to_string(call + 1) + ", " + name + " #" +
                                  std::to_string(count) + " (exit " + std::to_string(run.Exit_Code) + ")";
        EXPECT_TRUE(now == old_backup || now == text) << where << ": " << now.size() << " bytes";
        (now == old_backup ? old_left : new_left)++;
        for (const auto& e : fs::directory_iterator(".")) {
            // The temporary that a kill may leave beside the backup.
            if (e.path().filename().string().rfind(".backup.txt.", 0) == 0) fs::remove(e.path());
        }
    }
    // Killed before the rename, the old text; after it, the new.
    EXPECT_GT(old_left, 10);
    EXPECT_GT(new_left, 0);
}

TEST_F(Table_Commands_Test, AnImportWritesEveryTableItChangesOrNone) {
    if (const std::string why = Other_User_Unavailable(); !why.empty()) GTEST_SKIP() << why;
    Make_Board();
    fs::permissions(dir.Path(), fs::perms(0755));
    // The user may read every file and write all but the download table.
    for (const char* name : {"CONFIG.BBS", "DATA/PROT_R.DAT", "DATA/PROT_U.DAT"})
        ASSERT_EQ(::chown(name, Other_User, Other_Group), 0) << name;
    ASSERT_EQ(::chown("DATA", Other_User, Other_Group), 0);
    ASSERT_EQ(::chmod("DATA/PROT_S.DAT", 0644), 0);
    std::string text = Export();
    // A new first entry in each table but the full one, whose first entry
    // gets another description.
    for (const char* table : {"[PROT_R.DAT]\n", "[PROT_U.DAT]\n", "[PROT_D.DAT]\n"}) {
        const std::size_t at = text.find(table) + std::strlen(table);
        text.insert(at, "N\tNew\tN.EXE\tn %3\n");
    }
    text.replace(text.find("Protocol 0\t"), 10, "Protocol zero");
    Write_File("all.txt", text);
    ::chmod("all.txt", 0644);
    Age_Tables();
    const Tables_State before = Tables_Now();

    // The check says which table the import cannot write, and fails.
    const Program_Run check = Protedit({"--check", "all.txt"}, std::nullopt, Stream::Null, true);
    EXPECT_EQ(check.Exit_Code, Exit_Table_Failed) << Seen(check);
    EXPECT_NE(check.Out.find("PROT_S.DAT: 1 entry changed; an import cannot write it: you may not write it"),
              std::string::npos)
        << Seen(check);
    EXPECT_NE(check.Err.find("protedit: " + Shown_In_Board("DATA\\PROT_S.DAT", "DATA/PROT_S.DAT") +
                           " cannot be written: you may not write it"),
              std::string::npos)
        << Seen(check);
    EXPECT_TRUE(Tables_Now() == before) << "the check changed a table";

    // The import writes none of the four.
    Program_Run run = Protedit({"--import", "all.txt"}, std::nullopt, Stream::Null, true);
    EXPECT_EQ(run.Exit_Code, Exit_Table_Failed) << Seen(run);
    EXPECT_EQ(run.Out, "PROT_R.DAT: 3 entries changed, 1 added; not written\n"
                       "PROT_S.DAT: 1 entry changed; not written\n"
                       "PROT_U.DAT: 3 entries changed, 1 added; not written\n"
                       "PROT_D.DAT: 1 entry added (a new file); not written\n")
        << Seen(run);
    EXPECT_NE(run.Err.find("protedit: " + Shown_In_Board("DATA\\PROT_S.DAT", "DATA/PROT_S.DAT") +
                           " cannot be written: you may not write it"),
              std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("protedit: no table was written"), std::string::npos) << run.Err;
    EXPECT_TRUE(Tables_Now() == before) << "a table was written\n" << Seen(run);

    // A table to make in a folder the user may not write: the same.
    ASSERT_EQ(::chown("DATA/PROT_S.DAT", Other_User, Other_Group), 0);
    ASSERT_EQ(::chown("DATA", 0, 0), 0);
    ASSERT_EQ(::chmod("DATA", 0755), 0);
    const Program_Run folder_check = Protedit({"--check", "all.txt"}, std::nullopt, Stream::Null, true);
    EXPECT_EQ(folder_check.Exit_Code, Exit_Table_Failed) << Seen(folder_check);
    EXPECT_NE(folder_check.Out.find("PROT_D.DAT: 1 entry added (a new file); an import cannot write it: you may not "
                                    "write its folder"),
              std::string::npos)
        << Seen(folder_check);
    run = Protedit({"--import", "all.txt"}, std::nullopt, Stream::Null, true);
    EXPECT_EQ(run.Exit_Code, Exit_Table_Failed) << Seen(run);
    EXPECT_NE(run.Err.find("protedit: " + Shown_In_Board("DATA\\PROT_D.DAT", "DATA/PROT_D.DAT") +
                           " cannot be written: you may not write its folder"),
              std::string::npos)
        << run.Err;
    EXPECT_TRUE(Tables_Now() == before) << "a table was written\n" << Seen(run);

    // With every table writable the import writes them all.
    ASSERT_EQ(::chown("DATA", Other_User, Other_Group), 0);
    EXPECT_EQ(Protedit({"--check", "all.txt"}, std::nullopt, Stream::Null, true).Exit_Code, 0);
    run = Protedit({"--import", "all.txt"}, std::nullopt, Stream::Null, true);
    EXPECT_EQ(run.Exit_Code, 0) << Seen(run);
    const Tables_State after = Tables_Now();
    for (const char* name : {"PROT_R.DAT", "PROT_U.DAT", "PROT_D.DAT"}) {
        EXPECT_EQ(after.at(name).Bytes.substr(0, 106), Record_Bytes(Protocol('N', "New", "N.EXE", "n %3"))) << name;
    }
    // The others keep their own bytes after the new first entry.
    EXPECT_EQ(after.at("PROT_R.DAT").Bytes.substr(106), before.at("PROT_R.DAT").Bytes);
    EXPECT_EQ(after.at("PROT_S.DAT").Bytes.substr(106), before.at("PROT_S.DAT").Bytes.substr(106));
    struct stat st {};
    ASSERT_EQ(::stat("DATA/PROT_R.DAT", &st), 0);
    EXPECT_EQ(st.st_uid, Other_User) << "a save keeps the owner";
}

// Table names that lead to one file: a DataDir so long that the DOS path's
// 79-character cut makes the four names one, or a link between two tables.
// --check and --import say so and write nothing; a text that names only a
// table with a file of its own is imported as ever.
TEST_F(Table_Commands_Test, TableNamesThatLeadToOneFileAreNeitherCheckedNorImported) {
    Make_Board();
    const std::string text = Export();
    Write_File("all.txt", text);
    const std::size_t u = text.find("[PROT_U.DAT]");
    ASSERT_NE(u, std::string::npos);
    const std::size_t after_u = text.find("[PROT_", u + 1);
    Write_File("u.txt", text.substr(u, after_u == std::string::npos ? std::string::npos : after_u - u));

    // DATA\ and 68 X: 74 characters, and every table name cut to PROT_.
    const std::string long_dir = "DATA\\" + std::string(68, 'X') + "\\";
    fs::create_directories("DATA/" + std::string(68, 'X'));
    Write_File("CONFIG.BBS", Config_File(Protedit_Config_Size, 69, long_dir, "", 0x11));
    const std::string cut = "protedit: DataDir is 74 characters long: the four table names cut to one file " +
                            long_dir + "PROT_\n";
    for (const char* command : {"--check", "--import"}) {
        const Program_Run run = Protedit({command, "all.txt"});
        EXPECT_EQ(run.Exit_Code, Exit_Table_Failed) << command << "\n" << Seen(run);
        EXPECT_EQ(run.Err, cut) << command;
        EXPECT_EQ(run.Out, "") << command;
        EXPECT_TRUE(fs::is_empty("DATA/" + std::string(68, 'X'))) << command << ": a file was made";
    }

    // PROT_S.DAT a link to PROT_R.DAT.
    Write_File("CONFIG.BBS", Config_File(Protedit_Config_Size, 69, "DATA\\", "", 0x11));
    fs::remove("DATA/PROT_S.DAT");
    fs::create_symlink("PROT_R.DAT", "DATA/PROT_S.DAT");
    const Tables_State before = Tables_Now();
    for (const char* command : {"--check", "--import"}) {
        const Program_Run run = Protedit({command, "all.txt"});
        EXPECT_EQ(run.Exit_Code, Exit_Table_Failed) << command << "\n" << Seen(run);
        EXPECT_EQ(run.Err, "protedit: PROT_R.DAT and PROT_S.DAT are one file under several names (links)\n")
            << command;
        EXPECT_TRUE(Tables_Now() == before) << command << ": a table changed";
    }
    Write_File("DATA/PROT_U.DAT", "");
    const Program_Run run = Protedit({"--import", "u.txt"});
    EXPECT_EQ(run.Exit_Code, 0) << Seen(run);
    EXPECT_NE(run.Out.find("PROT_U.DAT: 3 entries added\n"), std::string::npos) << Seen(run);
    EXPECT_EQ(Read_File("DATA/PROT_U.DAT").size(), 3 * sizeof(ProtocolRecord));
}

// A text that version 1.0.0 exported, kept as it wrote it
// (fixtures/export_1.0.0/tables.txt): three tables with every byte in every
// field but the key, a DOS path in a command line, blanks at the ends of
// fields, one table absent; beside it the tables that 1.0.0's import made of
// it on a board without tables.
// A table in a host folder whose name is UTF-8 with a control character in
// it: the reason (a refused link, named by its host path) and the path beside
// the DOS one show the folder as the host names it, the control as its glyph.
TEST_F(Table_Commands_Test, AReasonNamesAHostFolderOfAnyNameAsTheHostHasIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "the link rules are root's: needs root";
    const fs::path drive = fs::canonical(dir.Path()) / "b\xC3\xB6" "ard\x1B[31m";
    const std::string shown = fs::canonical(dir.Path()).string() + "/b\xC3\xB6" "ard\xE2\x86\x90[31m";
    fs::create_directories(drive / "DATA");
    Write_File(drive / "PROT.ROOT", Records({Protocol('Z', "Zmodem", "DSZ.COM", "rz")}));
    fs::create_symlink("../PROT.ROOT", drive / "DATA/PROT_R.DAT");
    ASSERT_EQ(::lchown((drive / "DATA/PROT_R.DAT").c_str(), 40001, 40001), 0);
    Write_File("CONFIG.BBS", Config_File(Protedit_Config_Size, 69, "C:\\DATA\\", ""));
    Write_File("tables.txt", std::string(Header_Format_2) + "\n[PROT_R.DAT]\nX\tXmodem\tX.COM\trx\n");
    Launch how;
    how.Program = Program_Path("protedit");
    how.Args = {"--check", "tables.txt"};
    how.Directory = dir.Path().string();
    how.Environment = {"BRACKWIN_DRIVE_C=" + drive.string()};
    const Program_Run run = Run_To_End(how);
    ASSERT_EQ(run.Start_Error, "");
    EXPECT_EQ(run.Exit_Code, Exit_Table_Failed) << Seen(run);
    // The link inside the current folder is named from there, as the host's tools name it.
    const std::string link = "b\xC3\xB6" "ard\xE2\x86\x90[31m/DATA/PROT_R.DAT";
    EXPECT_NE(run.Err.find("protedit: C:\\DATA\\PROT_R.DAT (" + shown + "/DATA/PROT_R.DAT) cannot be read: "
                           "refused symbolic link (" + link + " is owned by 40001, its target by root)\n"),
              std::string::npos)
        << Seen(run);
    EXPECT_EQ(run.Err.find('\x1B'), std::string::npos) << Seen(run);
}

TEST_F(Table_Commands_Test, ATextOfVersionOneImportsToTheSameBytes) {
    const fs::path fixture = fs::path(__FILE__).parent_path() / "fixtures" / "export_1.0.0";
    const std::string old_text = Read_File(fixture / "tables.txt");
    ASSERT_EQ(old_text.rfind(std::string(Header_1_0_0) + "\n", 0), 0u);
    Write_File("old.txt", old_text);
    Program_Run run = Protedit({"--import", "old.txt"});
    EXPECT_EQ(run.Exit_Code, 0) << Seen(run);
    EXPECT_EQ(run.Err, "");
    for (const char* name : {"PROT_R.DAT", "PROT_S.DAT", "PROT_U.DAT"})
        EXPECT_EQ(Read_File(std::string("DATA/") + name), Read_File(fixture / name)) << name;
    EXPECT_FALSE(fs::exists("DATA/PROT_D.DAT"));

    // Exported again, in format 2: every byte comes back, nothing is written.
    Age_Tables();
    const Tables_State before = Tables_Now();
    const std::string text = Export();
    EXPECT_EQ(text.rfind(std::string(Header_Format_2) + "\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nZ\tZmodem Batch\tDSZ.COM\tC:\\tools\\xfer.exe %1 %3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n-\tName:␠\tA B ␠\tends in spaces ␠\n"), std::string::npos) << text;
    run = Protedit({"--import", "-"}, text);
    EXPECT_EQ(run.Exit_Code, 0) << Seen(run);
    EXPECT_TRUE(Tables_Now() == before) << "the import wrote a table\n" << Seen(run);
    EXPECT_EQ(Export(), text);
    // And the old text, imported again over what it made, changes nothing.
    run = Protedit({"--import", "old.txt"});
    EXPECT_EQ(run.Exit_Code, 0) << Seen(run);
    EXPECT_TRUE(Tables_Now() == before) << Seen(run);
}

// The example the package installs is a text that checks and imports on a
// board, as the man page tells a sysop to use it.
TEST_F(Table_Commands_Test, TheInstalledExampleImports) {
    Make_Board();
    const std::string example = Read_File(fs::path(__FILE__).parent_path().parent_path() / "example-tables.txt");
    EXPECT_EQ(example.rfind(std::string(Header_Format_2) + "\n", 0), 0u);
    Write_File("my-tables.txt", example);
    const Program_Run check = Protedit({"--check", "my-tables.txt"});
    EXPECT_EQ(check.Exit_Code, 0) << Seen(check);
    EXPECT_EQ(check.Err, "");
    const Program_Run run = Protedit({"--import", "my-tables.txt"});
    EXPECT_EQ(run.Exit_Code, 0) << Seen(run);
    EXPECT_EQ(Read_File("DATA/PROT_S.DAT").substr(0, 106),
              Record_Bytes(Protocol('Z', "Zmodem", "DSZ.COM", "C:\\BBS\\DSZ\\DSZ.COM port %1 speed %2 ha slow sz %3")));
}

TEST_F(Table_Commands_Test, DosPathsAreTakenAsTheyAreTyped) {
    const std::string paths[] = {"C:\\tools\\xfer.exe %1 %3", "C:\\BBS\\new\\new.com %1", "D:\\x41\\hex.com %2",
                                 "C:\\BBS\\ x\\"};
    std::string text = "[PROT_S.DAT]\n";
    for (std::size_t i = 0; i < 4; ++i) text += std::string(1, static_cast<char>('A' + i)) + "\tPath\tX.EXE\t" + paths[i] + "\n";
    Write_File("paths.txt", text);
    const Program_Run check = Protedit({"--check", "paths.txt"});
    EXPECT_EQ(check.Exit_Code, 0) << Seen(check);
    const Program_Run run = Protedit({"--import", "paths.txt"});
    EXPECT_EQ(run.Exit_Code, 0) << Seen(run);
    const std::string table = Read_File("DATA/PROT_S.DAT");
    ASSERT_EQ(table.size(), 4 * sizeof(ProtocolRecord));
    const std::string exported = Export();
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(table.substr(i * 106, 106),
                  Record_Bytes(Protocol(static_cast<char>('A' + i), "Path", "X.EXE", paths[i])))
            << paths[i];
        EXPECT_NE(exported.find("\tX.EXE\t" + paths[i] + "\n"), std::string::npos) << paths[i] << "\n" << exported;
    }
}

TEST_F(Table_Commands_Test, ChangedKeysFollowTheForm) {
    Make_Board();
    const std::string text = Export();
    const std::string zmodem = "Z\tZmodem\tDSZ.COM\tport %1 rz %3\n";
    const std::size_t at = text.find(zmodem);
    ASSERT_NE(at, std::string::npos) << text;
    const int line = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 1;
    Age_Tables();
    const Tables_State before = Tables_Now();

    // A digit: refused with its line, nothing written, by the check and the import alike.
    std::string edited = text;
    edited.replace(at, zmodem.size(), "1\tZmodem\tDSZ.COM\tport %1 rz %3\n");
    for (const char* command : {"--check", "--import"}) {
        const Program_Run run = Protedit({command, "-"}, edited);
        EXPECT_EQ(run.Exit_Code, Exit_Text_Error) << command << "\n" << Seen(run);
        EXPECT_EQ(run.Out, "") << command;
        EXPECT_EQ(run.Err.rfind("(standard input):" + std::to_string(line) + ": key \"1\": ", 0), 0u)
            << command << "\n" << run.Err;
        EXPECT_TRUE(Tables_Now() == before) << command;
    }

    // A lower-case letter is stored upper case; a key another entry has is
    // told with both lines, and written.
    edited = text;
    edited.replace(at, zmodem.size(), "z\tZmodem\tDSZ.COM\tport %1 rz %3 -w\nx\tXmodem 1K\tDSZ.COM\tsx\n");
    const Program_Run run = Protedit({"--import", "-"}, edited);
    EXPECT_EQ(run.Exit_Code, 0) << Seen(run);
    EXPECT_NE(run.Err.find("(standard input):" + std::to_string(line + 2) + ": key X also at line " +
                           std::to_string(line + 1) + ": callers cannot choose this entry\n"),
              std::string::npos)
        << run.Err;
    const std::string table = Read_File("DATA/PROT_R.DAT");
    ASSERT_EQ(table.size(), 4 * sizeof(ProtocolRecord));
    EXPECT_EQ(table.substr(0, 106), Record_Bytes(Protocol('Z', "Zmodem", "DSZ.COM", "port %1 rz %3 -w")));
    EXPECT_EQ(table.substr(106, 106), Record_Bytes(Protocol('X', "Xmodem 1K", "DSZ.COM", "sx")));
    EXPECT_EQ(table.substr(212), before.at("PROT_R.DAT").Bytes.substr(106)) << "the others keep their bytes";
}

TEST_F(Table_Commands_Test, AnExportToStandardOutputCarriesOnlyTheText) {
    Make_Board();
    struct Case {
        const char* What;
        std::string Config;  // "" for none
        int Exit_Code;
        const char* Says;
    };
    const Case cases[] = {
        {"no CONFIG.BBS", "", 5, "CONFIG.BBS not found!  Please run CONFIG.EXE to setup Brackwin!\n"},
        {"CONFIG.BBS of another version", Config_File(Protedit_Config_Size, 70, "DATA\\", "", 0), 100,
         "According to the version code in CONFIG.BBS, your system was set up using"},
    };
    for (const Case& c : cases) {
        fs::remove("CONFIG.BBS");
        if (!c.Config.empty()) Write_File("CONFIG.BBS", c.Config);
        for (const std::vector<std::string>& args : {std::vector<std::string>{"--export"}, {"--export", "-"}}) {
            const Program_Run run = Protedit(args);
            EXPECT_EQ(run.Exit_Code, c.Exit_Code) << c.What << "\n" << Seen(run);
            EXPECT_EQ(run.Out, "") << c.What;
            EXPECT_NE(run.Err.find(c.Says), std::string::npos) << c.What << "\n" << Seen(run);
        }
        // To a file, no file is made.
        const Program_Run run = Protedit({"--export", "out.txt"});
        EXPECT_EQ(run.Exit_Code, c.Exit_Code) << c.What << "\n" << Seen(run);
        EXPECT_FALSE(fs::exists("out.txt")) << c.What;
    }
}

// An import whose save meets the data folder's lock held by another program
// (flock(1) here) says that it waits and who holds it, and after the wait
// fails naming that holder, not a protedit.
TEST_F(Table_Commands_Test, AnImportThatWaitsForTheFoldersLockSaysWhoHoldsIt) {
    Make_Board();
    std::string text = Export();
    text.insert(text.find("[PROT_R.DAT]\n") + 13, "N\tNew\tN.EXE\tn %3\n");
    Write_File("all.txt", text);
    const Tables_State before = Tables_Now();
    protedit_testing::Folder_Locker locker("DATA");
    ASSERT_TRUE(locker.Holding()) << locker.Why();
    const std::string holder = locker.Holder();

    const Program_Run run = Protedit({"--import", "all.txt"});
    EXPECT_EQ(run.Exit_Code, Exit_Table_Failed) << Seen(run);
    const std::string waits = "protedit: Waiting for another program (" + holder + ") to finish with DATA\\ ...\n";
    const std::string fails = " was not written: another program holds its folder's lock (" + holder + ")\n";
    const std::size_t waited = run.Err.find(waits);
    EXPECT_NE(waited, std::string::npos) << Seen(run);
    EXPECT_NE(run.Err.find(fails, waited), std::string::npos) << Seen(run);
    EXPECT_EQ(run.Err.find("a protedit"), std::string::npos) << Seen(run);
    EXPECT_TRUE(Tables_Now() == before);
}

}  // namespace
}  // namespace protedit
