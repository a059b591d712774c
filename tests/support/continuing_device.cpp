/*
 * Answers LIST and GET_FILES from three files in memory, and can cut an answer short or falsify
 * it. For GET_FILES each path goes through Honest, which builds a true Record, then perhaps
 * through Falsify, and is then appended to one stream that is sent in frames. The requests, the
 * contents and the pending cut are shared between the handler and the test's calls under mutex_;
 * the private helpers take no lock and rely on OnGetFiles or OnList holding it. A test sets a cut
 * before the request it is to hit, and calls Lie or Change before the request that resumes.
 */
#include "tests/support/continuing_device.h"

#include "hostfs/file_digest.h"
#include "protocol/dir_entry.h"
#include "protocol/file_records.h"
#include "protocol/wire.h"
#include "tests/support/random_text.h"

namespace caddis_test {
namespace {

using proto::Frame;
using proto::MessageType;
using proto::Status;
using Bytes = ContinuingDevice::Bytes;

std::uint32_t Crc(std::span<const std::uint8_t> bytes) { return proto::Crc32(bytes); }

template <class Message>
void Respond(const Frame& request, HostilePeer& peer, const Message& message) {
    peer.Send(proto::MakeFrame(proto::ResponseCode(static_cast<MessageType>(request.type)),
                               request.seq, message));
}

}  // namespace

std::vector<BatchFile> ResumedBatchFiles() {
    return {{"A.DAT", RandomBytes(1000, 1)},
            {"BIG.DAT", RandomBytes(200 * 1024, 2)},
            {"C.DAT", RandomBytes(40 * 1024, 3)}};
}

// One file's share of a GET_FILES answer. It is changed first and serialised last, so AppendTo
// writes whatever header values and data the lies have left.
struct ContinuingDevice::Record {
    std::uint8_t index = 0;
    proto::RecordStart start;
    Bytes data;

