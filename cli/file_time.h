// A PC file's size and modification time, to the second, as sync compares them with the
// device's listing and gives a copy the device's time. A link is neither followed nor set: a
// link where a copy belongs is not the copy.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>

namespace cli {

struct PcFileFacts {
    std::uint64_t size;
    std::time_t modified;
};

// The facts of a regular file; nothing for anything else (missing, a folder, a link).
std::optional<PcFileFacts> RegularFileFacts(const std::filesystem::path& file);

// Sets the file's modification time; false when it cannot.
bool SetModified(const std::filesystem::path& file, std::time_t modified);

}  // namespace cli
