// The requests answered with a stream (LIST, GET, GET_FILES), the PUT that takes one, and
// RESUME, which asks what a cut PUT left.
#include <fstream>
#include <map>
#include <utility>

#include "hostfs/file_digest.h"
#include "hostfs/prefix_crc.h"
#include "pdc/date_time.h"
#include "pdc/incoming_batch.h"
#include "pdc/listing.h"
#include "pdc/record_source.h"
#include "pdc/request_handlers.h"
#include "pdc/responses.h"
#include "protocol/pdc_path.h"

namespace pdc {
namespace {

using proto::Frame;
using proto::MessageType;
using proto::ResponseCode;

// The files a GET_FILES asks for as they are now, each with the status its record carries.
// Each directory is listed once, however many of its files are asked for: a batch of a
// folder's files costs one listing, not one search of the folder per file.
std::vector<RecordSource::File> FindFiles(const Device& device,
                                          const std::vector<std::string>& paths,
                                          std::vector<Clock::time_point>& modified) {
    struct Listed {
        Status status;
        std::map<std::string, Entry> entries;
    };
    std::map<std::string, Listed> folders;
    std::vector<RecordSource::File> files;
    for (const auto& path : paths) {
        modified.emplace_back();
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
        if (it->second.status != Status::Ok) {
            files.push_back({path, ToWire(it->second.status, parsed->drive), 0});
        } else if (found == it->second.entries.end() || found->second.directory) {
            files.push_back({path, proto::Status::kNotFound, 0});
        } else {
            files.push_back({path, proto::Status::kOk, found->second.size});
            modified.back() = found->second.modified;
        }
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

// The answer to a request the device refused with status, for the drive path names.
Frame Refused(const Frame& request, Status status, std::string_view path) {
    return ResponseWith(request.type, request.seq, ToWire(status, Device::DriveOf(path)));
}

// On a link that resumes batches, the records that carry a start (proto::CarriesStart): a
// file the host holds a part of continues after it as a GET's would, and every record that may
// be continued names the file's time, which names the part a cut stream leaves.
void StartRecords(const Device& device, const proto::GetFilesRequest& request,
                  const std::vector<Clock::time_point>& modified,
                  std::vector<RecordSource::File>& files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto& f = files[i];
        const auto& from = (*request.from)[i];
        if (!proto::CarriesStart(true, from.has_value(), f.status, f.size)) continue;
        const proto::DateTime time = ToDateTime(modified[i]);
        f.start = proto::RecordStart{0, time};
        if (!from || from->held == 0) continue;
        std::ifstream file;
        std::uint64_t size = 0;
        if (device.OpenFile(f.path, file, size) != Status::Ok || size != f.size) continue;
        const auto start = ContinueAt(*from, file, size, time, true);
        f.start = proto::RecordStart{start.offset, time, start.digest};
    }
}

}  // namespace

Reply OnList(const Frame& request, const RequestContext& context) {
    const auto m = proto::Parse<proto::PathRequest>(request);
    if (!m) return BadRequest(request);
    std::vector<Entry> entries;
    const Status status = context.device.List(m->path, entries);
    if (status != Status::Ok) return Refused(request, status, m->path);
    if (entries.size() > proto::kMaxListEntries)
        return ResponseWith(request.type, request.seq, proto::Status::kDeviceFail);
    Reply reply(proto::MakeFrame(
        ResponseCode(MessageType::kList), request.seq,
        proto::ListResponse{proto::Status::kOk, static_cast<std::uint32_t>(entries.size())}));
    reply.stream = std::make_unique<ListingSource>(EncodeListing(entries));
    return reply;
}

Reply OnGet(const Frame& request, const RequestContext& context) {
    const auto m = proto::Parse<proto::GetRequest>(request);
    if (!m || (m->from && !(context.agreed & proto::kCapResume))) return BadRequest(request);
    std::ifstream file;
    std::uint64_t size = 0;
    Clock::time_point modified;
    const Status status = context.device.OpenFile(m->path, file, size, &modified);
    if (status != Status::Ok) return Refused(request, status, m->path);
    proto::GetResponse answer{proto::Status::kOk, size};
    if (m->from) {
        answer.start = ContinueAt(*m->from, file, size, ToDateTime(modified),
                                  (context.agreed & proto::kCapDigest) != 0);
        answer.size -= answer.start->offset;
    }
    Reply reply(proto::MakeFrame(ResponseCode(MessageType::kGet), request.seq, answer));
    reply.stream = std::make_unique<FileSource>(std::move(file), answer.size);
    return reply;
}

Reply OnGetFiles(const Frame& request, const RequestContext& context) {
    const bool resumable = (context.agreed & proto::kCapBatchResume) != 0;
    const auto m = proto::ParseBatch<proto::GetFilesRequest>(request, resumable);
    if (!m || m->paths.empty() || m->paths.size() > proto::kMaxGetFiles) return BadRequest(request);
    const auto form = context.agreed & proto::kCapRecordIndex ? proto::RecordForm::kIndexed
                                                              : proto::RecordForm::kPlain;
    std::vector<Clock::time_point> modified;
    auto files = FindFiles(context.device, m->paths, modified);
    if (resumable) StartRecords(context.device, *m, modified, files);
    auto records = std::make_unique<RecordSource>(context.device, std::move(files), form);
    Reply reply(proto::MakeFrame(ResponseCode(MessageType::kGetFiles), request.seq,
                                 proto::GetResponse{proto::Status::kOk, records->Size()}));
    reply.stream = std::move(records);
    return reply;
}

Reply OnPut(const Frame& request, const RequestContext& context) {
    const auto m = proto::Parse<proto::PutRequest>(request);
    if (!m || (m->from && !(context.agreed & proto::kCapResume))) return BadRequest(request);
    if (m->from && m->from->held + m->size != m->from->size) return BadRequest(request);
    // A continued PUT on a link that checks them whole names its file's digest.
    const bool digest = (context.agreed & proto::kCapDigest) != 0;
    if (m->digest && !digest) return BadRequest(request);
    if (digest && m->from && m->from->held > 0 && !m->digest) return BadRequest(request);
    std::unique_ptr<IncomingFile> file;
    const Status status =
        context.device.BeginFile(m->path, m->size, m->from ? &*m->from : nullptr, file);
    if (status != Status::Ok) return Refused(request, status, m->path);
    Reply reply;
    reply.put = Reply::Put{std::make_unique<IncomingPut>(std::move(file), m->digest), m->size};
    return reply;
}

Reply OnPutFiles(const Frame& request, const RequestContext& context) {
    if (!(context.agreed & proto::kCapPutFiles)) return BadRequest(request);
    const bool resumable = (context.agreed & proto::kCapBatchResume) != 0;
    const auto m = proto::ParseBatch<proto::PutFilesRequest>(request, resumable);
    if (!m || m->files.empty()) return BadRequest(request);
    // Each file's resume point as a PUT's: the stream carries the rest, and a continued file
    // names its whole file's digest.
    for (const auto& f : m->files)
        if (f.from && (f.from->held + f.size != f.from->size || (f.from->held > 0) != f.digest.has_value()))
            return BadRequest(request);
    const std::uint64_t size = IncomingBatch::StreamSize(*m);
    Reply reply;
    reply.put =
        Reply::Put{std::make_unique<IncomingBatch>(context.device, std::move(*m), size), size, true};
    return reply;
}

Reply OnResume(const Frame& request, const RequestContext& context) {
    const auto m = proto::Parse<proto::ResumeRequest>(request);
    if (!m || !(context.agreed & proto::kCapResume)) return BadRequest(request);
    proto::ResumeResponse held;
    const Status status = context.device.HeldPart(m->path, m->source, held.held, held.held_crc);
    held.status = ToWire(status, Device::DriveOf(m->path));
    return proto::MakeFrame(ResponseCode(MessageType::kResume), request.seq, held);
}

}  // namespace pdc
