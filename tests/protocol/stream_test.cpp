#include "protocol/messages.h"
#include "protocol/stream.h"

#include <gtest/gtest.h>

#include "tests/support/corpus.h"

#include <deque>
#include <random>

namespace {

using namespace proto;
using Bytes = std::vector<std::uint8_t>;

struct Faults {
    const char* name = "clean";
    double drop_data = 0, drop_ack = 0, duplicate = 0, reorder = 0;
    double byte_error = 0;          // chance that one byte on either line has a bit flipped
    Millis errors_until = 1 << 30;  // the line is clean from this time on
    Millis stall_every = 0;         // the receiver stops reading for stall_ms this often
    Millis stall_ms = 0;            // (a process the machine did not run for a while)
    Millis first_stall = 0;         // from this time on
};

// One direction of a serial line: frames go out in order at a fixed byte rate, perhaps
// damaged on the way, and are decoded at the far end.
class Line {
public:
    Line(double bytes_per_ms, std::mt19937& rng) : rate_(bytes_per_ms), rng_(rng) {}

    // Bytes queued but not yet on the far side, as the port's buffer would hold them.
    double Backlog(Millis now) const {
        return std::max(0.0, free_at_ - static_cast<double>(now)) * rate_;
    }

    // False when the frame will not arrive intact.
    bool Send(const Frame& frame, Millis now, const Faults& f, double drop) {
        Bytes bytes = EncodeFrame(frame);
        const double start = std::max(free_at_, static_cast<double>(now));
        free_at_ = start + static_cast<double>(bytes.size()) / rate_;
        sent_bytes_ += bytes.size();
        if (Chance(drop)) return false;
        bool intact = true;
        if (now < f.errors_until && f.byte_error > 0)
            for (auto& b : bytes)
                if (Chance(f.byte_error)) {
                    b ^= static_cast<std::uint8_t>(1u << (rng_() % 8));
                    intact = false;
                }
        const int copies = Chance(f.duplicate) ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            if (Chance(f.reorder) && !queue_.empty())
                queue_.insert(queue_.end() - 1, {free_at_, bytes});
            else
                queue_.push_back({free_at_, bytes});
        }
        return intact;
    }

    std::vector<Frame> Arrived(Millis now) {
        std::vector<Frame> out;
        while (!queue_.empty() && queue_.front().first <= static_cast<double>(now)) {
            decoder_.Feed(queue_.front().second, out);
            queue_.pop_front();
        }
        return out;
    }

    std::uint64_t SentBytes() const { return sent_bytes_; }

private:
    bool Chance(double p) { return p > 0 && std::uniform_real_distribution<>(0, 1)(rng_) < p; }
    double rate_;
    std::mt19937& rng_;
    double free_at_ = 0;
    std::deque<std::pair<double, Bytes>> queue_;
    FrameDecoder decoder_;
    std::uint64_t sent_bytes_ = 0;
};

struct Outcome {
    Bytes received;
    bool done = false, complete = false, failed = false;
    Millis elapsed = 0;
    std::uint64_t resent = 0;
    std::uint64_t damaged = 0;  // data frames the forward line dropped or damaged
    std::size_t final_chunk = 0, smallest_chunk = kMaxChunk;
    std::uint32_t widest_window = 0;
    double efficiency = 0;
    std::uint64_t line_bytes = 0;  // everything the sender put on its line
};

