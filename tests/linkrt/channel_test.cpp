// The channel's deadlines hold whatever the peer sends.
#include "linkrt/channel.h"
#include "tests/linkrt/garbage_transport.h"

#include <gtest/gtest.h>

namespace caddis_test {
namespace {

using namespace std::chrono_literals;

TEST(ChannelTest, AReceiveEndsAtItsDeadlineWhileGarbageKeepsComing) {
    linkrt::Channel channel(std::make_unique<GarbageTransport>(false));
    ASSERT_TRUE(
        channel.Send(proto::Frame{proto::RequestCode(proto::MessageType::kSerial), 0, 1, {}}, 1s));
    for (const auto wait : {0ms, 100ms}) {
        const auto start = linkrt::Clock::now();
        EXPECT_FALSE(channel.Receive(start + wait).has_value());
        EXPECT_FALSE(channel.Broken());
        EXPECT_LT(linkrt::Clock::now() - start, wait + 2s) << "waited for the garbage to stop";
    }
}

}  // namespace
}  // namespace caddis_test
