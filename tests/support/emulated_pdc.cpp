#include "tests/support/emulated_pdc.h"

#include "pdc/server.h"

#include <algorithm>
#include <vector>

namespace caddis_test {

EmulatedPdc::EmulatedPdc(std::unique_ptr<linkrt::Transport> line, const std::filesystem::path& root,
                         Setup setup)
    : line_(std::move(line)),
      device_(root, std::move(setup.identity), setup.c_formatted, setup.d_formatted) {
    thread_ = std::thread([this] { Run(); });
}

EmulatedPdc::~EmulatedPdc() { Stop(); }

void EmulatedPdc::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

// pdcsim's loop over a transport that takes whatever is written at once: nothing is ever
// left waiting to go out, so the backlog the server paces its streams by is always empty.
void EmulatedPdc::Run() {
    using Clock = pdc::Server::SteadyClock;
    pdc::Server server(device_);
    std::vector<std::uint8_t> buffer(64 * 1024);
    while (!stop_) {
        // Back at once while the server has frames to make, by the time an acknowledgement it
        // holds back is due, and at least every 20 ms for its timers.
        auto wait = std::chrono::milliseconds(20);
        if (server.CanSendMore()) wait = {};
        if (const auto ack = server.AckDueIn(Clock::now())) wait = std::min(wait, *ack);
        const auto got = line_->Read(buffer, Clock::now() + wait);
        if (got.status == linkrt::Transport::Status::kBroken) return;
        const auto now = Clock::now();
        // Taken after the read, so that a request sent after SetSlowness is served with it.
        server.SetSlowness(std::chrono::milliseconds(slowness_ms_.load()));
        if (got.count > 0)
            server.Receive(std::span(buffer.data(), got.count), now);
        else
            server.LineQuiet(now);
        server.Tick(now, 0);
        server.TakeStaleOutput();  // nothing stale waits unsent here
        const auto output = server.TakeOutput();
        if (!output.empty() && !line_->Write(output, now + std::chrono::seconds(1))) return;
    }
}

}  // namespace caddis_test