// Moves one stream of data from a sender to a receiver over two simulated lines, one
// millisecond at a time, for at most limit milliseconds. New frames are made while less than
// queue_bytes wait for the line, as a sender in front of a port buffer does. probe: the sender's
// timer asks by PROBE.
Outcome Transfer(const Bytes& data, const Faults& faults, double bytes_per_ms = 11.52,
                 Millis limit = 600'000, std::uint32_t seed = 1, double queue_bytes = 4096,
                 bool compress = false, bool probe = false) {
    std::mt19937 rng(seed);
    Line forward(bytes_per_ms, rng), backward(bytes_per_ms, rng);
    StreamConfig config;
    config.compress = compress;
    config.probe = probe;
    StreamSender sender(0x21, data.size(), config);
    StreamReceiver receiver(0x21, data.size());
    Outcome out;
    std::uint64_t offset = 0;
    std::uint32_t highest_acked_next = 0;
    Millis now = 0;
    for (; now < limit && !(sender.Done() && receiver.Complete()); ++now) {
        const auto send = [&](const Frame& f) {
            if (!forward.Send(f, now, faults, faults.drop_data)) ++out.damaged;
        };
        while (auto f = sender.Resend(now)) send(*f);
        while (forward.Backlog(now) < queue_bytes) {
            const auto n = sender.NextFrameBytes();
            if (!n) break;
            out.smallest_chunk = std::min(out.smallest_chunk, sender.ChunkSize());
            const Frame f = sender.SendNext({data.data() + offset, *n}, now);
            offset += *n;
            out.widest_window = std::max(out.widest_window, f.seq - highest_acked_next);
            send(f);
        }
        const bool stalled = faults.stall_every > 0 && now >= faults.first_stall &&
                             (now - faults.first_stall) % faults.stall_every < faults.stall_ms;
        if (!stalled) {
            for (const Frame& f : forward.Arrived(now))
                if (auto ack = f.type == RequestCode(MessageType::kProbe) ? receiver.OnProbe(f)
                                                                          : receiver.OnFrame(f))
                    backward.Send(*ack, now, faults, faults.drop_ack);
            while (auto chunk = receiver.TakeData())
                out.received.insert(out.received.end(), chunk->begin(), chunk->end());
        }
        for (const Frame& f : backward.Arrived(now)) {
            if (auto ack = ParseAck(f)) {
                highest_acked_next = std::max(highest_acked_next, ack->next);
                sender.OnAck(*ack, now);
            }
        }
    }
    out.done = sender.Done();
    out.complete = receiver.Complete();
    out.failed = receiver.Failed();
    out.elapsed = now;
    out.resent = sender.Resent();
    out.final_chunk = sender.ChunkSize();
    out.line_bytes = forward.SentBytes();
    out.efficiency = static_cast<double>(data.size()) / (static_cast<double>(now) * bytes_per_ms);
    return out;
}

