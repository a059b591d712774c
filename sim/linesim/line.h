// The line itself: forwards bytes between two pseudo-terminal masters, each direction on its own
// clock, through its faults.
//
// Principles of operation: a byte read from one end enters that direction's wire, where the pacer
// holds it for its 10 bit times after the bytes before it; when it is through, the cut, the drop
// and the bit-error streams decide its fate, and what is left waits to be written to the other
// end; toward end A (the host's, in the tests and benchmarks) a USB serial adapter may hold them a
// while longer (usb_adapter.h). Each direction holds at most `capacity` bytes: when the far end
// stops reading, the line stops reading the near end (backpressure), so nothing grows without
// bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/linesim/fault_log.h"
#include "sim/linesim/faults.h"
#include "sim/linesim/pacer.h"
#include "sim/linesim/usb_adapter.h"

namespace linesim {

struct LineOptions {
    std::uint32_t baud = 0;  // 0: unpaced
    FaultSettings faults;
    std::optional<Cut> cut;
    // A USB serial adapter in front of end A: 0 latency, none (usb_adapter.h).
    std::chrono::microseconds adapter_latency{0};
    std::size_t adapter_packet = 62;
};

// Bytes a direction may hold: about 50 ms of line time, within [256 B, 64 KiB] (64 KiB unpaced).
std::size_t CapacityFor(std::uint32_t baud);

class Line {
public:
    Line(int fd_a, int fd_b, const LineOptions& options, FaultLog& log);

    // Forwards until SIGINT, SIGTERM or SIGHUP arrives on `signal_fd` (a signalfd); SIGUSR1 ends a
    // cut, SIGUSR2 starts one for good at once (in place of one still to come). Returns the
    // signal that stopped it.
    int Run(int signal_fd);

    Totals totals(Direction d) const;

private:
    // A byte buffer consumed from the front.
    class ByteQueue {
    public:
        std::size_t size() const { return bytes_.size() - head_; }
        const std::uint8_t* data() const { return bytes_.data() + head_; }
        void Append(const std::uint8_t* p, std::size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
        void Push(std::uint8_t b) { bytes_.push_back(b); }
        void Consume(std::size_t n);

    private:
        std::vector<std::uint8_t> bytes_;
        std::size_t head_ = 0;
    };

    struct Way {
        Way(Direction d, int from_fd, int to_fd, const LineOptions& options)
            : dir(d), from(from_fd), to(to_fd), pacer(options.baud), noise(options.faults, d) {
            if (d == Direction::kBtoA && options.adapter_latency.count() > 0)
                adapter.emplace(options.adapter_latency, options.adapter_packet);
        }
        Direction dir;
        int from;
        int to;
        Pacer pacer;
        NoisyWire noise;
        std::optional<UsbAdapter> adapter;
        ByteQueue wire;  // read, still crossing the line
        ByteQueue held;  // through, held by the adapter
        ByteQueue out;   // through, waiting for the far end to take them
        Totals totals;
    };

    // A master that reported a hangup or an error is left alone for a moment instead of polled in
    // a busy loop; the program on its slave may be reopening its port.
    struct End {
        int fd;
        Clock::time_point resting_until{};
    };

    void Arrive(Way& way, Clock::time_point now);  // bytes through the wire meet their faults
    void Release(Way& way, Clock::time_point now);  // the adapter lets bytes go on
    void UpdateCut(Clock::time_point now);
    void CutNow(Clock::time_point now);
    void EndCut(const char* why);
    void Receive(Way& way, Clock::time_point now);
    void Deliver(Way& way, Clock::time_point now);
    End& EndOf(int fd) { return ends_[0].fd == fd ? ends_[0] : ends_[1]; }
    void Rest(int fd, Clock::time_point now);
    std::size_t Room(const Way& way) const;
    std::uint64_t Carried() const { return ways_[0].totals.carried + ways_[1].totals.carried; }

    std::size_t capacity_;
    std::optional<Cut> cut_;
    FaultLog& log_;
    End ends_[2];
    Way ways_[2];
};

}  // namespace linesim
