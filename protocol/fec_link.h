// Forward error correction on a link that agreed on it (kCapFec): each end codes what it sends
// (coded_frame.h) as strongly as the line needs, and tells the other end in each ACK what it
// repaired and lost of what it received, which is what that end's strength follows.
//
// A clean line reports nothing repaired and nothing lost, so frames stay plain and the line
// carries what it did without the capability; the first losses turn the code on, and repairs
// keep it as strong as the byte error rate they show needs.
#pragma once

#include "protocol/frame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace proto {

// What a receiver took since its last report: bytes of good frames on the line, how many of
// them it repaired, frames it found beyond repair and, where the link agreed on kCapSlipSearch,
// the slips it found in good frames (marks out of place). On the line: u32, u16, u16 and u16
// (saturated), after an ACK's bitmap.
struct FecReport {
    std::uint32_t bytes = 0;
    std::uint16_t repaired = 0;
    std::uint16_t failed = 0;
    std::uint16_t slips = 0;
    bool operator==(const FecReport&) const = default;
};
inline constexpr std::size_t kFecReportSize = 8;
inline constexpr std::size_t kFecReportWithSlipsSize = 10;

// The marks inside coded frames a link agreed on (coded_frame.h): none; marks every
// kMinMarkSpacing bytes once slips cost coded frames (kCapFecMarks); and, with kCapSlipSearch
// too, until then a mark at each coded frame's end, whose receiver finds where a slip fell.
enum class Marks { kNone, kSpaced, kSpacedOrAtEnd };
Marks MarksAgreed(std::uint32_t capabilities);

// The parity bytes a body codeword carries, from the reports of what the line does to frames.
class FecStrength {
public:
    explicit FecStrength(Marks marks = Marks::kNone) : marks_(marks) {}

    // The strengths a sender chooses from: plain frames, then 2 to 16 bad bytes repaired in
    // each codeword of up to 255 bytes.
    static constexpr std::array<std::size_t, 5> kLevels = {0, 4, 8, 16, 32};
    // Plain frames while fewer bytes than this are bad: a 4 KiB frame is then lost less often
    // than the weakest code costs (4 bytes in 255). Coded frames go plain again below half of
    // it, so that the strength does not flap on the boundary.
    static constexpr double kPlainBelow = 4e-6;
    // A codeword is coded so that it is beyond repair less often than this.
    static constexpr double kCodewordLoss = 1e-4;
    // Reports weigh as much as the last this many bytes of them.
    static constexpr double kMemoryBytes = 64 * 1024;

    void Observe(const FecReport& report);
    // Marks inside coded frames, where the link agreed on them: at the strength chosen a
    // codeword is beyond repair about once in 10^4, so lost coded frames mostly mean a receiver
    // that slipped out of step, which marks survive. A slip costs the code the stretch between
    // two marks as erasures; 4 KiB frames through the UART model's noise (marked_frame_test)
    // came through at 1e-4 as 61% of the line without marks and 92% with one every 32 bytes
    // (p = 8), at 1e-3 as 0.4% and 79% (p = 32). Where the receiver finds slips, coded frames
    // carry a mark at their end alone until slips are many: one slip a frame costs a byte and
    // the few places it garbled, and at 1e-5 (p = 4) such frames came through as 97.8% of the
    // line, against 94.4% with marks every 32 bytes or none; at 1e-4 two slips in one frame are
    // common enough that they lose frames, 87.6% against 92%, and the spaced marks take over.
    std::size_t MarkSpacing() const {
        if (!parity_ || marks_ == Marks::kNone) return 0;
        if (spaced_) return kMinMarkSpacing;
        return marks_ == Marks::kSpacedOrAtEnd ? kEndMarkOnly : 0;
    }
    // Lost coded frames weigh as much as the last this many bytes; spaced marks stay while they
    // weigh this much (about three memories after the last). Long, because with marks on the
    // slips they repair lose no frame: a shorter memory turned them off between slips a few
    // tens of KiB apart, and the next slip cost a frame again.
    static constexpr double kMarksMemoryBytes = 256 * 1024;
    static constexpr double kMarksWhileLost = 0.05;
    // Where a mark at the end alone finds slips, a coded frame is lost to two slips in it (or
    // one that garbled every codeword); spaced marks pay for their 3% once that happens about
    // once in 128 KiB, or once the reports show slips about once in 32 KiB (two in one 4 KiB
    // frame then cost about what they do), and stay until they show half as many. On the UART
    // model (seeds 1 to 8), from 1 slip in 20 or 25 KiB left 1e-4 about a point lower.
    static constexpr double kSpacedMarksFromLost = 2;
    static constexpr double kSpacedMarksFromSlips = 3e-5;  // a byte
    // The share of bytes that slipped, as the reports show it.
    double SlipRate() const;
    std::size_t Parity() const { return parity_; }
    // The share of bytes the line spoils, as the reports show it.
    double ByteErrorRate() const;

private:
    double errors_ = 0;
    double bytes_ = 0;
    double lost_coded_ = 0;  // frames lost while this end sent coded ones, decaying
    // Slips reported over the bytes of the same reports, both weighing as the marks' memory:
    // slips a few KiB apart come by chance about once a MiB even at 1e-5.
    double slips_ = 0, slip_bytes_ = 0;
    Marks marks_ = Marks::kNone;
    bool spaced_ = false;  // marks every kMinMarkSpacing bytes in use
    std::size_t parity_ = 0;
};

