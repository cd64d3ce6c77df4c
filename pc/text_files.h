// Text files of the host named on a command line, not files of the board:
// the tables' text that protedit exports and reads back. Host paths as the
// user typed them, "-" for standard input or output; no DOS path rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

struct Text_File_Outcome {
    bool Ok = false;
    std::string Reason;  // why not, in words for the user, without a final period
};

// Reads the whole file (or standard input) into bytes, at most max_bytes:
// a longer one is refused rather than cut. Standard input that was closed
// when the program started is refused, not read as empty.
Text_File_Outcome Read_Text_File(std::string_view host_path, std::size_t max_bytes, std::string& bytes);

// Writes bytes as the whole file (made with the user's umask when new), or
// to standard output. A file that is there keeps its old text when the room
// for the new one cannot be had (a full disk, a file-size limit). Ok only when every byte was written and
// the file closed without an error. Standard output that was closed when the
// program started is refused.
Text_File_Outcome Write_Text_File(std::string_view host_path, std::string_view bytes);

}  // namespace pc
