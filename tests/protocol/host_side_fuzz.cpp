// The host's side against whatever a device may send (input: fuzz_input.h). The bytes go to the
// frame decoder in pieces, some followed by a quiet line; every frame it yields goes to every
// message parser, and all of them, in order, to the calls the library makes: a GET_FILES whose
// stream a RecordReader takes, a GET that continues a held part, a LIST, a PUT the host sends
// and a RESUME. Compressed frames are expanded on the way, as the library does. What parses
// must encode back to the same payload; a call may end any way, but a stream never hands on
// more than its response announced, nor the records more than the request asked for.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>

#include "protocol/file_records.h"
#include "protocol/host_call.h"
#include "protocol/messages.h"
#include "protocol/stream.h"
#include "tests/support/fuzz_input.h"

namespace {

using caddis_test::FuzzInput;
using proto::CallStep;
using proto::Frame;
using proto::HostCall;
using proto::MessageType;

void Fail(int line) {
    std::fprintf(stderr, "host_side_fuzz: the check on line %d failed\n", line);
    std::abort();
}
// A property every input must keep; the line says which failed.
#define CHECK(holds) ((holds) ? void() : Fail(__LINE__))

template <class M>
void TryParse(const Frame& frame) {
    if (auto m = proto::Parse<M>(frame)) {
        // What parses must encode back to the same payload.
        CHECK(proto::MakeFrame(frame.type, frame.seq, *m, frame.tag) == frame);
    }
}

void ParseAll(const Frame& frame) {
    TryParse<proto::HelloRequest>(frame);
    TryParse<proto::HelloResponse>(frame);
    TryParse<proto::PathRequest>(frame);
    TryParse<proto::DriveRequest>(frame);
    TryParse<proto::GetRequest>(frame);
    TryParse<proto::PutRequest>(frame);
    TryParse<proto::SetTimeRequest>(frame);
    TryParse<proto::ResumeRequest>(frame);
    TryParse<proto::StatusResponse>(frame);
    TryParse<proto::ListResponse>(frame);
    TryParse<proto::GetResponse>(frame);
    TryParse<proto::ResumeResponse>(frame);
    TryParse<proto::SerialResponse>(frame);
    TryParse<proto::InfoResponse>(frame);
    TryParse<proto::AbortMessage>(frame);
    if (const auto ack = proto::ParseAck(frame))
        CHECK(proto::MakeAckFrame(frame.tag, *ack) == frame);
    // Paths are front-coded: a request may share less than it could, so only what the encoder
    // makes of the paths must read back the same (paths of a text's length at most).
    if (const auto m = proto::Parse<proto::GetFilesRequest>(frame)) {
        bool encodable = m->paths.size() <= proto::kMaxGetFiles;
        for (const auto& p : m->paths) encodable = encodable && p.size() <= 255;
        if (encodable)
            CHECK(proto::Parse<proto::GetFilesRequest>(
                      proto::MakeFrame(frame.type, frame.seq, *m)) == *m);
    }
}

Frame RequestFrame(MessageType type, std::uint32_t id, const auto& message) {
    return proto::MakeFrame(proto::RequestCode(type), id, message);
}

// One call of the host's, fed every frame; a received stream's data goes to sink.
struct Call {
    HostCall call;
    std::function<void(std::span<const std::uint8_t>)> sink;
    std::uint64_t taken = 0;

    void Apply(const CallStep& step) {
        std::vector<std::uint8_t> bytes;
        for (const auto& f : step.send) proto::AppendFrame(f, bytes);
    }
    void Take() {
        while (auto data = call.TakeData()) {
            taken += data->size();
            if (sink) sink(*data);
        }
        // Never more than the response announced.
        if (const auto size = call.Announced()) CHECK(taken <= *size);
    }
    void Feed(const Frame& frame, proto::Millis now) {
        Apply(call.OnFrame(frame, now, 0));
        Take();
        std::vector<std::uint8_t> zeros;
        while (const auto n = call.WantsBytes()) {
            zeros.assign(*n, 0);
            Apply(call.Supply(zeros, now, 0));
        }
    }
};

// The GET_FILES's records, read as the library reads them.
class Records {
public:
    explicit Records(proto::RecordForm form) : form_(form) {}

