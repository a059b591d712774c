// Listings and file transfers: the streams of the protocol, fed from and into PC files that
// never appear under their final name until they are complete and checked.
#include "linkrt/session.h"

#include "hostfs/file_digest.h"
#include "hostfs/prefix_crc.h"
#include "hostfs/replacing_file.h"
#include "hostfs/source_file.h"
#include "hostfs/temporary_name.h"
#include "link_rt/link_rt.h"
#include "linkrt/parts.h"
#include "linkrt/trace.h"
#include "protocol/stream.h"

#include <chrono>
#include <fstream>
#include <limits>

namespace linkrt {
namespace {

namespace fs = std::filesystem;
using proto::MessageType;
using proto::Status;

// What a cut transfer leaves to be continued goes when nothing has continued it for a week.
constexpr std::chrono::hours kPartialLifetime{7 * 24};

}  // namespace

Failure PcFileFailure(Failure failure) { return {LINK_RT_PC_IO_FAIL, std::move(failure.why)}; }

Result<PcTarget> HostTarget(const fs::path& file) {
    const std::string name = file.filename().string();
    if (name.empty() || name == "." || name == "..")
        return Failure{LINK_RT_PC_IO_FAIL, "\"" + file.string() + "\" names no file"};
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    auto opened = hostfs::Directory::Open(folder);
    if (!opened) return Failure{LINK_RT_PC_IO_FAIL, "cannot open the folder " + folder.string()};
    return PcTarget{std::move(*opened), name, file.string()};
}

Result<std::unique_ptr<hostfs::ReplacingFile>> CreatePcFile(PcTarget target) {
    // Temporaries that a killed program of ours left here go before this call makes its own.
    hostfs::RemoveLeftTemporaries(target.folder, kTemporaryTag);
    auto file = hostfs::ReplacingFile::Create(std::move(target.folder), target.name, kTemporaryTag);
    if (!file) return PcFileFailure(std::move(file).Error());
    return file;
}

bool Session::StartFile(std::size_t index, std::string name, std::optional<std::uint64_t> size) {
    return !meter_ ||
           meter_->StartFile(index, std::move(name), size, proto::ToMillis(channel_->Now()));
}

void Session::FinishFile() {
    // The file is complete whatever the callback says; a stop holds for what follows.
    if (meter_ && !meter_->FinishFile(proto::ToMillis(channel_->Now()))) Cancel();
}

Result<> Session::ReceiveStream(const proto::Frame& request, std::uint64_t max_size,
                                const proto::HostCall::Announce& announce, const Sink& sink,
                                LastAck last_ack, bool* interrupted) {
    auto call =
        proto::HostCall::Receive(request, max_size, announce,
                                 last_ack == LastAck::kLeaveToNextRequest, Timing(RetryInterval()),
                                 long_frames_);
    auto end = Run(call, sink, {});
    if (interrupted) *interrupted = call.Interrupted();
    if (!end) return Fail(std::move(end).Error());
    return {};
}

proto::StreamConfig Session::SendConfig() const {
    proto::StreamConfig config = proto::StreamConfigFor(line_, max_chunk_, first_chunk_);
    config.compress = compress_;
    config.long_frames = long_frames_;
    config.pieces = pieces_;
    config.probe = probe_;
    return config;
}

Result<> Session::SendStream(const proto::PutRequest& put, const Source& source,
                             std::optional<proto::Status>* refusal) {
    const proto::Frame request =
        proto::MakeFrame(proto::RequestCode(MessageType::kPut), channel_->NextId(), put);
    auto call = proto::HostCall::Send(request, put.size, SendConfig(), Timing(RetryInterval()));
    auto end = Run(call, {}, source);
    first_chunk_ = proto::NextFirstChunk(call.LastChunk());
    if (refusal) *refusal = call.Refusal();
    if (!end) return Fail(std::move(end).Error());
    return {};
}

Result<std::vector<std::uint8_t>> Session::List(std::string_view pdc_dir) {
    if (!IsOpen()) return NotOpen();
    const auto path = PdcPathOf(pdc_dir, false);
    if (!path) return path.Error();
    doing_ = "LIST " + path->Text();
    const proto::Frame request =
        proto::MakeFrame(proto::RequestCode(MessageType::kList), channel_->NextId(),
                         proto::PathRequest{path->Text()});
    std::vector<std::uint8_t> records;
    const auto announce = [](const proto::Frame& f) -> proto::HostCall::Announcement {
        const auto r = proto::Parse<proto::ListResponse>(f);
        if (!r || (r->status == Status::kOk && r->count > proto::kMaxListEntries))
            return std::nullopt;
        return std::pair{r->status, std::uint64_t{r->count} * proto::kDirEntrySize};
    };
    const auto sink = [&](std::span<const std::uint8_t> data) {
        records.insert(records.end(), data.begin(), data.end());
        return true;
    };
    MeterScope meter(*this, 1, 0);
    if (!StartFile(0, path->Text(), std::nullopt)) return Fail(LINK_RT_CANCELLED, "cancelled");
    auto received = ReceiveStream(
        request, std::uint64_t{proto::kMaxListEntries} * proto::kDirEntrySize, announce, sink);
    if (!received) return std::move(received).Error();
    FinishFile();
    return records;
}

Result<> Session::Get(std::string_view pdc_file, PcTarget target, BatchPlace place) {
    if (!IsOpen()) return NotOpen();
    MeterScope meter(*this, place.count, 0);
    return GetOne(pdc_file, std::move(target), place);
}

std::unique_ptr<hostfs::ReplacingFile> Session::ResumablePcFile(PcTarget& target,
                                                                std::uint32_t place,
                                                                proto::ResumePoint& from) {
    hostfs::RemoveOldPartials(target.folder, kTemporaryTag, kPartialLifetime);
    for (const auto& partial :
         hostfs::FindPartials(target.folder, target.name, kTemporaryTag, place)) {
        const auto part = hostfs::PartialOf(partial, target.name, kTemporaryTag);
        auto resumed = hostfs::ReplacingFile::Resume(target.folder.Duplicate(), target.name,
                                                     partial, kTemporaryTag);
        if (!resumed) continue;
        auto file = std::move(*resumed);
        const auto crc = file->WrittenCrc();
        const auto modified = part ? proto::DateTime::FromDigits(part->modified) : std::nullopt;
        if (!modified || !crc || file->Written() > part->size) continue;  // it goes with file
        from.size = part->size;
        from.held = file->Written();
        from.held_crc = *crc;
        from.modified = *modified;
        return file;
    }
    return nullptr;
}

Result<> Session::GetOne(std::string_view pdc_file, PcTarget target, BatchPlace place) {
    const auto pdc = PdcPathOf(pdc_file, true);
    if (!pdc) return pdc.Error();
    doing_ = "GET " + pdc->Text() + " to " + target.shown;
    // A part is continued only while the device's answer and the file it makes agree with it;
    // otherwise the file is asked for again, whole, once.
    bool start_over = false;
    auto got = GetAttempt(*pdc, target, place, true, start_over);
    if (start_over) {
        Trace("GET " + pdc->Text() + " starts over: " + (got ? "" : got.Error().why));
        if (meter_ && !meter_->StartOver(Now())) return Fail(LINK_RT_CANCELLED, "cancelled");
        got = GetAttempt(*pdc, target, place, false, start_over);
        if (start_over && !got)
            return Fail(got.Error().code, "the device continues a part the PC does not hold");
    }
    return got;
}

Result<> Session::GetAttempt(const proto::PdcPath& pdc, PcTarget& target, BatchPlace place,
                             bool may_continue, bool& start_over) {
    start_over = false;
    // On a link that resumes, a GET always says what it holds (perhaps nothing), and GET_R
    // says where the stream starts and the file's time, which a partial file is named by.
    proto::ResumePoint from;
    from.place = PlaceOf(pdc.Text());
    std::unique_ptr<hostfs::ReplacingFile> file;
    if (resume_ && may_continue) file = ResumablePcFile(target, from.place, from);
    if (!file) {
        auto created = CreatePcFile({target.folder.Duplicate(), target.name, target.shown});
        if (!created) return Fail(std::move(created).Error());
        file = std::move(*created);
    }
    const proto::GetRequest get{pdc.Text(), static_cast<std::uint32_t>(place.count),
                                static_cast<std::uint32_t>(place.index),
                                resume_ ? std::optional(from) : std::nullopt};
    const proto::Frame request =
        proto::MakeFrame(proto::RequestCode(MessageType::kGet), channel_->NextId(), get);
    std::optional<proto::ResumePoint> source;  // the file the device sends, once GET_R told
    std::optional<proto::Digest> digest;       // of the whole file, when it continues the part
    const auto announce = [&](const proto::Frame& f) -> proto::HostCall::Announcement {
        const auto r = proto::Parse<proto::GetResponse>(f);
        if (!r) return std::nullopt;
        if (resume_ && r->status == Status::kOk && !source) {
            // The device continues what is held, or sends the whole file again.
            if (!r->start) return std::nullopt;
            if (r->start->offset != 0 && !ContinuesPart(from, r->start->offset, r->size, r->start->modified, r->start->digest)) {
                start_over = true;  // a start, size, time or digest at odds with the part
                return std::nullopt;
            }
            if (r->start->offset == 0 && file->Written() > 0 && !file->Restart().Ok())
                return std::nullopt;
            if (r->start->offset > 0) {
                digest = r->start->digest;
                if (meter_) meter_->Continues(from.held);
                Trace("GET " + pdc.Text() + " continues at " + std::to_string(from.held) + " of " +
                      std::to_string(from.held + r->size) + " bytes");
            }
            source = from;
            source->size = r->start->offset + r->size;
            source->modified = r->start->modified;
        }
        return std::pair{r->status, r->size};
    };
    const auto sink = [&](std::span<const std::uint8_t> data) { return file->Write(data).Ok(); };
    const LastAck last_ack =
        place.count - place.index > 1 ? LastAck::kLeaveToNextRequest : LastAck::kSend;
    if (!StartFile(place.index, pdc.Text(), std::nullopt))
        return Fail(LINK_RT_CANCELLED, "cancelled");
    bool interrupted = false;
    auto got = ReceiveStream(request, std::numeric_limits<std::uint64_t>::max(), announce, sink,
                             last_ack, &interrupted);
    if (start_over) return got;  // the part goes with file
    if (got && digest) {
        // The part and the stream must make the device's file: the part's CRC-32 alone is
        // easily matched by other bytes.
        auto ours = file->WrittenDigest();
        if (!ours) return Fail(PcFileFailure(std::move(ours).Error()));
        if (*ours != *digest) {
            start_over = true;
            return Fail(LINK_RT_CONNECTION_FAIL,
                        "the file continued from its part differs from the device's digest");
        }
    }
    if (got)
        if (auto committed = file->Commit(); !committed)
            got = Fail(PcFileFailure(std::move(committed).Error()));
    if (got) {
        FinishFile();
        return got;
    }
    // A transfer ended by the line (a cut, silence) or by its caller keeps what arrived; one
    // whose data failed its check, or that was refused, does not. A part continued and cut
    // again before GET_R came stays what it was.
    const auto part_of = source ? source : from.held > 0 ? std::optional(from) : std::nullopt;
    if (part_of && interrupted)
        file->Keep(PartName(target.name, *part_of));
    return got;
}

Result<> Session::Put(const fs::path& pc_file, std::string_view pdc_dir, BatchPlace place) {
    if (!IsOpen()) return NotOpen();
    const auto facts = hostfs::RegularFileAt(pc_file);
    MeterScope meter(*this, place.count, facts ? facts->size : 0);
    return PutOne(pc_file, pdc_dir, place);
}

Result<> Session::PutOne(const fs::path& pc_file, std::string_view pdc_dir, BatchPlace place) {
    doing_ = "PUT " + pc_file.string() + " to " + std::string(pdc_dir);
    const auto target = PutTargetOf(pc_file, pdc_dir);
    if (!target) return target.Error();

    const auto facts = hostfs::RegularFileAt(pc_file);
    if (!facts) return Fail(LINK_RT_PC_IO_FAIL, "not a file");
    const std::uint64_t size = facts->size;
    std::vector<char> buffer(kFileBuffer);
    std::ifstream in;
    in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    hostfs::OpenToRead(in, pc_file);
    if (!in) return Fail(LINK_RT_PC_IO_FAIL, "cannot read it");
    const auto source = [&](std::span<std::uint8_t> into) {
        in.read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(into.size()));
        return in.gcount() == static_cast<std::streamsize>(into.size());
    };
    if (!StartFile(place.index, pc_file.string(), size))
        return Fail(LINK_RT_CANCELLED, "cancelled");
    proto::PutRequest put{target->Text(), size, static_cast<std::uint32_t>(place.count),
                          static_cast<std::uint32_t>(place.index), std::nullopt};
    if (resume_) {
        // On a link that resumes, a PUT names its source, so that a cut one leaves its part on
        // the device; and continues a part left before when the file is still what it was.
        const auto pc = PcSource(pc_file);
        if (!pc || pc->size != size) return Fail(LINK_RT_PC_IO_FAIL, "cannot read it");
        put.from = *pc;
        if (size >= kWorthAsking)
            if (auto asked = AskHeld(target->Text(), *put.from); !asked) return asked;
        if (put.from->held > 0) {
            const auto crc = hostfs::PrefixCrc(in, put.from->held);
            if (crc == put.from->held_crc) {
                // The device checks the file it makes of its part and the stream by this.
                in.clear();
                in.seekg(0);
                put.digest = hostfs::DigestOf(in, size);
                in.clear();
                in.seekg(static_cast<std::streamoff>(put.from->held));
                if (!put.digest || !in) return Fail(LINK_RT_PC_IO_FAIL, "cannot read it");
                put.size = size - put.from->held;
                if (meter_) meter_->Continues(put.from->held);
                Trace("PUT " + target->Text() + " continues at " + std::to_string(put.from->held) +
                      " of " + std::to_string(size) + " bytes");
            } else {
                put.from->held = put.from->held_crc = 0;  // the device starts afresh
                in.clear();
                in.seekg(0);
            }
        }
    }
    std::optional<Status> refusal;
    auto sent = SendStream(put, source, &refusal);
    const bool refused = refusal == Status::kBadRequest || refusal == Status::kBadCrc;
    if (refused && put.from && put.from->held > 0) {
        // The part changed between the question and the PUT (BAD_REQUEST), or the file made of
        // it differs from the digest (BAD_CRC): the whole file again, once.
        Trace("PUT " + target->Text() + " starts over: " + sent.Error().why);
        if (meter_ && !meter_->StartOver(Now())) return Fail(LINK_RT_CANCELLED, "cancelled");
        in.clear();
        in.seekg(0);
        put.size = size;
        put.from->held = put.from->held_crc = 0;
        put.digest.reset();
        sent = SendStream(put, source);
    }
    if (sent) FinishFile();
    return sent;
}

Result<proto::PdcPath> Session::PutTargetOf(const fs::path& pc_file, std::string_view pdc_dir) {
    const auto dir = proto::ParsePdcPath(pdc_dir);
    if (!dir) return Fail(LINK_RT_INVALID_PATH, "not a valid PDC directory");
    // The file keeps its name on the PDC, so that name must be an 8.3 name.
    const std::string name = pc_file.filename().string();
    if (!proto::IsValid83Name(name))
        return Fail(LINK_RT_INVALID_PATH, "\"" + name + "\" is not an 8.3 name");
    auto target = dir->Child(name);
    if (!target) return Fail(LINK_RT_INVALID_PATH, "the PDC path would be too long");
    return std::move(*target);
}

Result<> Session::EndBatch(Result<> result, std::size_t done, std::size_t count) {
    if (result) return result;
    Failure failure = std::move(result).Error();
    failure.why =
        "file " + std::to_string(done + 1) + " of " + std::to_string(count) + ", " + failure.why;
    return failure;
}

}  // namespace linkrt
