#include "cli/fleet.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "cli/interrupt.h"
#include "cli/progress.h"
#include "cli/terminal.h"

namespace cli {
namespace {

void OpenAndRun(const Args& args, CommandFn command, ProgressBoard& board, std::size_t index,
                bool one_of_many, DeviceRun& run) {
    Device& device = run.device;
    device.port = args.ports[index];
    device.one_of_many = one_of_many;
    const pdclink_options options{args.baud, 0, 1, args.timeout_ms};
    if (const int made = pdclink_create(&device.link); made != PDCLINK_OK)
        return run.report.Fail(made, device.port, "out of memory");
    // Watched before its handshake: a Ctrl+C ends the handshake at once, not after the
    // silence it would wait through on a port where nothing answers.
    interrupt::Watch(index, device.link);
    if (interrupt::Requested())
        return run.report.Fail(PDCLINK_CANCELLED, device.port, "interrupted");
    const int status = pdclink_connect(device.link, device.port.c_str(), &options);
    if (status != PDCLINK_OK) return run.report.FailCall(device.link, status, device.port);
    pdclink_identity identity{};
    if (pdclink_handshake(device.link, &identity) == PDCLINK_OK) {
        device.model = identity.model;
        device.serial_number = identity.serial_number;
        device.firmware_version = identity.firmware_version;
        device.is_cradle = identity.is_cradle != 0;
        device.cradle_name = identity.cradle_name;
        device.cradle_version = identity.cradle_version;
    }
    board.Attach(device.link, index);
    if (interrupt::Requested())
        return run.report.Fail(PDCLINK_CANCELLED, device.port, "interrupted");
    command(args, device, run.report);
}

}  // namespace

std::vector<DeviceRun> RunOnDevices(const Args& args, CommandFn command) {
    const std::size_t n = args.ports.size();
    std::vector<DeviceRun> runs(n);
    ProgressBoard board(!args.quiet && terminal::StderrIsOne(), stderr, args.ports);
    interrupt::Install();

    // The workers never take Ctrl+C (or SIGTERM): the main thread does (or, on Windows, a thread
    // of the handler's own), and it closes the links only after every worker has ended, with the
    // handler held off, so the handler never meets a link being freed.
    std::atomic<std::size_t> finished{0};
    std::vector<std::thread> workers;
    {
        const interrupt::HeldOff held;
        for (std::size_t i = 0; i < n; ++i)
            workers.emplace_back([&, i] {
                OpenAndRun(args, command, board, i, n > 1, runs[i]);
                ++finished;
            });
    }

    while (finished < n) {
        // A call that began just after the signal is cancelled too.
        if (interrupt::Requested()) interrupt::CancelAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto& worker : workers) worker.join();

    {
        const interrupt::HeldOff held;
        for (std::size_t i = 0; i < n; ++i) {
            interrupt::Watch(i, nullptr);
            pdclink_close(runs[i].device.link);
            runs[i].device.link = nullptr;
        }
    }
    board.Finish();
    return runs;
}

}  // namespace cli
