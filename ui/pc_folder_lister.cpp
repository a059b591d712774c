// The real directory lister: the PC's "C:\" is a host folder (pcdrive), so a pattern such as
// "C:\BACKUP\*.*" lists that host folder. Like the platform's search, a folder other than the
// drive's root also yields "." and ".."; entries come in name order. Links are followed where
// pcdrive lets them lead (inside the drive); one that leads out, or nowhere, is not listed.
#include <algorithm>
#include <filesystem>

#include "pcdrive/pc_drive.h"
#include "ui/platform.h"

namespace ui {

std::optional<std::vector<FindData>> ListPcFolder(const std::string& pattern) {
    static const std::string kMatchAll = "*.*";
    if (pattern.size() < kMatchAll.size() ||
        pattern.compare(pattern.size() - kMatchAll.size(), kMatchAll.size(), kMatchAll) != 0) {
        return std::nullopt;
    }
    const std::string folder_text = pattern.substr(0, pattern.size() - kMatchAll.size());
    if (folder_text.find_first_of("*?") != std::string::npos) return std::nullopt;
    namespace fs = std::filesystem;
    const std::optional<fs::path> mapped = pcdrive::MapPcPath(folder_text);
    const std::optional<fs::path> folder = mapped ? pcdrive::ResolveInside(*mapped) : std::nullopt;
    if (!folder) return std::nullopt;

    std::error_code error;
    fs::directory_iterator it(*folder, error);
    if (error) return std::nullopt;

    std::vector<FindData> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return std::nullopt;
        if (it->is_symlink(error) && !(it->exists(error) && pcdrive::ResolveInside(it->path())))
            continue;
        const std::string name = it->path().filename().string();
        std::uint32_t attributes =
            it->is_directory(error) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
        if (!name.empty() && name.front() == '.') attributes |= FILE_ATTRIBUTE_HIDDEN;
        entries.push_back({attributes, name});
    }
    std::sort(entries.begin(), entries.end(),
              [](const FindData& a, const FindData& b) { return a.cFileName < b.cFileName; });
    const bool is_root = fs::equivalent(*folder, pcdrive::DriveRoot(), error);
    if (!is_root) {
        entries.insert(entries.begin(),
                       {{FILE_ATTRIBUTE_DIRECTORY, "."}, {FILE_ATTRIBUTE_DIRECTORY, ".."}});
    }
    return entries;
}

}  // namespace ui