    void Take(std::span<const std::uint8_t> data, std::uint64_t stream_size) {
        if (!reader_)
            reader_.emplace(
                proto::RecordReader::Events{
                    [this](std::size_t index, proto::Status, std::uint64_t, const proto::RecordStart*) {
                        // Only the request's files, each in its turn.
                        CHECK(index == begun_ && index < caddis_test::kFuzzGetFilesCount);
                        ++begun_;
                        return true;
                    },
                    [this](std::span<const std::uint8_t> bytes) {
                        data_ += bytes.size();
                        return true;
                    },
                    [](bool) { return true; }},
                form_, caddis_test::kFuzzGetFilesCount, stream_size);
        reader_->Feed(data);
        CHECK(data_ <= stream_size);
    }
    void Ended(std::uint64_t stream_size) {
        Take({}, stream_size);
        // A whole stream is complete, or says why not.
        CHECK(reader_->Complete() != !reader_->Why().empty());
        CHECK(reader_->Records() <= caddis_test::kFuzzGetFilesCount);
    }

private:
    proto::RecordForm form_;
    std::optional<proto::RecordReader> reader_;
    std::size_t begun_ = 0;
    std::uint64_t data_ = 0;
};

HostCall::Announcement AnnounceGet(const Frame& f) {
    if (const auto r = proto::Parse<proto::GetResponse>(f)) return std::pair{r->status, r->size};
    return std::nullopt;
}

HostCall::Announcement AnnounceList(const Frame& f) {
    if (const auto r = proto::Parse<proto::ListResponse>(f))
        return std::pair{r->status, std::uint64_t{r->count} * proto::kDirEntrySize};
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = FuzzInput::From(data, size);
    if (!input) return 0;
    proto::FrameDecoder decoder;
    std::vector<Frame> frames;
    proto::Millis clock = 0;
    const auto line = input->line;
    for (std::size_t at = 0; at < line.size(); at += input->piece) {
        decoder.Feed(line.subspan(at, std::min(input->piece, line.size() - at)), frames, clock);
        if (input->QuietAfter(line[at]))
            decoder.LineQuiet(clock + proto::kAnyRateFrameGapLimit, frames);
        CHECK(decoder.Buffered() <= proto::kMaxFrameSize);
        clock += 1000;
    }

    const proto::CallTiming timing;
    const auto form = input->flag ? proto::RecordForm::kPlain : proto::RecordForm::kIndexed;
    Records records(form);
    std::vector<Call> calls;
    calls.push_back(
        {HostCall::Receive(RequestFrame(MessageType::kGetFiles, caddis_test::kFuzzGetFilesId,
                                        proto::GetFilesRequest{{"C:\\A", "C:\\B", "C:\\C"}}),
                           std::numeric_limits<std::uint64_t>::max(), proto::AnnounceRecords, false,
                           timing),
         {}});
    calls.push_back(
        {HostCall::Receive(RequestFrame(MessageType::kGet, caddis_test::kFuzzGetId,
                                        proto::GetRequest{"C:\\A", 1, 0, proto::ResumePoint{}}),
                           std::numeric_limits<std::uint64_t>::max(), AnnounceGet, true, timing),
         {}});
    calls.push_back({HostCall::Receive(RequestFrame(MessageType::kList, caddis_test::kFuzzListId,
                                                    proto::PathRequest{"C:\\"}),
                                       std::uint64_t{proto::kMaxListEntries} * proto::kDirEntrySize,
                                       AnnounceList, false, timing),
                     {}});
    calls.push_back(
        {HostCall::Send(RequestFrame(MessageType::kPut, caddis_test::kFuzzPutId,
                                     proto::PutRequest{"D:\\NEW.DAT", caddis_test::kFuzzPutSize}),
                        caddis_test::kFuzzPutSize, proto::StreamConfig{}, timing),
         {}});
    calls.push_back(
        {HostCall::Request(RequestFrame(MessageType::kResume, caddis_test::kFuzzResumeId,
                                        proto::ResumeRequest{"D:\\NEW.DAT", {}}),
                           timing),
         {}});
    auto& get_files = calls.front();
    get_files.sink = [&](std::span<const std::uint8_t> bytes) {
        records.Take(bytes, *get_files.call.Announced());
    };

    proto::Millis now = 0;
    for (auto& c : calls) c.Apply(c.call.Start(now, 0));
    for (const auto& frame : frames) {
        // A frame that decoded encodes to bytes that decode to the same frame.
        std::vector<Frame> again;
        proto::FrameDecoder fresh;
        fresh.Feed(proto::EncodeFrame(frame), again);
        CHECK(again.size() == 1 && again[0] == frame);
        ParseAll(frame);
        for (auto& c : calls) c.Feed(frame, now);
        now += 7;
    }
    // Then the line falls silent: every call ends, after a few tries at most.
    for (auto& c : calls) {
        for (int i = 0; i < 1000 && !c.call.Ended(); ++i) {
            now = std::max(now, c.call.WakeAt(0));
            c.Apply(c.call.OnTime(now, 0));
        }
        CHECK(c.call.Ended());
    }
    if (get_files.call.Announced()) records.Ended(*get_files.call.Announced());
    return 0;
}
