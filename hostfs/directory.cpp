/*
 * Walks from a root to a folder beneath it, opening each component through the directory held
 * before it.
 */
#include "hostfs/directory.h"

#include <utility>

namespace hostfs {

std::optional<Directory> Directory::Open(const std::filesystem::path& root,
                                         const std::filesystem::path& relative) {
    auto dir = OpenRoot(root);
    if (!dir) return std::nullopt;
    for (const auto& part : relative) {
        if (part.empty() || part == ".") continue;
        // Going up could leave the root, so the whole path is refused.
        if (part == "..") return std::nullopt;
        auto child = dir->OpenChild(part);
        if (!child) return std::nullopt;
        dir = std::move(child);
    }
    return dir;
}

}  // namespace hostfs