class FecLink {
public:
    using TraceFn = std::function<void(const std::string&)>;

    // decoder: this end's, whose counts the reports carry.
    explicit FecLink(FrameDecoder& decoder) : decoder_(decoder) {}

    // Both ends agreed on coded frames (or, off, a new handshake begins: frames go plain), and
    // on marks inside them.
    void Agree(bool on, Marks marks = Marks::kNone);
    bool Agreed() const { return on_; }
    // Appends frame as it goes on the line: coded at the strength in use, an ACK with this
    // end's report after its bitmap.
    void Append(const Frame& frame, std::vector<std::uint8_t>& out);
    // Takes a frame as decoded: the report an ACK carries is taken off and followed.
    void Received(Frame& frame);
    // Frames this end sent were taken for lost. Until the peer's first report they count as
    // frames beyond repair: on a fresh link whose ACKs are lost as well, the code then need not
    // wait for one to get through.
    void SentFramesLost(std::uint64_t frames);
    // A stream sender (StreamSender, HostCall) and the code tell each other what they know,
    // before frames go: the frames it took for lost since lost_heard (advanced here), and the
    // strength and marks in use (StreamSender::LineCoding).
    template <class Sender>
    void Follow(Sender& sender, std::uint64_t& lost_heard) {
        const std::uint64_t lost = sender.FramesLost();
        SentFramesLost(lost - std::exchange(lost_heard, lost));
        sender.LineCoding(Parity(), MarkSpacing() != 0);
    }
    std::size_t Parity() const { return strength_.Parity(); }
    // The spacing of the marks in the frames it codes (0: none).
    std::size_t MarkSpacing() const { return strength_.MarkSpacing(); }
    // Where a line goes for each change of strength and each read that needed repairs.
    void SetTrace(TraceFn trace) { trace_ = std::move(trace); }

private:
    void Observe(const FecReport& report, const char* whose);
    void AppendAtStrength(const Frame& frame, std::vector<std::uint8_t>& out) const;
    FecReport TakeReport();
    // Bytes repaired that the line's noise spoiled: not those erased after a slip, which the
    // marks, not the strength, are there for.
    std::uint64_t NoiseRepaired() const;

    FrameDecoder& decoder_;
    bool on_ = false;
    bool peer_reported_ = false;
    FecStrength strength_;
    bool report_slips_ = false;
    std::uint64_t reported_bytes_ = 0, reported_repaired_ = 0, reported_failed_ = 0,
                  reported_slips_ = 0;
    std::uint64_t traced_repaired_ = 0, traced_realigned_ = 0;
    TraceFn trace_;
};

// The report at the end of an ACK's payload on a link with coded frames, and the ACK without
// it; nothing when the payload has none. slips: the report carries them (kCapSlipSearch).
std::optional<FecReport> TakeFecReport(Frame& ack, bool slips = false);
void PutFecReport(const FecReport& report, Frame& ack, bool slips = false);

}  // namespace proto
