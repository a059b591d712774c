// The main template's initialisation data: nine "add an item to the COM list" entries and the
// zero that ends them, exactly as the dialog resource carries them (128 bytes).
#pragma once

#include <cstdint>
#include <span>

namespace res {

std::span<const std::uint8_t> ComPortInitData();

}  // namespace res
