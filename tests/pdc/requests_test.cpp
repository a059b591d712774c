// The request handlers apart from the link: each request type reaches its own handler, a
// malformed one is a bad request in its type's response shape, a type the device does not know
// is unsupported, and the stream requests say what they stream or take.
#include "pdc/requests.h"

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"

namespace pdc {
namespace {

using caddis_test::TempRoot;
using caddis_test::WriteText;
using proto::Frame;
using proto::MessageType;
using proto::Status;

constexpr std::uint8_t Req(MessageType t) { return proto::RequestCode(t); }

// The status a response carries, read in the shape its type has; nothing when it is not of
// that shape.
std::optional<Status> StatusOf(const Frame& response) {
    switch (static_cast<MessageType>(response.type & ~proto::kResponseBit)) {
        case MessageType::kList: {
            const auto m = proto::Parse<proto::ListResponse>(response);
            return m ? std::optional(m->status) : std::nullopt;
        }
        case MessageType::kGet:
        case MessageType::kGetFiles: {
            const auto m = proto::Parse<proto::GetResponse>(response);
            return m ? std::optional(m->status) : std::nullopt;
        }
        case MessageType::kSerial: {
            const auto m = proto::Parse<proto::SerialResponse>(response);
            return m ? std::optional(m->status) : std::nullopt;
        }
        case MessageType::kInfo: {
            const auto m = proto::Parse<proto::InfoResponse>(response);
            return m ? std::optional(m->status) : std::nullopt;
        }
        default: {
            const auto m = proto::Parse<proto::StatusResponse>(response);
            return m ? std::optional(m->status) : std::nullopt;
        }
    }
}

class Requests : public ::testing::Test {
protected:
    TempRoot temp;
    Device device{temp.Path(), Identity{}};
    // Every capability agreed, so that only the payload decides.
    RequestContext context{device, proto::kOurCapabilities};

    Reply Send(std::uint8_t type, std::vector<std::uint8_t> payload, std::uint32_t seq = 7) {
        return CarryOut(Frame{type, 0, seq, std::move(payload)}, context);
    }
};

// Nothing where a request needs its fields, a byte where it takes none.
TEST_F(Requests, AMalformedRequestIsABadRequestInItsTypesShape) {
    const std::vector<std::uint8_t> none;
    const std::vector<std::uint8_t> a_byte = {0xFF};
    const struct {
        MessageType type;
        const std::vector<std::uint8_t>& payload;
    } cases[] = {
        {MessageType::kList, none},      {MessageType::kGet, none},
        {MessageType::kPut, none},       {MessageType::kDelete, none},
        {MessageType::kFormat, none},    {MessageType::kDefrag, none},
        {MessageType::kSetTime, none},   {MessageType::kFileExists, none},
        {MessageType::kDirExists, none}, {MessageType::kGetFiles, none},
        {MessageType::kResume, none},    {MessageType::kFirmware, a_byte},
        {MessageType::kSerial, a_byte},  {MessageType::kInfo, a_byte},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(proto::MessageName(Req(c.type)));
        const Reply reply = Send(Req(c.type), c.payload);
        ASSERT_TRUE(reply.response);
        EXPECT_EQ(reply.response->type, proto::ResponseCode(c.type));
        EXPECT_EQ(reply.response->seq, 7u);
        EXPECT_EQ(StatusOf(*reply.response), Status::kBadRequest);
        EXPECT_FALSE(reply.stream);
        EXPECT_FALSE(reply.put);
    }
}

TEST_F(Requests, ATypeTheDeviceDoesNotKnowIsUnsupported) {
    for (const std::uint8_t type : {std::uint8_t{0x12}, std::uint8_t{0x3F}}) {
        const Reply reply = Send(type, {});
        ASSERT_TRUE(reply.response) << int{type};
        EXPECT_EQ(reply.response->type, type | proto::kResponseBit);
        EXPECT_EQ(StatusOf(*reply.response), Status::kUnsupported) << int{type};
    }
    const Reply bye = Send(Req(MessageType::kBye), {});
    ASSERT_TRUE(bye.response);
    EXPECT_EQ(StatusOf(*bye.response), Status::kOk);
}

// Each type reaches its own handler: the same existing path answers differently.
TEST_F(Requests, EachTypeReachesItsOwnHandler) {
    WriteText(temp.Path() / "C" / "DATA" / "TEST.DAT", "t");
    const auto ask = [&](MessageType type, const std::string& path) {
        const Reply reply =
            CarryOut(proto::MakeFrame(Req(type), 1, proto::PathRequest{path}), context);
        return reply.response ? StatusOf(*reply.response) : std::nullopt;
    };
    EXPECT_EQ(ask(MessageType::kFileExists, "C:\\DATA\\TEST.DAT"), Status::kOk);
    EXPECT_EQ(ask(MessageType::kDirExists, "C:\\DATA\\TEST.DAT"), Status::kNotFound);
    EXPECT_EQ(ask(MessageType::kDirExists, "C:\\DATA"), Status::kOk);
    EXPECT_EQ(ask(MessageType::kFileExists, "C:\\DATA"), Status::kNotFound);
    EXPECT_EQ(ask(MessageType::kDelete, "C:\\DATA\\TEST.DAT"), Status::kOk);
    EXPECT_EQ(ask(MessageType::kFileExists, "C:\\DATA\\TEST.DAT"), Status::kNotFound);
}

// LIST and GET answer at once and name what their stream carries; a PUT is taken with no
// response yet; refused, none of them streams.
TEST_F(Requests, StreamRequestsSayWhatTheyStreamOrTake) {
    WriteText(temp.Path() / "C" / "DATA" / "A.DAT", "12345");
    WriteText(temp.Path() / "C" / "DATA" / "B.DAT", "");
    const Reply list = CarryOut(
        proto::MakeFrame(Req(MessageType::kList), 1, proto::PathRequest{"C:\\DATA"}), context);
    ASSERT_TRUE(list.response && list.stream);
    EXPECT_EQ(proto::Parse<proto::ListResponse>(*list.response)->count, 2u);
    EXPECT_EQ(list.stream->Size(), 2 * proto::kDirEntrySize);

    const Reply get = CarryOut(
        proto::MakeFrame(Req(MessageType::kGet), 2, proto::GetRequest{"C:\\DATA\\A.DAT"}), context);
    ASSERT_TRUE(get.response && get.stream);
    EXPECT_EQ(proto::Parse<proto::GetResponse>(*get.response)->size, 5u);
    std::vector<std::uint8_t> bytes(5);
    ASSERT_TRUE(get.stream->Read(bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "12345");

    proto::PutRequest put_request;
    put_request.path = "C:\\DATA\\NEW.DAT";
    put_request.size = 3;
    const Reply put = CarryOut(proto::MakeFrame(Req(MessageType::kPut), 3, put_request), context);
    EXPECT_FALSE(put.response) << "PUT_R comes when the file is in";
    ASSERT_TRUE(put.put);
    EXPECT_TRUE(put.put->sink);
    EXPECT_EQ(put.put->size, 3u);

    const Frame refused_requests[] = {
        proto::MakeFrame(Req(MessageType::kList), 4, proto::PathRequest{"C:\\NONE"}),
        proto::MakeFrame(Req(MessageType::kGet), 5, proto::GetRequest{"C:\\NONE.DAT"}),
    };
    for (const auto& request : refused_requests) {
        const Reply refused = CarryOut(request, context);
        ASSERT_TRUE(refused.response);
        EXPECT_EQ(StatusOf(*refused.response), Status::kNotFound);
        EXPECT_FALSE(refused.stream);
    }
}

}  // namespace
}  // namespace pdc
