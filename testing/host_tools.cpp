#include "testing/host_tools.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "testing/child_process.h"

namespace testing_support {

std::string Host_Tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t from = 0; from <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', from), dirs.size());
        const std::string candidate = dirs.substr(from, end - from) + "/" + name;
        if (end > from && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        from = end + 1;
    }
    return "";
}

int Run_Tool(const std::string& name, const std::vector<std::string>& args) {
    const std::string tool = Host_Tool(name);
    if (tool.empty()) return -1;
    Launch how;
    how.Program = tool;
    how.Args = args;
    return Run_To_End(how).Exit_Code;
}

}  // namespace testing_support
