/*
 * Turns transfer figures into the progress window's phrases; the functions keep no state, and the
 * public ones build on the two helpers for digit groups and durations.
 */
#include "app/progress_text.h"

#include <cmath>
#include <cstdio>

namespace {

std::string Grouped(std::uint64_t value) {
    std::string digits = std::to_string(value);
    // Goes from right to left, so an insertion never shifts a position still to come; at > 0 keeps
    // a comma off the front of 123,456.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return digits;
}

std::string Duration(std::uint64_t seconds) {
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu",
                      static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    }
    return text;
}

}  // namespace

std::string ProgressBytesText(std::uint64_t done, std::uint64_t total) {
    return Grouped(done) + " of " + Grouped(total) + " bytes";
}

std::string ProgressRateText(std::uint64_t done, std::uint64_t total, double bytes_per_second) {
    // Written as a negation so that NaN is turned away too.
    if (!(bytes_per_second > 0)) return {};
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f KB/s", bytes_per_second / 1024);
    // The comparison keeps the unsigned subtraction from wrapping. The time is rounded up below:
    // 227.6 seconds becomes 228, shown as 3:48.
    const double left = done < total ? static_cast<double>(total - done) / bytes_per_second : 0;
    return std::string(rate) + ", " + Duration(static_cast<std::uint64_t>(std::ceil(left))) +
           " left";
}

std::string ProgressFileText(int index, int count, const std::string& name) {
    return "File " + std::to_string(index + 1) + " of " + std::to_string(count) + ": " + name;
}
