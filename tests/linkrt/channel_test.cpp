// The channel's deadlines hold whatever the peer sends.
#include "link_rt/link_rt.h"
#include "linkrt/channel.h"
#include "tests/linkrt/garbage_transport.h"

#include <gtest/gtest.h>

namespace caddis_test {
namespace {

using namespace std::chrono_literals;

// A line that is broken from the start.
class DeadLine : public linkrt::Transport {
public:
    ExchangeResult Exchange(std::span<const std::uint8_t>, std::span<std::uint8_t>,
                            linkrt::Clock::time_point) override {
        // Fails at once, leaving the buffer alone and ignoring the deadline, so the channel learns
        // of the failure from the status and not from time running out.
        return {Status::kBroken};
    }
    ReadResult Read(std::span<std::uint8_t>, linkrt::Clock::time_point) override {
        return {Status::kBroken};
    }
    bool Write(std::span<const std::uint8_t>, linkrt::Clock::time_point) override { return false; }
    void DiscardInput() override {}
    void Close() override {}
};

TEST(ChannelTest, ABrokenLineFailsSendAndReceiveAsALostConnection) {
    linkrt::Channel channel(std::make_unique<DeadLine>());
    const auto sent =
        channel.Send(proto::Frame{proto::RequestCode(proto::MessageType::kSerial), 0, 1, {}}, 1s);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.Error().code, LINK_RT_CONNECTION_FAIL);
    // Receive takes a point on linkrt::Clock, where Send above takes a length of time. Failure is
    // compared whole here, so a change to the message text breaks this test too.
    const auto got = channel.Receive(linkrt::Clock::now() + 1s);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.Error(), (caddis::Failure{LINK_RT_CONNECTION_FAIL, "the port failed"}));
}

TEST(ChannelTest, AReceiveEndsAtItsDeadlineWhileGarbageKeepsComing) {
    linkrt::Channel channel(std::make_unique<GarbageTransport>(false));
    ASSERT_TRUE(
        channel.Send(proto::Frame{proto::RequestCode(proto::MessageType::kSerial), 0, 1, {}}, 1s));
    // With 0ms the deadline has already been reached when Receive is called. Both passes share one
    // channel, so a receive that timed out must leave it usable for the next.
    for (const auto wait : {0ms, 100ms}) {
        const auto start = linkrt::Clock::now();
        const auto got = channel.Receive(start + wait);
        // Two layers: the outer result is false for a lost connection, while an empty optional
        // inside it means no frame came in time.
        ASSERT_TRUE(got) << "not broken";
        EXPECT_FALSE(got->has_value());
        // The 2s is slack on top of the wait: the 100ms pass fails from 2.1s on.
        EXPECT_LT(linkrt::Clock::now() - start, wait + 2s) << "waited for the garbage to stop";
    }
}

}  // namespace
}  // namespace caddis_test
