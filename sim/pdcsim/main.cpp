// pdcsim: the PDC emulator. Serves drives C: and D: from <root>/C and <root>/D over a
// pseudo-terminal (published as a symlink) or a real serial port, answering our wire
// protocol as a PDC (or, with --cradle, a PDC in its USB cradle) would.
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <iterator>
#include <cstdio>
#include <iostream>

#include "pdc/device.h"
#include "pdc/server.h"
#include "protocol/baud.h"
#include "protocol/pdc_path.h"
#include "sim/pdcsim/port.h"

namespace {

const auto kStarted = std::chrono::steady_clock::now();

struct Options {
    std::string root;
    std::string pty_link;
    std::string port;
    pdc::Identity identity;
    std::vector<std::string> unformatted;
    bool trace = false;
    int slow_ms = 0;
    unsigned baud = proto::kDefaultBaud;
    unsigned protocol_version = proto::kProtocolVersion;
    bool no_compression = false;
    bool no_put_files = false;
    bool no_batch_resume = false;
};

// SIGINT and SIGTERM arrive as a readable descriptor, so the loop ends between requests.
int BlockStopSignals() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    return ::signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
}

// Moves bytes between the line and the server until a stop signal. Output waits in a queue so
// that input is always read; a queue that the other side has not drained for a second is
// dropped, as a line nobody listens on would lose it.
int Serve(pdcsim::Port& port, pdc::Server& server, int stop_fd) {
    using Clock = pdc::Server::SteadyClock;
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::vector<std::uint8_t> pending;
    auto last_drained = Clock::now();
    while (true) {
        pollfd waiting[2] = {
            {port.Fd(), static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0},
            {stop_fd, POLLIN, 0}};
        // Back at once while the server has frames to make and room to put them, by the time
        // an acknowledgement it holds back is due, and at least every 20 ms for its timers.
        auto wait = std::chrono::milliseconds(20);
        if (pending.empty() && server.CanSendMore()) wait = {};
        if (const auto ack = server.AckDueIn(Clock::now())) wait = std::min(wait, *ack);
        ::poll(waiting, 2, static_cast<int>(wait.count()));
        if (waiting[1].revents & POLLIN) return 0;
        const auto now = Clock::now();
        const bool readable = waiting[0].revents & (POLLIN | POLLERR | POLLHUP);
        const long got = readable ? port.ReadSome(buffer) : 0;
        if (got < 0) {
            // Nothing can come over this line again: end, so that whoever runs pdcsim sees it
            // and can start it on a line that works.
            std::cerr << "pdcsim: " << port.DevicePath() << ": " << port.Failure()
                      << "; stopping\n";
            return 1;
        }
        if (got > 0)
            server.Receive(std::span(buffer.data(), static_cast<std::size_t>(got)), now);
        else
            server.LineQuiet(now);
        server.Tick(now, pending.size() + port.OutputQueued());
        if (server.TakeStaleOutput()) {
            port.DropUnreadOutput();
            pending.clear();
        }
        const auto output = server.TakeOutput();
        pending.insert(pending.end(), output.begin(), output.end());
        if (pending.empty()) {
            last_drained = now;
            continue;
        }
        const long put = port.WriteSome(pending);
        if (put > 0) {
            pending.erase(pending.begin(), pending.begin() + put);
            last_drained = now;
        } else if (now - last_drained > std::chrono::seconds(1)) {
            pending.clear();
        }
    }
}

