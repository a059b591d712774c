// The shared bodies' fixture on Linux (link_rt_calls.h): each test starts the pdcsim it opens,
// on a pseudo-terminal over folders of its own, and has a PC folder of its own.
#include <stdlib.h>

#include <array>

#include "tests/integration/link_rt_calls.h"
#include "tests/support/pdcsim_process.h"
#include "tests/support/temp_root.h"

namespace caddis_test {

namespace {

constexpr std::chrono::milliseconds kSlowness{2500};
constexpr std::chrono::milliseconds kSilence{1000};  // the library's bound beside the slow PDC

std::vector<std::string> OptionsOf(Pdc pdc) {
    switch (pdc) {
        case Pdc::kPlain: return {"--serial-number", kSerialNumber};
        case Pdc::kCradle:
            return {"--cradle", "--cradle-name", kCradleName, "--cradle-version",
                    std::to_string(kCradleVersion)};
        case Pdc::kUnformatted: return {"--unformatted", "C", "--unformatted", "d"};
        case Pdc::kSlow: return {"--slow-ms", std::to_string(kSlowness.count())};
    }
    return {};
}

}  // namespace

class LinkRtCalls::Side {
public:
    std::array<PdcsimProcess, 4> sims;  // by Pdc, started when opened
    TempRoot pc;
};

LinkRtCalls::LinkRtCalls() : side_(std::make_unique<Side>()) {
    ::setenv("CADDIS_DRIVE_C", side_->pc.Path().c_str(), 1);
    ::setenv("LINK_RT_TIMEOUT_MS", "2000", 1);
}

LinkRtCalls::~LinkRtCalls() = default;

std::string LinkRtCalls::PortOf(Pdc pdc) {
    auto& sim = side_->sims[static_cast<std::size_t>(pdc)];
    if (!sim.Start(OptionsOf(pdc))) {
        ADD_FAILURE() << "pdcsim did not get ready";
        return {};
    }
    EXPECT_NE(sim.ReadyLine().find(sim.Link().string()), std::string::npos) << sim.ReadyLine();
    return sim.Link().string();
}

void LinkRtCalls::Open(Pdc pdc) {
    const std::string port = PortOf(pdc);
    ASSERT_FALSE(port.empty());
    if (pdc == Pdc::kCradle) {
        ::setenv("LINK_RT_USB", port.c_str(), 1);
        ASSERT_EQ(TX_OpenPort(1, 0, 0, 0, 0, 0), LINK_RT_OK);
        return;
    }
    if (pdc == Pdc::kSlow)
        ::setenv("LINK_RT_TIMEOUT_MS", std::to_string(kSilence.count()).c_str(), 1);
    ::setenv("LINK_RT_COM1", port.c_str(), 1);
    ASSERT_EQ(TX_OpenPort(0, 1, 13, 8, 0, 1), LINK_RT_OK);
}

std::filesystem::path LinkRtCalls::DrivesOf(Pdc pdc) const {
    return side_->sims[static_cast<std::size_t>(pdc)].Root();
}

std::filesystem::path LinkRtCalls::PcRoot() const { return side_->pc.Path(); }

std::chrono::milliseconds LinkRtCalls::Slowness() const { return kSlowness; }

}  // namespace caddis_test
