#include "linkrt/progress_meter.h"

#include <algorithm>

namespace linkrt {
namespace {

constexpr proto::Millis kReportEvery = 200;
constexpr proto::Millis kRateWindow = 2000;
constexpr proto::Millis kSampleEvery = 50;
// A rate over less time than this says more about the line's bursts than about the call.
constexpr proto::Millis kShortestRateSpan = 250;

}  // namespace

ProgressMeter::ProgressMeter(ProgressFn tell, std::size_t file_count, std::uint64_t known_total)
    : tell_(std::move(tell)) {
    state_.file_count = file_count;
    state_.bytes_total = known_total;
}

bool ProgressMeter::StartFile(std::size_t index, std::string name,
                              std::optional<std::uint64_t> size, proto::Millis now) {
    state_.file_index = index;
    state_.file = std::move(name);
    state_.file_bytes_done = 0;
    state_.file_bytes_total = size.value_or(0);
    size_known_ = size_given_ = size.has_value();
    held_ = 0;
    return Update(0, now, true);
}

void ProgressMeter::Announced(std::uint64_t size) {
    if (size_known_) return;
    size_known_ = true;
    state_.file_bytes_total = held_ + size;
    state_.bytes_total += held_ + size;
}

void ProgressMeter::Continues(std::uint64_t held) {
    held_ = held;
    // The rate counts what moves now, not what an earlier transfer moved.
    for (auto& sample : samples_) sample.second += held;
}

bool ProgressMeter::StartOver(proto::Millis now) {
    if (size_known_ && !size_given_) {
        state_.bytes_total -= state_.file_bytes_total;
        state_.file_bytes_total = 0;
        size_known_ = false;
    }
    held_ = 0;
    state_.file_bytes_done = 0;
    samples_.clear();  // the rate starts afresh, as counts fall back
    return Update(0, now, true);
}

bool ProgressMeter::Update(std::uint64_t done, proto::Millis now, bool now_due) {
    done += held_;
    // Counts only grow: a stream that announced less than it carries is failing anyway.
    done = std::min(std::max(done, state_.file_bytes_done), state_.file_bytes_total);
    state_.file_bytes_done = done;
    state_.bytes_done = done_before_ + done;
    if (samples_.empty() || now - samples_.back().first >= kSampleEvery)
        samples_.emplace_back(now, state_.bytes_done);
    while (samples_.size() > 2 && now - samples_[1].first >= kRateWindow) samples_.pop_front();
    const proto::Millis span = now - samples_.front().first;
    if (span >= kShortestRateSpan)
        state_.bytes_per_second = static_cast<double>(state_.bytes_done - samples_.front().second) *
                                  1000.0 / static_cast<double>(span);
    if (!now_due && told_ && now - *told_ < kReportEvery) return true;
    return Tell(now);
}

bool ProgressMeter::FinishFile(proto::Millis now) {
    const bool go_on = Update(state_.file_bytes_total - held_, now, true);
    done_before_ += state_.file_bytes_total;
    return go_on;
}

bool ProgressMeter::Tell(proto::Millis now) {
    told_ = now;
    return !tell_ || tell_(state_);
}

}  // namespace linkrt
