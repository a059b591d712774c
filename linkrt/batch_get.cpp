// A batch of files from the device in as few calls as possible: GET_FILES asks for as many
// files as one request holds and the device streams them back to back, so the line does not
// stand still between small files. Each file is put in place as soon as its record is in and
// its CRC matched. A device that does not know GET_FILES gets one GET per file.
#include "session.h"

#include "file_records.h"
#include "link_rt.h"
#include "replacing_file.h"
#include "trace.h"

#include <limits>

namespace linkrt {
namespace {

using proto::MessageType;
using proto::Status;

}  // namespace

// Writes the records of one GET_FILES into their PC files, and remembers why it stopped.
class Session::RecordWriter {
public:
    RecordWriter(Session& session, const std::vector<Pair>& files, std::size_t first,
                 std::size_t& done)
        : session_(session),
          files_(files),
          next_(first),
          done_(done),
          reader_({[this](Status s, std::uint64_t size) { return Begin(s, size); },
                   [this](std::span<const std::uint8_t> data) { return Data(data); },
                   [this](bool crc_ok) { return End(crc_ok); }}) {}

    bool Feed(std::span<const std::uint8_t> bytes) {
        if (reader_.Feed(bytes)) return true;
        if (reader_.Malformed()) Stop(LINK_RT_PROTOCOL_FAIL, "records that make no sense");
        return false;
    }
    // Why the writing stopped, when it did.
    int code = LINK_RT_OK;
    std::string why;

private:
    const std::string& From() const { return files_[next_].first; }

    bool Stop(int stop_code, std::string text) {
        code = stop_code;
        why = From() + ": " + std::move(text);
        return false;
    }

    bool Begin(Status status, std::uint64_t size) {
        if (next_ >= files_.size()) return Stop(LINK_RT_PROTOCOL_FAIL, "a record too many");
        if (status != Status::kOk)
            return Stop(CodeForStatus(status),
                        std::string("the device answered ") + proto::StatusName(status));
        std::string text;
        auto target = HostTarget(files_[next_].second, text);
        if (!target) return Stop(LINK_RT_PC_IO_FAIL, text);
        file_ = CreatePcFile(std::move(*target), text);
        if (!file_) return Stop(LINK_RT_PC_IO_FAIL, text);
        if (!session_.StartFile(next_, From(), std::nullopt)) session_.Cancel();
        if (session_.meter_) session_.meter_->Announced(size);
        return true;
    }

    bool Data(std::span<const std::uint8_t> data) {
        if (!file_->Write(data)) return Stop(LINK_RT_PC_IO_FAIL, file_->Error());
        auto& meter = session_.meter_;
        if (meter && !meter->Update(file_->Written(), session_.Now())) session_.Cancel();
        return true;
    }

    bool End(bool crc_ok) {
        if (!crc_ok) return Stop(LINK_RT_CONNECTION_FAIL, "the file failed its CRC check");
        if (!file_->Commit()) return Stop(LINK_RT_PC_IO_FAIL, file_->Error());
        file_.reset();
        ++done_;
        ++next_;
        session_.FinishFile();
        return true;
    }

    Session& session_;
    const std::vector<Pair>& files_;
    std::size_t next_;
    std::size_t& done_;
    proto::RecordReader reader_;
    std::unique_ptr<hostfs::ReplacingFile> file_;
};

int Session::GetFiles(const std::vector<Pair>& files, std::size_t& done) {
    done = 0;
    if (!IsOpen()) return NotOpen();
    MeterScope meter(*this, files.size(), 0);
    int code = LINK_RT_OK;
    while (done < files.size() && code == LINK_RT_OK) {
        if (Cancelled()) {
            code = Fail(LINK_RT_CANCELLED, "cancelled");
        } else if (!get_files_) {
            std::string why;
            auto target = HostTarget(files[done].second, why);
            code = target ? GetOne(files[done].first, std::move(*target), {done, files.size()})
                          : Fail(LINK_RT_PC_IO_FAIL, why);
            if (code == LINK_RT_OK) ++done;
        } else {
            code = GetRecords(files, done);
        }
    }
    return EndBatch(code, done, files.size());
}

int Session::GetRecords(const std::vector<Pair>& files, std::size_t& done) {
    // As many of the next files as one request holds, up to the first path that is none.
    proto::GetFilesRequest request;
    for (std::size_t i = done; i < files.size() && request.paths.size() < proto::kMaxGetFiles;
         ++i) {
        const auto path = proto::ParsePdcPath(files[i].first);
        if (!path || path->components.empty()) break;
        if (request.SizeWith(path->Text()) > proto::kMaxPayload) break;
        request.paths.push_back(path->Text());
    }
    if (request.paths.empty()) {
        PdcPathOf(files[done].first, true);  // which says why
        return LINK_RT_INVALID_PATH;
    }
    doing_ = "GET_FILES " + request.paths.front() + " and on";
    const proto::Frame frame =
        proto::MakeFrame(proto::RequestCode(MessageType::kGetFiles), channel_->NextId(), request);
    const auto announce = [](const proto::Frame& f) -> proto::HostCall::Announcement {
        if (const auto r = proto::Parse<proto::GetResponse>(f))
            return std::pair{r->status, r->size};
        // A device that does not know the request answers with a status alone.
        if (const auto r = proto::Parse<proto::StatusResponse>(f); r && r->status != Status::kOk)
            return std::pair{r->status, std::uint64_t{0}};
        return std::nullopt;
    };
    const bool more = done + request.paths.size() < files.size();
    auto call = proto::HostCall::Receive(frame, std::numeric_limits<std::uint64_t>::max(), announce,
                                         more, Timing(RetryInterval()));
    RecordWriter writer(*this, files, done, done);
    const proto::CallEnd end = Run(
        call, [&](std::span<const std::uint8_t> data) { return writer.Feed(data); }, {},
        MeterFollows::kNo);
    if (end.kind == proto::CallEnd::Kind::kRefused && end.status == Status::kUnsupported) {
        Trace("the device does not know GET_FILES: one GET per file");
        get_files_ = false;
        return LINK_RT_OK;
    }
    if (writer.code != LINK_RT_OK) return Fail(writer.code, writer.why);
    return Finish(end);
}

}  // namespace linkrt
