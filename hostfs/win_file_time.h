// Times of files on Windows: FILETIME counts 100 ns ticks from 1601; the system clock counts
// from 1970 (Windows only).
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <ratio>

namespace hostfs::win {

inline constexpr long long kTicksFrom1601To1970 = 116444736000000000LL;
using Ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;

inline std::chrono::system_clock::time_point FromFileTime(const FILETIME& time) {
    const long long ticks =
        static_cast<long long>(std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            Ticks(ticks - kTicksFrom1601To1970)));
}

}  // namespace hostfs::win
