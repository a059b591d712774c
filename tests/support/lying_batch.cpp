/*
 * Plays a device whose batch answers are framed correctly but hold wrong records. The handler runs
 * on the peer's thread: it answers a listing from the stored files, and for a batch request it
 * notes the sequence number, builds the false records and sends a response followed by the stream.
 * The response gives the true size of the false stream, so the lie shows only when the records
 * themselves are read. The mutex guards the set of sequence numbers, which the test reads from its
 * own thread.
 */
#include "tests/support/lying_batch.h"

#include <cctype>

#include "protocol/dir_entry.h"
#include "protocol/file_records.h"
#include "protocol/wire.h"

namespace caddis_test {
namespace {

using proto::MessageType;
using proto::Status;
using Bytes = std::vector<std::uint8_t>;

constexpr auto kIndexed = proto::RecordForm::kIndexed;

// Writes one complete record: header, data, then the CRC-32 of the data alone. The index is cut to
// one byte, so 256 would come out as 0.
void AppendRecord(Bytes& out, std::size_t index, const std::string& data) {
    const auto header =
        proto::RecordHeader(kIndexed, static_cast<std::uint8_t>(index), Status::kOk, data.size());
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), data.begin(), data.end());
    proto::ByteWriter(out).U32(
        proto::Crc32({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}));
}

std::string Upper(std::string text) {
    // Goes through unsigned char because toupper is undefined for negative values, which a plain
    // char above 127 can be.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

proto::HelloResponse LyingBatch::Hello() {
    proto::HelloResponse hello;
    hello.model = "LIAR";
    hello.serial_number = "L1";
    hello.firmware_version = "0.1";
    hello.capabilities = proto::kCapRecordIndex;
    return hello;
}

HostilePeer::Handler LyingBatch::Handler() {
    // The handler keeps a pointer to this object, which must therefore outlive the peer that calls
    // it. Request types other than the two below get no reply.
    return [this](const proto::Frame& request, HostilePeer& peer) {
        const auto respond = [&](const auto& message) {
            // The answer repeats the request's sequence number, and the stream's tag is derived
            // from the same number, which ties both to the request.
            peer.Send(proto::MakeFrame(proto::ResponseCode(static_cast<MessageType>(request.type)),
                                       request.seq, message));
        };
        const auto stream = [&](const Bytes& bytes) {
            for (const auto& frame : StreamFrames(proto::StreamTag(request.seq), bytes))
                peer.Send(frame);
        };
        if (request.type == proto::RequestCode(MessageType::kList)) {
            Bytes listing;
            for (const auto& [name, content] : files_) {
                const auto entry = proto::EncodeDirEntry(
                    proto::DirEntry::Named(name, LINK_RT_ATTRIBUTE_FILE, content.size()));
                listing.insert(listing.end(), entry.begin(), entry.end());
            }
            respond(proto::ListResponse{Status::kOk, static_cast<std::uint32_t>(files_.size())});
            stream(listing);
        } else if (request.type == proto::RequestCode(MessageType::kGetFiles)) {
            const auto asked = proto::Parse<proto::GetFilesRequest>(request);
            // A request that cannot be parsed is refused before it is counted, and no stream
            // follows.
            if (!asked) return respond(proto::GetResponse{Status::kBadRequest, 0});
            {
                std::lock_guard lock(mutex_);
                // A set, so a repeat under the same sequence number adds nothing.
                get_files_ids_.insert(request.seq);
            }
            const Bytes records = Records(*asked);
            respond(proto::GetResponse{Status::kOk, records.size()});
            stream(records);
        }
    };
}

std::size_t LyingBatch::GetFilesAsked() const {
    std::lock_guard lock(mutex_);
    return get_files_ids_.size();
}

const std::string& LyingBatch::ContentOf(const std::string& path) const {
    // Compares only what follows the last backslash, without regard to case: "\DIR\a.txt" looks
    // for "A.TXT". With no backslash rfind gives npos, and adding 1 wraps to 0, so the whole path
    // is the name.
    const std::string name = Upper(path.substr(path.rfind('\\') + 1));
    for (const auto& [file, content] : files_)
        if (Upper(file) == name) return content;
    // Static, because the function returns a reference that must stay valid after it ends.
    static const std::string none;  // a file the folder lacks comes empty
    return none;
}

Bytes LyingBatch::Records(const proto::GetFilesRequest& request) const {
    const std::size_t n = request.paths.size();
    Bytes out;
    switch (lie_) {
        case BatchLie::kTooMany:
            for (std::size_t i = 0; i < n; ++i) AppendRecord(out, i, ContentOf(request.paths[i]));
            // The honest indexes run from 0 to n - 1, so n belongs to no path of the request.
            AppendRecord(out, n, "one more than asked");
            break;
        case BatchLie::kTooFew:
            // Written as i + 1 < n because n - 1 would wrap to a huge number for n = 0.
            for (std::size_t i = 0; i + 1 < n; ++i)
                AppendRecord(out, i, ContentOf(request.paths[i]));
            break;
        case BatchLie::kNoRecords: break;
        case BatchLie::kCutRecord: {
            AppendRecord(out, 0, ContentOf(request.paths[0]));
            const std::string& second = ContentOf(request.paths.at(1));  // two asked for at least
            const auto header = proto::RecordHeader(kIndexed, 1, Status::kOk, second.size());
            out.insert(out.end(), header.begin(), header.end());
            // The header has announced the full size, but only half the data follows, rounded
            // down, and no CRC: of 5 bytes 2 are sent.
            out.insert(out.end(), second.begin(), second.begin() + second.size() / 2);
            break;
        }
        case BatchLie::kAbsurdSize: {
            // Only the claimed size is huge; the data sent after it is the file's real content,
            // with no CRC behind it.
            const auto header = proto::RecordHeader(kIndexed, 0, Status::kOk, 1ull << 62);
            out.insert(out.end(), header.begin(), header.end());
            const std::string& first = ContentOf(request.paths[0]);
            out.insert(out.end(), first.begin(), first.end());
            break;
        }
        case BatchLie::kMissingMiddle:
            // Indexes stay true to the request: for three paths the stream holds records 0 and 2.
            // A request for a single path has nothing to leave out and gets an honest answer.
            for (std::size_t i = 0; i < n; ++i)
                if (i != 1) AppendRecord(out, i, ContentOf(request.paths[i]));
            break;
    }
    return out;
}

}  // namespace caddis_test
