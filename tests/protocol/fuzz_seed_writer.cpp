// Writes the fuzzers' seeds with the protocol's own encoder, so that they stay valid frames,
// messages, streams and records as the protocol changes: into HOST_DIR what a device sends
// (for host_side_fuzz), into DEVICE_DIR what a host sends (for pdc_server_fuzz). Every message
// type is there, each stream both plain and compressed, GET_FILES records of both forms,
// resume points that match the fuzzed device's files, and a few lies to start from.
//
//   fuzz_seed_writer HOST_DIR DEVICE_DIR
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "protocol/dir_entry.h"
#include "protocol/file_records.h"
#include "protocol/frame.h"
#include "protocol/messages.h"
#include "protocol/stream.h"
#include "tests/support/fuzz_drive.h"
#include "tests/support/fuzz_input.h"

namespace {

namespace fs = std::filesystem;
namespace drive = caddis_test::fuzz_drive;
using caddis_test::FuzzInput;
using proto::Frame;
using proto::MessageType;
using proto::Status;
using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

template <class Message>
Frame Request(MessageType type, std::uint32_t id, const Message& message) {
    return proto::MakeFrame(proto::RequestCode(type), id, message);
}
template <class Message>
Frame Response(MessageType type, std::uint32_t id, const Message& message) {
    return proto::MakeFrame(proto::ResponseCode(type), id, message);
}

// The frames of a stream of data as a sender of tag sends them to a receiver that acknowledges
// each at once: DATA_Z where compression pays, when compress.
std::vector<Frame> StreamOf(std::uint8_t tag, const Bytes& data, bool compress) {
    proto::StreamConfig config;
    config.compress = compress;
    proto::StreamSender sender(tag, data.size(), config);
    proto::StreamReceiver receiver(tag, data.size());
    std::vector<Frame> frames;
    std::size_t at = 0;
    for (proto::Millis now = 0; !sender.Done(); now += 10) {
        if (now > 1'000'000) std::abort();  // a sender that never ends
        while (const auto n = sender.NextFrameBytes()) {
            frames.push_back(sender.SendNext({data.data() + at, *n}, now));
            at += *n;
            if (const auto ack = receiver.OnFrame(frames.back()))
                sender.OnAck(*proto::ParseAck(*ack), now);
            while (receiver.TakeData()) {
            }
        }
    }
    return frames;
}

// A seed's line: the frames one end sends, and what the control byte says of their pieces.
class Seed {
public:
    Seed& Add(const Frame& frame) {
        proto::AppendFrame(frame, line_);
        ++frames_;
        return *this;
    }
    Seed& Add(const std::vector<Frame>& frames) {
        for (const auto& f : frames) Add(f);
        return *this;
    }
    Seed& Add(const Seed& other) {
        line_.insert(line_.end(), other.line_.begin(), other.line_.end());
        frames_ += other.frames_;
        garbage_ += other.garbage_;
        return *this;
    }
    // Bytes that make no frame, for the decoder to skip.
    Seed& Garbage(const Bytes& bytes) {
        line_.insert(line_.end(), bytes.begin(), bytes.end());
        garbage_ += bytes.size();
        return *this;
    }

