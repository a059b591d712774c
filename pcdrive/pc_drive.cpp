/*
 * Turns the text of a PC path into a host path in two stages: MapPcPath works on the text alone,
 * and ResolveInside then follows links on disk and compares the outcome with the root's canonical
 * path. For a file to be written, PcFileTarget resolves only the folder and keeps the name apart,
 * and the folder goes on to OpenFolder. The root is worked out from the environment at each call,
 * so nothing is cached between calls.
 */
#include "pcdrive/pc_drive.h"

#include <cstdlib>
#include <system_error>

namespace pcdrive {

std::filesystem::path DriveRoot() {
    // A variable set to empty text counts as unset: an empty root would make the mapped paths
    // relative to the working directory.
    if (const char* set = std::getenv("CADDIS_DRIVE_C"); set && *set) return set;
#ifdef _WIN32
    return "C:\\";
#else
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    return "/";
#endif
}

bool IsForbiddenInName(unsigned char c) {
    constexpr std::string_view kForbidden = "\\/<>:\"|?*";
    // The unsigned parameter matters here: as negative chars, bytes from 0x80 up would fall below
    // 0x20 and be refused.
    return c < 0x20 || c == 0x7f || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsValidComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (IsForbiddenInName(c)) return false;
    return true;
}

std::optional<std::filesystem::path> MapPcPath(std::string_view text) {
    if (text.size() < 3 || (text[0] != 'C' && text[0] != 'c') || text[1] != ':' || text[2] != '\\')
        return std::nullopt;
    std::filesystem::path mapped = DriveRoot();
    std::string_view rest = text.substr(3);
    while (!rest.empty()) {
        const auto cut = rest.find('\\');
        const std::string_view name = rest.substr(0, cut);
        // A doubled separator is refused here: "C:\A\\B" gives the components "A", "" and "B".
        if (!IsValidComponent(name)) return std::nullopt;
        mapped /= std::string(name);
        if (cut == std::string_view::npos) break;
        rest = rest.substr(cut + 1);  // "A\" leaves "" and ends: the folder A
    }
    return mapped;
}

namespace {

// The drive's folder with its own links followed; the user may keep it anywhere.
std::optional<std::filesystem::path> CanonicalRoot() {
    std::error_code ec;
    auto root = std::filesystem::canonical(DriveRoot(), ec);
    if (ec) return std::nullopt;
    return root;
}

// The part of a resolved path below root, "." for root itself; nothing when outside.
std::optional<std::filesystem::path> Below(const std::filesystem::path& root,
                                           const std::filesystem::path& resolved) {
    // Compares whole components, not characters: with root /home/u, the path /home/user/x comes
    // out as ../user/x and is outside, though its text begins with the root's.
    auto relative = resolved.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    return relative;
}

}  // namespace

std::optional<std::filesystem::path> ResolveInside(const std::filesystem::path& path) {
    const auto root = CanonicalRoot();
    std::error_code ec;
    auto resolved = std::filesystem::weakly_canonical(path, ec);
    if (!root || ec || !Below(*root, resolved)) return std::nullopt;
    return resolved;
}

std::optional<FileTarget> PcFileTarget(std::string_view text) {
    const auto cut = text.rfind('\\');
    if (cut == std::string_view::npos || cut + 1 == text.size()) return std::nullopt;
    std::string name(text.substr(cut + 1));
    // The backslash stays on the folder's text: for "C:\F.TXT" that gives "C:\", which maps to the
    // root, where "C:" would be refused.
    const auto folder = MapPcPath(text.substr(0, cut + 1));
    if (!folder || !IsValidComponent(name)) return std::nullopt;
    auto resolved = ResolveInside(*folder);
    if (!resolved) return std::nullopt;
    return FileTarget{std::move(*resolved), std::move(name)};
}

std::optional<hostfs::Directory> OpenFolder(const std::filesystem::path& resolved) {
    const auto root = CanonicalRoot();
    const auto below = root ? Below(*root, resolved) : std::nullopt;
    if (!below) return std::nullopt;
    return hostfs::Directory::Open(*root, *below);
}

}  // namespace pcdrive
