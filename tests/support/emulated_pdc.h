// The emulator's PDC (pdc::Device and pdc::Server, the model pdcsim runs) on a thread of its
// own, at the far end of a transport: for tests that drive the library against the real device
// without a pseudo-terminal. Drives C: and D: are root/C and root/D. The thread moves bytes and
// time into the server as pdcsim's loop does; the transport is usually one end of an in-memory
// pair behind a FaultyTransport.
#pragma once

#include "linkrt/transport.h"
#include "pdc/device.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace caddis_test {

class EmulatedPdc {
public:
    struct Setup {
        pdc::Identity identity;
        bool c_formatted = true;
        bool d_formatted = true;
    };

    // Starts serving at once.
    EmulatedPdc(std::unique_ptr<linkrt::Transport> line, const std::filesystem::path& root,
                Setup setup);
    ~EmulatedPdc();
    EmulatedPdc(const EmulatedPdc&) = delete;
    EmulatedPdc& operator=(const EmulatedPdc&) = delete;

    // Every device command from now on takes at least this long, with BUSY sent meanwhile
    // (pdcsim's --slow-ms).
    void SetSlowness(std::chrono::milliseconds slowness) { slowness_ms_ = slowness.count(); }
    // Ends the thread; it also ends by itself when the line breaks.
    void Stop();

private:
    void Run();

    std::unique_ptr<linkrt::Transport> line_;
    pdc::Device device_;
    std::atomic<std::chrono::milliseconds::rep> slowness_ms_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace caddis_test
