/*
 * Hands out a stream's bytes in order, from memory or a file, each call going on where the last
 * stopped.
 */
#include "pdc/stream_source.h"

#include <algorithm>

namespace pdc {

// bytes must not be longer than what is left of the listing.
bool ListingSource::Read(std::span<std::uint8_t> bytes) {
    std::copy_n(listing_.begin() + static_cast<std::ptrdiff_t>(offset_), bytes.size(),
                bytes.begin());
    offset_ += bytes.size();
    return true;
}

bool FileSource::Read(std::span<std::uint8_t> bytes) {
    for (std::size_t got = 0; got < bytes.size();) {
        // Also true at first, when both are 0. With 100 bytes left and 300 wanted, one pass copies
        // 100, the next refills and copies 200.
        if (ahead_offset_ == ahead_.size()) {
            ahead_.resize(kReadAhead);
            file_.read(reinterpret_cast<char*>(ahead_.data()),
                       static_cast<std::streamsize>(ahead_.size()));
            // The file's last piece comes short: only what was read may be handed out.
            ahead_.resize(static_cast<std::size_t>(file_.gcount()));
            ahead_offset_ = 0;
            if (ahead_.empty()) return false;  // shorter than it was when opened
        }
        const std::size_t n = std::min(bytes.size() - got, ahead_.size() - ahead_offset_);
        std::copy_n(ahead_.begin() + static_cast<std::ptrdiff_t>(ahead_offset_), n,
                    bytes.begin() + static_cast<std::ptrdiff_t>(got));
        got += n;
        ahead_offset_ += n;
    }
    return true;
}

}  // namespace pdc
