/*
 * Plays the device's end of the link in memory: one thread reads frames, answers requests from
 * in-memory files and directories, and injects faults. Run decodes incoming bytes and passes
 * frames to Handle, which replies at once or sets up a stream. An outgoing stream is then pumped
 * by Run between reads, while an incoming one is collected by Handle until it ends. At most one
 * request is current: last_id_ and last_response_ let a repeated request get the same answer, and
 * a new one discards the streams of the one before. The mutex guards the state shared with callers
 * on other threads.
 */
#include "scripted_device.h"

#include "dir_entry.h"

#include "pdc_path.h"
#include "stream.h"

#include <chrono>
#include <cstring>

namespace caddis_test {
namespace {

using proto::MessageType;
using proto::Status;
using Clock = std::chrono::steady_clock;

// Handle records the codes in this range as requests; frames outside it are dropped unless they
// are acks, stream data or aborts.
bool IsRequest(std::uint8_t type) { return type >= 0x01 && type <= 0x0E; }

// The root keeps its backslash: "C:\A.DAT" gives "C:\", while "C:\DIR\A.DAT" gives "C:\DIR",
// matching the way directories are stored. A root is its own parent, which Listing has to allow
// for.
std::string Parent(const std::string& path) {
    const auto cut = path.rfind('\\');
    return cut == 2 ? path.substr(0, 3) : path.substr(0, cut);
}

}  // namespace

// The offset counts the bytes handed to the sender as new frames. Resent frames come from the
// sender itself, so the offset only moves forward.
struct ScriptedDevice::Sending {
    proto::StreamSender sender;
    Bytes data;
    std::size_t offset = 0;
};

// A PUT in progress. The id is the seq of its request, kept because the final status goes out long
// after that frame was handled; the size is what the request announced and is compared with what
// arrived.
struct ScriptedDevice::Receiving {
    proto::StreamReceiver receiver;
    std::string path;
    std::uint32_t id;
    std::uint64_t size;
    Bytes data;
};

ScriptedDevice::ScriptedDevice(std::unique_ptr<caddis_test::MemoryTransport> end)
    : end_(std::move(end)) {
    hello.model = "PDC-7";
    hello.serial_number = "SN-0042";
    hello.firmware_version = "1.07";
    directories = {"C:\\", "D:\\"};
    // The thread starts last because Run uses the members set above without any further handshake.
    thread_ = std::thread([this] { Run(); });
}

ScriptedDevice::~ScriptedDevice() { Stop(); }

// Run looks at stop_ once a pass and its read waits about 2 ms, so the join is short unless a slow
// request is under way. The joinable test lets the destructor follow an explicit call.
void ScriptedDevice::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::vector<proto::Frame> ScriptedDevice::Requests() {
    std::lock_guard lock(mutex);
    return requests_;
}

// Sends one busy frame per started 50 ms: with busy_ms at 120, left runs 120, 70, 20, giving three
// frames over about 150 ms. Handle calls this with the mutex held, so other threads that want the
// lock wait as long.
void ScriptedDevice::WorkSlowly(std::uint32_t request) {
    for (int left = busy_ms; left > 0; left -= 50) {
        Send(proto::Frame{proto::RequestCode(MessageType::kBusy), 0, request, {}});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A probability of zero draws no number, so a fault that is switched off does not shift the random
// sequence of the others. The caller must have pointed rng_ at the generator for its direction.
bool ScriptedDevice::Chance(double p) {
    return p > 0 && std::uniform_real_distribution<>(0, 1)(*rng_) < p;
}

// Replies, acks and busy frames go this way, past the random faults; only silence stops them.
void ScriptedDevice::Send(const proto::Frame& f) {
    if (silent_) return;
    end_->Write(proto::EncodeFrame(f), Clock::now() + std::chrono::seconds(1));
}

// Stream frames go out through the outgoing faults.
void ScriptedDevice::SendStreamFrame(const proto::Frame& f) {
    // A negative limit turns this off. With a limit of 3, three frames pass and the fourth is
    // lost, and from then on Send is mute as well. Incoming data frames advance the same counter.
    if (silent_after_stream_frames >= 0 && ++stream_frames_ > silent_after_stream_frames) {
        silent_ = true;
        return;
    }
    rng_ = &out_rng_;
    if (Chance(outgoing.drop)) return;
    Bytes bytes = proto::EncodeFrame(f);
    if (Chance(outgoing.corrupt)) bytes[(*rng_)() % bytes.size()] ^= 0x20;
    const int copies = Chance(outgoing.duplicate) ? 2 : 1;
    // The held frame goes out after the next one that gets through, so the two swap places. It is
    // kept as it was before any corruption and is sent once. If no later frame follows, it stays
    // held until a resend passes or a new request discards it.
    if (!held_ && Chance(outgoing.reorder)) {
        held_ = f;
        return;
    }
    for (int i = 0; i < copies; ++i) end_->Write(bytes, Clock::now() + std::chrono::seconds(1));
    if (held_) {
        Send(*held_);
        held_.reset();
    }
}

// Remembers the answer before sending it, so that a repeat of the request can be answered without
// doing the work twice. Only the type and seq of the request are used, which lets a finished PUT
// pass in a rebuilt frame.
void ScriptedDevice::Reply(const proto::Frame& request, const std::vector<std::uint8_t>& payload) {
    last_id_ = request.seq;
    last_response_ = {static_cast<std::uint8_t>(request.type | proto::kResponseBit), 0, request.seq,
                      payload};
    Send(last_response_);
}

void ScriptedDevice::StartSending(std::uint8_t tag, Bytes data) {
    const std::uint64_t size = data.size();
    sending_.reset(new Sending{proto::StreamSender(tag, size), std::move(data), 0});
}

// An unformatted drive is reported before a missing directory. With must_exist_dir false the path
// itself is not looked up, and the caller decides whether the file is there. The path must not be
// empty, as its first character is taken as the drive.
proto::Status ScriptedDevice::Check(const std::string& path, bool must_exist_dir) {
    if (unformatted.contains(path[0]))
        return path[0] == 'C' ? Status::kUnformattedC : Status::kUnformattedD;
    if (must_exist_dir && !directories.contains(path)) return Status::kNotFound;
    return Status::kOk;
}

ScriptedDevice::Bytes ScriptedDevice::Listing(const std::string& dir) {
    Bytes out;
    auto add = [&](const std::string& path, std::uint8_t attribute, std::uint64_t size) {
        const auto record = proto::EncodeDirEntry(proto::DirEntry::Named(
            path.substr(path.rfind('\\') + 1), attribute, size, proto::DateTime{2026}));
        out.insert(out.end(), record.begin(), record.end());
    };
    for (const auto& d : directories)
        if (d.size() > 3 && Parent(d) == dir) add(d, LINK_RT_ATTRIBUTE_DIRECTORY, 0);
    for (const auto& [path, data] : files)
        if (Parent(path) == dir) add(path, LINK_RT_ATTRIBUTE_FILE, data.size());
    return out;
}

void ScriptedDevice::Handle(const proto::Frame& f) {
    using proto::RequestCode;
    std::lock_guard lock(mutex);
    // Recorded before the answer switch is read, so a device told not to answer still shows what
    // it was asked. Repeats are recorded too.
    if (IsRequest(f.type)) requests_.push_back(f);
    if (!answer) return;

    if (f.type == RequestCode(MessageType::kAck)) {
        ack_tags.push_back(f.tag);
        // The tag must belong to the current request; a late ack for an earlier stream would
        // otherwise be fed to the new sender.
        if (sending_ && f.tag == proto::StreamTag(last_id_))
            if (auto ack = proto::ParseAck(f))
                sending_->sender.OnAck(*ack, proto::ToMillis(Clock::now()));
        return;
    }
    if (f.type == RequestCode(MessageType::kData) || f.type == RequestCode(MessageType::kDataEnd)) {
        if (!receiving_) return;
        // Unlike an outgoing frame, the one that passes the limit is still taken in; just its ack
        // or final status is not sent.
        if (silent_after_stream_frames >= 0 && ++stream_frames_ > silent_after_stream_frames)
            silent_ = true;
        auto& r = *receiving_;
        const auto ack = r.receiver.OnFrame(f);
        while (auto data = r.receiver.TakeData())
            r.data.insert(r.data.end(), data->begin(), data->end());
        // The final status takes the place of the last ack. A file is stored only when the stream
        // ended well and its length matches the announced size, so a failed PUT leaves any older
        // content as it was.
        if (r.receiver.Complete() || r.receiver.Failed()) {
            Status status = r.receiver.Failed() ? Status::kBadCrc : Status::kOk;
            if (status == Status::kOk && r.data.size() != r.size) status = Status::kBadRequest;
            if (status == Status::kOk) files[r.path] = r.data;
            // Copies the id out before receiving_ is reset, since r refers into it. Reply then
            // replaces the remembered ack, so a PUT repeated from here on gets the final status.
            proto::Frame request{RequestCode(MessageType::kPut), 0, r.id, {}};
            receiving_.reset();
            Reply(request, proto::MakeFrame(0, 0, proto::StatusResponse{status}).payload);
        } else if (ack) {
            Send(*ack);
        }
        return;
    }
    if (f.type == RequestCode(MessageType::kAbort)) {
        sending_.reset();
        receiving_.reset();
        return;
    }
    if (!IsRequest(f.type)) return;
    // Must come before the resets below: a repeated GET or PUT would otherwise end its own running
    // stream. HELLO is exempt and is carried out each time.
    if (f.type != RequestCode(MessageType::kHello) && f.seq == last_id_) {
        Send(last_response_);  // a repeat: the same answer, the stream goes on
        return;
    }
    sending_.reset();
    receiving_.reset();
    held_.reset();

    auto status_reply = [&](Status s) {
        Reply(f, proto::MakeFrame(0, 0, proto::StatusResponse{s}).payload);
    };
    auto path_of = [&](const std::string& text) -> std::optional<std::string> {
        const auto p = proto::ParsePdcPath(text);
        if (!p) return std::nullopt;
        return p->Text();
    };
    switch (static_cast<MessageType>(f.type)) {
        case MessageType::kHello:
            last_id_ = 0;
            // Reseeding at each HELLO restarts the fault sequences, so they do not depend on what
            // an earlier session drew.
            out_rng_.seed(outgoing.seed);
            in_rng_.seed(incoming.seed + 1000);
            stream_frames_ = 0;
            Reply(f, proto::MakeFrame(0, 0, hello).payload);
            break;
        case MessageType::kList: {
            const auto req = proto::Parse<proto::PathRequest>(f);
            const auto path = req ? path_of(req->path) : std::nullopt;
            Status s = path ? Check(*path, true) : Status::kInvalidPath;
            Bytes listing = s == Status::kOk ? Listing(*path) : Bytes{};
            Reply(f, proto::MakeFrame(
                         0, 0,
                         proto::ListResponse{
                             s, static_cast<std::uint32_t>(listing.size() / proto::kDirEntrySize)})
                         .payload);
            if (s == Status::kOk) StartSending(proto::StreamTag(f.seq), std::move(listing));
            break;
        }
        case MessageType::kGet: {
            const auto req = proto::Parse<proto::GetRequest>(f);
            const auto path = req ? path_of(req->path) : std::nullopt;
            Status s = path ? Check(*path, false) : Status::kInvalidPath;
            if (s == Status::kOk && !files.contains(*path)) s = Status::kNotFound;
            const std::uint64_t size = s == Status::kOk ? files[*path].size() : 0;
            // Only the announced size carries the lie; the stream below has the real length. With
            // 100 bytes and a size_lie of -10, the reply says 90 and 100 are sent. The signed sum
            // is what allows a negative lie.
            const auto announced =
                static_cast<std::uint64_t>(static_cast<std::int64_t>(size) + size_lie);
            Reply(f, proto::MakeFrame(0, 0, proto::GetResponse{s, announced}).payload);
            if (s != Status::kOk) break;
            WorkSlowly(f.seq);
            StartSending(proto::StreamTag(f.seq), files[*path]);
            break;
        }
        case MessageType::kPut: {
            const auto req = proto::Parse<proto::PutRequest>(f);
            const auto path = req ? path_of(req->path) : std::nullopt;
            Status s = path ? Check(Parent(*path), true) : Status::kInvalidPath;
            if (s != Status::kOk) {
                status_reply(s);
                break;
            }
            // A PUT is first answered with an ack for its stream, not a status, so Reply is not
            // used here. Remembering the ack by hand makes a repeat during the stream get it
            // again.
            last_id_ = f.seq;
            last_response_ = proto::MakeAckFrame(proto::StreamTag(f.seq), {});
            receiving_.reset(
                new Receiving{proto::StreamReceiver(proto::StreamTag(f.seq), req->size),
                              *path,
                              f.seq,
                              req->size,
                              {}});
            Send(last_response_);
            break;
        }
        case MessageType::kDelete: {
            const auto req = proto::Parse<proto::PathRequest>(f);
            const auto path = req ? path_of(req->path) : std::nullopt;
            Status s = path ? Check(*path, false) : Status::kInvalidPath;
            if (s == Status::kOk && files.erase(*path) == 0) s = Status::kNotFound;
            status_reply(s);
            break;
        }
        case MessageType::kFileExists:
        case MessageType::kDirExists: {
            const auto req = proto::Parse<proto::PathRequest>(f);
            const auto path = req ? path_of(req->path) : std::nullopt;
            const bool dir = f.type == RequestCode(MessageType::kDirExists);
            // Looks only at the stored names, so an unformatted drive gives no status of its own
            // here.
            status_reply(!path ? Status::kInvalidPath
                         : (dir ? directories.contains(*path) : files.contains(*path))
                             ? Status::kOk
                             : Status::kNotFound);
            break;
        }
        case MessageType::kFormat:
        case MessageType::kDefrag: {
            const auto req = proto::Parse<proto::DriveRequest>(f);
            // Only FORMAT takes busy time and makes Check accept the drive again; DEFRAG is
            // answered at once.
            if (f.type == RequestCode(MessageType::kFormat)) {
                WorkSlowly(f.seq);
                if (req) unformatted.erase(req->drive);
            }
            status_reply(req ? Status::kOk : Status::kBadRequest);
            break;
        }
        case MessageType::kFirmware: status_reply(firmware_status); break;
        case MessageType::kSetTime:
            if (const auto req = proto::Parse<proto::SetTimeRequest>(f))
                times_set.push_back(req->time);
            status_reply(Status::kOk);
            break;
        case MessageType::kSerial:
            Reply(f, proto::MakeFrame(0, 0, proto::SerialResponse{Status::kOk, hello.serial_number})
                         .payload);
            break;
        case MessageType::kInfo: {
            proto::InfoResponse info{Status::kOk,
                                     hello.model,
                                     hello.firmware_version,
                                     hello.serial_number,
                                     {2026, 1, 2, 3, 4, 5},
                                     1,
                                     2,
                                     3,
                                     4,
                                     3};
            Reply(f, proto::MakeFrame(0, 0, info).payload);
            break;
        }
        case MessageType::kBye: status_reply(Status::kOk); break;
        default: break;
    }
}

// The decoder lives across reads, so a frame split between two of them is still put together. Each
// pass first sends what the stream has due, resends ahead of new data, then reads briefly; that
// short wait also paces the resends.
void ScriptedDevice::Run() {
    proto::FrameDecoder decoder;
    std::vector<proto::Frame> frames;
    std::uint8_t buffer[8192];
    std::optional<proto::Frame> held_in;  // an incoming stream frame handled after the next
    while (!stop_) {
        {
            std::lock_guard lock(mutex);
            if (sending_) {
                auto& s = *sending_;
                const auto now = proto::ToMillis(Clock::now());
                while (auto again = s.sender.Resend(now)) SendStreamFrame(*again);
                while (auto n = s.sender.NextFrameBytes()) {
                    SendStreamFrame(s.sender.SendNext({s.data.data() + s.offset, *n}, now));
                    s.offset += *n;
                }
                if (s.sender.Done()) sending_.reset();
            }
        }
        const auto got = end_->Read(buffer, Clock::now() + std::chrono::milliseconds(2));
        if (got.status == linkrt::Transport::Status::kBroken) break;
        if (got.status != linkrt::Transport::Status::kData) continue;
        Bytes bytes(buffer, buffer + got.count);
        std::vector<proto::Frame> order;
        {
            std::lock_guard lock(mutex);
            rng_ = &in_rng_;
            // Corruption flips one bit somewhere in the whole chunk read, so it can hit a request
            // as well as data. Drop, reorder and duplicate below apply to data frames only.
            if (Chance(incoming.corrupt)) bytes[in_rng_() % bytes.size()] ^= 0x04;
            frames.clear();
            decoder.Feed(bytes, frames);
            for (auto& f : frames) {
                const bool data = f.type == proto::RequestCode(MessageType::kData) ||
                                  f.type == proto::RequestCode(MessageType::kDataEnd);
                if (data && Chance(incoming.drop)) continue;
                if (data && !held_in && Chance(incoming.reorder)) {
                    held_in = f;
                    continue;
                }
                order.push_back(f);
                if (data && Chance(incoming.duplicate)) order.push_back(f);
                // The held frame follows the next frame of whatever type that is let through, not
                // necessarily a data frame.
                if (held_in) {
                    order.push_back(*held_in);
                    held_in.reset();
                }
            }
        }
        // Handle takes the mutex itself, so the frames are collected under the lock and handled
        // after it is released.
        for (const auto& f : order) Handle(f);
    }
}

}  // namespace caddis_test
