// The words of the progress window: how much has moved, how fast, and how long is left.
#pragma once

#include <cstdint>
#include <string>

// "1,572,864 of 4,194,304 bytes".
std::string ProgressBytesText(std::uint64_t done, std::uint64_t total);
// "11.5 KB/s, 3:48 left" (1 KB is 1024 bytes; hours when it takes that long); "" until the
// library has measured a rate.
std::string ProgressRateText(std::uint64_t done, std::uint64_t total, double bytes_per_second);
// "File 2 of 5: SCAN1.DAT" for the file at 0-based index of count.
std::string ProgressFileText(int index, int count, const std::string& name);
