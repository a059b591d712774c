// A serial line on a virtual clock between the library and the emulator's request handling
// (pdc::Server), as a real port behaves: each end's port takes bytes into a transmit buffer of a
// fixed size (4 KiB, like a UART's driver, by default), which empties onto the wire at the line
// rate, one byte every 10 bit times; what arrives waits at the other end until it is read.
//
// Noise follows one of linesim's error models (sim/linesim/faults.h): flips of the data bits as
// they are, or flips of all ten bits of a character read by a UART (framing errors as NUL,
// slips). A USB serial adapter at the host's end may hold what it receives for its latency timer.
//
// Time passes only while the library waits on the line: the wire, the device and its timers
// then run up to the moment the wait ends, so a transfer at 300 baud takes milliseconds of test
// time and every figure is the same on every run. The device's commands still run on their
// own thread, so a command's BUSY may come a few virtual milliseconds earlier or later.
#pragma once

#include "linkrt/transport.h"
#include "pdc/server.h"
#include "sim/linesim/faults.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace caddis_test {

class VirtualLine {
public:
    using Clock = linkrt::Clock;

    struct Options {
        unsigned baud = 115200;
        std::size_t transmit_buffer = 4096;  // each end's port
        double bit_error_rate = 0;           // each bit on the wire flips with this chance
        std::uint32_t seed = 1;              // of the flips
        linesim::ErrorModel error_model = linesim::ErrorModel::kDataBits;
        // A USB serial adapter in front of the host: what it receives reaches the host in packets
        // of receive_packet bytes, and a packet not yet full goes once its first byte has waited
        // receive_latency. 0: no adapter, bytes reach the host as they come off the wire.
        // An FTDI chip: 62 bytes (a 64-byte USB packet less its two status bytes) and its latency
        // timer, 16 ms by default; a CDC-ACM device: 64 bytes and about 1 ms.
        std::chrono::microseconds receive_latency{0};
        std::size_t receive_packet = 62;
        // Bits flip only once this many bytes have gone onto the wire (both ways together): a
        // line that turns noisy in the middle of a transfer, when a motor starts.
        std::uint64_t errors_after = 0;
        // A late PC: the host's program, on a loaded machine, neither reads nor writes for
        // host_stall at moments apart by host_stall_every on average (drawn from the seed);
        // its port still sends what it holds and keeps what arrives. 0: never.
        std::chrono::milliseconds host_stall{0};
        std::chrono::milliseconds host_stall_every{1000};
    };

    VirtualLine(pdc::Server& device, Options options);
    ~VirtualLine();
    VirtualLine(const VirtualLine&) = delete;
    VirtualLine& operator=(const VirtualLine&) = delete;

    // The library's end of the line (for Session::SetOpener); the line must outlive it.
    std::unique_ptr<linkrt::Transport> HostEnd();

    Clock::time_point Now() const { return now_; }
    // Bytes that go onto the wire before until are lost, both ways: a cable pulled out and
    // plugged back in. CutForGood never plugs it back.
    void CutUntil(Clock::time_point until) { cut_until_ = until; }
    void CutForGood() { cut_until_ = Clock::time_point::max(); }
    // The line gets noisier or quieter from now on.
    void SetBitErrorRate(double rate) { options_.bit_error_rate = rate; }
    // Bytes that went onto the wire each way, lost ones included.
    std::uint64_t HostBytesOnWire() const { return to_device_.on_wire; }
    std::uint64_t DeviceBytesOnWire() const { return to_host_.on_wire; }
    std::uint64_t FlippedBits() const { return flipped_; }
    // Times the host stalled.
    std::uint64_t HostStalls() const { return stalls_; }
    // The UART model's reading, each way (zeros on the data-bits model).
    linesim::UartReceiver::Counts DeviceReading() const { return Reading(to_device_); }
    linesim::UartReceiver::Counts HostReading() const { return Reading(to_host_); }

private:
    class HostPort;

    // One direction: a port's transmit buffer and the wire after it.
    struct Direction {
        std::deque<std::uint8_t> transmit;
        std::uint64_t bit_credit = 0;  // bit times the wire has had, in millionths
        std::uint64_t on_wire = 0;
        std::optional<linesim::NoisyWire> uart;  // the noise, on the UART model
    };

    // Runs the wire and the device for one step, not past limit.
    void Step(Clock::time_point limit);
    // Moves what the wire carries in dt from d's buffer; what arrives is returned.
    std::vector<std::uint8_t> Carry(Direction& d, std::chrono::microseconds dt);
    bool Busy() const;
    void Flip(std::vector<std::uint8_t>& bytes);
    // What the far end's UART reads of the bytes carried (all of d's buffer gone: and the rest).
    std::vector<std::uint8_t> ReadByUart(Direction& d, std::span<const std::uint8_t> carried);
    static linesim::UartReceiver::Counts Reading(const Direction& d);
    // The adapter takes what came off the wire, and hands the host the packets due by now.
    void Adapt(const std::vector<std::uint8_t>& arrived);
    std::optional<Clock::time_point> AdapterDue() const;
    // Runs the line through the host's stall, when one is due.
    void StallHost();
    void DrawNextStall();

    pdc::Server& device_;
    Options options_;
    Clock::time_point now_;
    Clock::time_point cut_until_{};
    Direction to_device_, to_host_;
    std::deque<std::uint8_t> host_received_;
    std::deque<std::uint8_t> adapter_;  // received by the host's USB adapter, not yet sent on
    Clock::time_point adapter_since_{};  // when the first byte it holds arrived
    std::vector<std::uint8_t> device_pending_;  // made by the device, not yet in its buffer
    std::mt19937_64 random_;
    std::uint64_t flipped_ = 0;
    std::mt19937_64 stall_random_;  // apart from the flips', so stalls move no bit error
    Clock::time_point next_stall_ = Clock::time_point::max();
    std::uint64_t stalls_ = 0;
};

}  // namespace caddis_test
