// A batch of files toward the device in as few calls as possible: PUT_FILES names as many
// files as one request holds and the host streams them back to back as records
// (file_records.h), so the line does not stand still between small files. The device puts
// each in place as soon as its record is in, and its answer says how many are. On a link that
// resumes batches, a file worth continuing names its source, so that a cut batch leaves its
// part on the device, and the next batch continues that part, checked whole by the file's
// digest. A device without PUT_FILES gets one PUT per file.
#include "linkrt/session.h"

#include "hostfs/file_digest.h"
#include "hostfs/prefix_crc.h"
#include "hostfs/source_file.h"
#include "link_rt/link_rt.h"
#include "linkrt/parts.h"
#include "linkrt/trace.h"
#include "protocol/record_encoder.h"

#include <fstream>

namespace linkrt {
namespace {

namespace fs = std::filesystem;
using proto::MessageType;
using proto::Status;

// Whether a PC file could go to pdc_dir under its own name: PutTargetOf says why not.
bool FitsPdc(const fs::path& pc_file, std::string_view pdc_dir) {
    const auto dir = proto::ParsePdcPath(pdc_dir);
    const std::string name = pc_file.filename().string();
    return dir && proto::IsValid83Name(name) && dir->Child(name);
}

}  // namespace

// The files of one PUT_FILES as the stream's records: each PC file is opened when its record
// begins, read from where the device's part of it ends; and the bytes the device acknowledged
// tell the meter which files are in.
class Session::RecordFeed {
public:
    struct File {
        fs::path pc;
        std::uint64_t size;  // the whole file
        std::uint64_t held;  // what the device holds of it: the record carries the rest
    };

    RecordFeed(Session& session, std::vector<File> files, std::size_t first)
        : session_(session),
          files_(std::move(files)),
          first_(first),
          buffer_(kFileBuffer),
          encoder_(Records(files_), proto::RecordForm::kIndexed,
                   {[this](std::size_t i) { return Open(i); },
                    [this](std::span<std::uint8_t> into) { return Read(into); }}) {
        std::uint64_t end = 0;
        for (const auto& f : files_)
            ends_.push_back(end += proto::RecordSize(proto::RecordForm::kIndexed, Status::kOk,
                                                     f.size - f.held));
    }

    proto::RecordEncoder& Encoder() { return encoder_; }
    const File& operator[](std::size_t i) const { return files_[i]; }

    // The files whose records the device acknowledged whole: it put them in place.
    std::size_t Whole(std::uint64_t acked) const {
        std::size_t n = 0;
        while (n < ends_.size() && ends_[n] <= acked) ++n;
        return n;
    }
    // The first files records are in place: the meter hears of each.
    bool InPlace(std::size_t records) {
        return records == 0 || Acked(ends_[std::min(records, ends_.size()) - 1]);
    }

    // The device acknowledged the stream's first acked bytes: false when the callback stops
    // the call.
    bool Acked(std::uint64_t acked) {
        auto* meter = session_.meter_ ? &*session_.meter_ : nullptr;
        while (told_ < files_.size()) {
            const File& f = files_[told_];
            if (!started_) {
                if (!session_.StartFile(first_ + told_, f.pc.string(), f.size)) return false;
                if (meter && f.held > 0) meter->Continues(f.held);
                started_ = true;
            }
            const std::uint64_t data_at =
                (told_ == 0 ? 0 : ends_[told_ - 1]) +
                proto::RecordHeaderSize(proto::RecordForm::kIndexed, f.size - f.held);
            const std::uint64_t carried = f.size - f.held;
            if (acked < ends_[told_]) {
                const std::uint64_t in = acked > data_at ? std::min(acked - data_at, carried) : 0;
                return !meter || meter->Update(in, session_.Now());
            }
            if (meter && !meter->Update(carried, session_.Now(), true)) return false;
            session_.FinishFile();
            ++told_;
            started_ = false;
        }
        return true;
    }

private:
    static std::vector<proto::RecordEncoder::Record> Records(const std::vector<File>& files) {
        std::vector<proto::RecordEncoder::Record> records;
        for (const auto& f : files) records.push_back({Status::kOk, f.size - f.held});
        return records;
    }
    bool Open(std::size_t i) {
        in_.close();
        in_.clear();
        in_.rdbuf()->pubsetbuf(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        hostfs::OpenToRead(in_, files_[i].pc);
        in_.seekg(static_cast<std::streamoff>(files_[i].held));
        return static_cast<bool>(in_);
    }
    bool Read(std::span<std::uint8_t> into) {
        in_.read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(into.size()));
        return in_.gcount() == static_cast<std::streamsize>(into.size());
    }

