/*
 * Counts bytes without storing them: Arrive splits them into full packets and a remainder, and
 * Take hands over the full ones, adding the remainder once its latency has passed.
 */
#include "sim/linesim/usb_adapter.h"

namespace linesim {

UsbAdapter::UsbAdapter(std::chrono::microseconds latency, std::size_t packet)
    : latency_(latency), packet_(packet == 0 ? 1 : packet) {}

void UsbAdapter::Arrive(Clock::time_point now, std::size_t n) {
    if (n == 0) return;
    if (latency_.count() == 0) {
        ready_ += n;
        return;
    }
    if (partial_ == 0) since_ = now;
    const std::size_t total = partial_ + n;
    // With packets of 62, 40 bytes waiting and 30 arriving make 70: 62 become ready and 8 stay
    // partial.
    ready_ += total / packet_ * packet_;
    // A packet begun by bytes of this arrival began now.
    if (total >= packet_) since_ = now;
    partial_ = total % packet_;
}

std::size_t UsbAdapter::Take(Clock::time_point now) {
    if (partial_ > 0 && now >= NextDue()) {
        ready_ += partial_;
        partial_ = 0;
    }
    const std::size_t n = ready_;
    ready_ = 0;
    return n;
}

Clock::time_point UsbAdapter::NextDue() const {
    if (partial_ == 0) return Clock::time_point::max();
    return since_ + latency_;
}

}  // namespace linesim
