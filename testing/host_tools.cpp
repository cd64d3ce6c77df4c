#include "testing/host_tools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "testing/build_folder.h"
#include "testing/child_process.h"
#include "testing/private/host_tools_list.h"

namespace testing_support {
namespace {

// The programs of the list: the second word of each line that names one
// (not a file by its absolute path, nor a clang-rt: library).
const std::set<std::string>& Listed_Programs() {
    static const std::set<std::string> programs = [] {
        std::set<std::string> names;
        std::istringstream lines(internal::Host_Tools_List_Text);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string when, name;
            // A blank or one-word line fails the extraction and is skipped; after a successful one
            // both words are non-empty, so looking at their first characters is valid.
            if (!(words >> when >> name) || when[0] == '#') continue;
            if (name[0] != '/' && name.rfind("clang-rt:", 0) != 0) names.insert(name);
        }
        return names;
    }();
    return programs;
}

// Both paths are resolved first, so symbolic links and ".." cannot make a file look inside or
// outside wrongly. An empty folder or a failed resolution counts as outside.
bool Inside(const std::filesystem::path& file, const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    const std::filesystem::path top = std::filesystem::weakly_canonical(folder, ec);
    if (ec) return false;
    const std::filesystem::path path = std::filesystem::weakly_canonical(file, ec);
    if (ec) return false;
    // Compares whole path components, not characters: /b/out holds /b/out/test but not
    // /b/out2/test.
    const auto [end, ignored] = std::mismatch(top.begin(), top.end(), path.begin(), path.end());
    return end == top.end();
}

std::string Refusal(const std::string& name) {
    return "the host program " + name + " is not in the list of host programs that the tests may run: add a line \"tests " +
           name + " <its Debian package> <which test runs it>\" to " + internal::Host_Tools_List_Path +
           " (scripts/install-deps.sh installs from it)";
}

}  // namespace

std::string Unlisted_Host_Program(const std::string& program) {
    const char* build = std::getenv("BRACKWIN_BUILD_DIR");
    if (Inside(program, Build_Folder) || (build != nullptr && Inside(program, build))) return "";
    const std::string name = std::filesystem::path(program).filename().string();
    // A program of this build named by another path (one relative to a
    // test's own folder, say) is no host program: it fails to start if it
    // is not there, rather than asking for a line in the list.
    std::error_code ec;
    if (!name.empty() && std::filesystem::exists(std::filesystem::path(Build_Folder) / name, ec)) return "";
    return Listed_Programs().count(name) != 0 ? "" : Refusal(name);
}

std::string Host_Tool(const std::string& name) {
    if (Listed_Programs().count(name) == 0) {
        ADD_FAILURE() << Refusal(name);
        return "";
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // With PATH "/a:/b" the first round takes 0 to 2 and the second 3 to 5; then from is 6, past
    // the size, and the loop ends.
    for (std::size_t from = 0; from <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', from), dirs.size());
        const std::string candidate = dirs.substr(from, end - from) + "/" + name;
        // An empty entry, as in "/a::/b", is skipped rather than tried as "/" plus the name.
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
