// The screens shown in the project's README.md are the program's own: this test
// renders the menu and the record form through the headless backend and
// compares them with the README's text blocks. On a mismatch it writes the
// current rendering to protedit-screens-ACTUAL.md in the build folder.
#include <gtest/gtest.h>

#include <fstream>

#include "pc/cp437.h"
#include "protedit/tests/protedit_fixture.h"

namespace protedit_testing {
namespace {

// The screen as UTF-8 text, one line a row, trailing blanks cut.
std::string Screen_Text(const Editor& e) {
    std::string text;
    for (int row = 1; row <= 25; ++row) {
        std::string line = e.Row(row);
        line.erase(line.find_last_not_of(' ') + 1);
        text += pc::Cp437_To_Utf8(line) + "\n";
    }
    return text;
}

std::string Menu_Screen() {
    Editor e;
    e.Run_Until_Waiting();
    return Screen_Text(e);
}

std::string Form_Screen() {
    Editor e;
    e.Write_Table("PROT_S.DAT", {ts::Protocol('Z', "Zmodem", "DSZ.COM", "DSZ port %1 speed %2 ha slow sz %3"),
                                 ts::Protocol('Y', "Ymodem-G", "DSZ.COM", "DSZ port %1 speed %2 sb -g %3"),
                                 ts::Protocol('X', "Xmodem-CRC", "DSZ.COM", "DSZ port %1 speed %2 sx %3")});
    e.Ext_Key(scan::Down).Key(Enter());
    e.Run_Until_Waiting();
    return Screen_Text(e);
}

// The text of the README's block that follows the marker line.
std::string Readme_Block(const std::string& readme, const std::string& marker) {
    const std::size_t at = readme.find(marker);
    if (at == std::string::npos) return "(no block " + marker + ")";
    const std::size_t open = readme.find("```text\n", at);
    if (open == std::string::npos) return "(no text block after " + marker + ")";
    const std::size_t start = open + 8;
    const std::size_t close = readme.find("```", start);
    return readme.substr(start, close - start);
}

TEST(Readme_Screens, AreTheProgramsOwnRendering) {
    const std::string menu = Menu_Screen();
    const std::string form = Form_Screen();
    const std::filesystem::path readme_path = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "README.md";
    const std::string readme = ts::Read_File(readme_path);
    const bool same = Readme_Block(readme, "<!-- screen: menu -->") == menu &&
                      Readme_Block(readme, "<!-- screen: record form -->") == form;
    if (!same) {
        const std::filesystem::path actual = std::filesystem::path(ts::Program_Path("protedit-screens-ACTUAL.md"));
        std::ofstream out(actual, std::ios::binary);
        out << "<!-- screen: menu -->\n```text\n" << menu << "```\n\n<!-- screen: record form -->\n```text\n"
            << form << "```\n";
        ADD_FAILURE() << readme_path << " does not show the screens as the program draws them; the current "
                      << "rendering is in " << actual;
    }
}

}  // namespace
}  // namespace protedit_testing
