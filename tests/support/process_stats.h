// What the test process holds: open descriptors and resident memory. AddressSanitizer keeps
// freed memory in quarantine, so resident memory grows there by design; tests skip memory
// checks in that build and leave leaks to its leak checker.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace caddis_test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#  else
inline constexpr bool kAddressSanitizer = false;
#  endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

inline int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

inline long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(256, '\n');
    }
    return 0;
}

}  // namespace caddis_test
