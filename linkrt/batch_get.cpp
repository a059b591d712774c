// A batch of files from the device in as few calls as possible: GET_FILES asks for as many
// files as one request holds and the device streams them back to back, so the line does not
// stand still between small files. Each file is put in place as soon as its record is in, its
// index named the file asked for and its CRC matched. Each request must bring every record it
// asked for, or the batch ends there: a request is never sent again without progress. A device
// whose records name no file (one that did not agree on kCapRecordIndex) or that does not know
// GET_FILES gets one GET per file.
#include "linkrt/session.h"

#include "hostfs/replacing_file.h"
#include "link_rt/link_rt.h"
#include "linkrt/parts.h"
#include "linkrt/trace.h"
#include "protocol/file_records.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace linkrt {
namespace {

using proto::MessageType;
using proto::Status;

}  // namespace

// Writes the records of one GET_FILES (files first to first + count - 1 of the batch) into
// their PC files, and remembers why it stopped.
class Session::RecordWriter {
public:
    // A file of the request the host holds a part of: the part, taken to be continued, and
    // the resume point the request names it by.
    struct Held {
        std::unique_ptr<hostfs::ReplacingFile> file;
        proto::ResumePoint from;
    };

    RecordWriter(Session& session, const std::vector<Pair>& files, std::size_t first,
                 std::size_t count, std::size_t& done, std::vector<Held> held)
        : session_(session),
          files_(files),
          first_(first),
          count_(count),
          done_(done),
          held_(std::move(held)) {}

    // The stream's next bytes; stream_size is what its response announced.
    bool Feed(std::span<const std::uint8_t> bytes, std::uint64_t stream_size) {
        auto& reader = Reader(stream_size);
        if (reader.Feed(bytes)) return true;
        if (reader.Malformed()) Stop(LINK_RT_PROTOCOL_FAIL, reader.Why(), Due());
        return false;
    }
    // The stream ended whole: false (stopped) unless it held every record asked for.
    bool Ended(std::uint64_t stream_size) {
        const auto& reader = Reader(stream_size);
        if (reader.Complete()) return true;
        return Stop(LINK_RT_PROTOCOL_FAIL, reader.Why(), Due());
    }
    // The stream ended before its end: interrupted (the line, a cancel), the file it was in
    // stays as a part when its record said what names one; parts not reached stay as they were.
    void Over(bool interrupted) {
        if (file_ && interrupted && source_ && file_->Written() > 0)
            file_->Keep(PartName(NameOf(first_ + current_), *source_));
        for (std::size_t i = 0; i < held_.size(); ++i)
            if (held_[i].file) held_[i].file->Keep(PartName(NameOf(first_ + i), held_[i].from));
    }
    // Why the writing stopped, when it did.
    std::optional<Failure> stopped;
    // The request's file whose part the device's answer or digest did not bear out.
    std::optional<std::size_t> untrusted;

private:
    proto::RecordReader& Reader(std::uint64_t stream_size) {
        if (!reader_) {
            std::optional<std::vector<bool>> asked;
            if (session_.batch_resume_) {
                asked.emplace();
                for (const auto& h : held_) asked->push_back(h.file != nullptr);
            }
            reader_.emplace(
                proto::RecordReader::Events{
                    [this](std::size_t i, Status s, std::uint64_t size,
                           const proto::RecordStart* start) { return Begin(i, s, size, start); },
                    [this](std::span<const std::uint8_t> data) { return Data(data); },
                    [this](bool crc_ok) { return End(crc_ok); }},
                proto::RecordForm::kIndexed, count_, stream_size, std::move(asked));
        }
        return *reader_;
    }

    // The PC file name of the batch's file at.
    std::string NameOf(std::size_t at) const {
        return std::filesystem::path(files_[at].second).filename().string();
    }

    // The request's file whose record is due, if it asked for one more.
    std::optional<std::size_t> Due() const {
        const std::size_t records = reader_ ? reader_->Records() : 0;
        return records < count_ ? std::optional(records) : std::nullopt;
    }

