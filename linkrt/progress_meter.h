// Where a call stands, told to the caller's progress callback when each file begins, at least
// every 200 ms while it moves, and when it is complete.
#pragma once

#include "protocol/frame.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace linkrt {

struct Progress {
    std::uint64_t bytes_done = 0, bytes_total = 0;            // of the whole call
    std::uint64_t file_bytes_done = 0, file_bytes_total = 0;  // of the current file
    std::size_t file_index = 0, file_count = 1;
    std::string file;
    double bytes_per_second = 0;  // over the last two seconds
};

// Told where the call stands; false stops the call.
using ProgressFn = std::function<bool(const Progress&)>;

class ProgressMeter {
public:
    // A call of file_count files, of which known_total bytes are known before it starts.
    ProgressMeter(ProgressFn tell, std::size_t file_count, std::uint64_t known_total);

    // File index begins; size when known and already part of known_total. False when the
    // callback stops the call.
    bool StartFile(std::size_t index, std::string name, std::optional<std::uint64_t> size,
                   proto::Millis now);
    // The current file's size as its stream announced it (once; later ones are ignored).
    void Announced(std::uint64_t size);
    // The current file continues a part a cut transfer left: its first held bytes are done,
    // and its stream (what Announced and Update count) is the rest.
    void Continues(std::uint64_t held);
    // The current file goes again from its first byte (a part it continued could not be
    // trusted): nothing of it is done, and a size its stream announced counts no more. False
    // when the callback stops the call.
    bool StartOver(proto::Millis now);
    // The current file has done bytes: false when the callback stops the call. It is told
    // when the last report is 200 ms old, or at once with now_due.
    bool Update(std::uint64_t done, proto::Millis now, bool now_due = false);
    // The current file is complete. False when the callback asks to stop what follows.
    bool FinishFile(proto::Millis now);

private:
    bool Tell(proto::Millis now);

    ProgressFn tell_;
    Progress state_;
    std::uint64_t done_before_ = 0;  // bytes of the files finished
    bool size_known_ = false;
    bool size_given_ = false;  // by StartFile, not by the stream
    std::uint64_t held_ = 0;   // of the current file, from an earlier transfer
    std::optional<proto::Millis> told_;
    std::deque<std::pair<proto::Millis, std::uint64_t>> samples_;  // for the rate
};

}  // namespace linkrt
