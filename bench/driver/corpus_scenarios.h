// The compression benchmark's two halves in the driver: the seeded corpus written to files for
// the line runs, and what compressing and expanding it costs in processor time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Writes size bytes of one content kind ("scan-log", "price-list", "text", "firmware",
// "random"), the same bytes for the same seed, to out.
int WriteCorpus(const std::string& kind, std::size_t size, std::uint64_t seed,
                const std::string& out);

// size bytes of a content kind, or nothing for a name that is not one.
std::optional<std::vector<std::uint8_t>> CorpusBytes(const std::string& kind, std::size_t size,
                                                     std::uint64_t seed);

// Moves size bytes of the kind through a compressing StreamSender into a StreamReceiver in
// memory, rounds times, and reports the median processor time per MiB of original data on
// each end, and the share of the line the data took (payload bytes per original byte).
int CodecCost(const std::string& kind, std::size_t size, std::uint64_t seed, int rounds);

// The content kinds' names, separated by commas (for the command line's help).
std::string CorpusKinds();

}  // namespace bench
