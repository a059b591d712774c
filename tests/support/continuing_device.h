// A device that resumes batches and lies about the part a cut GET_FILES left: for the tests of a
// resumed batch, through the library and through caddis-cli. It holds three files in C:\DATA
// (a small one, BIG.DAT, which the cut falls in, and C.DAT, large enough that its record
// carries a start even when the request names no part of it), lists them, and answers GET_FILES
// as a device that resumes batches does: each record carries its start when the rules say so,
// and a part the request names is continued when the file is still the one it was cut from.
// Told to, it stops the next stream after some frames, so the line goes silent as when it is
// cut; and once lying, it lies about BIG.DAT's record as its PartLie says.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/hostile_peer.h"

namespace caddis_test {

struct BatchFile {
    std::string name;
    std::vector<std::uint8_t> content;
};
// The batch's files, in its order, and where they are in it.
std::vector<BatchFile> ResumedBatchFiles();
inline constexpr std::size_t kBigFile = 1, kLastFile = 2;
// Their time of change on the device.
inline constexpr proto::DateTime kDeviceFileTime{2026, 12, 16, 10, 11, 12};

// How the record of BIG.DAT differs from the truth, to a request that names a part of it.
struct PartLie {
    std::int64_t start_shift = 0;    // its start, from the held bytes (its size stays the rest)
    std::size_t size_past = 0;       // bytes it carries past the end of the part's file
    int second_shift = 0;            // its time, from the part's
    bool wrong_digest = false;       // the digest of other bytes
    bool wrong_rest = false;         // one of its bytes is not its file's (its own CRC is right)
    std::uint8_t index_shift = 0;    // its index names a later file of the request
    bool short_announce = false;     // the stream (its announced size too) ends inside it
    bool continues_unheld = false;   // C.DAT, of which no part is named, comes from its 100th byte
    bool continues_changed = false;  // BIG.DAT changed (Change), its part is continued all the same
    bool always = false;             // it lies to a request that names nothing of BIG.DAT too
};

class ContinuingDevice {
public:
    using Bytes = std::vector<std::uint8_t>;
    explicit ContinuingDevice(PartLie lie = {}) : lie_(lie), files_(ResumedBatchFiles()) {}

    static proto::HelloResponse Hello();
    HostilePeer::Handler Handler();

    // The next stream stops after this many frames of 4 KiB (in BIG.DAT, from 2 on).
    void CutAfter(std::size_t frames);
    // How much of BIG.DAT the cut stream carried.
    std::size_t CutHeld();
    // From now on it lies.
    void Lie() { lying_ = true; }
    // BIG.DAT changes: longer, other bytes, a later time.
    void Change();

    const Bytes& Content(std::size_t file);
    // For each GET_FILES after the first that asked for BIG.DAT: whether it named a part of it.
    std::vector<bool> PartNamedAfterFirst();
    std::size_t GetFilesAsked();

private:
    struct Record;
    void OnList(const proto::Frame& request, HostilePeer& peer);
    void OnGetFiles(const proto::Frame& request, HostilePeer& peer);
    std::size_t FileOf(const std::string& path) const;
    Record Honest(std::size_t index, std::size_t file,
                  const std::optional<proto::ResumePoint>& from) const;
    void Falsify(Record& record, std::uint64_t held) const;
    proto::DateTime Time(std::size_t file) const;

    const PartLie lie_;
    std::mutex mutex_;
    std::vector<BatchFile> files_;
    bool changed_ = false;
    std::atomic<bool> lying_{false};
    std::vector<proto::GetFilesRequest> requests_;
    std::optional<std::size_t> cut_after_;
    std::size_t cut_held_ = 0;
};

}  // namespace caddis_test
