// The library opened on COM 1 over a modelled serial line (tests/support/virtual_line) to the
// emulator's request handling on a temporary folder, with the PC's C:\\ on another; calls timed
// on the line's virtual clock.
#pragma once

#include "link_rt/link_rt.h"
#include "linkrt/session.h"
#include "pdc/device.h"
#include "pdc/server.h"
#include "protocol/baud.h"
#include "protocol/timing.h"
#include "tests/support/temp_root.h"
#include "tests/support/virtual_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace caddis_test {

namespace fs = std::filesystem;

struct LineCase {
    int baud_code;
    std::size_t transmit_buffer = 4096;
    double bit_error_rate = 0;
    linesim::ErrorModel error_model = linesim::ErrorModel::kDataBits;
    std::chrono::milliseconds receive_latency{0};
    std::uint32_t seed = 1;  // of the line's bit errors
};

// The library opened on COM 1 over a virtual line to the emulator's request handling on a
// temporary folder; the PC's C:\ is another.
class LineTest : public ::testing::Test {
protected:
    TempRoot pc, pdc_root;
    std::unique_ptr<pdc::Device> device;
    std::unique_ptr<pdc::Server> server;
    std::unique_ptr<VirtualLine> line;
    LineCase setup{};
    double share = 0;  // of the line, in percent, that the last Paced transfer took

    unsigned Baud() const { return proto::kBaudRates[setup.baud_code]; }
    // Ten seconds of line time, at most 256 KiB.
    std::size_t TransferSize() const { return std::min<std::size_t>(Baud(), 256 * 1024); }

    // options: the line's other settings (baud, buffer, errors and seed come from c).
    void Start(const LineCase& c, VirtualLine::Options options = {}) {
        setup = c;
        fs::create_directories(pdc_root.Path() / "C" / "DATA");
        fs::create_directories(pdc_root.Path() / "D");
        ::setenv("CADDIS_DRIVE_C", pc.Path().c_str(), 1);
        ::setenv("LINK_RT_COM1", "/dev/caddis-virtual-line", 1);
        ::unsetenv("LINK_RT_TIMEOUT_MS");  // the default silence, as a user has it
        device = std::make_unique<pdc::Device>(pdc_root.Path(), pdc::Identity{});
        server = std::make_unique<pdc::Server>(*device, proto::LineTiming(Baud()));
        options.baud = Baud();
        options.transmit_buffer = c.transmit_buffer;
        options.bit_error_rate = c.bit_error_rate;
        options.error_model = c.error_model;
        options.receive_latency = c.receive_latency;
        options.seed = std::getenv("SEED") ? std::atoi(std::getenv("SEED")) : c.seed;
        line = std::make_unique<VirtualLine>(*server, options);
        linkrt::TheSession().SetOpener(
            [this](const linkrt::PortRequest&) { return line->HostEnd(); });
    }

    void TearDown() override {
        TX_ClosePort();
        linkrt::TheSession().SetOpener(nullptr);
        ::unsetenv("CADDIS_DRIVE_C");
        ::unsetenv("LINK_RT_COM1");
    }

    // Runs a call; its code, and how long it took on the line's clock.
    template <class Call>
    std::pair<int, std::chrono::milliseconds> Timed(Call call) {
        const auto start = line->Now();
        const int code = call();
        return {code, std::chrono::duration_cast<std::chrono::milliseconds>(line->Now() - start)};
    }

    // Runs a call, and checks it took no longer than bound of line-clock time.
    template <class Call>
    int Within(std::chrono::milliseconds bound, Call call, const char* what) {
        const auto [code, took] = Timed(call);
        EXPECT_LE(took, bound) << what << " returned " << code << " after " << took.count()
                               << " ms of line time";
        return code;
    }

    // A bound for a call that moves bytes: twice their line time, plus the silence a call
    // may wait through and a few frames' worth.
    std::chrono::milliseconds BoundFor(std::size_t bytes) const {
        const proto::LineTiming timing(Baud());
        return std::chrono::milliseconds(2 * timing.Time(bytes) + proto::kDefaultSilence +
                                         timing.Time(4 * (timing.LargestChunk() + 64) + 4096));
    }

    // Runs a transfer of bytes within its bound, checks that the line really carried them at
    // its rate, and prints the share of the line the file took.
    template <class Call>
    int Paced(std::size_t bytes, const char* what, Call call,
              std::optional<std::chrono::milliseconds> bound = std::nullopt) {
        const auto start = line->Now();
        const int code = Within(bound ? *bound : BoundFor(bytes), call, what);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(line->Now() - start);
        const auto line_time = proto::LineTiming(Baud()).Time(bytes);
        EXPECT_GE(took.count(), line_time) << what;
        share = took.count() > 0
                    ? 100.0 * static_cast<double>(line_time) / static_cast<double>(took.count())
                    : 0.0;
        std::printf(
            "%7u baud, %3zu KiB buffer, BER %g (%s bits), %lld ms latency: %s of %zu bytes in "
            "%lld ms, %.1f%% of the line\n",
            Baud(), setup.transmit_buffer / 1024, setup.bit_error_rate,
            setup.error_model == linesim::ErrorModel::kUart ? "uart" : "data",
            static_cast<long long>(setup.receive_latency.count()), what, bytes,
            static_cast<long long>(took.count()), share);
        return code;
    }

    int Open() {
        return Within(
            BoundFor(0), [this] { return TX_OpenPort(0, 1, setup.baud_code, 8, 0, 1); },
            "TX_OpenPort");
    }

    int FileExists(const char* path) {
        return Within(
            BoundFor(0), [&] { return Req_FileExist(const_cast<char*>(path)); }, "Req_FileExist");
    }
};

}  // namespace caddis_test
