#include "cli/dock/spool.h"

#include <cstdlib>

namespace cli::dock {
namespace {

namespace fs = std::filesystem;

// A variable that names an absolute path; XDG's rule: a relative one is to be ignored.
const char* AbsolutePath(const char* variable) {
    const char* value = std::getenv(variable);
    return value && value[0] == '/' ? value : nullptr;
}

}  // namespace

fs::path Spool() {
    if (const char* spool = AbsolutePath("CADDIS_SPOOL")) return spool;
    if (const char* data = AbsolutePath("XDG_DATA_HOME")) return fs::path(data) / "caddis" / "dock";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/") / ".local" / "share" / "caddis" / "dock";
}

fs::path CollectFolder(const std::string& into, const std::string& serial_folder) {
    if (into.empty()) return Spool() / serial_folder;
    constexpr std::string_view kSerial = "{serial}";
    std::string folder = into;
    for (auto at = folder.find(kSerial); at != std::string::npos;
         at = folder.find(kSerial, at + serial_folder.size()))
        folder.replace(at, kSerial.size(), serial_folder);
    return folder;
}

fs::path LedgerFile(const std::string& serial_folder) {
    // A serial number as a folder name never begins with a dot: no device's folder is this one.
    return Spool() / ".pushed" / serial_folder;
}

}  // namespace cli::dock
