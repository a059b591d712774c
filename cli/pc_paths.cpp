/*
 * Converts PC paths to and from UTF-8 text and expands a wildcard in an operand's last name.
 * PcFilesNamed reads the operand with PcPath, searches its folder through MatchingFiles and turns
 * the hits back into text with PcText.
 */
#include "cli/pc_paths.h"

#include <algorithm>

#include "cli/glob.h"
#include "cli/platform.h"

namespace cli {

std::filesystem::path PcPath(std::string_view text) {
    std::filesystem::path path(std::u8string(text.begin(), text.end()));
    return path.make_preferred();
}

std::string PcText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::vector<std::filesystem::path> MatchingFiles(const std::filesystem::path& folder,
                                                 std::string_view pattern) {
    namespace fs = std::filesystem;
    std::vector<fs::path> found;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, and an error while advancing ends the
    // walk with what was found so far. Links to regular files count, since is_regular_file follows
    // them.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && MatchesWildcard(pattern, PcText(it->path().filename())))
            found.push_back(it->path());
    // Directory iteration has no specified order, so the sort makes the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> PcFilesNamed(const std::string& operand) {
    namespace fs = std::filesystem;
    const fs::path path = PcPath(operand);
    const std::string name = PcText(path.filename());
    std::error_code error;
    if (!platform::kExpandsPcWildcards || !HasWildcard(name) || fs::exists(path, error))
        return {operand};
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // The results keep the operand's form: "*.DAT" gives "A.DAT" without the "." that was
    // searched, while an operand with a folder gives paths in that folder.
    std::vector<std::string> files;
    for (const auto& file : MatchingFiles(folder, name))
        files.push_back(PcText(path.has_parent_path() ? file : file.filename()));
    return files;
}

}  // namespace cli