// Identity texts travel with a length byte; the serial number must fit a 20-byte buffer with
// its zero byte and the firmware version the image header's 16 bytes.
CLI::Validator TextOf(std::size_t most) {
    const std::string wanted = "1 to " + std::to_string(most) + " characters";
    return CLI::Validator(
        [most, wanted](std::string& s) {
            return !s.empty() && s.size() <= most ? std::string() : wanted;
        },
        "");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"pdcsim: a PDC emulator serving drives C: and D: from host folders"};
    Options options;
    app.add_option("--root", options.root, "folder holding the drives: <root>/C and <root>/D")
        ->required();
    auto* pty = app.add_option("--pty", options.pty_link,
                               "open a pseudo-terminal and publish its path as this symlink");
    auto* port =
        app.add_option("--port", options.port, "serve a real serial port (8N1, at --baud) instead");
    pty->excludes(port);
    app.add_option("--baud", options.baud,
                   "the line rate: a real port's setting, and what the emulator's waits and "
                   "frame sizes follow (a pseudo-terminal behind a paced line should be told "
                   "that line's rate)")
        ->check(CLI::IsMember(
            std::vector<unsigned>(std::begin(proto::kBaudRates), std::end(proto::kBaudRates))));
    app.add_flag("--cradle", options.identity.cradle, "answer as the USB cradle");
    app.add_option("--cradle-name", options.identity.cradle_name, "the cradle's device name")
        ->check(TextOf(255));
    app.add_option("--cradle-version", options.identity.cradle_version,
                   "the cradle's firmware version in tenths (23 is 2.3)")
        ->check(CLI::Range(0, 9999));
    app.add_option("--serial-number", options.identity.serial_number,
                   "the PDC's serial number (at most 19 characters)")
        ->check(TextOf(19));
    app.add_option("--unformatted", options.unformatted,
                   "this drive answers as unformatted until it is formatted")
        ->check(CLI::IsMember({"C", "D"}, CLI::ignore_case));
    app.add_option("--firmware-version", options.identity.firmware_version,
                   "the firmware version the PDC reports")
        ->check(TextOf(15));
    app.add_flag("--trace", options.trace, "describe every frame in and out on stderr");
    app.add_option("--slow-ms", options.slow_ms,
                   "make every device command (format, defragment, firmware, clock, delete, "
                   "queries) take at least this many ms, sending BUSY meanwhile as a slow "
                   "device does")
        ->check(CLI::Range(0, 600000));
    app.add_option("--protocol-version", options.protocol_version,
                   "answer as a device that speaks the protocol up to this version (1 has no "
                   "capabilities)")
        ->check(
            CLI::Range(unsigned{proto::kOldestProtocolVersion}, unsigned{proto::kProtocolVersion}));
    app.add_flag("--no-compression", options.no_compression,
                 "do not offer compressed stream data in the handshake");
    app.add_flag("--no-put-files", options.no_put_files,
                 "answer as a device without PUT_FILES (a PUT per file)");
    app.add_flag("--no-batch-resume", options.no_batch_resume,
                 "answer as a device whose batches name no resume points");
    CLI11_PARSE(app, argc, argv);

    bool c_formatted = true;
    bool d_formatted = true;
    for (const auto& drive : options.unformatted) {
        const auto letter = proto::PdcDrive(drive.front());  // C or D, either case: checked above
        if (letter == 'C') c_formatted = false;
        if (letter == 'D') d_formatted = false;
    }
    pdc::Device device(options.root, options.identity, c_formatted, d_formatted);

    const int stop_fd = BlockStopSignals();
    std::string error;
    auto line = options.port.empty() ? pdcsim::Port::OpenPty(options.pty_link, error)
                                     : pdcsim::Port::OpenSerial(options.port, options.baud, error);
    if (!line || stop_fd < 0) {
        std::cerr << "pdcsim: " << (line ? "signals" : error) << "\n";
        return 1;
    }
    std::cout << "pdcsim ready on " << line->DevicePath();
    if (!options.pty_link.empty()) std::cout << " (" << options.pty_link << ")";
    std::cout << std::endl;

    pdc::Server server(device, proto::LineTiming(options.baud));
    server.SetSlowness(std::chrono::milliseconds(options.slow_ms));
    std::uint32_t capabilities = options.no_compression ? 0 : proto::kOurCapabilities;
    if (options.no_put_files) capabilities &= ~proto::kCapPutFiles;
    if (options.no_batch_resume) capabilities &= ~proto::kCapBatchResume;
    server.SetProtocol(static_cast<std::uint16_t>(options.protocol_version), capabilities);
    if (options.trace)
        server.SetTrace([](const std::string& line) {
            const auto since_start = std::chrono::steady_clock::now() - kStarted;
            std::fprintf(stderr, "pdcsim %8.3f %s\n",
                         std::chrono::duration<double>(since_start).count(), line.c_str());
        });
    const int result = Serve(*line, server, stop_fd);
    ::close(stop_fd);
    return result;
}
