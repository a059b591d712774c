// A device that lies about a batch: it holds a folder of files, lists them honestly, and answers
// every GET_FILES with a stream whose own size and CRC are right but whose records are not what
// the request asked for. Its handshake offers indexed records, so the library asks by GET_FILES.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/hostile_peer.h"

namespace caddis_test {

enum class BatchLie {
    kTooMany,        // a record more than the request asked for, after the honest ones
    kTooFew,         // the last record left out
    kNoRecords,      // an empty stream
    kCutRecord,      // the second record's data stops halfway, and the stream with it
    kAbsurdSize,     // the first record claims 2^62 bytes
    kMissingMiddle,  // the second record left out: the third file's comes where it was due
};

class LyingBatch {
public:
    // The files of the device's one folder, by 8.3 name, and their contents.
    using Files = std::vector<std::pair<std::string, std::string>>;
    LyingBatch(BatchLie lie, Files files) : lie_(lie), files_(std::move(files)) {}

    // The handshake to give the peer, and its handler: LIST answers the folder, GET_FILES lies.
    static proto::HelloResponse Hello();
    HostilePeer::Handler Handler();
    // How many GET_FILES the device was asked, a request sent again counted once.
    std::size_t GetFilesAsked() const;

private:
    std::vector<std::uint8_t> Records(const proto::GetFilesRequest& request) const;
    const std::string& ContentOf(const std::string& path) const;

    BatchLie lie_;
    Files files_;
    mutable std::mutex mutex_;
    std::set<std::uint32_t> get_files_ids_;
};

}  // namespace caddis_test