Bytes RandomData(std::size_t size, std::uint32_t seed = 3) {
    std::mt19937 rng(seed);
    Bytes data(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    return data;
}

TEST(StreamTest, ACleanLineCarriesTheDataWithoutResendingOrStalling) {
    const Bytes data = RandomData(1 << 20);
    const Outcome out = Transfer(data, {});
    ASSERT_TRUE(out.done && out.complete);
    EXPECT_EQ(out.received, data);
    EXPECT_EQ(out.resent, 0u);
    EXPECT_EQ(out.final_chunk, kMaxChunk);
    // Simulated time, not the wall clock: framing and waiting for acknowledgements together
    // cost less than 2% of the line.
    std::printf("clean line efficiency %.4f\n", out.efficiency);
    EXPECT_GT(out.efficiency, 0.98);
}

TEST(StreamTest, DamagedLostDuplicatedAndReorderedFramesStillGiveExactData) {
    const Faults cases[] = {
        {"data frames lost", 0.05, 0, 0, 0, 0}, {"acknowledgements lost", 0, 0.3, 0, 0, 0},
        {"duplicated", 0, 0, 0.1, 0, 0},        {"reordered", 0, 0, 0, 0.1, 0},
        {"bit errors", 0, 0, 0, 0, 2e-4},       {"everything", 0.03, 0.1, 0.03, 0.03, 1e-4},
    };
    const Bytes data = RandomData(300 * 1024);
    for (const bool probe : {false, true})
        for (const auto& faults : cases) {
            const Outcome out = Transfer(data, faults, 11.52, 600'000, 1, 4096, false, probe);
            ASSERT_TRUE(out.done && out.complete) << faults.name << (probe ? ", probing" : "");
            EXPECT_EQ(out.received, data) << faults.name;
            EXPECT_LE(out.widest_window, kWindowFrames) << faults.name;
            std::printf("%-22s %s efficiency %.3f, %llu resent\n", faults.name,
                        probe ? "probing" : "       ", out.efficiency,
                        static_cast<unsigned long long>(out.resent));
        }
}

// Each kind of content, compressed, over a clean line and over one that loses, damages,
// duplicates and reorders frames: byte-exact, and never more on the line than without
// compression. The effective rate is the data moved per byte the line could carry.
TEST(StreamTest, CompressedStreamsOfEveryKindArriveExactAndNeverCostMore) {
    const Faults lines[] = {{}, {"everything", 0.03, 0.1, 0.03, 0.03, 1e-4}};
    for (const auto content : caddis_test::kEveryContent) {
        const Bytes data = caddis_test::MakeContent(content, 256 * 1024);
        for (const auto& faults : lines) {
            SCOPED_TRACE(std::string(caddis_test::ContentName(content)) + ", " + faults.name);
            const Outcome plain = Transfer(data, faults);
            const Outcome packed = Transfer(data, faults, 11.52, 600'000, 1, 4096, true);
            ASSERT_TRUE(packed.done && packed.complete);
            EXPECT_EQ(packed.received, data);
            EXPECT_LE(packed.line_bytes, plain.line_bytes + plain.line_bytes / 100);
            EXPECT_LE(packed.widest_window, kWindowFrames);
            std::printf("%-10s %-10s %.2f x the line (plain %.3f), %llu resent\n",
                        std::string(caddis_test::ContentName(content)).c_str(), faults.name,
                        packed.efficiency, plain.efficiency,
                        static_cast<unsigned long long>(packed.resent));
        }
    }
}

// Scan logs shrink several times over, clean or at a byte error rate of 1e-4, where frames
// stay small on the line: a frame's size on the line, not its data, is what noise costs.
TEST(StreamTest, ScanLogsMoveSeveralTimesFasterThanTheLine) {
    const Bytes data = caddis_test::MakeContent(caddis_test::Content::kScanLog, 512 * 1024);
    const Faults lines[] = {{}, {"byte errors 1e-4", 0, 0, 0, 0, 1e-4}};
    for (const auto& faults : lines) {
        SCOPED_TRACE(faults.name);
        const Outcome out = Transfer(data, faults, 11.52, 600'000, 1, 4096, true);
        ASSERT_TRUE(out.done && out.complete);
        EXPECT_EQ(out.received, data);
        EXPECT_GT(out.efficiency, 3.0);
        if (faults.byte_error > 0) {
            EXPECT_LT(out.smallest_chunk, kMaxChunk / 2);
        }
    }
}

TEST(StreamTest, FrameSizeShrinksOnANoisyLineAndGrowsBackWhenItIsClean) {
    Faults faults{"noisy, then clean"};
    faults.byte_error = 8e-4;  // about a bit error rate of 1e-4
    faults.errors_until = 60'000;
    const Bytes data = RandomData(1200 * 1024);
    const Outcome out = Transfer(data, faults);
    ASSERT_TRUE(out.complete);
    EXPECT_EQ(out.received, data);
    EXPECT_LE(out.smallest_chunk, 512u);
    EXPECT_EQ(out.final_chunk, kMaxChunk);
}

// A frame waits behind a second of queued frames before the line takes it; when one is sent
// again, acknowledgements of its earlier copy must not make everything queued before the new
// copy look lost, or the sender resends far more than the line damages.
TEST(StreamTest, ANoisyLineBehindAnOutputQueueResendsAboutWhatItDamages) {
    const Bytes data = RandomData(512 * 1024);
    for (const double byte_error : {8e-5, 8e-4}) {  // bit error rates of about 1e-5 and 1e-4
        Faults faults{"noisy"};
        faults.byte_error = byte_error;
        faults.stall_every = 2000;
        faults.stall_ms = 300;
        const Outcome out = Transfer(data, faults, 11.52, 600'000, 7, 12 * 1024);
        ASSERT_TRUE(out.done && out.complete) << byte_error;
        EXPECT_EQ(out.received, data) << byte_error;
        std::printf("byte error %g: %llu damaged, %llu resent, efficiency %.3f\n", byte_error,
                    static_cast<unsigned long long>(out.damaged),
                    static_cast<unsigned long long>(out.resent), out.efficiency);
        EXPECT_GT(out.damaged, 0u) << byte_error;
        // Every damaged frame is sent again; a few more go when an acknowledgement is lost.
        EXPECT_LE(out.resent, out.damaged * 3 / 2 + 16) << byte_error;
    }
}

TEST(StreamTest, LosingEveryFrameForAWhileIsRecoveredByTheTimer) {
    Faults faults{"cut"};
    faults.byte_error = 0.5;  // nothing gets through until the line heals
    faults.errors_until = 3'000;
    const Bytes data = RandomData(64 * 1024);
    for (const bool probe : {false, true}) {
        const Outcome out = Transfer(data, faults, 11.52, 600'000, 1, 4096, false, probe);
        ASSERT_TRUE(out.complete) << probe;
        EXPECT_EQ(out.received, data) << probe;
    }
}

// A receiver that stops reading for longer than the timeout (a host its machine did not run)
// holds every frame, unread: a sender that probes sends none again, one that does not sends
// some for nothing.
TEST(StreamTest, AReceiverThatStallsGetsNoFrameAgainFromASenderThatProbes) {
    Faults faults{"stalls"};
    faults.stall_every = 5'000;
    faults.stall_ms = 2'000;
    faults.first_stall = 1'000;  // once frames have got through
    const Bytes data = RandomData(256 * 1024);
    const Outcome plain = Transfer(data, faults);
    const Outcome probing = Transfer(data, faults, 11.52, 600'000, 1, 4096, false, true);
    ASSERT_TRUE(plain.complete && probing.complete);
    EXPECT_EQ(probing.received, data);
    EXPECT_GT(plain.resent, 0u) << "the stalls are too short to show anything";
    EXPECT_EQ(probing.resent, 0u);
    EXPECT_EQ(probing.final_chunk, kMaxChunk) << "a stall counted as a loss";
}

// A stream of `total` frames of one size with the timer asking by PROBE (or not): frame 0 got
// through and was acknowledged, then `count` more went at time 0, of which the receiver gets
// those of `arrive`; none of its acknowledgements comes back.
struct TimedOut {
    Bytes data;
    StreamSender sender;
    StreamReceiver receiver;
    std::vector<Frame> frames;

    TimedOut(std::size_t count, const std::vector<std::size_t>& arrive, bool probe,
             std::size_t total = 0)
        : data(RandomData(std::max(count + 1, total) * kFirstChunk)),
          sender(3, data.size(), Config(probe)),
          receiver(3, data.size()) {
        SendNext(0);
        sender.OnAck(*ParseAck(*receiver.OnFrame(frames[0])), 0);
        for (std::size_t i = 0; i < count; ++i) SendNext(0);
        for (const std::size_t i : arrive) receiver.OnFrame(frames[i]);
    }
    void SendNext(Millis now) {
        frames.push_back(sender.SendNext({data.data() + frames.size() * kFirstChunk, kFirstChunk}, now));
    }
    static StreamConfig Config(bool probe) {
        StreamConfig config{kFirstChunk, kFirstChunk, kMaxInFlight, {}};
        config.probe = probe;
        return config;
    }
    // The numbers of the frames due again now.
    std::vector<std::uint32_t> Due(Millis now) {
        std::vector<std::uint32_t> due;
        while (auto f = sender.Resend(now)) {
            EXPECT_TRUE(IsStreamData(f->type)) << "a PROBE after an answer";
            due.push_back(f->seq);
        }
        return due;
    }
};

TEST(StreamTest, ATimerThatRunsOutAsksAndSendsAgainOnlyWhatTheAnswerMisses) {
    struct Case {
        const char* name;
        std::vector<std::size_t> arrive;  // of frames 1 to 6
        std::vector<std::uint32_t> again;
    } cases[] = {
        {"the receiver holds everything, unread", {1, 2, 3, 4, 5, 6}, {}},
        {"the tail was lost", {1, 2, 3}, {4, 5, 6}},
        {"frames here and there were lost", {2, 4, 5}, {1, 3, 6}},
        {"everything was lost", {}, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        TimedOut t(6, c.arrive, true);
        const Millis at = *t.sender.NextTimer();
        EXPECT_FALSE(t.sender.Resend(at - 1).has_value()) << c.name;
        const auto probe = t.sender.Resend(at);
        ASSERT_TRUE(probe.has_value()) << c.name;
        EXPECT_EQ(probe->type, RequestCode(MessageType::kProbe)) << c.name;
        EXPECT_EQ(probe->tag, 3) << c.name;
        EXPECT_FALSE(t.sender.Resend(at).has_value()) << c.name << ": more than the probe";
        EXPECT_EQ(t.sender.Probes(), 1u) << c.name;

        const auto answer = ParseAck(*t.receiver.OnProbe(*probe));
        ASSERT_TRUE(answer.has_value()) << c.name;
        t.sender.OnAck(*answer, at + 1000);
        EXPECT_EQ(t.Due(at + 1000), c.again) << c.name;
        EXPECT_EQ(t.sender.Resent(), c.again.size()) << c.name;
        EXPECT_EQ(t.sender.Done(), c.again.empty()) << c.name;
    }
}

// Without probes agreed, before any frame got through, and on a line that loses frames, a
// timeout is most likely a loss: the oldest frame goes again at once.
TEST(StreamTest, WithoutProbesOrOnALosingLineTheTimerSendsTheOldestFrameAgain) {
    TimedOut plain(6, {1, 2, 3, 4, 5, 6}, false);
    EXPECT_EQ(plain.Due(*plain.sender.NextTimer()), std::vector<std::uint32_t>{1});

    StreamSender first(3, 4 * kFirstChunk, TimedOut::Config(true));
    const Bytes data = RandomData(4 * kFirstChunk);
    first.SendNext({data.data(), kFirstChunk}, 0);
    const auto again = first.Resend(*first.NextTimer());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->type, RequestCode(MessageType::kData));

    TimedOut losing(6, {2, 3}, true);
    losing.sender.OnAck(losing.receiver.CurrentAck(), 10);  // frame 1 was lost
    EXPECT_EQ(losing.Due(10), std::vector<std::uint32_t>{1});
    EXPECT_EQ(losing.Due(*losing.sender.NextTimer()), std::vector<std::uint32_t>{1});
    EXPECT_EQ(plain.sender.Probes() + first.Probes() + losing.sender.Probes(), 0u);
}

// A false timeout undone: the answer's long wait neither counts a loss nor lengthens the
// timeout, and the backed-off timeout goes with it.
TEST(StreamTest, AReceiverThatStalledLeavesTheTimeoutAndFrameSizeAsTheyWere) {
    TimedOut t(6, {1, 2}, true, 8);
    t.sender.OnAck(t.receiver.CurrentAck(), 10);
    const Millis timeout = *t.sender.NextTimer() - 10;
    const std::size_t chunk = t.sender.ChunkSize();
    for (std::size_t i = 3; i <= 6; ++i) t.receiver.OnFrame(t.frames[i]);

    const Millis at = 10 + timeout;
    const auto probe = t.sender.Resend(at);
    ASSERT_TRUE(probe.has_value());
    EXPECT_GT(*t.sender.NextTimer() - at, timeout) << "the timeout backs off while it asks";
    const Millis answered = at + 1000;  // the receiver reads again a second later
    t.sender.OnAck(*ParseAck(*t.receiver.OnProbe(*probe)), answered);
    EXPECT_FALSE(t.sender.Resend(answered).has_value());
    EXPECT_EQ(t.sender.Resent(), 0u);
    EXPECT_EQ(t.sender.ChunkSize(), chunk);
    // The next frame times out as soon as the frames before the stall did.
    t.SendNext(answered);
    EXPECT_EQ(*t.sender.NextTimer() - answered, timeout);
}

TEST(StreamTest, AnEmptyStreamIsOneEndFrame) {
    StreamSender sender(1, 0);
    ASSERT_EQ(sender.NextFrameBytes(), std::optional<std::size_t>(0));
    const Frame end = sender.SendNext({}, 0);
    EXPECT_EQ(end.type, RequestCode(MessageType::kDataEnd));
    EXPECT_EQ(end.payload, (Bytes{0, 0, 0, 0}));
    EXPECT_FALSE(sender.NextFrameBytes().has_value());

    StreamReceiver receiver(1, 0);
    const auto ack = receiver.OnFrame(end);
    ASSERT_TRUE(ack.has_value());
    EXPECT_TRUE(receiver.Complete());
    sender.OnAck(*ParseAck(*ack), 1);
    EXPECT_TRUE(sender.Done());
}

TEST(StreamTest, AProbeIsAnsweredWithTheAcknowledgementAndTheProbesNumber) {
    TimedOut t(4, {2}, true);
    const Frame probe{RequestCode(MessageType::kProbe), 3, 7, {}};
    const auto answer = t.receiver.OnProbe(probe);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->type, RequestCode(MessageType::kAck));
    EXPECT_EQ(answer->payload.size(), kAckBitmapSize + 2 + 4);
    const auto ack = ParseAck(*answer);
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ(ack->next, 1u);
    EXPECT_TRUE(ack->Holds(2));
    EXPECT_EQ(ack->piece, 0u);
    EXPECT_EQ(ack->answers, std::optional<std::uint32_t>(7));
    // An ordinary acknowledgement is as it was; a probe of another stream gets no answer.
    EXPECT_EQ(MakeAckFrame(3, t.receiver.CurrentAck()).payload.size(), kAckBitmapSize);
    EXPECT_FALSE(ParseAck(MakeAckFrame(3, t.receiver.CurrentAck()))->answers.has_value());
    EXPECT_FALSE(t.receiver.OnProbe({RequestCode(MessageType::kProbe), 4, 7, {}}).has_value());
}

TEST(StreamTest, AcksCarryTheFirstMissingFrameAndABitmapOfTheRest) {
    StreamSender sender(4, 3 * kMaxChunk);
    const Bytes data = RandomData(3 * kMaxChunk);
    std::vector<Frame> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(sender.SendNext({data.data() + i * kMaxChunk, kMaxChunk}, 0));
    EXPECT_EQ(frames[2].type, RequestCode(MessageType::kDataEnd));

    StreamReceiver receiver(4, data.size());
    const auto ack = ParseAck(*receiver.OnFrame(frames[2]));
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ(ack->next, 0u);
    EXPECT_FALSE(ack->Holds(1));
    EXPECT_TRUE(ack->Holds(2));
    EXPECT_FALSE(receiver.TakeData().has_value());

    // Frame 2 acknowledged ahead of 0 and 1: both went out before it, so both are resent.
    sender.OnAck(*ack, 10);
    const auto first = sender.Resend(10);
    const auto second = sender.Resend(10);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->seq, 0u);
    EXPECT_EQ(second->seq, 1u);
    EXPECT_FALSE(sender.Resend(10).has_value());
}

TEST(StreamTest, TheReceiverRefusesWhatDoesNotBelongToItsStream) {
    StreamReceiver receiver(9, 100);
    EXPECT_FALSE(receiver.OnFrame({RequestCode(MessageType::kData), 8, 0, {1}}).has_value());
    EXPECT_FALSE(receiver.OnFrame({RequestCode(MessageType::kAck), 9, 0, {1}}).has_value());
    EXPECT_FALSE(receiver.OnFrame({RequestCode(MessageType::kData), 9, 0, {}}).has_value());
    EXPECT_FALSE(receiver.OnFrame({RequestCode(MessageType::kDataEnd), 9, 0, {1, 2}}).has_value());
    // Far beyond the window: acknowledged but not kept.
    const auto ack = receiver.OnFrame({RequestCode(MessageType::kData), 9, 100000, {1}});
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ(ParseAck(*ack)->next, 0u);
    EXPECT_EQ(ParseAck(*ack)->held, (std::array<std::uint8_t, kAckBitmapSize>{}));
    EXPECT_FALSE(receiver.Failed());
}

TEST(StreamTest, AWrongStreamCheckOrTooMuchDataFailsTheStream) {
    const Bytes data = {1, 2, 3};
    {
        StreamSender sender(2, data.size());
        Frame end = sender.SendNext(data, 0);
        end.payload[0] ^= 1;  // the stream check, not the frame check
        StreamReceiver receiver(2, data.size());
        receiver.OnFrame(end);
        EXPECT_TRUE(receiver.Failed());
        EXPECT_FALSE(receiver.Complete());
    }
    {
        StreamReceiver receiver(2, 2);
        StreamSender sender(2, data.size());
        receiver.OnFrame(sender.SendNext(data, 0));
        EXPECT_TRUE(receiver.Failed());
    }
    {
        // A frame numbered after the end.
        StreamReceiver receiver(2, 100);
        receiver.OnFrame({RequestCode(MessageType::kDataEnd), 2, 1, {0, 0, 0, 0}});
        receiver.OnFrame({RequestCode(MessageType::kData), 2, 5, {1}});
        EXPECT_TRUE(receiver.Failed());
    }
}

// What a sender puts out before any acknowledgement comes: frames and bytes.
std::pair<std::size_t, std::size_t> SentUnacknowledged(StreamSender& sender, const Bytes& data) {
    std::size_t offset = 0, frames = 0, bytes = 0;
    while (auto n = sender.NextFrameBytes()) {
        bytes += sender.SendNext({data.data() + offset, *n}, 0).payload.size() + kFrameOverhead;
        offset += *n;
        ++frames;
    }
    return {frames, bytes};
}

TEST(StreamTest, TheSenderKeepsWithinItsWindowAndInFlightBound) {
    const Bytes data = RandomData(2 << 20);
    // Frames of one size from the start: the in-flight bound is all that holds them.
    StreamSender sender(1, data.size(), {kFirstChunk, kFirstChunk, kMaxInFlight, {}});
    const auto [frames, bytes] = SentUnacknowledged(sender, data);
    EXPECT_LE(bytes, kMaxInFlight);
    EXPECT_GE(bytes + kFirstChunk + kFrameOverhead, kMaxInFlight);
    EXPECT_LT(frames, kWindowFrames);
}

// Frames that may still grow go a few at a time: on a slow line, where they start small, a
// window of them would spend seconds on headers before the first acknowledgement.
TEST(StreamTest, GrowingFramesGoAFewAheadOfTheirAcknowledgements) {
    const Bytes data = RandomData(64 * 1024);
    for (const unsigned baud : {2400u, 9600u, 115200u}) {
        const LineTiming line(baud);
        StreamSender sender(1, data.size(), StreamConfigFor(line, kMaxChunk));
        const auto [frames, bytes] = SentUnacknowledged(sender, data);
        EXPECT_EQ(frames, 4u) << baud;
        EXPECT_EQ(bytes, 4 * (std::min(kFirstChunk, line.FirstChunk()) + kFrameOverhead)) << baud;
    }
}

// How the link codes its frames decides what losses tell the sender: a stronger code, or marks
// newly on, leaves the losses to the weaker one; with marks (which repair slips, so a longer
// frame loses no more) losses no longer shrink frames, nor a frame's later rounds of pieces.
TEST(StreamTest, TheLinksCodingDecidesWhatLossesSayAboutFrameSize) {
    struct Coding {
        std::size_t parity;
        bool marked;
    };
    struct Case {
        const char* name;
        Coding before, after;  // while the frames went, and once they were found lost
        bool frames_shrink, pieces_shrink;
    } cases[] = {
        {"plain", {0, false}, {0, false}, true, true},
        {"coded once the losses came", {0, false}, {8, false}, false, true},
        {"the same code throughout", {8, false}, {8, false}, true, true},
        {"a weaker code once the losses came", {16, false}, {8, false}, true, true},
        {"marks once the losses came", {8, false}, {8, true}, false, false},
        {"marked throughout", {8, true}, {8, true}, false, false},
    };
    const Bytes data = RandomData(64 * 1024);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamConfig config = StreamConfigFor(LineTiming(115200), kMaxChunk);
        config.pieces = true;
        StreamSender sender(1, data.size(), config);
        sender.LineCoding(c.before.parity, c.before.marked);
        const std::size_t first_size = sender.ChunkSize();
        ASSERT_EQ(SentUnacknowledged(sender, data).first, 4u);
        Ack ack;  // frames 0 to 2 missing, 3 in: the first three were lost
        ack.held[0] = 1u << 2;
        sender.OnAck(ack, 10);
        EXPECT_EQ(sender.FramesLost(), 3u);
        sender.LineCoding(c.after.parity, c.after.marked);
        EXPECT_EQ(sender.ChunkSize() < first_size, c.frames_shrink) << sender.ChunkSize();

        const auto piece_of = [](const Frame& f) { return f.payload.size() - kPieceHeader; };
        std::optional<std::size_t> first_round;
        while (auto copy = sender.Resend(10))
            if (!first_round) first_round = piece_of(*copy);
        ASSERT_TRUE(first_round);
        const auto second_round = sender.Resend(1'000'000);  // nothing came: frame 0 again
        ASSERT_TRUE(second_round);
        EXPECT_EQ(second_round->seq, 0u);
        EXPECT_EQ(piece_of(*second_round) < *first_round, c.pieces_shrink)
            << piece_of(*second_round) << " after " << *first_round;
    }
}

}  // namespace
