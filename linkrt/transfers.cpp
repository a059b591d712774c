// Listings and file transfers: the streams of the protocol, fed from and into PC files that
// never appear under their final name until they are complete and checked.
#include "session.h"

#include "link_rt.h"
#include "pc_drive.h"
#include "pdc_path.h"
#include "replacing_file.h"
#include "temporary_name.h"
#include "stream.h"
#include "trace.h"

#include <cstring>
#include <fstream>
#include <limits>

namespace linkrt {
namespace {

namespace fs = std::filesystem;
using proto::MessageType;
using proto::Status;

// What marks the temporaries this library writes PC files under.
constexpr std::string_view kTemporaryTag = "caddis";

// PC files are read in pieces this large, not a frame at a time.
constexpr std::size_t kFileBuffer = 256 * 1024;

// The PC file a "C:\FOLDER\FILE" text names, its links followed inside the PC drive; nothing
// when it is not a valid PC file path or leads out of the drive.
std::optional<fs::path> PcFile(const char* text) {
    if (!text || std::string_view(text).ends_with('\\')) return std::nullopt;
    const auto mapped = pcdrive::MapPcPath(text);
    return mapped ? pcdrive::ResolveInside(*mapped) : std::nullopt;
}

}  // namespace

int Session::ReceiveStream(const proto::Frame& request, std::uint64_t max_size,
                           const proto::HostCall::Announce& announce, const Sink& sink,
                           LastAck last_ack) {
    auto call =
        proto::HostCall::Receive(request, max_size, announce,
                                 last_ack == LastAck::kLeaveToNextRequest, Timing(RetryInterval()));
    return Finish(Run(call, sink, {}));
}

int Session::SendStream(const proto::PutRequest& put, const Source& source) {
    const proto::Frame request =
        proto::MakeFrame(proto::RequestCode(MessageType::kPut), channel_->NextId(), put);
    auto call = proto::HostCall::Send(request, put.size,
                                      proto::StreamConfigFor(line_, max_chunk_, first_chunk_),
                                      Timing(RetryInterval()));
    const proto::CallEnd end = Run(call, {}, source);
    first_chunk_ = proto::NextFirstChunk(call.LastChunk());
    return Finish(end);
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
    const auto announce = [](const proto::Frame& f) -> proto::HostCall::Announcement {
        const auto r = proto::Parse<proto::ListResponse>(f);
        if (!r || (r->status == Status::kOk && r->count > proto::kMaxListEntries))
            return std::nullopt;
        return std::pair{r->status, std::uint64_t{r->count} * proto::kDirEntrySize};
    };
    const auto sink = [&](std::span<const std::uint8_t> data) {
        listing.insert(listing.end(), data.begin(), data.end());
        return true;
    };
    const int code = ReceiveStream(
        request, std::uint64_t{proto::kMaxListEntries} * proto::kDirEntrySize, announce, sink);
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
    if (!folder)
        return Failure(LINK_RT_PC_IO_FAIL, "cannot open the folder " + target->folder.string());
    // Temporaries that a killed program of ours left here go before this call makes its own.
    hostfs::RemoveLeftTemporaries(*folder, kTemporaryTag);
    std::string why;
    const auto file =
        hostfs::ReplacingFile::Create(std::move(*folder), target->name, kTemporaryTag, &why);
    if (!file) return Failure(LINK_RT_PC_IO_FAIL, why);
    const proto::Frame request =
        proto::MakeFrame(proto::RequestCode(MessageType::kGet), channel_->NextId(),
                         proto::GetRequest{pdc->Text(), static_cast<std::uint32_t>(count),
                                           static_cast<std::uint32_t>(index)});
    const auto announce = [](const proto::Frame& f) -> proto::HostCall::Announcement {
        const auto r = proto::Parse<proto::GetResponse>(f);
        if (!r) return std::nullopt;
        return std::pair{r->status, r->size};
    };
    const auto sink = [&](std::span<const std::uint8_t> data) { return file->Write(data); };
    const LastAck last_ack = count - index > 1 ? LastAck::kLeaveToNextRequest : LastAck::kSend;
    int code =
        ReceiveStream(request, std::numeric_limits<std::uint64_t>::max(), announce, sink, last_ack);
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
    if (!fs::is_regular_file(*source_path, ec))
        return Failure(LINK_RT_PC_IO_FAIL, source_path->string() + " is not a file");
    const std::uint64_t size = fs::file_size(*source_path, ec);
    std::vector<char> buffer(kFileBuffer);
    std::ifstream in;
    in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    in.open(*source_path, std::ios::binary);
    if (ec || !in) return Failure(LINK_RT_PC_IO_FAIL, "cannot read " + source_path->string());
    const auto source = [&](std::span<std::uint8_t> into) {
        in.read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(into.size()));
        return in.gcount() == static_cast<std::streamsize>(into.size());
    };
    return SendStream({target->Text(), size, static_cast<std::uint32_t>(count),
                       static_cast<std::uint32_t>(index)},
                      source);
}

}  // namespace linkrt
