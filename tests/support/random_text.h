// Seeded random file contents for transfer tests.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace caddis_test {

inline std::string RandomText(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    return bytes;
}

}  // namespace caddis_test
