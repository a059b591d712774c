// What compression costs the processor on each end: a stream's frames made and taken in
// memory, with every frame acknowledged at once, as on a clean line. Process CPU time, not
// wall time, so that other work on the machine does not count.
#include <time.h>

#include <algorithm>
#include <vector>

#include "bench/driver/corpus_scenarios.h"
#include "bench/driver/report.h"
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
    report.Print();
    return exact ? 0 : 1;
}

}  // namespace bench
