// Seeded files of the kinds people move to and from a PDC, for compression tests and the
// benchmark: the same seed gives the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace caddis_test {

enum class Content {
    kScanLog,    // a day's scans: date;time;EAN-13;quantity;location;operator
    kPriceList,  // EAN-13;description;price;unit, one line per article
    kText,       // prose in a small vocabulary, as manuals and notes are
    kFirmware,   // code-like words, string tables, zero padding and a packed resource
    kRandom,     // bytes that nothing compresses
};

inline constexpr Content kEveryContent[] = {Content::kScanLog, Content::kPriceList, Content::kText,
                                            Content::kFirmware, Content::kRandom};

std::string_view ContentName(Content content);  // "scan-log", "price-list", ...
std::vector<std::uint8_t> MakeContent(Content content, std::size_t size, std::uint64_t seed = 1);

}  // namespace caddis_test
