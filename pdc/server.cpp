#include "pdc/server.h"

#include "pdc/record_source.h"
#include "protocol/pdc_path.h"

#include <algorithm>
#include <map>
#include <utility>

#include "hostfs/file_digest.h"
#include "hostfs/prefix_crc.h"
#include "pdc/date_time.h"
#include "pdc/listing.h"

namespace pdc {
namespace {

using proto::Frame;
using proto::MessageType;
using proto::ResponseCode;

// drive: the drive the request names, nothing when it names none (an invalid path).
proto::Status ToWire(Status status, std::optional<char> drive) {
    switch (status) {
        case Status::Ok: return proto::Status::kOk;
        case Status::InvalidPath: return proto::Status::kInvalidPath;
        case Status::Unformatted:
            drive = drive ? proto::PdcDrive(*drive) : std::nullopt;
            return drive == 'C'   ? proto::Status::kUnformattedC
                   : drive == 'D' ? proto::Status::kUnformattedD
                                  : proto::Status::kInvalidPath;
        case Status::NotFound:
        case Status::WrongKind: return proto::Status::kNotFound;
        case Status::DiskFull: return proto::Status::kDiskFull;
        case Status::NoFirmware: return proto::Status::kNoFirmware;
        case Status::BadFirmware: return proto::Status::kBadFirmware;
        case Status::Changed: return proto::Status::kBadRequest;
        case Status::IoFailure: break;
    }
    return proto::Status::kDeviceFail;
}

bool IsRequest(std::uint8_t type) {
    return type >= proto::RequestCode(MessageType::kList) &&
           type < proto::RequestCode(MessageType::kData);
}

// Requests that open a stream set it up on the server itself; every other request only asks
// the device, so it can run apart from the line.
bool OpensStream(std::uint8_t type) {
    return type == proto::RequestCode(MessageType::kList) ||
           type == proto::RequestCode(MessageType::kGet) ||
           type == proto::RequestCode(MessageType::kGetFiles) ||
           type == proto::RequestCode(MessageType::kPut);
}

// A response of the request's type carrying only a status, in the shape that type has.
Frame FailureResponse(std::uint8_t request_type, std::uint32_t seq, proto::Status status) {
    const std::uint8_t type = static_cast<std::uint8_t>(request_type | proto::kResponseBit);
    switch (static_cast<MessageType>(request_type)) {
        case MessageType::kList: return proto::MakeFrame(type, seq, proto::ListResponse{status, 0});
        case MessageType::kGet:
        case MessageType::kGetFiles:
            return proto::MakeFrame(type, seq, proto::GetResponse{status, 0});
        case MessageType::kSerial:
            return proto::MakeFrame(type, seq, proto::SerialResponse{status, {}});
        case MessageType::kInfo: {
            proto::InfoResponse info;
            info.status = status;
            return proto::MakeFrame(type, seq, info);
        }
        default: return proto::MakeFrame(type, seq, proto::StatusResponse{status});
    }
}

// The files a GET_FILES asks for as they are now, each with the status its record carries.
// Each directory is listed once, however many of its files are asked for: a batch of a
// folder's files costs one listing, not one search of the folder per file.
std::vector<RecordSource::File> FindFiles(const Device& device,
                                          const std::vector<std::string>& paths) {
    struct Listed {
        Status status;
        std::map<std::string, Entry> entries;
    };
    std::map<std::string, Listed> folders;
    std::vector<RecordSource::File> files;
    for (const auto& path : paths) {
        auto parsed = proto::ParsePdcPath(path);
        if (!parsed || parsed->components.empty()) {
            files.push_back({path, proto::Status::kInvalidPath, 0});
            continue;
        }
        const std::string name = parsed->components.back();
        parsed->components.pop_back();
        const std::string folder = parsed->Text();
        auto it = folders.find(folder);
        if (it == folders.end()) {
            std::vector<Entry> entries;
            Listed listed{device.List(folder, entries), {}};
            for (auto& e : entries) listed.entries.emplace(e.name, std::move(e));
            it = folders.emplace(folder, std::move(listed)).first;
        }
        const auto found = it->second.entries.find(name);
        if (it->second.status != Status::Ok)
            files.push_back({path, ToWire(it->second.status, parsed->drive), 0});
        else if (found == it->second.entries.end() || found->second.directory)
            files.push_back({path, proto::Status::kNotFound, 0});
        else
            files.push_back({path, proto::Status::kOk, found->second.size});
    }
    return files;
}

// Where a GET that may continue a part the host holds starts: after that part when the file is
// the one the host had it from (the same size, time and first bytes), else at the start; with
// digest, a continued start carries the whole file's, by which the host checks what it
// assembles. The file is left positioned there.
proto::GetResponse::Start ContinueAt(const proto::ResumePoint& from, std::ifstream& file,
                                     std::uint64_t size, const proto::DateTime& modified,
                                     bool digest) {
    const bool same = from.held > 0 && from.held <= size && from.size == size &&
                      from.modified == modified &&
                      hostfs::PrefixCrc(file, from.held) == from.held_crc;
    proto::GetResponse::Start start{0, modified};
    if (same && digest) {
        file.clear();
        file.seekg(0);
        start.digest = hostfs::DigestOf(file, size);
    }
    if (same && (!digest || start.digest)) start.offset = from.held;
    file.clear();
    file.seekg(static_cast<std::streamoff>(start.offset));
    return start;
}

}  // namespace

// A stream the device sends: a listing held in memory, or a file read as it goes.
struct Server::Outgoing {
    std::uint32_t id;
    std::uint8_t tag;
    proto::StreamSender sender;
    std::vector<std::uint8_t> listing;
    std::size_t listing_offset = 0;
    std::ifstream file;
    bool from_file = false;
    std::unique_ptr<RecordSource> records;  // a GET_FILES
    // The file is read in large pieces, and frames are cut from them.
    static constexpr std::size_t kReadAhead = 256 * 1024;
    std::vector<std::uint8_t> ahead;
    std::size_t ahead_offset = 0;

