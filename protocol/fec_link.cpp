#include "protocol/fec_link.h"

#include "protocol/coded_frame.h"
#include "protocol/messages.h"
#include "protocol/stream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace proto {
namespace {

// The chance that more than k of a codeword's bytes are bad when mean of them are on average
// (Poisson): one less the chance of k or fewer, which holds for a mean far above k too.
double MoreThan(std::size_t k, double mean) {
    double term = std::exp(-mean), at_most_k = 0;
    for (std::size_t i = 0; i <= k; ++i) {
        at_most_k += term;
        term *= mean / static_cast<double>(i + 1);
    }
    return std::max(0.0, 1.0 - at_most_k);
}

template <class T>
T Saturated(std::uint64_t v) {
    return static_cast<T>(std::min<std::uint64_t>(v, static_cast<T>(~T{0})));
}

bool IsAck(const Frame& frame) { return frame.type == RequestCode(MessageType::kAck); }

}  // namespace

void FecStrength::Observe(const FecReport& report) {
    if (report.bytes == 0 && report.failed == 0) return;
    // A frame beyond repair had more bad bytes in a codeword than the code repairs; but one
    // lost while spaced marks are on, in a report of frames that did get through, is a slip
    // the marks did not survive (a mark or a header hit), not noise: on the UART model at
    // 1e-4, marked frames were lost about 9 times in 10^6 bytes at 8 parity bytes and as often
    // at 16, and counted as noise those losses held the link at 16 for seconds. A report of
    // nothing but lost frames still counts: a line that spoils every frame needs a stronger code.
    const bool slipped = spaced_ && parity_ && report.bytes > 0;
    const double failed_errors =
        slipped ? 0 : static_cast<double>(report.failed) * static_cast<double>(parity_ / 2 + 1);
    const double keep = kMemoryBytes / (kMemoryBytes + report.bytes);
    const double keep_marks = kMarksMemoryBytes / (kMarksMemoryBytes + report.bytes);
    lost_coded_ = lost_coded_ * keep_marks + (parity_ ? report.failed : 0);
    slips_ = slips_ * keep_marks + report.slips;
    slip_bytes_ = slip_bytes_ * keep_marks + report.bytes;
    errors_ = errors_ * keep + report.repaired + failed_errors;
    bytes_ = bytes_ * keep + report.bytes;
    const bool lost = lost_coded_ >= (spaced_ || marks_ == Marks::kSpaced ? kMarksWhileLost
                                                                          : kSpacedMarksFromLost);
    const bool slipping = SlipRate() >= kSpacedMarksFromSlips / (spaced_ ? 2 : 1);
    spaced_ = marks_ != Marks::kNone && (lost || (marks_ == Marks::kSpacedOrAtEnd && slipping));

    const double rate = ByteErrorRate();
    if (rate < (parity_ ? kPlainBelow / 2 : kPlainBelow)) {
        parity_ = 0;
        return;
    }
    // Half as many bad bytes again as measured: the estimate lags a line getting worse.
    const double mean = 1.5 * rate * 255;
    parity_ = kLevels.back();
    for (const std::size_t p : kLevels)
        if (p && MoreThan(p / 2, mean) < kCodewordLoss) {
            parity_ = p;
            break;
        }
}

double FecStrength::ByteErrorRate() const { return errors_ / std::max(bytes_, 1024.0); }
double FecStrength::SlipRate() const { return slips_ / std::max(slip_bytes_, kMemoryBytes); }

std::optional<FecReport> TakeFecReport(Frame& ack, bool slips) {
    // The report is the payload's last bytes, after whatever else the ACK carries.
    const std::size_t size = ack.payload.size();
    const std::size_t report_size = slips ? kFecReportWithSlipsSize : kFecReportSize;
    if (size < kAckBitmapSize + report_size) return std::nullopt;
    const std::uint8_t* r = ack.payload.data() + size - report_size;
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(r[at] | r[at + 1] << 8); };
    FecReport report;
    report.bytes = static_cast<std::uint32_t>(u16(0)) | static_cast<std::uint32_t>(u16(2)) << 16;
    report.repaired = u16(4);
    report.failed = u16(6);
    if (slips) report.slips = u16(8);
    ack.payload.resize(size - report_size);
    return report;
}

void PutFecReport(const FecReport& report, Frame& ack, bool slips) {
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) ack.payload.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(report.bytes, 4);
    put(report.repaired, 2);
    put(report.failed, 2);
    if (slips) put(report.slips, 2);
}

