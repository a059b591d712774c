// What compression costs the processor on each end: a stream's frames made and taken in
// memory, with every frame acknowledged at once, as on a clean line. Process CPU time, not
// wall time, so that other work on the machine does not count.
#include <time.h>

#include <algorithm>
#include <vector>

#include "bench/driver/corpus_scenarios.h"
#include "bench/driver/report.h"
#include "protocol/coded_frame.h"
#include "protocol/compression.h"
#include "protocol/stream.h"

namespace bench {
namespace {

using Bytes = std::vector<std::uint8_t>;

double CpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Pass {
    double send_seconds = 0;
    double receive_seconds = 0;
    std::uint64_t payload_bytes = 0;  // what the frames' payloads took, headers of data included
    std::uint64_t frames = 0;
    bool exact = false;
};

Pass RunPass(const Bytes& data, bool compress) {
    constexpr std::uint8_t kTag = 7;
    proto::StreamConfig config;
    config.compress = compress;
    config.long_frames = compress;  // as a link that agreed on both
    proto::StreamSender sender(kTag, data.size(), config);
    std::vector<proto::Frame> frames;
    Pass pass;
    double start = CpuSeconds();
    std::size_t offset = 0;
    while (const auto n = sender.NextFrameBytes()) {
        frames.push_back(sender.SendNext({data.data() + offset, *n}, 0));
        offset += *n;
        proto::Ack ack;
        ack.next = frames.back().seq + 1;
        sender.OnAck(ack, 0);
    }
    pass.send_seconds = CpuSeconds() - start;
    for (const auto& frame : frames) pass.payload_bytes += frame.payload.size();
    pass.frames = frames.size();

    proto::StreamReceiver receiver(kTag, data.size(), compress);
    Bytes received;
    received.reserve(data.size());
    start = CpuSeconds();
    for (const auto& frame : frames) {
        receiver.OnFrame(frame);
        while (auto piece = receiver.TakeData())
            received.insert(received.end(), piece->begin(), piece->end());
    }
    pass.receive_seconds = CpuSeconds() - start;
    pass.exact = sender.Done() && receiver.Complete() && received == data;
    return pass;
}

// Coded frames at the strongest code: made, taken clean, and taken with every codeword damaged
// as far as it can be repaired (the decoder's most work); then marked at their end alone, each
// with a character lost in its middle and the next eight garbled, as a UART that slipped reads
// them, for the receiver to find where.
struct FecPass {
    double encode_seconds = 0, clean_seconds = 0, repair_seconds = 0;
    double slipped_seconds = 0;
    bool exact = false;
};

// The seconds to take line's frames, and whether they came as expected.
double Decode(const Bytes& line, const std::vector<proto::Frame>& expected, bool& exact) {
    proto::FrameDecoder decoder;
    decoder.TakeCoded(true);
    std::vector<proto::Frame> out;
    const double start = CpuSeconds();
    for (std::size_t at = 0; at < line.size(); at += 4096)
        decoder.Feed({line.data() + at, std::min<std::size_t>(4096, line.size() - at)}, out);
    decoder.LineQuiet(proto::kAnyRateFrameGapLimit, out);
    const double seconds = CpuSeconds() - start;
    exact = exact && out == expected;
    return seconds;
}

// The frames marked at their end alone, each with a character lost in its middle and the
// `garbled` after it read wrong.
Bytes Slipped(const std::vector<proto::Frame>& frames, std::size_t parity, std::size_t garbled) {
    Bytes line;
    for (const auto& f : frames) {
        Bytes one;
        proto::AppendCodedFrame(f, parity, one, proto::kEndMarkOnly);
        const std::size_t at = proto::kCodedHeaderSize + one.size() / 2;
        one.erase(one.begin() + static_cast<std::ptrdiff_t>(at));
        for (std::size_t i = 0; i < garbled; ++i) one[at + i] ^= 0x5A;
        line.insert(line.end(), one.begin(), one.end());
    }
    return line;
}

FecPass RunFecPass(const Bytes& data) {
    constexpr std::size_t kParity = proto::kMaxFrameParity;
    FecPass pass;
    std::vector<proto::Frame> frames;
    for (std::size_t at = 0; at < data.size(); at += proto::kMaxChunk) {
        const std::size_t n = std::min(proto::kMaxChunk, data.size() - at);
        frames.push_back({0x40, 1, static_cast<std::uint32_t>(frames.size()),
                          Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                data.begin() + static_cast<std::ptrdiff_t>(at + n))});
    }
    Bytes line;
    double start = CpuSeconds();
    for (const auto& f : frames) proto::AppendCodedFrame(f, kParity, line);
    pass.encode_seconds = CpuSeconds() - start;