    Outgoing(std::uint32_t request, std::uint64_t size, const proto::StreamConfig& config)
        : id(request), tag(proto::StreamTag(request)), sender(tag, size, config) {}

    bool Read(std::vector<std::uint8_t>& bytes) {
        if (records) return records->Read(bytes);
        if (!from_file) {
            std::copy_n(listing.begin() + static_cast<std::ptrdiff_t>(listing_offset), bytes.size(),
                        bytes.begin());
            listing_offset += bytes.size();
            return true;
        }
        for (std::size_t got = 0; got < bytes.size();) {
            if (ahead_offset == ahead.size()) {
                ahead.resize(kReadAhead);
                file.read(reinterpret_cast<char*>(ahead.data()),
                          static_cast<std::streamsize>(ahead.size()));
                ahead.resize(static_cast<std::size_t>(file.gcount()));
                ahead_offset = 0;
                if (ahead.empty()) return false;  // shorter than it was when opened
            }
            const std::size_t n = std::min(bytes.size() - got, ahead.size() - ahead_offset);
            std::copy_n(ahead.begin() + static_cast<std::ptrdiff_t>(ahead_offset), n,
                        bytes.begin() + static_cast<std::ptrdiff_t>(got));
            got += n;
            ahead_offset += n;
        }
        return true;
    }
};

// A PUT being received: its stream and the file it lands in.
struct Server::Incoming {
    std::uint32_t id;
    std::uint8_t tag;
    std::uint64_t size;
    proto::StreamReceiver receiver;
    std::unique_ptr<IncomingFile> file;
    std::optional<proto::Digest> digest;  // a continued PUT's whole file

