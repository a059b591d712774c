// What the test process holds: open descriptors, the heap in use and resident memory.
// AddressSanitizer has its own allocator and keeps freed memory in quarantine; tests skip memory
// checks in that build and leave leaks to its leak checker.
#pragma once

#include <malloc.h>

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

// What the program has allocated and not freed, in every arena and in blocks of their own.
// Unlike resident memory it does not move when the allocator keeps freed pages or returns
// them, so a difference between two samples is memory the program still holds.
inline long HeapInUseKiB() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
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