    Bytes damaged = line;
    std::size_t offset = 0;
    for (const auto& f : frames) {
        // p / 2 bytes of every codeword: the first p / 2 rounds of the interleaving, so each
        // codeword's first bytes, which the decoder's search for roots reaches last.
        const std::size_t codewords = proto::CodewordsOf(f.payload.size(), kParity);
        for (std::size_t i = 0; i < codewords * (kParity / 2); ++i)
            damaged[offset + proto::kCodedHeaderSize + i] ^= 0xA5;
        offset += proto::CodedFrameSize(f.payload.size(), kParity);
    }
    pass.exact = true;
    pass.clean_seconds = Decode(line, frames, pass.exact);
    pass.repair_seconds = Decode(damaged, frames, pass.exact);
    pass.slipped_seconds = Decode(Slipped(frames, kParity, 8), frames, pass.exact);
    return pass;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace

int CodecCost(const std::string& kind, std::size_t size, std::uint64_t seed, int rounds) {
    Report report("codec");
    report.Add("kind", kind);
    const auto data = CorpusBytes(kind, size, seed);
    if (!data || data->empty() || rounds < 1) {
        report.Add("result", 0);
        report.Print();
        return 1;
    }
    const double mib = static_cast<double>(data->size()) / (1024.0 * 1024.0);
    bool exact = true;
    Pass last[2];
    std::vector<double> costs[2][2];  // [compressed][receiver], ms per MiB
    for (int round = 0; round < rounds; ++round)
        for (const bool compress : {false, true}) {
            const Pass pass = RunPass(*data, compress);
            exact = exact && pass.exact;
            costs[compress][0].push_back(1000 * pass.send_seconds / mib);
            costs[compress][1].push_back(1000 * pass.receive_seconds / mib);
            last[compress] = pass;
        }
    std::vector<double> fec[4];  // encode, clean, repairing, slipped: ms per MiB
    for (int round = 0; round < rounds; ++round) {
        const FecPass pass = RunFecPass(*data);
        exact = exact && pass.exact;
        fec[0].push_back(1000 * pass.encode_seconds / mib);
        fec[1].push_back(1000 * pass.clean_seconds / mib);
        fec[2].push_back(1000 * pass.repair_seconds / mib);
        fec[3].push_back(1000 * pass.slipped_seconds / mib);
    }
    report.Add("result", exact ? 1 : 0);
    report.Add("bytes", static_cast<long long>(data->size()));
    report.Add("payload_bytes", static_cast<long long>(last[1].payload_bytes));
    report.Add("frames", static_cast<long long>(last[1].frames));
    report.Add("ratio", static_cast<double>(data->size()) /
                            static_cast<double>(std::max<std::uint64_t>(last[1].payload_bytes, 1)));
    report.Add("rounds", rounds);
    report.Add("compress_ms_per_mib", Median(costs[1][0]));
    report.Add("expand_ms_per_mib", Median(costs[1][1]));
    report.Add("plain_send_ms_per_mib", Median(costs[0][0]));
    report.Add("plain_receive_ms_per_mib", Median(costs[0][1]));
    report.Add("level", proto::kCompressionLevel);
    report.Add("window_bytes", static_cast<long long>(proto::kCompressionWindow));
    report.Add("fec_parity", static_cast<long long>(proto::kMaxFrameParity));
    report.Add("fec_encode_ms_per_mib", Median(fec[0]));
    report.Add("fec_decode_ms_per_mib", Median(fec[1]));
    report.Add("fec_repair_ms_per_mib", Median(fec[2]));
    report.Add("fec_slip_found_ms_per_mib", Median(fec[3]));
    // What a device 20 times slower than this machine may spend on a MiB and still keep up
    // with 921600 baud (92160 bytes a second).
    report.Add("fec_budget_ms_per_mib_20x_slower_921600", 1000.0 * 1048576 / 92160 / 20);
    report.Print();
    return exact ? 0 : 1;
}

}  // namespace bench
