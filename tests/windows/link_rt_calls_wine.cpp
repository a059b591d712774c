// The shared bodies' fixture under Wine (tests/integration/link_rt_calls.h): the PDCs are the
// ones run_under_wine started for the whole run, each on its COM port (wine_setup.h).
#include <windows.h>

#include <cstdlib>

#include "tests/integration/link_rt_calls.h"
#include "tests/windows/wine_setup.h"

namespace caddis_test {

// Empty because the PDCs run outside the fixture, which leaves this side nothing to keep for each
// test.
class LinkRtCalls::Side {};

LinkRtCalls::LinkRtCalls() = default;
LinkRtCalls::~LinkRtCalls() = default;

// A first argument of 0 opens the COM port numbered by the second; the cradle is opened with 1 and
// no number. The ports must agree with PortOf(): kSlow opens 5 here and is "COM5" there. A failed
// ASSERT_EQ leaves only this function, so the caller runs on unless it checks for the failure
// itself.
void LinkRtCalls::Open(Pdc pdc) {
    switch (pdc) {
        case Pdc::kPlain: ASSERT_EQ(TX_OpenPort(0, 1, 13, 8, 0, 1), LINK_RT_OK); return;
        case Pdc::kCradle: ASSERT_EQ(TX_OpenPort(1, 0, 0, 0, 0, 0), LINK_RT_OK); return;
        case Pdc::kUnformatted: ASSERT_EQ(TX_OpenPort(0, 4, 13, 8, 0, 1), LINK_RT_OK); return;
        case Pdc::kSlow: ASSERT_EQ(TX_OpenPort(0, 5, 13, 8, 0, 1), LINK_RT_OK); return;
    }
}

// kPlain breaks out to the last return, so a value outside the cases gets COM1 too.
std::string LinkRtCalls::PortOf(Pdc pdc) {
    switch (pdc) {
        case Pdc::kPlain: break;
        case Pdc::kCradle: return "COM3";
        case Pdc::kUnformatted: return "COM4";
        case Pdc::kSlow: return "COM5";
    }
    return "COM1";
}

// Falls back to the plain PDC's folder in the same way as PortOf().
std::filesystem::path LinkRtCalls::DrivesOf(Pdc pdc) const {
    switch (pdc) {
        case Pdc::kPlain: break;
        case Pdc::kCradle: return wine_test::Setting("CADDIS_TEST_CRADLE_PDC");
        case Pdc::kUnformatted: return wine_test::Setting("CADDIS_TEST_BLANK_PDC");
        case Pdc::kSlow: return wine_test::Setting("CADDIS_TEST_SLOW_PDC");
    }
    return wine_test::Setting("CADDIS_TEST_PDC");
}

std::filesystem::path LinkRtCalls::PcRoot() const { return wine_test::Setting("CADDIS_DRIVE_C"); }

std::chrono::milliseconds LinkRtCalls::Slowness() const {
    return std::chrono::milliseconds(std::strtoul(std::getenv("CADDIS_TEST_SLOW_MS"), nullptr, 10));
}

}  // namespace caddis_test