    Incoming(std::uint32_t request, std::uint64_t bytes, std::unique_ptr<IncomingFile> target)
        : id(request),
          tag(proto::StreamTag(request)),
          size(bytes),
          receiver(tag, bytes),
          file(std::move(target)) {}
};

Server::Server(Device& device, proto::LineTiming line)
    : device_(device),
      line_(line),
      stream_config_(proto::StreamConfigFor(line, proto::kMaxChunk, proto::kMinChunk)) {}
Server::~Server() = default;

void Server::Receive(std::span<const std::uint8_t> bytes, SteadyClock::time_point now) {
    const proto::Millis ms = proto::ToMillis(now);
    std::vector<Frame> frames;
    decoder_.Feed(bytes, frames, ms);
    for (const auto& frame : frames) OnFrame(frame, ms);
}

void Server::LineQuiet(SteadyClock::time_point now) {
    const proto::Millis ms = proto::ToMillis(now);
    std::vector<Frame> frames;
    decoder_.LineQuiet(ms, frames);
    for (const auto& frame : frames) OnFrame(frame, ms);
}

void Server::Tick(SteadyClock::time_point now, std::size_t backlog) {
    backlog_ = backlog;
    const proto::Millis ms = proto::ToMillis(now);
    if (command_) FinishCommand(ms, false);
    const proto::Millis idle =
        std::chrono::milliseconds(kStreamIdle).count() +
        line_.Time(backlog + 2 * (stream_config_.max_chunk + proto::kFrameOverhead) +
                   proto::kLongestReply);
    if ((sending_ || receiving_) && ms - last_activity_ > idle) {
        if (trace_) trace_("stream dropped: idle");
        DropStreams();
        return;
    }
    if (ack_.Due(ms) || (receiving_ && ack_.AgainDue(ms))) SendOwedAck(ms);
    if (!sending_) return;
    while (auto frame = sending_->sender.Resend(ms, backlog_ + out_.size())) Send(*frame);
    Pump(ms);
}

std::vector<std::uint8_t> Server::TakeOutput() { return std::exchange(out_, {}); }

std::optional<std::chrono::milliseconds> Server::AckDueIn(SteadyClock::time_point now) const {
    const auto at = ack_.DueAt();
    if (!at) return std::nullopt;
    return std::chrono::milliseconds(std::max<proto::Millis>(0, *at - proto::ToMillis(now)));
}

bool Server::CanSendMore() const {
    return sending_ && sending_->sender.NextFrameBytes().has_value();
}

bool Server::TakeStaleOutput() { return std::exchange(stale_output_, false); }

void Server::OnFrame(const Frame& frame, proto::Millis now) {
    Trace("<", frame);
    switch (static_cast<MessageType>(frame.type)) {
        case MessageType::kHello: return OnHello(frame);
        case MessageType::kData:
        case MessageType::kDataEnd:
        case MessageType::kDataZ:
        case MessageType::kDataEndZ: return OnStreamData(frame, now);
        case MessageType::kAck: return OnAck(frame, now);
        case MessageType::kAbort: return OnAbort(frame);
        default:
            if (IsRequest(frame.type)) OnRequest(frame, now);
            return;  // responses, BUSY and unknown types from a host mean nothing here
    }
}

void Server::OnHello(const Frame& frame) {
    if (command_) FinishCommand(0, true);  // the device is the command's until it is done
    DropStreams();
    last_id_.reset();
    last_response_.reset();
    finished_put_tag_.reset();
    out_.clear();
    stale_output_ = true;
    stream_config_.first_chunk = proto::kMinChunk;  // a new link starts small again
    const auto& identity = device_.GetIdentity();
    proto::HelloResponse hello;
    hello.kind = identity.cradle ? proto::DeviceKind::kCradle : proto::DeviceKind::kPdc;
    hello.model = identity.model;
    hello.serial_number = identity.serial_number;
    hello.firmware_version = identity.firmware_version;
    if (identity.cradle) {
        hello.cradle_name = identity.cradle_name;
        hello.cradle_version = static_cast<std::uint16_t>(identity.cradle_version);
    }
    // A HELLO is answered in the host's version when the device speaks it, else in the
    // device's own; a host of version 1 hears of no capabilities.
    auto request = proto::Parse<proto::HelloRequest>(frame);
    // A device of version 1 knows HELLO as its 4 bytes alone: a longer one is malformed to it.
    if (version_ == 1 && frame.payload.size() != 4) request.reset();
    const bool spoken = request && request->version >= proto::kOldestProtocolVersion &&
                        request->version <= version_;
    hello.version = spoken ? request->version : version_;
    if (!request || request->max_chunk == 0) {
        hello.status = proto::Status::kBadRequest;
    } else if (!spoken) {
        hello.status = proto::Status::kUnsupported;
    } else {
        hello.capabilities = request->capabilities & capabilities_;
        agreed_ = hello.capabilities;
        stream_config_ = proto::StreamConfigFor(line_, request->max_chunk, proto::kMinChunk);
        stream_config_.compress = (hello.capabilities & proto::kCapCompression) != 0;
    }
    Send(proto::MakeFrame(ResponseCode(MessageType::kHello), frame.seq, hello));
}

void Server::OnRequest(const Frame& frame, proto::Millis now) {
    if (command_ && frame.seq == command_->id) {
        // The host asks again while the command runs: it is alive and working.
        Send(proto::Frame{proto::RequestCode(MessageType::kBusy), 0, frame.seq, {}});
        return;
    }
    // A new request means the host gave the running command up; the device finishes it first.
    if (command_) FinishCommand(now, true);
    if (last_id_ && frame.seq == *last_id_) {
        // The host did not hear the answer: say it again. A stream in progress goes on.
        last_activity_ = now;
        if (receiving_ && receiving_->id == frame.seq)
            Send(proto::MakeAckFrame(receiving_->tag, receiving_->receiver.CurrentAck()));
        else if (last_response_)
            Send(*last_response_);
        return;
    }
    if (sending_) {
        // The host has moved on from the stream, its ABORT perhaps lost: what is queued of it
        // goes, as on ABORT, so that the answer does not wait behind it.
        out_.clear();
        stale_output_ = true;
    }
    DropStreams();
    finished_put_tag_.reset();
    last_id_ = frame.seq;
    last_response_.reset();
    last_activity_ = now;
    if (!OpensStream(frame.type)) return StartCommand(frame, now);
    if (const auto response = Execute(frame)) Respond(*response);
    Pump(now);
}

void Server::StartCommand(const Frame& request, proto::Millis now) {
    command_ = Command{
        request.seq, std::async(std::launch::async, [this, request] { return *Execute(request); }),
        now + slowness_.count(), now + kBusyAfter.count()};
    // Most commands take milliseconds: answered here, the host hears no BUSY for them.
    command_->response.wait_for(kBusyAfter);
    FinishCommand(now, false);
}

void Server::FinishCommand(proto::Millis now, bool wait) {
    auto& command = *command_;
    const bool done =
        command.response.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (wait || (done && now >= command.answer_at)) {
        Respond(command.response.get());
        command_.reset();
        return;
    }
    if (now >= command.busy_at) {
        Send(proto::Frame{proto::RequestCode(MessageType::kBusy), 0, command.id, {}});
        command.busy_at = now + kBusyAfter.count();
    }
}

std::optional<Frame> Server::Execute(const Frame& request) {
    const std::uint8_t type = ResponseCode(static_cast<MessageType>(request.type));
    const std::uint32_t seq = request.seq;
    const auto bad = FailureResponse(request.type, seq, proto::Status::kBadRequest);
    switch (static_cast<MessageType>(request.type)) {
        case MessageType::kList: {
            const auto m = proto::Parse<proto::PathRequest>(request);
            if (!m) return bad;
            std::vector<Entry> entries;
            const Status status = device_.List(m->path, entries);
            if (status != Status::Ok)
                return FailureResponse(request.type, seq, ToWire(status, Device::DriveOf(m->path)));
            if (entries.size() > proto::kMaxListEntries)
                return FailureResponse(request.type, seq, proto::Status::kDeviceFail);
            sending_ = std::make_unique<Outgoing>(seq, entries.size() * proto::kDirEntrySize,
                                                  stream_config_);
            sending_->listing = EncodeListing(entries);
            return proto::MakeFrame(
                type, seq,
                proto::ListResponse{proto::Status::kOk,
                                    static_cast<std::uint32_t>(entries.size())});
        }
        case MessageType::kGet: {
            const auto m = proto::Parse<proto::GetRequest>(request);
            if (!m || (m->from && !(agreed_ & proto::kCapResume))) return bad;
            std::ifstream file;
            std::uint64_t size = 0;
            Clock::time_point modified;
            const Status status = device_.OpenFile(m->path, file, size, &modified);
            if (status != Status::Ok)
                return FailureResponse(request.type, seq, ToWire(status, Device::DriveOf(m->path)));
            proto::GetResponse answer{proto::Status::kOk, size};
            if (m->from) {
                answer.start = ContinueAt(*m->from, file, size, ToDateTime(modified),
                                          (agreed_ & proto::kCapDigest) != 0);
                answer.size -= answer.start->offset;
            }
            sending_ = std::make_unique<Outgoing>(seq, answer.size, stream_config_);
            sending_->file = std::move(file);
            sending_->from_file = true;
            return proto::MakeFrame(type, seq, answer);
        }
        case MessageType::kResume: {
            const auto m = proto::Parse<proto::ResumeRequest>(request);
            if (!m || !(agreed_ & proto::kCapResume)) return bad;
            proto::ResumeResponse held;
            const Status status = device_.HeldPart(m->path, m->source, held.held, held.held_crc);
            held.status = ToWire(status, Device::DriveOf(m->path));
            return proto::MakeFrame(type, seq, held);
        }
        case MessageType::kGetFiles: {
            const auto m = proto::Parse<proto::GetFilesRequest>(request);
            if (!m || m->paths.empty() || m->paths.size() > proto::kMaxGetFiles) return bad;
            const auto form = agreed_ & proto::kCapRecordIndex ? proto::RecordForm::kIndexed
                                                               : proto::RecordForm::kPlain;
            auto records =
                std::make_unique<RecordSource>(device_, FindFiles(device_, m->paths), form);
            const std::uint64_t size = records->Size();
            sending_ = std::make_unique<Outgoing>(seq, size, stream_config_);
            sending_->records = std::move(records);
            return proto::MakeFrame(type, seq, proto::GetResponse{proto::Status::kOk, size});
        }
        case MessageType::kPut: {
            const auto m = proto::Parse<proto::PutRequest>(request);
            if (!m || (m->from && !(agreed_ & proto::kCapResume))) return bad;
            if (m->from && m->from->held + m->size != m->from->size) return bad;
            // A continued PUT on a link that checks them whole names its file's digest.
            const bool digest = (agreed_ & proto::kCapDigest) != 0;
            if (m->digest && !digest) return bad;
            if (digest && m->from && m->from->held > 0 && !m->digest) return bad;
            std::unique_ptr<IncomingFile> file;
            const Status status =
                device_.BeginFile(m->path, m->size, m->from ? &*m->from : nullptr, file);
            if (status != Status::Ok)
                return FailureResponse(request.type, seq, ToWire(status, Device::DriveOf(m->path)));
            receiving_ = std::make_unique<Incoming>(seq, m->size, std::move(file));
            receiving_->digest = m->digest;
            // Acceptance: an empty acknowledgement; PUT_R comes when the file is in.
            Send(proto::MakeAckFrame(receiving_->tag, receiving_->receiver.CurrentAck()));
            return std::nullopt;
        }
        case MessageType::kDelete: {
            const auto m = proto::Parse<proto::PathRequest>(request);
            if (!m) return bad;
            const Status status = device_.DeleteFile(m->path);
            return FailureResponse(request.type, seq, ToWire(status, Device::DriveOf(m->path)));
        }
        case MessageType::kFileExists:
        case MessageType::kDirExists: {
            const auto m = proto::Parse<proto::PathRequest>(request);
            if (!m) return bad;
            const Status status = request.type == proto::RequestCode(MessageType::kFileExists)
                                      ? device_.FileExists(m->path)
                                      : device_.DirectoryExists(m->path);
            return FailureResponse(request.type, seq, ToWire(status, Device::DriveOf(m->path)));
        }
        case MessageType::kFormat:
        case MessageType::kDefrag: {
            const auto m = proto::Parse<proto::DriveRequest>(request);
            if (!m) return bad;
            const char drive = m->drive;
            const Status status = request.type == proto::RequestCode(MessageType::kFormat)
                                      ? device_.Format(drive)
                                      : device_.Defragment(drive);
            return FailureResponse(request.type, seq, ToWire(status, drive));
        }
        case MessageType::kFirmware: {
            if (!request.payload.empty()) return bad;
            return FailureResponse(request.type, seq, ToWire(device_.UpgradeFirmware(), 'C'));
        }
        case MessageType::kSetTime: {
            const auto m = proto::Parse<proto::SetTimeRequest>(request);
            const auto when = m ? FromDateTime(m->time) : std::nullopt;
            if (!when) return bad;
            device_.SetClock(*when);
            return FailureResponse(request.type, seq, proto::Status::kOk);
        }
        case MessageType::kSerial:
            if (!request.payload.empty()) return bad;
            return proto::MakeFrame(
                type, seq,
                proto::SerialResponse{proto::Status::kOk, device_.GetIdentity().serial_number});
        case MessageType::kInfo: {
            if (!request.payload.empty()) return bad;
            const DeviceInfo info = device_.Info();
            proto::InfoResponse m;
            m.model = info.model;
            m.firmware_version = info.firmware_version;
            m.serial_number = info.serial_number;
            m.clock = ToDateTime(info.clock);
            m.free_c = info.c.free;
            m.total_c = info.c.total;
            m.free_d = info.d.free;
            m.total_d = info.d.total;
            m.formatted = static_cast<std::uint8_t>((device_.GetDrive('C')->Formatted() ? 1 : 0) |
                                                    (device_.GetDrive('D')->Formatted() ? 2 : 0));
            return proto::MakeFrame(type, seq, m);
        }
        case MessageType::kBye: return FailureResponse(request.type, seq, proto::Status::kOk);
        default: return FailureResponse(request.type, seq, proto::Status::kUnsupported);
    }
}

void Server::OnStreamData(const Frame& frame, proto::Millis now) {
    if (!receiving_ || frame.tag != receiving_->tag) {
        // A finished PUT's last frame again: its PUT_R was lost.
        if (finished_put_tag_ && frame.tag == *finished_put_tag_ && last_response_)
            Send(*last_response_);
        return;
    }
    last_activity_ = now;
    last_frame_bytes_ = frame.payload.size() + proto::kFrameOverhead;
    auto ack = receiving_->receiver.OnFrame(frame);
    while (auto data = receiving_->receiver.TakeData()) {
        if (!receiving_->file->Write(*data)) {
            receiving_->file->DropPart();
            Send(proto::MakeFrame(proto::RequestCode(MessageType::kAbort), receiving_->id,
                                  proto::AbortMessage{proto::Status::kDeviceFail},
                                  receiving_->tag));
            receiving_.reset();
            return;
        }
    }
    if (receiving_->receiver.Failed()) return FinishPut(proto::Status::kBadCrc);
    if (receiving_->receiver.Complete()) {
        if (receiving_->receiver.BytesTaken() != receiving_->size)
            return FinishPut(proto::Status::kBadRequest);
        // The part and the stream make a file other than the host's: the part goes with it.
        if (receiving_->digest && receiving_->file->WrittenDigest() != receiving_->digest) {
            if (trace_)
                trace_("PUT " + std::to_string(receiving_->id) +
                       ": the file differs from its digest");
            return FinishPut(proto::Status::kBadCrc);
        }
        const Status committed = receiving_->file->Commit(device_.Now());
        return FinishPut(ToWire(committed, 'C'));
    }
    if (!ack) return;
    ack_.Owe(now);
    if (ack_.Due(now)) SendOwedAck(now);
}

void Server::SendOwedAck(proto::Millis now) {
    if (receiving_) Send(proto::MakeAckFrame(receiving_->tag, receiving_->receiver.CurrentAck()));
    ack_.Sent(now, proto::AckAgainAfter(line_, last_frame_bytes_));
}

void Server::FinishPut(proto::Status status) {
    const auto id = receiving_->id;
    finished_put_tag_ = receiving_->tag;
    if (status != proto::Status::kOk) receiving_->file->DropPart();
    receiving_.reset();  // an uncommitted file goes with it (a part a cut PUT left stays)
    ack_.Clear();        // the response answers every frame
    Respond(FailureResponse(proto::RequestCode(MessageType::kPut), id, status));
}

void Server::OnAck(const Frame& frame, proto::Millis now) {
    if (!sending_ || frame.tag != sending_->tag) return;
    const auto ack = proto::ParseAck(frame);
    if (!ack) return;
    last_activity_ = now;
    sending_->sender.OnAck(*ack, now);
    if (sending_->sender.Done()) {
        EndSending();
        return;
    }
    while (auto resent = sending_->sender.Resend(now, backlog_ + out_.size())) Send(*resent);
    Pump(now);
}

void Server::OnAbort(const Frame& frame) {
    if (sending_ && frame.seq == sending_->id) {
        // The host wants none of what is on its way.
        out_.clear();
        stale_output_ = true;
    }
    if ((sending_ && frame.seq == sending_->id) || (receiving_ && frame.seq == receiving_->id))
        DropStreams();
}

void Server::EndSending() {
    if (sending_) stream_config_.first_chunk = proto::NextFirstChunk(sending_->sender.ChunkSize());
    sending_.reset();
}

std::size_t Server::PacingBytes() const {
    const std::size_t frames = 2 * (stream_config_.max_chunk + proto::kFrameOverhead);
    return std::min<std::size_t>(kPacingBytes,
                                 std::max<std::size_t>(line_.BytesIn(kPacingTime), frames));
}

void Server::Pump(proto::Millis now) {
    std::vector<std::uint8_t> bytes;
    while (sending_ &&
           out_.size() + backlog_ < std::max(PacingBytes(), sending_->sender.InFlightLimit() / 8)) {
        const auto next = sending_->sender.NextFrameBytes();
        if (!next) return;
        bytes.resize(*next);
        if (!sending_->Read(bytes)) {
            Send(proto::MakeFrame(proto::RequestCode(MessageType::kAbort), sending_->id,
                                  proto::AbortMessage{proto::Status::kDeviceFail}, sending_->tag));
            EndSending();
            return;
        }
        Send(sending_->sender.SendNext(bytes, now, backlog_ + out_.size()));
    }
}

void Server::DropStreams() {
    EndSending();
    receiving_.reset();
    ack_.Clear();
}

void Server::Respond(const Frame& response) {
    last_response_ = response;
    Send(response);
}

void Server::Send(const Frame& frame) {
    Trace(">", frame);
    proto::AppendFrame(frame, out_);
}

void Server::Trace(const char* direction, const Frame& frame) const {
    if (!trace_) return;
    trace_(std::string(direction) + " " + proto::Describe(frame));
}

}  // namespace pdc
