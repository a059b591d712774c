// What names and checks the parts the library keeps of cut transfers, shared by single
// transfers (transfers.cpp) and batches (batch_get.cpp, batch_put.cpp).
#pragma once

#include "protocol/messages.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace linkrt {

// What marks the temporaries and parts this library writes PC files under.
inline constexpr std::string_view kTemporaryTag = "caddis";

// PC files are read in pieces this large, not a frame at a time.
inline constexpr std::size_t kFileBuffer = 256 * 1024;

// A PUT smaller than this is sent whole again after a cut: asking the device what it holds
// would cost more than it saves, and a batch of small files would pay it for every file.
inline constexpr std::uint64_t kWorthAsking = 32 * 1024;

// The CRC-32 of a source's path on its own side: a resume point's place.
std::uint32_t PlaceOf(std::string_view path);

// A PC file's size and time of change (UTC), as a resumable PUT names its source.
std::optional<proto::ResumePoint> PcSource(const std::filesystem::path& file);

// Whether a device's answer that continues the part from describes may be trusted: it starts
// where the part ends, the rest is what the part was named for (size bytes after start), and
// it names the file's time the part was named for and the digest to check it by.
bool ContinuesPart(const proto::ResumePoint& from, std::uint64_t start, std::uint64_t size,
                   const proto::DateTime& modified, const std::optional<proto::Digest>& digest);

// The name of the part of name that a cut transfer from source leaves.
std::string PartName(const std::string& name, const proto::ResumePoint& source);

}  // namespace linkrt
