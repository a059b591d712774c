// Listings and file transfers: the streams of the protocol, fed from and into PC files that
// never appear under their final name until they are complete and checked.
#include "session.h"

#include "link_rt.h"
#include "pc_drive.h"
#include "pdc_path.h"
#include "replacing_file.h"
#include "settings.h"
#include "temporary_name.h"
#include "stream.h"
#include "trace.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

namespace linkrt {
namespace {

namespace fs = std::filesystem;
using proto::MessageType;
using proto::Status;

// A device may say it is busy instead of moving a stream on, but not for longer than this.
constexpr auto kLongestBusy = std::chrono::seconds(120);

// Writes what a stream left queued (its last acknowledgement) however the call ends.
struct FlushOnExit {
    Channel& channel;
    std::function<Millis()> budget;
    ~FlushOnExit() { channel.Flush(budget()); }
};

// What marks the temporaries this library writes PC files under.
constexpr std::string_view kTemporaryTag = "caddis";

// PC files are read in pieces this large, not a frame at a time.
constexpr std::size_t kFileBuffer = 256 * 1024;

// The sender tops the queue up to this while the line takes it.
constexpr std::size_t kQueueLowWater = 2 * proto::kMaxFrameSize;

// When the device was last heard from. Time spent waiting for a slow line to take our own
// bytes does not count as its silence: it could not answer what it had not yet received.
class Liveness {
public:
    explicit Liveness(const Channel& channel) : channel_(channel) { Heard(channel.Now()); }
    void Heard(Clock::time_point now) {
        heard_ = now;
        write_time_ = channel_.WriteTime();
    }
    Clock::time_point Heard() const { return heard_ + (channel_.WriteTime() - write_time_); }

private:
    const Channel& channel_;
    Clock::time_point heard_;
    Clock::duration write_time_{};
};

bool IsStreamFrame(const proto::Frame& f, std::uint8_t tag) {
    return f.tag == tag && (f.type == proto::RequestCode(MessageType::kData) ||
                            f.type == proto::RequestCode(MessageType::kDataEnd));
}

// The PC file a "C:\FOLDER\FILE" text names, its links followed inside the PC drive; nothing
// when it is not a valid PC file path or leads out of the drive.
std::optional<fs::path> PcFile(const char* text) {
    if (!text || std::string_view(text).ends_with('\\')) return std::nullopt;
    const auto mapped = pcdrive::MapPcPath(text);
    return mapped ? pcdrive::ResolveInside(*mapped) : std::nullopt;
}

}  // namespace

int Session::ReceiveStream(MessageType type, const proto::Frame& request, std::uint64_t max_size,
                           const Announce& announce, const Sink& sink, LastAck last_ack) {
    const std::uint32_t id = request.seq;
    const std::uint8_t tag = proto::StreamTag(id);
    const Millis retry = RetryInterval();
    proto::StreamReceiver receiver(tag, max_size);
    const FlushOnExit flush{*channel_, [this] { return LastWordBudget(); }};
    std::optional<std::uint64_t> size;  // known once the response arrived
    auto now = channel_->Now();
    Liveness alive(*channel_);
    auto moved = now;
    proto::AckTimer ack;
    std::size_t last_frame_bytes = proto::kMaxFrameSize;
    if (!channel_->Send(request, CurrentSettings().silence)) return LINK_RT_CONNECTION_FAIL;
    auto retry_at = RetryAt(now, retry);
    for (;;) {
        auto deadline = SilentAt(alive.Heard());
        if (!size) deadline = std::min(deadline, retry_at);
        if (const auto at = ack.DueAt())
            deadline = std::min(deadline, Clock::time_point(Millis(*at)));
        const bool missing = size && !receiver.Received();
        if (const auto at = ack.AgainAt(); at && missing)
            deadline = std::min(deadline, Clock::time_point(Millis(*at)));
        auto f = channel_->Receive(deadline);
        now = channel_->Now();
        if (channel_->Broken()) return LINK_RT_CONNECTION_FAIL;
        if (f && f->seq == id && f->type == proto::ResponseCode(type)) {
            const Announcement a = announce(*f);
            if (!a) return Abort(id, Status::kBadRequest, LINK_RT_PROTOCOL_FAIL);
            if (a->first != Status::kOk) return CodeForStatus(a->first);
            if (!size) {
                if (a->second > max_size)
                    return Abort(id, Status::kBadRequest, LINK_RT_PROTOCOL_FAIL);
                size = a->second;
                receiver.SetMaxSize(*size);
                alive.Heard(now);
                moved = now;
            }
        } else if (f && IsStreamFrame(*f, tag)) {
            last_frame_bytes = f->payload.size() + proto::kFrameOverhead;
            const auto before = receiver.FramesAccepted();
            if (receiver.OnFrame(*f)) ack.Owe(proto::ToMillis(now));
            if (receiver.FramesAccepted() != before) moved = now;
            // A frame sent again is life too, for a while: a noisy line may take many tries
            // for one, but a device that hears nothing of ours repeats itself forever.
            if (now - moved < 2 * CurrentSettings().silence) alive.Heard(now);
        } else if (f && f->seq == id && f->type == proto::RequestCode(MessageType::kAbort)) {
            const auto abort = proto::Parse<proto::AbortMessage>(*f);
            return abort ? CodeForStatus(abort->reason) : LINK_RT_PROTOCOL_FAIL;
        } else if (f && f->seq == id && f->type == proto::RequestCode(MessageType::kBusy)) {
            if (now - moved < kLongestBusy) alive.Heard(now);
        }
        // The last acknowledgement goes at once (FlushOnExit writes it) unless the next
        // request stands for it.
        if (ack.Owed() && receiver.Received() && last_ack == LastAck::kLeaveToNextRequest) {
            ack.Clear();
        } else if ((ack.Owed() && (receiver.Received() || ack.Due(proto::ToMillis(now)))) ||
                   (size && !receiver.Received() && ack.AgainAt() &&
                    proto::ToMillis(now) >= *ack.AgainAt())) {
            channel_->Queue(proto::MakeAckFrame(tag, receiver.CurrentAck()));
            ack.Sent(proto::ToMillis(now), proto::AckAgainAfter(line_, last_frame_bytes));
        }
        if (size) {
            while (auto data = receiver.TakeData())
                if (!sink(*data)) return Abort(id, Status::kAborted, LINK_RT_PC_IO_FAIL);
            if (receiver.Complete()) {
                // A stream shorter than announced is as wrong as a longer one.
                return receiver.BytesTaken() == *size ? LINK_RT_OK : LINK_RT_PROTOCOL_FAIL;
            }
        }
        if (receiver.Failed()) return Abort(id, Status::kBadCrc, LINK_RT_CONNECTION_FAIL);
        if (now >= SilentAt(alive.Heard()))
            return Abort(id, Status::kAborted, LINK_RT_CONNECTION_FAIL);
        if (!size && now >= retry_at) {
            if (!channel_->Send(request, CurrentSettings().silence)) return LINK_RT_CONNECTION_FAIL;
            retry_at = RetryAt(now, retry);
        }
    }
}

int Session::SendStream(const proto::PutRequest& put, const Source& source) {
    const std::uint32_t id = channel_->NextId();
    const std::uint8_t tag = proto::StreamTag(id);
    const proto::Frame request = proto::MakeFrame(proto::RequestCode(MessageType::kPut), id, put);
    const Millis retry = RetryInterval();
    proto::StreamSender sender(tag, put.size,
                               proto::StreamConfigFor(line_, max_chunk_, first_chunk_));
    struct LearnFirstChunk {  // however the stream ends
        const proto::StreamSender& sender;
        std::size_t& first_chunk;
        ~LearnFirstChunk() { first_chunk = proto::NextFirstChunk(sender.ChunkSize()); }
    } learn{sender, first_chunk_};
    std::vector<std::uint8_t> chunk;
    const FlushOnExit flush{*channel_, [this] { return LastWordBudget(); }};
    bool accepted = false;  // the device has answered the PUT
    auto now = channel_->Now();
    Liveness alive(*channel_);
    auto moved = now, retry_at = RetryAt(now, retry);
    auto send = [&](const proto::Frame& f) {
        channel_->Queue(f);
        return !channel_->Broken();
    };
    if (!send(request)) return LINK_RT_CONNECTION_FAIL;
    for (;;) {
        while (auto again = sender.Resend(proto::ToMillis(now), channel_->Queued())) {
            if ((!accepted && !send(request)) || !send(*again)) return LINK_RT_CONNECTION_FAIL;
        }
        while (channel_->Pending() < kQueueLowWater) {
            const auto n = sender.NextFrameBytes();
            if (!n) break;
            chunk.resize(*n);
            if (*n && !source(chunk)) return Abort(id, Status::kAborted, LINK_RT_PC_IO_FAIL);
            if (!send(sender.SendNext(chunk, proto::ToMillis(channel_->Now()), channel_->Queued())))
                return LINK_RT_CONNECTION_FAIL;
        }
        auto deadline = SilentAt(alive.Heard());
        if (const auto timer = sender.NextTimer(channel_->Queued()))
            deadline = std::min(deadline, Clock::time_point(Millis(*timer)));
        if (!accepted || sender.Done()) deadline = std::min(deadline, retry_at);

        auto f = channel_->Receive(deadline);
        now = channel_->Now();
        if (channel_->Broken()) return LINK_RT_CONNECTION_FAIL;
        if (f && f->tag == tag && f->type == proto::RequestCode(MessageType::kAck)) {
            if (const auto ack = proto::ParseAck(*f)) {
                const bool acceptance = !accepted;
                accepted = true;
                const auto before = sender.FramesAcked();
                sender.OnAck(*ack, proto::ToMillis(now));
                if (sender.FramesAcked() != before || acceptance) moved = now;
                // An acknowledgement that moves nothing on is life too, for a while: on a
                // noisy line a frame may take many tries, but a device that hears nothing of
                // ours repeats its acknowledgement forever.
                if (now - moved < 2 * CurrentSettings().silence) alive.Heard(now);
                if (sender.Done()) retry_at = RetryAt(now, retry);
            }
        } else if (f && f->seq == id && f->type == proto::ResponseCode(MessageType::kPut)) {
            const auto answer = proto::Parse<proto::StatusResponse>(*f);
            if (!answer) return Abort(id, Status::kBadRequest, LINK_RT_PROTOCOL_FAIL);
            if (answer->status != Status::kOk) {
                // Refused: what is still queued for the stream would only hold up the next call.
                channel_->DiscardOutput();
                return CodeForStatus(answer->status);
            }
            // Success before the whole stream went out is a lie.
            return sender.EndSent() ? LINK_RT_OK
                                    : Abort(id, Status::kBadRequest, LINK_RT_PROTOCOL_FAIL);
        } else if (f && f->seq == id && f->type == proto::RequestCode(MessageType::kAbort)) {
            channel_->DiscardOutput();
            const auto abort = proto::Parse<proto::AbortMessage>(*f);
            return abort ? CodeForStatus(abort->reason) : LINK_RT_PROTOCOL_FAIL;
        } else if (f && f->seq == id && f->type == proto::RequestCode(MessageType::kBusy)) {
            if (now - moved < kLongestBusy) alive.Heard(now);
        }
        if (now >= SilentAt(alive.Heard()))
            return Abort(id, Status::kAborted, LINK_RT_CONNECTION_FAIL);
        if ((!accepted || sender.Done()) && now >= retry_at) {
            // Not yet accepted, or everything acknowledged but the answer lost: the PUT goes
            // again, which the device accepts or answers again.
            if (!send(request)) return LINK_RT_CONNECTION_FAIL;
            retry_at = RetryAt(now, retry);
        }
    }
}

int Session::DirDataLen(const char* path_text, int* length) {
    if (!IsOpen()) return LINK_RT_NOT_OPEN;
    if (!length) return LINK_RT_BAD_ARGUMENT;
    listing_.reset();
    listing_unformatted_ = false;
    const auto path = path_text ? proto::ParsePdcPath(path_text) : std::nullopt;
    if (!path) return LINK_RT_INVALID_PATH;

    const proto::Frame request =
        proto::MakeFrame(proto::RequestCode(MessageType::kList), channel_->NextId(),
                         proto::PathRequest{path->Text()});
    std::vector<std::uint8_t> listing;
    const auto announce = [](const proto::Frame& f) -> Announcement {
        const auto r = proto::Parse<proto::ListResponse>(f);
        if (!r || (r->status == Status::kOk && r->count > proto::kMaxListEntries))
            return std::nullopt;
        return std::pair{r->status, std::uint64_t{r->count} * proto::kDirEntrySize};
    };
    const auto sink = [&](std::span<const std::uint8_t> data) {
        listing.insert(listing.end(), data.begin(), data.end());
        return true;
    };
    const int code =
        ReceiveStream(MessageType::kList, request,
                      std::uint64_t{proto::kMaxListEntries} * proto::kDirEntrySize, announce, sink);
    if (code == LINK_RT_DISK_C_UNFORMATTED || code == LINK_RT_DISK_D_UNFORMATTED)
        listing_unformatted_ = true;
    if (code != LINK_RT_OK) return code;
    *length = static_cast<int>(listing.size());
    listing_ = std::move(listing);
    return LINK_RT_OK;
}

int Session::Dir(char* buffer, int* count) {
    if (!IsOpen()) return LINK_RT_NOT_OPEN;
    if (!buffer || !count) return LINK_RT_BAD_ARGUMENT;
    if (!listing_) return listing_unformatted_ ? LINK_RT_DISK_UNFORMATTED : LINK_RT_NO_LISTING;
    if (!listing_->empty()) std::memcpy(buffer, listing_->data(), listing_->size());
    *count = static_cast<int>(listing_->size() / proto::kDirEntrySize);
    return LINK_RT_OK;
}

int Session::Upload(const char* pdc_text, const char* pc_text, int count, int index) {
    if (!IsOpen()) return LINK_RT_NOT_OPEN;
    if (!IsBatchPlace(count, index)) return LINK_RT_BAD_ARGUMENT;
    const auto pdc = pdc_text ? proto::ParsePdcPath(pdc_text) : std::nullopt;
    const auto target = pc_text ? pcdrive::PcFileTarget(pc_text) : std::nullopt;
    if (!pdc || pdc->components.empty() || !target) return LINK_RT_INVALID_PATH;
    auto folder = pcdrive::OpenFolder(target->folder);
    if (!folder) {
        Trace("cannot open the folder " + target->folder.string());
        return LINK_RT_PC_IO_FAIL;
    }
    // Temporaries that a killed program of ours left here go before this call makes its own.
    hostfs::RemoveLeftTemporaries(*folder, kTemporaryTag);
    std::string why;
    const auto file =
        hostfs::ReplacingFile::Create(std::move(*folder), target->name, kTemporaryTag, &why);
    if (!file) {
        Trace(why);
        return LINK_RT_PC_IO_FAIL;
    }
    const proto::Frame request =
        proto::MakeFrame(proto::RequestCode(MessageType::kGet), channel_->NextId(),
                         proto::GetRequest{pdc->Text(), static_cast<std::uint32_t>(count),
                                           static_cast<std::uint32_t>(index)});
    const auto announce = [](const proto::Frame& f) -> Announcement {
        const auto r = proto::Parse<proto::GetResponse>(f);
        if (!r) return std::nullopt;
        return std::pair{r->status, r->size};
    };
    const auto sink = [&](std::span<const std::uint8_t> data) { return file->Write(data); };
    const LastAck last_ack = count - index > 1 ? LastAck::kLeaveToNextRequest : LastAck::kSend;
    int code = ReceiveStream(MessageType::kGet, request, std::numeric_limits<std::uint64_t>::max(),
                             announce, sink, last_ack);
    if (code == LINK_RT_OK && !file->Commit()) code = LINK_RT_PC_IO_FAIL;
    if (!file->Error().empty()) Trace(file->Error());
    return code;
}

int Session::Download(const char* pc_text, const char* pdc_dir, int count, int index) {
    if (!IsOpen()) return LINK_RT_NOT_OPEN;
    if (!IsBatchPlace(count, index)) return LINK_RT_BAD_ARGUMENT;
    const auto source_path = PcFile(pc_text);
    auto dir = pdc_dir ? proto::ParsePdcPath(pdc_dir) : std::nullopt;
    if (!source_path || !dir) return LINK_RT_INVALID_PATH;
    // The file keeps its name on the PDC, so that name must be an 8.3 name.
    const std::string name = source_path->filename().string();
    if (!proto::IsValid83Name(name)) return LINK_RT_INVALID_PATH;
    dir->components.push_back(name);
    const auto target = proto::ParsePdcPath(dir->Text());
    if (!target) return LINK_RT_INVALID_PATH;

    std::error_code ec;
    if (!fs::is_regular_file(*source_path, ec)) return LINK_RT_PC_IO_FAIL;
    const std::uint64_t size = fs::file_size(*source_path, ec);
    std::vector<char> buffer(kFileBuffer);
    std::ifstream in;
    in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    in.open(*source_path, std::ios::binary);
    if (ec || !in) return LINK_RT_PC_IO_FAIL;
    const auto source = [&](std::span<std::uint8_t> into) {
        in.read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(into.size()));
        return in.gcount() == static_cast<std::streamsize>(into.size());
    };
    return SendStream({target->Text(), size, static_cast<std::uint32_t>(count),
                       static_cast<std::uint32_t>(index)},
                      source);
}

}  // namespace linkrt
