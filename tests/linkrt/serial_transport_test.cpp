// The serial transport on a pseudo-terminal: raw 8-bit bytes both ways, deadlines, a hang-up;
// and which device file each port names.
#include "link_rt/link_rt.h"
#include "linkrt/port_map.h"
#include "linkrt/serial_transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using linkrt::Clock;
using linkrt::Transport;
using namespace std::chrono_literals;

class PtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        auto opened = linkrt::OpenSerialPort(ptsname(master_), {115200, 0, 1});
        ASSERT_TRUE(opened) << opened.Error().why;
        port_ = std::move(*opened);
    }
    void TearDown() override {
        port_.reset();
        if (master_ >= 0) close(master_);
    }
    // Reads exactly count bytes from the master side, waiting at most a second in all.
    std::vector<std::uint8_t> ReadMaster(std::size_t count) {
        std::vector<std::uint8_t> out;
        const auto deadline = Clock::now() + 1s;
        while (out.size() < count && Clock::now() < deadline) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            std::uint8_t buffer[512];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }
    int master_ = -1;
    std::unique_ptr<Transport> port_;
};

std::vector<std::uint8_t> EveryByteValue() {
    std::vector<std::uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

TEST_F(PtyTest, EveryByteValuePassesUntouchedBothWays) {
    const auto bytes = EveryByteValue();
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), 256);
    std::vector<std::uint8_t> got;
    const auto deadline = Clock::now() + 1s;
    while (got.size() < bytes.size()) {
        std::uint8_t buffer[300];
        const auto r = port_->Read(buffer, deadline);
        ASSERT_EQ(r.status, Transport::Status::kData);
        got.insert(got.end(), buffer, buffer + r.count);
    }
    EXPECT_EQ(got, bytes);

    ASSERT_TRUE(port_->Write(bytes, Clock::now() + 1s));
    EXPECT_EQ(ReadMaster(bytes.size()), bytes);
}

TEST_F(PtyTest, AReadWithNothingToReadEndsAtItsDeadline) {
    std::uint8_t buffer[16];
    const auto start = Clock::now();
    EXPECT_EQ(port_->Read(buffer, start + 100ms).status, Transport::Status::kTimeout);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, 90ms);
    EXPECT_LT(waited, 1s);
}

TEST_F(PtyTest, AnExchangeReadsWhatArrivesWhileTheLineIsBackedUp) {
    // More than the pseudo-terminal holds, with nobody reading the far end.
    const std::vector<std::uint8_t> out(1 << 20, 0x5A);
    ASSERT_EQ(write(master_, "hi", 2), 2);
    std::uint8_t into[16];
    const auto start = Clock::now();
    auto r = port_->Exchange(out, into, start + 1s);
    EXPECT_EQ(r.status, Transport::Status::kData);
    EXPECT_EQ(std::string(into, into + r.read), "hi");
    EXPECT_LT(r.written, out.size());
    EXPECT_LT(Clock::now() - start, 500ms);

    // Nothing to write and nothing arriving: it ends at the deadline.
    r = port_->Exchange({}, into, Clock::now() + 100ms);
    EXPECT_EQ(r.status, Transport::Status::kTimeout);
    EXPECT_EQ(r.read + r.written, 0u);
}

TEST_F(PtyTest, AWriteTheLineCannotTakeEndsAtItsDeadline) {
    // More than the pseudo-terminal holds, with nobody reading the far end: the line takes
    // pieces until it is full, and the write gives up at its deadline, not after.
    const std::vector<std::uint8_t> out(1 << 20, 0xA5);
    for (const auto wait : {0ms, 200ms}) {
        const auto start = Clock::now();
        EXPECT_FALSE(port_->Write(out, start + wait));
        EXPECT_LT(Clock::now() - start, wait + 1s);
    }
}

TEST_F(PtyTest, AHangUpEndsReadsAtOnce) {
    close(master_);
    master_ = -1;
    std::uint8_t buffer[16];
    const auto start = Clock::now();
    EXPECT_EQ(port_->Read(buffer, start + 2s).status, Transport::Status::kBroken);
    EXPECT_LT(Clock::now() - start, 1s);
}

// The descriptors this process holds open on path.
std::vector<int> DescriptorsOn(const std::string& path) {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec) == path)
            found.push_back(std::stoi(entry.path().filename().string()));
    }
    return found;
}

TEST_F(PtyTest, ThePortStaysOutOfChildProcesses) {
    const auto fds = DescriptorsOn(ptsname(master_));
    ASSERT_EQ(fds.size(), 1u);
    EXPECT_TRUE(fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
}

TEST_F(PtyTest, ASecondOpenerIsTurnedAwayUntilTheFirstCloses) {
    const auto second = linkrt::OpenSerialPort(ptsname(master_), {115200, 0, 1});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.Error().code, LINK_RT_PORT_FAIL);
    EXPECT_NE(second.Error().why.find("in use"), std::string::npos) << second.Error().why;

    // Through the library's own open: the port cannot be had, 2002, at once.
    setenv("LINK_RT_COM4", ptsname(master_), 1);
    const auto start = Clock::now();
    EXPECT_EQ(TX_OpenPort(0, 4, 13, 8, 0, 1), LINK_RT_PORT_FAIL);
    EXPECT_LT(Clock::now() - start, 1s);
    unsetenv("LINK_RT_COM4");

    // Closing gives the port up for the next link.
    port_.reset();
    auto again = linkrt::OpenSerialPort(ptsname(master_), {115200, 0, 1});
    EXPECT_TRUE(again) << again.Error().why;
}

TEST(SerialPortTest, AMissingDeviceIsAnErrorWithAReason) {
    const auto opened = linkrt::OpenSerialPort("/dev/caddis-no-such-port", {});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.Error().code, LINK_RT_PORT_FAIL);
    EXPECT_NE(opened.Error().why.find("/dev/caddis-no-such-port"), std::string::npos);
}

TEST(PortMapTest, ComPortsComeFromTheirSettingElseTtyS) {
    unsetenv("LINK_RT_COM2");
    setenv("LINK_RT_COM9", "/tmp/com9", 1);
    EXPECT_EQ(linkrt::ComPortPath(2), "/dev/ttyS1");
    EXPECT_EQ(linkrt::ComPortPath(9), "/tmp/com9");
    EXPECT_FALSE(linkrt::ComPortPath(0).has_value());
    EXPECT_FALSE(linkrt::ComPortPath(10).has_value());
    setenv("LINK_RT_USB", "/tmp/cradle", 1);
    EXPECT_EQ(linkrt::UsbPortPath(), "/tmp/cradle");
    unsetenv("LINK_RT_COM9");
    unsetenv("LINK_RT_USB");
}

// Here COM names stop at link_rt.h's COM9; "\\.\COMn" is Windows' form, a device path here.
TEST(PortMapTest, ComNamesGiveTheirNumberUpToCom9) {
    struct Case {
        const char* name;
        std::optional<int> port;
    };
    for (const Case& c : {Case{"COM1", 1}, Case{"com9", 9}, Case{"CoM5", 5}, Case{"COM10", {}},
                          Case{"COM0", {}}, Case{"COM01", {}}, Case{"COM-1", {}},
                          Case{"COM", {}}, Case{"COM1x", {}}, Case{"\\\\.\\COM3", {}},
                          Case{"/dev/ttyS0", {}}})
        EXPECT_EQ(linkrt::ComPortNumber(c.name), c.port) << c.name;
}

}  // namespace