    // It continues its file from at: the rest, named with the whole file's digest.
    void Continue(std::uint64_t at) {
        // The digest has to be taken from the whole file before data is cut down to the rest. With
        // at = 8192 in a file of 204800 bytes, data keeps the last 196608, but the digest still
        // covers all of them.
        const Bytes whole = std::move(data);  // an honest record carries the whole file
        start = {at, start.modified, hostfs::DigestOf(whole)};
        data.assign(whole.begin() + static_cast<std::ptrdiff_t>(at), whole.end());
    }
    // Its header, data and CRC at the end of stream; asked: the request named a part of it.
    void AppendTo(Bytes& stream, bool asked) const {
        // A record that begins past 0 must state its start, or the receiver would take its data
        // for the file's beginning. For offset 0 the protocol's rule decides, from whether a part
        // was named and from the size.
        const bool starts =
            start.offset != 0 || proto::CarriesStart(true, asked, Status::kOk, data.size());
        const auto header = proto::RecordHeader(proto::RecordForm::kIndexed, index, Status::kOk,
                                                data.size(), starts ? &start : nullptr);
        stream.insert(stream.end(), header.begin(), header.end());
        stream.insert(stream.end(), data.begin(), data.end());
        // The CRC is computed over the data as it now stands, so falsified bytes still pass the
        // record's own check and only the digest can expose them.
        proto::ByteWriter(stream).U32(Crc(data));
    }
};

proto::HelloResponse ContinuingDevice::Hello() {
    proto::HelloResponse hello;
    hello.model = "LIAR";
    hello.serial_number = "L1";
    hello.firmware_version = "0.1";
    hello.capabilities =
        proto::kCapRecordIndex | proto::kCapResume | proto::kCapDigest | proto::kCapBatchResume;
    return hello;
}

HostilePeer::Handler ContinuingDevice::Handler() {
    // The handler keeps a pointer to this device, which must therefore outlive the peer that runs
    // it.
    return [this](const Frame& request, HostilePeer& peer) {
        if (request.type == proto::RequestCode(MessageType::kList)) OnList(request, peer);
        if (request.type == proto::RequestCode(MessageType::kGetFiles)) OnGetFiles(request, peer);
    };
}

void ContinuingDevice::CutAfter(std::size_t frames) {
    std::lock_guard lock(mutex_);
    cut_after_ = frames;
}

std::size_t ContinuingDevice::CutHeld() {
    std::lock_guard lock(mutex_);
    return cut_held_;
}

void ContinuingDevice::Change() {
    std::lock_guard lock(mutex_);
    // Each condition for resuming is broken at once: the size grows by 1000, the first byte
    // differs, which alters the CRC of any held part, and changed_ makes Time return another
    // minute.
    Bytes& big = files_[kBigFile].content;
    big.resize(big.size() + 1000, 0x42);
    big[0] ^= 0xFF;
    changed_ = true;
}

// The lock covers only the lookup. Do not keep the reference across Change, whose resize can move
// the bytes.
const Bytes& ContinuingDevice::Content(std::size_t file) {
    std::lock_guard lock(mutex_);
    return files_[file].content;
}

std::vector<bool> ContinuingDevice::PartNamedAfterFirst() {
    std::lock_guard lock(mutex_);
    std::vector<bool> named;
    // Starts at 1 to leave out the first request. Dereferencing from is valid because OnGetFiles
    // stores only requests that have it.
    for (std::size_t r = 1; r < requests_.size(); ++r)
        for (std::size_t i = 0; i < requests_[r].paths.size(); ++i)
            if (FileOf(requests_[r].paths[i]) == kBigFile)
                named.push_back((*requests_[r].from)[i].has_value());
    return named;
}

std::size_t ContinuingDevice::GetFilesAsked() {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void ContinuingDevice::OnList(const Frame& request, HostilePeer& peer) {
    std::lock_guard lock(mutex_);
    Bytes listing;
    for (const auto& f : files_) {
        const auto entry = proto::EncodeDirEntry(
            proto::DirEntry::Named(f.name, LINK_RT_ATTRIBUTE_FILE, f.content.size()));
        listing.insert(listing.end(), entry.begin(), entry.end());
    }
    Respond(request, peer,
            proto::ListResponse{Status::kOk, static_cast<std::uint32_t>(files_.size())});
    for (const auto& frame : StreamFrames(proto::StreamTag(request.seq), listing)) peer.Send(frame);
}

void ContinuingDevice::OnGetFiles(const Frame& request, HostilePeer& peer) {
    const auto asked = proto::ParseBatch<proto::GetFilesRequest>(request, true);
    if (!asked || !asked->from)
        return Respond(request, peer, proto::GetResponse{Status::kBadRequest, 0});
    std::lock_guard lock(mutex_);
    // Recorded before the paths are looked up, so a request refused for an unknown path still
    // counts in GetFilesAsked, while one that fails to parse does not.
    requests_.push_back(*asked);
    Bytes stream;
    std::uint64_t big_at = 0;  // where BIG.DAT's bytes begin in the stream
    std::optional<std::uint64_t> end;
    for (std::size_t i = 0; i < asked->paths.size(); ++i) {
        const std::size_t file = FileOf(asked->paths[i]);
        if (file == files_.size())
            return Respond(request, peer, proto::GetResponse{Status::kBadRequest, 0});
        const auto& from = (*asked->from)[i];
        Record record = Honest(i, file, from);
        // Without always, BIG.DAT's record is falsified only when the request names a part of it,
        // so a plain request for the whole file gets the truth.
        const bool lie_here = lying_ && file == kBigFile && (from || lie_.always);
        if (lie_here) Falsify(record, from ? from->held : 0);
        if (lying_ && file == kLastFile && !from && lie_.continues_unheld) record.Continue(100);
        record.AppendTo(stream, from.has_value());
        // The record has just been appended, so the stream ends with its data and a 4-byte CRC;
        // stepping back over both gives the offset of its first data byte.
        if (file == kBigFile) big_at = stream.size() - record.data.size() - 4;
        // The stream, whole and with its CRC right, ends 10 bytes into the record's data.
        if (lie_here && lie_.short_announce) end = big_at + 10;
    }
    // Shortened before the size is announced and the frames are made, so that both agree with the
    // shorter stream.
    if (end) stream.resize(*end);
    Respond(request, peer, proto::GetResponse{Status::kOk, stream.size()});
    auto frames = StreamFrames(proto::StreamTag(request.seq), stream);
    if (cut_after_) {
        // The line goes silent: BIG.DAT's bytes in the frames sent are what the host holds.
        frames.resize(*cut_after_);
        // Frames sent times the chunk size, less what came before BIG.DAT's data. With 2 frames of
        // 4096 bytes and big_at at 1100, the host holds 8192 - 1100 = 7092 bytes of it. The reset
        // makes the cut apply to one answer only.
        cut_held_ = *cut_after_ * proto::kMaxChunk - big_at;
        cut_after_.reset();
    }
    for (const auto& frame : frames) peer.Send(frame);
}

// An unknown path gives files_.size(), one past the last index, which callers must check before
// using it.
std::size_t ContinuingDevice::FileOf(const std::string& path) const {
    for (std::size_t i = 0; i < files_.size(); ++i)
        if (path == "C:\\DATA\\" + files_[i].name) return i;
    return files_.size();
}

ContinuingDevice::Record ContinuingDevice::Honest(
    std::size_t index, std::size_t file, const std::optional<proto::ResumePoint>& from) const {
    const Bytes& content = files_[file].content;
    Record record{static_cast<std::uint8_t>(index), {0, Time(file)}, content};
    // The part is continued only if size, time and the CRC of the held bytes all match; otherwise
    // the whole file is sent from 0. held must be checked against the size before first(), which
    // is undefined beyond the span's end.
    if (from && from->held > 0 && from->held <= content.size() && from->size == content.size() &&
        from->modified == Time(file) && Crc(std::span(content).first(from->held)) == from->held_crc)
        record.Continue(from->held);
    return record;
}

void ContinuingDevice::Falsify(Record& record, std::uint64_t held) const {
    const Bytes& content = files_[kBigFile].content;
    // Honest may have refused to continue, so the record is built anew from held. With 8192 held
    // of 204800 and a shift of -100, data starts at 8092 and has 196708 bytes; the resize cuts it
    // to 196608, the size an honest rest would have. A positive shift is padded with 0x20 instead.
    // The shifted start must stay within the file.
    if (lie_.continues_changed || lie_.start_shift != 0 || lie_.always) {
        const auto start =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(held) + lie_.start_shift);
        record.start = {start, Time(kBigFile), hostfs::DigestOf(content)};
        record.data.assign(content.begin() + static_cast<std::ptrdiff_t>(start), content.end());
        // As many bytes as the part's file has after the part: only the start is wrong.
        if (!lie_.continues_changed) record.data.resize(content.size() - held, 0x20);
    }
    record.data.resize(record.data.size() + lie_.size_past, 0x20);
    record.start.modified.second =
        static_cast<std::uint8_t>(record.start.modified.second + lie_.second_shift);
    if (lie_.wrong_digest) record.start.digest = hostfs::DigestOf(record.data);
    // Flipped after the digest is settled, so the start still names the true file unless
    // wrong_digest is set too. The data must not be empty.
    if (lie_.wrong_rest) record.data[record.data.size() / 2] ^= 0x01;
    record.index = static_cast<std::uint8_t>(record.index + lie_.index_shift);
}

proto::DateTime ContinuingDevice::Time(std::size_t file) const {
    proto::DateTime time = kDeviceFileTime;
    if (file == kBigFile && changed_) time.minute = 59;
    return time;
}

}  // namespace caddis_test