    Session& session_;
    std::vector<File> files_;
    std::size_t first_;
    std::vector<char> buffer_;
    std::ifstream in_;
    proto::RecordEncoder encoder_;
    std::vector<std::uint64_t> ends_;  // where each record ends in the stream
    std::size_t told_ = 0;             // files the meter has seen complete
    bool started_ = false;             // the meter has seen file told_ begin
};

Result<> Session::PutFiles(const std::vector<Pair>& files, std::size_t& done) {
    done = 0;
    if (!IsOpen()) return NotOpen();
    std::uint64_t total = 0;
    for (const auto& [from, to] : files)
        if (const auto facts = hostfs::RegularFileAt(from)) total += facts->size;
    MeterScope meter(*this, files.size(), total);
    Result<> put;
    std::optional<std::size_t> whole;
    while (done < files.size() && put) {
        if (Cancelled()) {
            put = Fail(LINK_RT_CANCELLED, "cancelled");
        } else if (!put_files_) {
            put = PutOne(files[done].first, files[done].second, {done, files.size()});
            if (put) ++done;
        } else {
            put = PutRecords(files, done, whole);
        }
    }
    return EndBatch(std::move(put), done, files.size());
}

Result<> Session::PutRecords(const std::vector<Pair>& files, std::size_t& done,
                             std::optional<std::size_t>& whole) {
    // As many of the next files as one request holds, up to the first that cannot go.
    proto::PutFilesRequest request;
    request.resumable = batch_resume_;
    std::vector<RecordFeed::File> feed_files;
    for (std::size_t i = done; i < files.size() && request.files.size() < proto::kMaxGetFiles;
         ++i) {
        const fs::path pc = files[i].first;
        const auto facts = hostfs::RegularFileAt(pc);
        if (!request.files.empty() && (!facts || !FitsPdc(pc, files[i].second))) break;
        doing_ = "PUT " + pc.string() + " to " + files[i].second;
        const auto target = PutTargetOf(pc, files[i].second);
        if (!target) return target.Error();
        if (!facts) return Fail(LINK_RT_PC_IO_FAIL, "not a file");
        proto::PutFile file{target->Text(), facts->size};
        if (batch_resume_ && facts->size >= kWorthAsking) {
            // The device keeps what a cut batch leaves of it, and may hold a part already.
            file.from = PcSource(pc);
            if (!file.from || file.from->size != facts->size)
                return Fail(LINK_RT_PC_IO_FAIL, "cannot read it");
            if (whole != i)
                if (auto asked = AskHeld(file.path, *file.from); !asked) {
                    if (request.files.empty()) return asked;
                    break;  // the files before it go first; the next request fails there
                }
            if (file.from->held > 0) {
                std::ifstream in;
                hostfs::OpenToRead(in, pc);
                if (hostfs::PrefixCrc(in, file.from->held) == file.from->held_crc) {
                    in.clear();
                    in.seekg(0);
                    file.digest = hostfs::DigestOf(in, facts->size);
                    if (!file.digest) return Fail(LINK_RT_PC_IO_FAIL, "cannot read it");
                    file.size -= file.from->held;
                } else {
                    file.from->held = file.from->held_crc = 0;  // the device starts afresh
                }
            }
        }
        auto with = request;
        with.files.push_back(file);
        if (proto::MakeFrame(0, 0, with).payload.size() > proto::kMaxPayload) break;
        request = std::move(with);
        feed_files.push_back({pc, facts->size, file.from ? file.from->held : 0});
    }

    doing_ = "PUT_FILES " + request.files.front().path + " and on";
    const proto::Frame frame =
        proto::MakeFrame(proto::RequestCode(MessageType::kPutFiles), channel_->NextId(), request);
    RecordFeed feed(*this, std::move(feed_files), done);
    auto call = proto::HostCall::Send(frame, feed.Encoder().Size(), SendConfig(),
                                      Timing(RetryInterval()));
    auto end = Run(
        call, {}, [&](std::span<std::uint8_t> into) { return feed.Encoder().Read(into); },
        MeterFollows::kYes, [&](std::uint64_t acked) { return feed.Acked(acked); });
    first_chunk_ = proto::NextFirstChunk(call.LastChunk());

    // How many files are in place: as the device's answer says, or, without one, those whose
    // records it acknowledged whole.
    std::size_t in_place = feed.Whole(call.BytesAcked());
    if (const auto& response = call.Response()) {
        const auto answer = proto::Parse<proto::PutFilesResponse>(*response);
        in_place = answer->done;
        if (in_place > request.files.size() ||
            (answer->status == Status::kOk && in_place != request.files.size())) {
            doing_ = "PUT_FILES " + request.files.front().path + " and on";
            return Fail(LINK_RT_PROTOCOL_FAIL,
                        "the device says " + std::to_string(in_place) + " of " +
                            std::to_string(request.files.size()) + " files are in place");
        }
    }
    if (!feed.InPlace(in_place)) Cancel();
    done += in_place;
    if (end) return {};
    if (in_place == request.files.size()) return {};  // what failed came after the last file
    Failure failure = std::move(end).Error();
    const auto refusal = call.Refusal();
    const bool untrusted = refusal == Status::kBadRequest || refusal == Status::kBadCrc;
    if (untrusted && feed[in_place].held > 0 && whole != done) {
        // The part changed since the question, or the file made of it differs from the digest:
        // the whole file again, once.
        Trace("PUT " + request.files[in_place].path + " starts over: " + failure.why);
        whole = done;
        if (meter_ && !meter_->StartOver(Now())) return Fail(LINK_RT_CANCELLED, "cancelled");
        return {};
    }
    doing_ = "PUT " + files[done].first + " to " + files[done].second;
    return Fail(failure.code, std::move(failure.why));
}

}  // namespace linkrt
