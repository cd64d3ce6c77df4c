// Test support for the editor's screens: a board in a fresh temporary folder
// (CONFIG.BBS naming DATA\ as the data directory), protedit run in-process on
// the headless backend with a scripted keyboard and mouse, and read-back of
// what the screen shows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "console/keys.h"
#include "pc/dos_faults.h"
#include "pc/halt.h"
#include "pc/backends/headless/headless.h"
#include "pc/program.h"
#include "protedit/protedit.h"
#include "protedit/protocol_table.h"
#include "testing/board_files.h"
#include "testing/temp_dir.h"

namespace protedit_testing {

using namespace protedit;

namespace ts = testing_support;

// Scan codes of the keys the editor acts on.
namespace scan {
constexpr std::uint8_t F10 = 0x44, Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D, End = 0x4F,
                       Down = 0x50, PgDn = 0x51, Alt_A = 0x1E, Alt_D = 0x20;
}

inline pc::Keystroke Esc() { return pc::Char_Key('\x1b'); }
inline pc::Keystroke Enter() { return pc::Char_Key('\r'); }
inline pc::Keystroke Tab() { return pc::Char_Key('\t'); }
inline pc::Keystroke Ext(std::uint8_t s) { return pc::Extended_Key(s); }

inline std::string Table_Bytes(const std::vector<ProtocolRecord>& records) {
    std::string bytes;
    for (const ProtocolRecord& r : records) bytes += ts::Bytes_Of(r);
    return bytes;
}

// A record whose bytes after each text are not zero: the remains of longer
// earlier texts, which a save must carry unchanged.
inline ProtocolRecord Worn_Record(char key, std::string_view description, std::string_view file_name,
                                  std::string_view command_line) {
    ProtocolRecord r{};
    std::memset(static_cast<void*>(&r), '~', sizeof r);
    r.Key = key;
    r.Description.Assign(description);
    r.FileName.Assign(file_name);
    r.CommandLine.Assign(command_line);
    return r;
}

inline std::vector<ProtocolRecord> Numbered_Records(int count) {
    std::vector<ProtocolRecord> records;
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        records.push_back(Worn_Record(static_cast<char>('A' + i - 1), "Protocol " + n, "DRV" + n + ".EXE",
                                      "DRV" + n + " %1 %2 %3"));
    }
    return records;
}

// What another program does to the board while the editor runs. It is done
// when the editor reads F1, a key that types nothing in the key field.
inline std::function<void()> Another_Program;
inline void Another_Program_On_F1(std::uint8_t& code) {
    if (code == console::Key::F1 && Another_Program) Another_Program();
}
inline void Protedit_Beside_Another_Program() {
    Protedit_Start_Up();
    console::Set_Key_Filter(Another_Program_On_F1);
    Table_Menu();
    pc::Halt(0);
}

// One board and one run of the editor; a test makes one per case.
struct Editor {
    Editor() {
        std::filesystem::create_directory("DATA");
        ts::Write_File("CONFIG.BBS", ts::Config_File(Protedit_Config_Size, Config_Version, "DATA\\", ""));
    }
    ~Editor() {
        pc::Set_Dos_Faults({});  // a test of several runs gives each run its own faults
        Another_Program = nullptr;
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    std::filesystem::path Data(std::string_view name) const { return dir_.Path() / "DATA" / name; }
    void Write_Table(std::string_view name, const std::vector<ProtocolRecord>& records) const {
        ts::Write_File(Data(name), Table_Bytes(records));
    }
    std::string Table_File(std::string_view name) const { return ts::Read_File(Data(name)); }

    // Script steps.
    Editor& Key(pc::Keystroke k) {
        screen_.Key(k);
        return *this;
    }
    Editor& Ext_Key(std::uint8_t s) { return Key(pc::Extended_Key(s)); }
    Editor& Type(std::string_view text) {
        screen_.Type(text);
        return *this;
    }
    Editor& Repeat(pc::Keystroke k, int times) {
        for (int i = 0; i < times; ++i) screen_.Key(k);
        return *this;
    }
    // A mouse click: press, then release a little later.
    Editor& Click(std::uint8_t buttons) {
        screen_.Mouse_Press(buttons);
        screen_.Mouse_Press(0, 50);
        return *this;
    }
    Editor& Mouse_Move(int columns, int rows) {
        screen_.Mouse_Move(columns, rows);
        return *this;
    }

    // At this point of the script (the cursor in the key field), another
    // program does what it does to the board.
    Editor& Meanwhile(std::function<void()> what) {
        Another_Program = std::move(what);
        return Ext_Key(0x3B);  // F1
    }

    // Runs the whole program; its exit code.
    int Run() { return pc::Run_Program(screen_, Protedit_Beside_Another_Program); }
    // Runs the program until the script is used up and it waits for the next
    // key: the screen then shows where the user stands.
    void Run_Until_Waiting() { EXPECT_THROW(Run(), pc::Script_Exhausted); }

    std::string Row(int row) const { return screen_.Row_Text(row); }
    // Columns first..last of a row.
    std::string Cells(int row, int first, int last) const {
        return Row(row).substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
    }
    // The record header: row 11 from column 41 to the box's edge, trailing blanks cut.
    std::string Header() const {
        std::string h = Cells(11, 41, 79);
        h.erase(h.find_last_not_of(' ') + 1);
        return h;
    }
    // The four fields as the form shows them (its full width).
    std::string Key_Field() const { return Cells(13, 27, 27); }
    std::string File_Name_Field() const { return Cells(14, 33, 44); }
    std::string Description_Field() const { return Cells(15, 35, 65); }
    std::string Command_Line_Field() const { return Cells(16, 36, 78); }

    // True when every cell of the row's columns has this attribute.
    bool Row_Attribute_Is(int row, int first, int last, std::uint8_t attr) const {
        for (int c = first; c <= last; ++c)
            if (screen_.Attribute(c, row) != attr) return false;
        return true;
    }

    ts::Temp_Dir dir_;
    pc::Headless_Backend screen_;
};

// The text as the prompt row shows it: centred in 80 columns.
inline std::string Centred(const std::string& text) {
    const std::size_t left = (80 - text.size()) / 2;
    return std::string(left, ' ') + text + std::string(80 - left - text.size(), ' ');
}

// The prompt row shows this text in the form's prompt colours.
inline void Expect_Prompt_Row(const Editor& e, const std::string& text, const std::string& what) {
    EXPECT_EQ(e.Row(24), Centred(text)) << what;
    EXPECT_TRUE(e.Row_Attribute_Is(24, 1, 80, 0x1F)) << what;
}

// The prompt row as the menu leaves it: blank, blue on black.
inline void Expect_Prompt_Row_Restored(const Editor& e, const std::string& what) {
    EXPECT_EQ(e.Row(24), std::string(80, ' ')) << what;
    EXPECT_TRUE(e.Row_Attribute_Is(24, 1, 80, 0x01)) << what;
}

}  // namespace protedit_testing