Marks MarksAgreed(std::uint32_t capabilities) {
    if (!(capabilities & kCapFecMarks)) return Marks::kNone;
    return capabilities & kCapSlipSearch ? Marks::kSpacedOrAtEnd : Marks::kSpaced;
}

void FecLink::Agree(bool on, Marks marks) {
    on_ = on;
    peer_reported_ = false;
    decoder_.TakeCoded(on);
    strength_ = FecStrength(on ? marks : Marks::kNone);
    report_slips_ = on && marks == Marks::kSpacedOrAtEnd;
    reported_slips_ = decoder_.Realigned();
    reported_bytes_ = decoder_.GoodBytes();
    reported_repaired_ = NoiseRepaired();
    reported_failed_ = decoder_.BadFrames();
    traced_repaired_ = decoder_.RepairedBytes();
    traced_realigned_ = decoder_.Realigned();
}

std::uint64_t FecLink::NoiseRepaired() const { return decoder_.RepairedBytes() - decoder_.ErasedBytes(); }

FecReport FecLink::TakeReport() {
    FecReport report;
    report.bytes = Saturated<std::uint32_t>(decoder_.GoodBytes() - reported_bytes_);
    report.repaired = Saturated<std::uint16_t>(NoiseRepaired() - reported_repaired_);
    report.failed = Saturated<std::uint16_t>(decoder_.BadFrames() - reported_failed_);
    if (report_slips_) report.slips = Saturated<std::uint16_t>(decoder_.Realigned() - reported_slips_);
    reported_slips_ = decoder_.Realigned();
    reported_bytes_ = decoder_.GoodBytes();
    reported_repaired_ = NoiseRepaired();
    reported_failed_ = decoder_.BadFrames();
    return report;
}

void FecLink::Append(const Frame& frame, std::vector<std::uint8_t>& out) {
    if (!on_) return AppendFrame(frame, out);
    if (IsAck(frame) && frame.payload.size() == kAckBitmapSize) {
        Frame ack = frame;
        const FecReport report = TakeReport();
        PutFecReport(report, ack, report_slips_);
        // What this end receives tells of the line too: its own frames (ACKs among them)
        // follow it as well as the peer's reports.
        Observe(report, "own");
        return AppendAtStrength(ack, out);
    }
    AppendAtStrength(frame, out);
}

void FecLink::AppendAtStrength(const Frame& frame, std::vector<std::uint8_t>& out) const {
    const std::size_t parity = Parity();
    return parity ? AppendCodedFrame(frame, parity, out, MarkSpacing()) : AppendFrame(frame, out);
}

void FecLink::Received(Frame& frame) {
    if (!on_) return;
    if (trace_ && decoder_.RepairedBytes() != traced_repaired_) {
        const std::uint64_t realigned = decoder_.Realigned() - traced_realigned_;
        trace_("fec: repaired " + std::to_string(decoder_.RepairedBytes() - traced_repaired_) +
               " bytes" +
               (realigned ? ", in step again at " + std::to_string(realigned) + " marks out of place"
                          : std::string()));
        traced_repaired_ = decoder_.RepairedBytes();
        traced_realigned_ = decoder_.Realigned();
    }
    if (!IsAck(frame)) return;
    if (const auto report = TakeFecReport(frame, report_slips_)) {
        peer_reported_ = true;
        Observe(*report, "peer");
    }
}

void FecLink::SentFramesLost(std::uint64_t frames) {
    if (on_ && frames && !peer_reported_) Observe({0, 0, Saturated<std::uint16_t>(frames)}, "lost frames");
}

void FecLink::Observe(const FecReport& report, const char* whose) {
    const std::size_t before = Parity(), spacing_before = MarkSpacing();
    strength_.Observe(report);
    if (trace_ && (Parity() != before || MarkSpacing() != spacing_before)) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.1e", strength_.ByteErrorRate());
        const std::size_t spacing = MarkSpacing();
        trace_("fec: strength " + std::to_string(Parity()) + " parity bytes a codeword" +
               (spacing ? ", a mark every " + std::to_string(spacing) + " bytes" : std::string()) +
               " (" + whose +
               " report: " + std::to_string(report.repaired) + " of " +
               std::to_string(report.bytes) + " bytes repaired, " +
               std::to_string(report.failed) + " frames lost; byte error rate " + rate + ")");
    }
}

}  // namespace proto
