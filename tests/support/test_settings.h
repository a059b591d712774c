// Settings of the long-running tests, from the environment: the seed a fault test replays, and
// whether the longer variants run (CADDIS_LONG_TESTS=1).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

namespace caddis_test {

// The seed named by the variable (for replaying a failure), else the test's own default.
inline std::uint32_t SeedFromEnv(const char* variable, std::uint32_t default_seed) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') return default_seed;
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
}

inline bool LongTests() {
    const char* text = std::getenv("CADDIS_LONG_TESTS");
    return text != nullptr && std::string(text) == "1";
}

}  // namespace caddis_test