    // Stops at the request's file index, or after its last.
    bool Stop(int code, std::string text, std::optional<std::size_t> index) {
        stopped = Failure{
            code, index ? files_[first_ + *index].first + ": " + std::move(text) : std::move(text)};
        return false;
    }
    bool Stop(Failure failure, std::size_t index) {
        return Stop(failure.code, std::move(failure.why), index);
    }

    bool Begin(std::size_t index, Status status, std::uint64_t size,
               const proto::RecordStart* start) {
        current_ = index;  // the reader keeps it inside the request, and in its order
        const std::size_t at = first_ + index;
        if (status != Status::kOk)
            return Stop(proto::CodeForStatus(status),
                        std::string("the device answered ") + proto::StatusName(status), index);
        auto held = index < held_.size() ? std::move(held_[index]) : Held{};
        source_.reset();
        digest_.reset();
        held_bytes_ = 0;
        if (start && start->offset != 0) {
            // The device continues the part: only the part the request named, as it named it.
            if (!held.file || !ContinuesPart(held.from, start->offset, size, start->modified,
                                             start->digest)) {
                untrusted = index;
                return Stop(LINK_RT_PROTOCOL_FAIL, "the device continues a part the PC does not hold",
                            index);
            }
            file_ = std::move(held.file);
            held_bytes_ = start->offset;
            digest_ = start->digest;
            Trace("GET " + files_[at].first + " continues at " + std::to_string(held_bytes_) +
                  " of " + std::to_string(held_bytes_ + size) + " bytes");
        } else {
            held.file.reset();  // the device sends the whole file: what was held goes
            auto target = HostTarget(files_[at].second);
            if (!target) return Stop(std::move(target).Error(), index);
            auto file = CreatePcFile(std::move(*target));
            if (!file) return Stop(std::move(file).Error(), index);
            file_ = std::move(*file);
        }
        if (start)
            source_ = proto::ResumePoint{PlaceOf(files_[at].first), start->offset + size,
                                         start->modified};
        if (!session_.StartFile(at, files_[at].first, std::nullopt)) session_.Cancel();
        if (session_.meter_) {
            if (held_bytes_ > 0) session_.meter_->Continues(held_bytes_);
            session_.meter_->Announced(size);
        }
        return true;
    }

    bool Data(std::span<const std::uint8_t> data) {
        if (auto written = file_->Write(data); !written)
            return Stop(PcFileFailure(std::move(written).Error()), current_);
        auto& meter = session_.meter_;
        if (meter && !meter->Update(file_->Written() - held_bytes_, session_.Now()))
            session_.Cancel();
        return true;
    }

    bool End(bool crc_ok) {
        if (!crc_ok)
            return Stop(LINK_RT_CONNECTION_FAIL, "the file failed its CRC check", current_);
        if (digest_) {
            // The part and the record must make the device's file: the part's CRC-32 alone is
            // easily matched by other bytes.
            auto ours = file_->WrittenDigest();
            if (!ours) return Stop(PcFileFailure(std::move(ours).Error()), current_);
            if (*ours != *digest_) {
                untrusted = current_;
                return Stop(LINK_RT_CONNECTION_FAIL,
                            "the file continued from its part differs from the device's digest",
                            current_);
            }
        }
        if (auto committed = file_->Commit(); !committed)
            return Stop(PcFileFailure(std::move(committed).Error()), current_);
        file_.reset();
        ++done_;
        session_.FinishFile();
        return true;
    }

    Session& session_;
    const std::vector<Pair>& files_;
    std::size_t first_;
    std::size_t count_;
    std::size_t& done_;
    std::vector<Held> held_;                     // by the request's index; empty: none
    std::size_t current_ = 0;                    // the record being written
    std::optional<proto::RecordReader> reader_;  // once the stream's size is announced
    std::unique_ptr<hostfs::ReplacingFile> file_;
    std::optional<proto::ResumePoint> source_;  // names the part of file_ a cut leaves
    std::optional<proto::Digest> digest_;       // of the whole file, when it continues a part
    std::uint64_t held_bytes_ = 0;              // of file_, from the part it continues
};

