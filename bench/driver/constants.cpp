/*
 * Prints the protocol's constants as one line of JSON; the baud_codes object is built from
 * kBaudRates, where a rate's index is its code, and the rates are quoted because JSON keys must be
 * strings.
 */
#include "bench/driver/constants.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "protocol/baud.h"
#include "protocol/frame.h"

namespace bench {

int PrintConstants() {
    std::string codes;
    for (std::size_t code = 0; code < std::size(proto::kBaudRates); ++code) {
        if (!codes.empty()) codes += ", ";
        codes += '"';
        codes += std::to_string(proto::kBaudRates[code]);
        codes += "\": ";
        codes += std::to_string(code);
    }
    std::printf(
        "{\"scenario\": \"constants\", \"frame_overhead\": %zu, \"max_chunk\": %zu, "
        "\"baud_codes\": {%s}}\n",
        proto::kFrameOverhead, proto::kMaxChunk, codes.c_str());
    return 0;
}

}  // namespace bench
