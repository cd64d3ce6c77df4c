// Writing a text file named on a command line, the same on every host: an
// existing file keeps its old text, bytes and length, unless the new text
// was written whole (Replace_Host_File, as a table save); a new file is
// there only once its text is whole.
#include "pc/text_files.h"

#include <cstring>
#include <string>

#include "pc/private/dos_host.h"
#include "pc/program.h"
#include "pc/standard_streams.h"

namespace pc {

Text_File_Outcome Write_Text_File(std::string_view host_path, std::string_view bytes) {
    if (host_path == "-") {
        if (Standard_Output_Was_Closed()) return {false, "standard output is closed"};
        const int error = Write_Standard_Output(bytes);
        return error == 0 ? Text_File_Outcome{true, ""} : Text_File_Outcome{false, std::strerror(error)};
    }
    std::string resolved;
    bool plain = false;
    Dos_Status status = internal::Find_Text_File(host_path, resolved, plain);
    if (status == Dos_Status::Ok)
        status = plain ? internal::Replace_Host_File(resolved, nullptr, bytes.data(), bytes.size())
                       : internal::Write_Through(resolved, bytes.data(), bytes.size());
    if (status == Dos_Status::Ok) return {true, ""};
    std::string reason = internal::Host_Status_Reason(resolved.empty() ? std::string(host_path) : resolved, status);
    return {false, reason.empty() ? std::string(Dos_Status_Text(status)) : reason};
}

}  // namespace pc
