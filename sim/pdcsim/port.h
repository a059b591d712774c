// The line pdcsim listens on: a pseudo-terminal whose slave path a symlink publishes (for
// tests and the demo), or a real serial port. Either way the emulator sees a byte pipe with
// non-blocking reads and writes that give up at a deadline.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "sim/pty/pty.h"

namespace pdcsim {

class Port {
public:
    // A new pseudo-terminal in raw mode. With a link path, a symlink there names the slave
    // until the port is destroyed. Holds the slave open itself so the line stays up while no
    // library has it open.
    static std::unique_ptr<Port> OpenPty(const std::filesystem::path& link, std::string& error);
    // A serial device at baud (one of the terminal's rates, 110 to 921600), 8 data bits, no
    // parity, 1 stop bit, raw; opened close-on-exec and locked against a second emulator.
    static std::unique_ptr<Port> OpenSerial(const std::string& device, unsigned baud,
                                            std::string& error);

    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    int Fd() const { return pty_ ? pty_->Master() : fd_; }
    // The path a library opens: the pseudo-terminal's slave or the serial device.
    const std::string& DevicePath() const { return device_path_; }

    // What is waiting, at most bytes.size(); 0 when nothing is; -1 when the line is gone
    // (it hung up or failed: Failure() says which).
    long ReadSome(std::span<std::uint8_t> bytes);
    // Writes what the line takes now: the count, 0 when it takes nothing, -1 when it is gone.
    long WriteSome(std::span<const std::uint8_t> bytes);
    // Drops bytes sent to the other side that it has not read yet (a new session starts
    // with nothing stale in its way); on a real port, what it has not sent yet.
    void DropUnreadOutput();
    // Bytes written that have not gone out yet.
    std::size_t OutputQueued() const;
    // Why the line is gone, once ReadSome has said so.
    const std::string& Failure() const { return failure_; }

private:
    Port() = default;

    int fd_ = -1;                    // a serial port
    std::unique_ptr<sim::Pty> pty_;  // or a pseudo-terminal
    std::string device_path_;
    std::string failure_;
};

}  // namespace pdcsim
