// A host file read from its path, as a copy to the device reads its source: what it is and a
// stream of it. On Windows through the path's extended form, so that a file deeper than
// MAX_PATH (260 characters) reads as any other.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>

namespace hostfs {

struct SourceFacts {
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point modified;
};

// The size and time of change of the regular file at path (links followed); nothing when
// nothing is there or it is not a regular file.
std::optional<SourceFacts> RegularFileAt(const std::filesystem::path& path);

// Opens the file at path into in, binary, for reading.
void OpenToRead(std::ifstream& in, const std::filesystem::path& path);

}  // namespace hostfs
