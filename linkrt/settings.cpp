/*
 * Turns three environment variables into one Settings value, falling back to a default where a
 * text is missing or unusable.
 */
#include "linkrt/settings.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace linkrt {
namespace {

std::chrono::milliseconds SilenceSetting() {
    const char* text = std::getenv("LINK_RT_TIMEOUT_MS");
    int ms = 0;
    if (text) {
        const char* end = text + std::strlen(text);
        const auto [at, ec] = std::from_chars(text, end, ms);
        // The whole text must be a number in range: "5000" gives 5000, while "5s", "0" and
        // "600001" leave 0, which selects the default below.
        if (ec != std::errc() || at != end || ms < 1 || ms > 600000) ms = 0;
    }
    return std::chrono::milliseconds(ms ? ms : proto::kDefaultSilence);
}

bool TraceSetting() {
    const char* setting = std::getenv("LINK_RT_DEBUG");
    return setting && std::strcmp(setting, "1") == 0;
}

bool CompressionSetting() {
    const char* setting = std::getenv("LINK_RT_COMPRESSION");
    return !setting || std::strcmp(setting, "0") != 0;
}

}  // namespace

Settings ReadSettings() { return {SilenceSetting(), TraceSetting(), CompressionSetting()}; }

}  // namespace linkrt
