// Feeds arbitrary bytes to the frame decoder in pieces, some with a quiet line after them, then
// every frame it yields to the message parsers and to a stream receiver and sender, as a
// hostile peer would.
#include "messages.h"
#include "stream.h"

#include <cstdlib>

namespace {

template <class M>
void TryParse(const proto::Frame& frame) {
    if (auto m = proto::Parse<M>(frame)) {
        // What parses must encode back to the same payload.
        if (proto::MakeFrame(frame.type, frame.seq, *m, frame.tag) != frame) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    proto::FrameDecoder decoder;
    proto::StreamReceiver receiver(0, 1 << 16);
    proto::StreamSender sender(0, 1 << 14);
    std::vector<std::uint8_t> zeros(proto::kMaxChunk);
    std::vector<proto::Frame> frames;
    // Some pieces are followed by a quiet line, long enough to give up a frame begun when the
    // piece's first byte is odd.
    proto::Millis clock = 0;
    for (std::size_t at = 1; at < size; at += piece) {
        decoder.Feed({data + at, std::min(piece, size - at)}, frames, clock);
        if (data[at] % 4 == 1) decoder.LineQuiet(clock + proto::kAnyRateFrameGapLimit, frames);
        if (decoder.Buffered() > proto::kMaxFrameSize) std::abort();
        clock += 1000;
    }
    proto::Millis now = 0;
    for (const auto& frame : frames) {
        // A frame that decoded encodes to bytes that decode to the same frame.
        std::vector<proto::Frame> again;
        proto::FrameDecoder fresh;
        fresh.Feed(proto::EncodeFrame(frame), again);
        if (again.size() != 1 || again[0] != frame) std::abort();

        TryParse<proto::HelloRequest>(frame);
        TryParse<proto::HelloResponse>(frame);
        TryParse<proto::PathRequest>(frame);
        TryParse<proto::GetRequest>(frame);
        TryParse<proto::PutRequest>(frame);
        TryParse<proto::ListResponse>(frame);
        TryParse<proto::GetResponse>(frame);
        TryParse<proto::InfoResponse>(frame);
        TryParse<proto::SerialResponse>(frame);

        if (receiver.OnFrame(frame)) {
            while (receiver.TakeData()) {
            }
        }
        if (receiver.BytesTaken() > (1 << 16)) std::abort();
        if (auto ack = proto::ParseAck(frame)) {
            sender.OnAck(*ack, now);
            while (sender.Resend(now)) {
            }
        }
        while (auto n = sender.NextFrameBytes()) sender.SendNext({zeros.data(), *n}, now);
        now += 7;
    }
    return 0;
}
