#include "pdc/date_time.h"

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
    // The clock's years also keep it inside what Clock counts in nanoseconds (1678 to 2262).
    if (!proto::IsValidDateTime(when)) return std::nullopt;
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
    if (local.tm_wday < 0) return std::nullopt;
    return Clock::from_time_t(seconds);
}

}  // namespace pdc
