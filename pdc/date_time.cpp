#include "date_time.h"

#include <ctime>

namespace pdc {

proto::DateTime ToDateTime(Clock::time_point when) {
    const std::time_t seconds = Clock::to_time_t(when);
    std::tm local{};
    if (!::localtime_r(&seconds, &local)) return {};
    return {static_cast<std::uint16_t>(local.tm_year + 1900),
            static_cast<std::uint8_t>(local.tm_mon + 1),
            static_cast<std::uint8_t>(local.tm_mday),
            static_cast<std::uint8_t>(local.tm_hour),
            static_cast<std::uint8_t>(local.tm_min),
            static_cast<std::uint8_t>(local.tm_sec)};
}

std::optional<Clock::time_point> FromDateTime(const proto::DateTime& when) {
    // The range also keeps the clock inside what Clock counts in nanoseconds (1678 to 2262).
    if (when.year < proto::kFirstClockYear || when.year > proto::kLastClockYear || when.month < 1 ||
        when.month > 12 || when.day < 1 || when.day > 31 || when.hour > 23 || when.minute > 59 ||
        when.second > 59)
        return std::nullopt;
    std::tm local{};
    local.tm_year = when.year - 1900;
    local.tm_mon = when.month - 1;
    local.tm_mday = when.day;
    local.tm_hour = when.hour;
    local.tm_min = when.minute;
    local.tm_sec = when.second;
    local.tm_isdst = -1;
    // -1 is also the moment before 1970 in UTC: mktime says it failed by leaving tm_wday alone.
    local.tm_wday = -1;
    const std::time_t seconds = std::mktime(&local);
    // mktime moves 31 February to March: a date it had to move is no date.
    if (local.tm_wday < 0 || local.tm_mday != when.day || local.tm_mon != when.month - 1)
        return std::nullopt;
    return Clock::from_time_t(seconds);
}

}  // namespace pdc
