// The eighteen functions of link_rt.h and the library's own pdclink.h against emulated PDCs:
// test bodies shared by the Linux library's tests (link_rt_calls_pdcsim.cpp starts a pdcsim for
// each test) and LINK_RT.dll's under Wine (tests/windows/link_rt_calls_wine.cpp opens the COM ports
// run_under_wine set up). The bodies are in link_rt_calls_test.cpp and pdclink_calls_test.cpp,
// compiled into both programs; each side defines the fixture's members below. Drives may hold what
// other tests left (under Wine the PDCs serve the whole run), so each body works in folders of its
// own.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "link_rt/link_rt.h"

namespace caddis_test {

// The emulated PDCs a body asks for.
enum class Pdc {
    kPlain,        // answers with kSerialNumber, on COM 1
    kCradle,       // the USB cradle, kCradleName version kCradleVersion, on USB
    kUnformatted,  // both drives unformatted until formatted, on a COM port
    kSlow,         // every command takes Slowness() (BUSY meanwhile), on a COM port; the
                   // library's silence bound is shorter
};

inline constexpr char kSerialNumber[] = "SN-12345";
inline constexpr char kCradleName[] = "Test Cradle";
inline constexpr int kCradleVersion = 31;

class LinkRtCalls : public ::testing::Test {
protected:
    LinkRtCalls();
    ~LinkRtCalls() override;
    void TearDown() override { TX_ClosePort(); }

    // Makes pdc ready and opens the link to it with TX_OpenPort.
    void Open(Pdc pdc = Pdc::kPlain);
    // Makes pdc ready and says the port pdclink_open opens it by ("" when it did not start).
    std::string PortOf(Pdc pdc = Pdc::kPlain);
    // The folder holding pdc's drives, C and D (ready before Open).
    std::filesystem::path DrivesOf(Pdc pdc) const;
    // A file or folder on the plain PDC's drives ("C/DATA/TEST.DAT").
    std::filesystem::path OnPdc(const std::string& relative) const {
        return DrivesOf(Pdc::kPlain) / relative;
    }
    // The folder that is the PC's "C:\".
    std::filesystem::path PcRoot() const;
    std::filesystem::path OnPc(const std::string& relative) const { return PcRoot() / relative; }
    // How long the slow PDC's commands take.
    std::chrono::milliseconds Slowness() const;

private:
    class Side;  // each side's own
    std::unique_ptr<Side> side_;
};

}  // namespace caddis_test
