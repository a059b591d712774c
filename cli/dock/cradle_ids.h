// The USB ids that mark a PDC's cradle. The build makes this table from cli/dock/cradle-ids, the
// one list, from which it also makes the udev rule that docks a cradle's port.
#pragma once

#include <cstdint>
#include <span>

namespace cli::dock {

struct CradleId {
    std::uint16_t vendor;
    std::uint16_t product;
    const char* description;  // "development cradle"
};

// Every listed cradle, in the list's order.
std::span<const CradleId> CradleIds();

// The listed cradle of those ids; nullptr when they are not a cradle's.
const CradleId* FindCradle(std::uint16_t vendor, std::uint16_t product);

}  // namespace cli::dock
