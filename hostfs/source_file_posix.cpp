/*
 * Examines and opens a source through the standard library alone, with error_code overloads so
 * that a failed query yields nothing instead of throwing.
 */
#include "hostfs/source_file.h"

namespace hostfs {

std::optional<SourceFacts> RegularFileAt(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    const auto size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    const auto changed = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    // The file clock may count from another epoch, so to_sys comes before the cast.
    return SourceFacts{size, std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                                 fs::file_time_type::clock::to_sys(changed))};
}

void OpenToRead(std::ifstream& in, const std::filesystem::path& path) {
    in.open(path, std::ios::binary);
}

}  // namespace hostfs