Result<> Session::GetFiles(const std::vector<Pair>& files, std::size_t& done) {
    done = 0;
    if (!IsOpen()) return NotOpen();
    MeterScope meter(*this, files.size(), 0);
    Result<> got;
    std::optional<std::size_t> whole;
    while (done < files.size() && got) {
        if (Cancelled()) {
            got = Fail(LINK_RT_CANCELLED, "cancelled");
        } else if (!get_files_) {
            auto target = HostTarget(files[done].second);
            got = target ? GetOne(files[done].first, std::move(*target), {done, files.size()})
                         : Fail(std::move(target).Error());
            if (got) ++done;
        } else {
            got = GetRecords(files, done, whole);
        }
    }
    // A device that sent more than the last request asked for fails the batch after its files.
    return done < files.size() ? EndBatch(std::move(got), done, files.size()) : got;
}

Result<> Session::GetRecords(const std::vector<Pair>& files, std::size_t& done,
                             std::optional<std::size_t>& whole) {
    // As many of the next files as one request holds, up to the first path that is none; on a
    // link that resumes batches, each with the part the PC holds of it, if any.
    proto::GetFilesRequest request;
    if (batch_resume_) request.from.emplace();
    std::vector<RecordWriter::Held> held;
    for (std::size_t i = done; i < files.size() && request.paths.size() < proto::kMaxGetFiles;
         ++i) {
        const auto path = proto::ParsePdcPath(files[i].first);
        if (!path || path->components.empty()) break;
        RecordWriter::Held part;
        if (batch_resume_ && whole != i)
            if (auto target = HostTarget(files[i].second)) {
                part.from.place = PlaceOf(path->Text());
                part.file = ResumablePcFile(*target, part.from.place, part.from);
            }
        if (request.SizeWith(path->Text(), part.file != nullptr) > proto::kMaxPayload) {
            if (part.file)  // it stays for the next request
                part.file->Keep(
                    PartName(std::filesystem::path(files[i].second).filename().string(), part.from));
            break;
        }
        request.paths.push_back(path->Text());
        if (request.from)
            request.from->push_back(part.file ? std::optional(part.from) : std::nullopt);
        held.push_back(std::move(part));
    }
    if (request.paths.empty()) {
        const auto path = PdcPathOf(files[done].first, true);  // which says why
        if (!path) return path.Error();
        return Fail(LINK_RT_INVALID_PATH, "the PDC path is too long for a request");
    }
    doing_ = "GET_FILES " + request.paths.front() + " and on";
    const proto::Frame frame =
        proto::MakeFrame(proto::RequestCode(MessageType::kGetFiles), channel_->NextId(), request);
    const bool more = done + request.paths.size() < files.size();
    auto call = proto::HostCall::Receive(frame, std::numeric_limits<std::uint64_t>::max(),
                                         proto::AnnounceRecords, more, Timing(RetryInterval()),
                                         long_frames_);
    const std::size_t first = done;
    RecordWriter writer(*this, files, first, request.paths.size(), done, std::move(held));
    const auto announced = [&call] { return call.Announced().value_or(0); };
    auto end = Run(
        call, [&](std::span<const std::uint8_t> data) { return writer.Feed(data, announced()); },
        {}, MeterFollows::kNo);
    writer.Over(call.Interrupted());
    if (call.Refusal() == Status::kUnsupported) {
        Trace("the device does not know GET_FILES: one GET per file");
        get_files_ = false;
        return {};
    }
    if (!writer.stopped && end) writer.Ended(announced());
    if (writer.untrusted && whole != first + *writer.untrusted) {
        // The part goes, and the file is asked for again, whole, once.
        whole = first + *writer.untrusted;
        Trace("GET " + files[*whole].first + " starts over: " + writer.stopped->why);
        if (meter_ && !meter_->StartOver(Now())) return Fail(LINK_RT_CANCELLED, "cancelled");
        return {};
    }
    if (writer.stopped) return Fail(std::move(*writer.stopped));
    if (!end) {
        if (done < files.size())  // the line or a cancel ended it in this file
            doing_ = "GET " + files[done].first + " to " + files[done].second;
        return Fail(std::move(end).Error());
    }
    return {};
}

}  // namespace linkrt