    // Writes the seed, once its line is known to pass the decoder's checks as a fuzzer feeds
    // it: every frame whole, nothing skipped but the garbage.
    void Write(const fs::path& dir, const std::string& name, FuzzInput control = {}) const {
        proto::FrameDecoder decoder;
        std::vector<Frame> frames;
        for (std::size_t at = 0; at < line_.size(); at += control.piece)
            decoder.Feed(std::span(line_).subspan(at, std::min(control.piece, line_.size() - at)),
                         frames);
        if (frames.size() != frames_ || (garbage_ == 0 && decoder.BadFrames() != 0) ||
            decoder.DiscardedBytes() != garbage_ || decoder.Buffered() != 0) {
            std::cerr << "fuzz_seed_writer: the seed " << name << " does not decode whole\n";
            std::exit(1);
        }
        std::ofstream out(dir / name, std::ios::binary);
        const char first = static_cast<char>(control.Control());
        out.write(&first, 1);
        out.write(reinterpret_cast<const char*>(line_.data()),
                  static_cast<std::streamsize>(line_.size()));
        if (!out) {
            std::cerr << "fuzz_seed_writer: cannot write " << (dir / name) << "\n";
            std::exit(1);
        }
    }

private:
    Bytes line_;
    std::size_t frames_ = 0;
    std::size_t garbage_ = 0;
};

// GET_FILES records for the fuzzer's request of three files: the scan log, one the device
// cannot send, the price list; in the order given by indexes (a lie when not 0, 1, 2).
Bytes Records(proto::RecordForm form, const std::vector<std::uint8_t>& indexes) {
    const auto files = drive::Files();
    const std::string* contents[] = {&files[0].content, nullptr, &files[1].content};
    Bytes out;
    for (const std::uint8_t i : indexes) {
        const std::string* content = i < 3 ? contents[i] : &files[2].content;
        const Status status = content ? Status::kOk : Status::kNotFound;
        const auto header = proto::RecordHeader(form, i, status, content ? content->size() : 0);
        out.insert(out.end(), header.begin(), header.end());
        if (!content) continue;
        out.insert(out.end(), content->begin(), content->end());
        proto::ByteWriter(out).U32(proto::Crc32(BytesOf(*content)));
    }
    return out;
}

Seed GetFilesReply(proto::RecordForm form, const std::vector<std::uint8_t>& indexes,
                   bool compress) {
    const Bytes records = Records(form, indexes);
    Seed seed;
    seed.Add(Response(MessageType::kGetFiles, caddis_test::kFuzzGetFilesId,
                      proto::GetResponse{Status::kOk, records.size()}));
    seed.Add(StreamOf(proto::StreamTag(caddis_test::kFuzzGetFilesId), records, compress));
    return seed;
}

void WriteHostSeeds(const fs::path& dir) {
    using namespace caddis_test;
    const auto files = drive::Files();
    const auto log = BytesOf(files[0].content);
    const auto indexed = proto::RecordForm::kIndexed;
    std::vector<Seed> all;

    proto::HelloResponse hello;
    hello.capabilities = proto::kOurCapabilities;
    hello.model = "PDC-7";
    hello.serial_number = "SN-0042";
    all.push_back(Seed().Add(Response(MessageType::kHello, 1, hello)));
    all.back().Write(dir, "hello_r");

    all.push_back(GetFilesReply(indexed, {0, 1, 2}, true));
    all.back().Write(dir, "get_files_indexed_compressed");
    GetFilesReply(indexed, {0, 1, 2}, false).Write(dir, "get_files_indexed");
    GetFilesReply(proto::RecordForm::kPlain, {0, 1, 2}, false)
        .Write(dir, "get_files_plain", FuzzInput{64, false, true, {}});
    GetFilesReply(indexed, {0, 2}, false).Write(dir, "get_files_missing_middle");
    GetFilesReply(indexed, {0, 1, 2, 3}, false).Write(dir, "get_files_too_many");
    // A device that does not know GET_FILES.
    Seed()
        .Add(Response(MessageType::kGetFiles, kFuzzGetFilesId,
                      proto::StatusResponse{Status::kUnsupported}))
        .Write(dir, "get_files_unsupported");

    // A GET that continues a held part: the rest of the file, compressed.
    const std::uint64_t held = 100;
    const Bytes rest(log.begin() + held, log.end());
    all.push_back(
        Seed()
            .Add(Response(MessageType::kGet, kFuzzGetId,
                          proto::GetResponse{Status::kOk, rest.size(),
                                             proto::GetResponse::Start{held, drive::kModified}}))
            .Add(StreamOf(proto::StreamTag(kFuzzGetId), rest, true)));
    all.back().Write(dir, "get_resumed_compressed");

    Bytes listing;
    for (const char* name : {"SCANS.DAT", "OLD"}) {
        const auto entry = proto::EncodeDirEntry(proto::DirEntry::Named(
            name, name[0] == 'O' ? LINK_RT_ATTRIBUTE_DIRECTORY : LINK_RT_ATTRIBUTE_FILE,
            name[0] == 'O' ? 0 : log.size(), drive::kModified));
        listing.insert(listing.end(), entry.begin(), entry.end());
    }
    all.push_back(
        Seed()
            .Add(Response(MessageType::kList, kFuzzListId, proto::ListResponse{Status::kOk, 2}))
            .Add(StreamOf(proto::StreamTag(kFuzzListId), listing, false)));
    all.back().Write(dir, "list");

    // The PUT accepted, its frames acknowledged as they go, and its answer.
    Seed put;
    const auto tag = proto::StreamTag(kFuzzPutId);
    put.Add(proto::MakeAckFrame(tag, proto::Ack{}));
    proto::Ack some;
    some.next = 2;
    some.held[0] = 0x05;  // frames 3 and 5 too
    put.Add(proto::MakeAckFrame(tag, some));
    for (std::uint32_t next : {4u, 8u, 64u})
        put.Add(proto::MakeAckFrame(tag, proto::Ack{next, {}}));
    put.Add(Response(MessageType::kPut, kFuzzPutId, proto::StatusResponse{Status::kOk}));
    all.push_back(put);
    put.Write(dir, "put_acknowledged");

    all.push_back(Seed().Add(
        Response(MessageType::kResume, kFuzzResumeId,
                 proto::ResumeResponse{Status::kOk, held, proto::Crc32({log.data(), held})})));
    all.back().Write(dir, "resume_r");

    all.push_back(
        Seed()
            .Add(Frame{proto::RequestCode(MessageType::kBusy), 0, kFuzzGetId, {}})
            .Add(proto::MakeFrame(proto::RequestCode(MessageType::kAbort), kFuzzGetFilesId,
                                  proto::AbortMessage{Status::kDeviceFail},
                                  proto::StreamTag(kFuzzGetFilesId))));
    all.back().Write(dir, "busy_and_abort");

    // The answers of the other requests, for the parsers.
    proto::InfoResponse info;
    info.model = "PDC-7";
    info.clock = drive::kModified;
    info.formatted = 3;
    all.push_back(
        Seed()
            .Add(Response(MessageType::kInfo, 6, info))
            .Add(Response(MessageType::kSerial, 7, proto::SerialResponse{Status::kOk, "SN"}))
            .Add(Response(MessageType::kDelete, 8, proto::StatusResponse{Status::kNotFound})));
    all.back().Write(dir, "other_answers");

    Seed everything;
    for (const auto& seed : all) everything.Add(seed);
    everything.Write(dir, "everything");
    everything.Write(dir, "everything_in_pieces_with_gaps", FuzzInput{7, true, false, {}});
    Seed()
        .Garbage({0xCA, 0xDD, 0x40, 0x00, 0xCA, 0x17, 0xDD})
        .Add(all.front())
        .Write(dir, "garbage_then_frame");
}

void WriteDeviceSeeds(const fs::path& dir) {
    const auto files = drive::Files();
    const auto& log = files[0];
    const auto log_bytes = BytesOf(log.content);
    std::uint32_t id = 1;
    // Every seed opens with HELLO, so that the link has agreed on resuming and indexed records.
    // Compression is left out but where a seed needs it: the device's compressor costs far
    // more to set up for each stream than anything else an input does, and the data a host
    // sends compressed reaches the device's decoder either way.
    const auto opened = [&](std::uint32_t capabilities =
                                proto::kOurCapabilities & ~proto::kCapCompression) {
        id = 1;
        return Seed().Add(
            Request(MessageType::kHello, id++,
                    proto::HelloRequest{proto::kProtocolVersion, proto::kMaxChunk, capabilities}));
    };
    // Acknowledgements of the first frames of the stream of the last request.
    const auto acks = [&](Seed& seed) {
        const auto tag = proto::StreamTag(id - 1);
        for (std::uint32_t next : {1u, 2u, 4u, 16u}) seed.Add(proto::MakeAckFrame(tag, {next, {}}));
    };
    std::vector<Seed> all;
    const auto keep = [&](Seed seed, const std::string& name) {
        seed.Write(dir, name);
        all.push_back(std::move(seed));
    };

    Seed seed = opened().Add(Request(MessageType::kList, id++, proto::PathRequest{"C:\\DATA"}));
    acks(seed);
    keep(seed, "list");

    seed = opened().Add(Request(
        MessageType::kGet, id++,
        proto::GetRequest{log.pdc_path, 1, 0, drive::HeldPart(log.pdc_path, log.content, 0)}));
    acks(seed);
    keep(seed, "get");
    seed = opened().Add(Request(
        MessageType::kGet, id++,
        proto::GetRequest{log.pdc_path, 2, 1, drive::HeldPart(log.pdc_path, log.content, 100)}));
    acks(seed);
    keep(seed, "get_resumed");

    seed = opened().Add(
        Request(MessageType::kGetFiles, id++,
                proto::GetFilesRequest{{log.pdc_path, "C:\\DATA\\NONE.DAT", files[1].pdc_path}}));
    acks(seed);
    keep(seed, "get_files");

    const std::string put_path = drive::kPutPath;
    keep(opened().Add(
             Request(MessageType::kResume, id++,
                     proto::ResumeRequest{put_path, drive::HeldPart(put_path, log.content, 0)})),
         "resume");
    for (const bool compress : {true, false}) {
        seed = compress ? opened(proto::kOurCapabilities) : opened();
        const std::uint32_t put_id = id++;
        seed.Add(Request(MessageType::kPut, put_id,
                         proto::PutRequest{put_path, log_bytes.size(), 1, 0,
                                           drive::HeldPart(put_path, log.content, 0)}));
        seed.Add(StreamOf(proto::StreamTag(put_id), log_bytes, compress));
        keep(seed, compress ? "put_compressed" : "put");
    }
    // A PUT of the rest of a part the device does not hold: refused, whole file again.
    seed = opened();
    const std::uint32_t put_id = id++;
    const Bytes rest(log_bytes.begin() + 100, log_bytes.end());
    seed.Add(Request(MessageType::kPut, put_id,
                     proto::PutRequest{put_path, rest.size(), 1, 0,
                                       drive::HeldPart(put_path, log.content, 100)}));
    seed.Add(StreamOf(proto::StreamTag(put_id), rest, true));
    keep(seed, "put_resumed");

    keep(opened().Add(Request(MessageType::kDelete, id++, proto::PathRequest{files[2].pdc_path})),
         "delete");
    keep(opened()
             .Add(Request(MessageType::kFileExists, id++, proto::PathRequest{log.pdc_path}))
             .Add(Request(MessageType::kDirExists, id++, proto::PathRequest{"D:\\"})),
         "exists");
    keep(opened()
             .Add(Request(MessageType::kFormat, id++, proto::DriveRequest{'D'}))
             .Add(Request(MessageType::kDefrag, id++, proto::DriveRequest{'c'})),
         "format_and_defrag");
    keep(opened()
             .Add(Request(MessageType::kFirmware, id++, proto::NoPayload{}))
             .Add(Request(MessageType::kSetTime, id++, proto::SetTimeRequest{drive::kModified}))
             .Add(Request(MessageType::kSerial, id++, proto::NoPayload{}))
             .Add(Request(MessageType::kInfo, id++, proto::NoPayload{}))
             .Add(Request(MessageType::kBye, id++, proto::NoPayload{})),
         "commands");
    // A stream given up, a request asked again, a request no device knows.
    seed = opened().Add(Request(
        MessageType::kGet, id,
        proto::GetRequest{log.pdc_path, 1, 0, drive::HeldPart(log.pdc_path, log.content, 0)}));
    seed.Add(Request(
        MessageType::kGet, id,
        proto::GetRequest{log.pdc_path, 1, 0, drive::HeldPart(log.pdc_path, log.content, 0)}));
    seed.Add(proto::MakeFrame(proto::RequestCode(MessageType::kAbort), id,
                              proto::AbortMessage{Status::kAborted}, proto::StreamTag(id)));
    ++id;
    seed.Add(Frame{0x3F, 0, id++, {1, 2, 3}});
    keep(seed, "abort_repeat_unknown");
    // A host of version 1: no capabilities, a GET without a resume point.
    keep(Seed()
             .Add(Request(MessageType::kHello, 1, proto::HelloRequest{1, proto::kMaxChunk, 0}))
             .Add(Request(MessageType::kGet, 2, proto::GetRequest{log.pdc_path, 1, 0})),
         "version_1");

    Seed everything = opened();
    for (const auto& s : all) everything.Add(s);
    everything.Write(dir, "everything");
    everything.Write(dir, "everything_in_pieces_with_gaps", FuzzInput{5, true, false, {}});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: fuzz_seed_writer HOST_DIR DEVICE_DIR\n";
        return 2;
    }
    for (const fs::path dir : {argv[1], argv[2]}) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    WriteHostSeeds(argv[1]);
    WriteDeviceSeeds(argv[2]);
    return 0;
}
