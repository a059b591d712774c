// A USB serial adapter in front of a port: what comes off the wire waits in the adapter and
// reaches the program in USB packets. A full packet goes at once; one not yet full goes once its
// first byte has waited the adapter's latency timer. An FTDI chip sends 62 data bytes a packet
// (a 64-byte packet less two status bytes) and times out after 16 ms by default; a CDC-ACM
// device sends 64 and waits about 1 ms. The same adapter as the modelled line's
// (tests/support/virtual_line), here on linesim's clock.
#pragma once

#include <chrono>
#include <cstddef>

#include "sim/linesim/pacer.h"

namespace linesim {

class UsbAdapter {
public:
    // latency 0: no adapter, every byte goes on as it arrives. packet must be at least 1.
    UsbAdapter(std::chrono::microseconds latency, std::size_t packet);

    // n more bytes come off the wire at `now`.
    void Arrive(Clock::time_point now, std::size_t n);

    // How many of the bytes held have gone on to the program by `now`, in arrival order.
    std::size_t Take(Clock::time_point now);

    // When the packet not yet full goes; Clock::time_point::max() when there is none.
    Clock::time_point NextDue() const;

    std::size_t held() const { return ready_ + partial_; }

private:
    std::chrono::microseconds latency_;
    std::size_t packet_;
    std::size_t ready_ = 0;    // bytes in full packets (or timed out), not yet taken
    std::size_t partial_ = 0;  // bytes of the packet not yet full
    Clock::time_point since_{};  // when the first of those arrived
};

}  // namespace linesim
