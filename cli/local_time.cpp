/*
 * Converts between the device's zoneless date and time, its ISO text and the PC's time_t. ParseIso
 * turns text into a pdclink_time and IsoText turns one back into text. LocalNow and ToTimeT cross
 * between the PC's clock and that form, so their results depend on the time zone the process runs
 * in. Input that cannot be converted comes back as an empty optional.
 */
#include "cli/local_time.h"

#include <cstdio>

namespace cli {

std::string IsoText(const pdclink_time& when) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", when.year, when.month,
                  when.day, when.hour, when.minute, when.second);
    return text;
}

std::optional<pdclink_time> ParseIso(std::string_view text) {
    // Exactly YYYY-MM-DDTHH:MM:SS: digits where digits belong, nothing after.
    constexpr std::string_view kShape = "0000-00-00T00:00:00";
    if (text.size() != kShape.size()) return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const char c = text[i];
        if (kShape[i] == '0' ? (c < '0' || c > '9')
                             : (kShape[i] == 'T' ? (c != 'T' && c != ' ') : c != kShape[i]))
            return std::nullopt;
    }
    const auto number = [&](std::size_t from, std::size_t length) {
        // The shape check above has let only digits through, and at most four are read, so this
        // needs no error path and cannot overflow.
        int n = 0;
        for (std::size_t i = from; i < from + length; ++i) n = n * 10 + (text[i] - '0');
        return n;
    };
    pdclink_time t{number(0, 4),  number(5, 2),  number(8, 2),
                   number(11, 2), number(14, 2), number(17, 2)};
    // Whether it is a date at all is the library's rule, the device's too.
    if (!pdclink_valid_time(&t)) return std::nullopt;
    return t;
}

pdclink_time LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::optional<std::time_t> ToTimeT(const pdclink_time& when) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0: December 2026 goes in as 126 and 11.
    local.tm_year = when.year - 1900;
    local.tm_mon = when.month - 1;
    local.tm_mday = when.day;
    local.tm_hour = when.hour;
    local.tm_min = when.minute;
    local.tm_sec = when.second;
    // A negative value has mktime work out whether summer time applies on that date; the device's
    // time does not say.
    local.tm_isdst = -1;
    const std::time_t moment = std::mktime(&local);
    if (moment == static_cast<std::time_t>(-1)) return std::nullopt;
    return moment;
}

}  // namespace cli
