// The host's side of a call, driven by hand: frames in, the time, and what it says to do.
#include "protocol/host_call.h"

#include <gtest/gtest.h>

#include "link_rt/link_rt.h"

namespace {

using namespace proto;

constexpr std::uint32_t kId = 7;
const CallTiming kTiming{LineTiming(115200), kDefaultSilence, RetryAfter(kDefaultSilence)};

Frame Req(MessageType type) { return MakeFrame(RequestCode(type), kId, NoPayload{}); }
Frame Busy() { return Frame{RequestCode(MessageType::kBusy), 0, kId, {}}; }
Frame AbortFrame(Status reason) {
    return MakeFrame(RequestCode(MessageType::kAbort), kId, AbortMessage{reason}, StreamTag(kId));
}
bool IsAbort(const Frame& f) { return f.type == RequestCode(MessageType::kAbort); }
// The code of link_rt.h a call's end reports: LINK_RT_OK when it ended well.
int CodeOf(const CallResult& end) { return end ? LINK_RT_OK : end.Error().code; }
bool Sends(const CallStep& step, std::uint8_t type) {
    for (const auto& f : step.send)
        if (f.type == type) return true;
    return false;
}

HostCall::Announcement AnnounceGet(const Frame& f) {
    const auto r = Parse<GetResponse>(f);
    if (!r) return std::nullopt;
    return std::pair{r->status, r->size};
}

Frame GetAnswer(Status status, std::uint64_t size) {
    return MakeFrame(ResponseCode(MessageType::kGet), kId, GetResponse{status, size});
}

HostCall Receiving(std::uint64_t max_size = 1 << 20) {
    return HostCall::Receive(Req(MessageType::kGet), max_size, AnnounceGet, false, kTiming);
}

HostCall Sending(std::uint64_t size) {
    return HostCall::Send(
        MakeFrame(RequestCode(MessageType::kPut), kId, PutRequest{"C:\\A.DAT", size, 1, 0}), size,
        StreamConfigFor(kTiming.line, kMaxChunk), kTiming);
}

TEST(HostCallTest, ARequestGoesAgainUntilItsResponseComesAndThenEnds) {
    auto call = HostCall::Request(Req(MessageType::kSerial), kTiming);
    const auto start = call.Start(0, 0);
    ASSERT_EQ(start.send.size(), 1u);
    EXPECT_FALSE(start.end);

    const Millis retry = call.WakeAt(0);
    EXPECT_GE(retry, kTiming.retry);
    EXPECT_TRUE(call.OnTime(retry - 1, 0).send.empty());
    EXPECT_TRUE(Sends(call.OnTime(retry, 0), RequestCode(MessageType::kSerial)));

    const Frame response =
        MakeFrame(ResponseCode(MessageType::kSerial), kId, SerialResponse{Status::kOk, "S1"});
    const auto done = call.OnFrame(response, retry + 10, 0);
    ASSERT_TRUE(done.end);
    ASSERT_TRUE(*done.end);
    EXPECT_EQ(**done.end, response);
}

// A request goes again after a quarter of the silence setting, so that it goes a few times
// before the call gives up; never later than a device at work says BUSY, never in a burst.
TEST(HostCallTest, TheRetryFollowsTheSilenceSetting) {
    const struct {
        Millis silence, retry;
    } cases[] = {{kDefaultSilence, kRetry}, {600'000, kRetry}, {1000, 250}, {80, 20}, {1, 20}};
    for (const auto& c : cases) EXPECT_EQ(RetryAfter(c.silence), c.retry) << c.silence;
    EXPECT_EQ(kRetry, kBusyGuarantee);
}

// The device's silence ends a call; anything it says, BUSY above all, keeps it going, but not
// past the longest a request may take.
TEST(HostCallTest, SilenceEndsARequestAndBusyKeepsItUpToTheLongestWait) {
    {
        auto call = HostCall::Request(Req(MessageType::kFormat), kTiming);
        call.Start(0, 0);
        Millis now = 0;
        std::optional<CallResult> end;
        while (!end) end = call.OnTime(now = call.WakeAt(0), 0).end;
        EXPECT_EQ(CodeOf(*end), LINK_RT_CONNECTION_FAIL);
        EXPECT_EQ(end->Error().why.rfind("silent: ", 0), 0u) << end->Error().why;
        EXPECT_TRUE(call.Interrupted());
        EXPECT_GE(now, kTiming.silence);
        EXPECT_LT(now, kTiming.silence + 1000);
    }
    {
        // BUSY as seldom as a device at work may send it: the host, waking whenever it asks
        // to, never sends the request again for it, and gives up only at the longest wait.
        auto call = HostCall::Request(Req(MessageType::kFormat), kTiming);
        call.Start(0, 0);
        std::optional<CallResult> end;
        Millis now = 0;
        Millis busy_at = kBusyGuarantee;
        while (!end) {
            const bool busy = busy_at <= call.WakeAt(0);
            now = busy ? busy_at : call.WakeAt(0);
            const auto step = busy ? call.OnFrame(Busy(), now, 0) : call.OnTime(now, 0);
            if (busy) busy_at += kBusyGuarantee;
            EXPECT_FALSE(Sends(step, RequestCode(MessageType::kFormat))) << now;  // no retries
            end = step.end;
        }
        EXPECT_EQ(CodeOf(*end), LINK_RT_CONNECTION_FAIL);
        EXPECT_TRUE(call.Interrupted());
        EXPECT_GE(now, kLongestBusy);
        EXPECT_LE(now, kLongestBusy + kBusyGuarantee);
    }
}

TEST(HostCallTest, TheDevicesRefusalsEndCallsWithTheirStatus) {
    {
        auto call = HostCall::Request(Req(MessageType::kDelete), kTiming);
        call.Start(0, 0);
        const auto step = call.OnFrame(AbortFrame(Status::kDeviceFail), 5, 0);
        ASSERT_TRUE(step.end);
        EXPECT_EQ(CodeOf(*step.end), LINK_RT_DEVICE_FAIL);
        EXPECT_EQ(call.Refusal(), Status::kDeviceFail);
        EXPECT_FALSE(call.Interrupted());
    }
    {
        auto call = Receiving();
        call.Start(0, 0);
        const auto step = call.OnFrame(GetAnswer(Status::kNotFound, 0), 5, 0);
        ASSERT_TRUE(step.end);
        EXPECT_EQ(CodeOf(*step.end), LINK_RT_NOT_FOUND);
        EXPECT_EQ(call.Refusal(), Status::kNotFound);
        EXPECT_EQ(step.end->Error().why, "the device refused, status NOT_FOUND");
        EXPECT_TRUE(step.send.empty());  // nothing to abort
    }
    {
        // A refused PUT: the stream frames still queued would only hold up the next call.
        auto call = Sending(64 * 1024);
        call.Start(0, 0);
        while (const auto n = call.WantsBytes()) call.Supply(std::vector<std::uint8_t>(*n), 0, 0);
        const auto refusal =
            MakeFrame(ResponseCode(MessageType::kPut), kId, StatusResponse{Status::kDiskFull});
        const auto step = call.OnFrame(refusal, 5, 0);
        ASSERT_TRUE(step.end);
        EXPECT_EQ(CodeOf(*step.end), LINK_RT_DEVICE_FAIL);
        EXPECT_EQ(call.Refusal(), Status::kDiskFull);
        EXPECT_TRUE(step.discard_output);
        EXPECT_TRUE(step.send.empty());
    }
}

// Giving a stream up drops what the port holds and sends ABORT first, whatever the reason.
TEST(HostCallTest, AStreamGivenUpDropsItsQueueAndAbortsFirst) {
    struct Case {
        const char* name;
        int code;
        const char* why;  // how its reason begins
        std::function<CallStep(HostCall&)> give_up;
    };
    const Case cases[] = {
        {"announced more than it may carry", LINK_RT_PROTOCOL_FAIL, "malformed: ",
         [](HostCall& call) { return call.OnFrame(GetAnswer(Status::kOk, 2 << 20), 5, 0); }},
        {"silent mid-stream", LINK_RT_CONNECTION_FAIL, "silent: ",
         [](HostCall& call) {
             call.OnFrame(GetAnswer(Status::kOk, 1000), 5, 0);
             CallStep step;
             while (!step.end) step = call.OnTime(call.WakeAt(0), 0);
             return step;
         }},
        {"the PC file failed", LINK_RT_PC_IO_FAIL, "PC file: disk full",
         [](HostCall& call) {
             call.OnFrame(GetAnswer(Status::kOk, 1000), 5, 0);
             return call.Fail("disk full");
         }},
    };
    for (const auto& c : cases) {
        auto call = Receiving(1 << 20);
        call.Start(0, 0);
        const auto step = c.give_up(call);
        ASSERT_TRUE(step.end) << c.name;
        EXPECT_EQ(CodeOf(*step.end), c.code) << c.name;
        EXPECT_TRUE(step.discard_output) << c.name;
        ASSERT_EQ(step.send.size(), 1u) << c.name;
        EXPECT_TRUE(IsAbort(step.send[0])) << c.name;
        EXPECT_EQ(step.end->Error().why.rfind(c.why, 0), 0u)
            << c.name << ": " << step.end->Error().why;
        EXPECT_FALSE(call.Refusal()) << c.name;
    }
}

// A call the caller ends, by a cancel or because its port broke, leaves what the stream brought
// sound: a later transfer may continue it. A cancel aborts the stream; a broken port is sent
// nothing more.
TEST(HostCallTest, ACancelOrABrokenPortInterruptsTheCall) {
    {
        auto call = Receiving();
        call.Start(0, 0);
        call.OnFrame(GetAnswer(Status::kOk, 1000), 5, 0);
        const auto step = call.Cancel();
        ASSERT_TRUE(step.end);
        EXPECT_EQ(CodeOf(*step.end), LINK_RT_CANCELLED);
        EXPECT_EQ(step.end->Error().why, "cancelled");
        ASSERT_EQ(step.send.size(), 1u);
        EXPECT_TRUE(IsAbort(step.send[0]));
        EXPECT_TRUE(call.Interrupted());
    }
    {
        auto call = Receiving();
        call.Start(0, 0);
        call.OnFrame(GetAnswer(Status::kOk, 1000), 5, 0);
        const auto step = call.Broke("the port failed");
        ASSERT_TRUE(step.end);
        EXPECT_EQ(CodeOf(*step.end), LINK_RT_CONNECTION_FAIL);
        EXPECT_EQ(step.end->Error().why, "port: the port failed");
        EXPECT_TRUE(step.send.empty());
        EXPECT_TRUE(call.Interrupted());
        EXPECT_TRUE(call.Ended());
    }
}

// Stream frames may come before the response that announces their stream; when the response
// then announces less than they hold, the stream fails and none of them is handed on.
TEST(HostCallTest, DataBeforeAResponseThatAnnouncesLessIsNeverHandedOn) {
    auto call = Receiving();
    call.Start(0, 0);
    Frame data{RequestCode(MessageType::kData), StreamTag(kId), 0,
               std::vector<std::uint8_t>(100, 0x5A)};
    call.OnFrame(data, 1, 0);
    EXPECT_FALSE(call.TakeData()) << "nothing before the response";
    const auto step = call.OnFrame(GetAnswer(Status::kOk, 10), 2, 0);
    ASSERT_TRUE(step.end);
    EXPECT_EQ(CodeOf(*step.end), LINK_RT_CONNECTION_FAIL);
    EXPECT_EQ(step.end->Error().why.rfind("damaged: ", 0), 0u) << step.end->Error().why;
    EXPECT_FALSE(call.Interrupted()) << "a damaged stream leaves nothing to continue";
    EXPECT_FALSE(call.TakeData());
}

TEST(HostCallTest, APutSaidDoneBeforeItsStreamWentOutIsALie) {
    auto call = Sending(64 * 1024);
    call.Start(0, 0);
    call.Supply(std::vector<std::uint8_t>(*call.WantsBytes()), 0, 0);
    const auto ok = MakeFrame(ResponseCode(MessageType::kPut), kId, StatusResponse{Status::kOk});
    const auto step = call.OnFrame(ok, 5, 0);
    ASSERT_TRUE(step.end);
    EXPECT_EQ(CodeOf(*step.end), LINK_RT_PROTOCOL_FAIL);
    ASSERT_FALSE(step.send.empty());
    EXPECT_TRUE(IsAbort(step.send[0]));
}

// Until the device accepts a PUT, the PUT goes again on its own timer.
TEST(HostCallTest, APutNotYetAcceptedGoesAgain) {
    auto call = Sending(100);
    const auto start = call.Start(0, 0);
    EXPECT_TRUE(Sends(start, RequestCode(MessageType::kPut)));
    const Millis retry = call.WakeAt(0);
    EXPECT_TRUE(Sends(call.OnTime(retry, 0), RequestCode(MessageType::kPut)));
    // Accepted: no more PUTs while the stream is on its way.
    call.OnFrame(MakeAckFrame(StreamTag(kId), Ack{}), retry + 1, 0);
    const Millis later = call.WakeAt(0);
    EXPECT_FALSE(Sends(call.OnTime(later, 0), RequestCode(MessageType::kPut)));
}

// The tail of a stream given up before this call (frames of the earlier request's tag) is on
// the line ahead of the call's answer: until the answer, it is life to every kind of call,
// however long it takes, but not past the longest a call waits for its answer; after the
// answer it is not.
TEST(HostCallTest, TheTailOfAnEarlierStreamIsLifeUntilTheAnswerComes) {
    const Frame stale{RequestCode(MessageType::kData), StreamTag(kId - 1), 3,
                      std::vector<std::uint8_t>(64)};
    const Millis tail = 4 * kTiming.silence;  // far longer than the silence a call waits through
    struct Case {
        const char* name;
        std::function<HostCall()> make;
        Frame answer;
    };
    const Case cases[] = {
        {"a request", [] { return HostCall::Request(Req(MessageType::kSerial), kTiming); },
         MakeFrame(ResponseCode(MessageType::kSerial), kId, SerialResponse{Status::kOk, "S"})},
        {"a listing or a GET", [] { return Receiving(); }, GetAnswer(Status::kOk, 1000)},
        {"a PUT", [] { return Sending(1000); }, MakeAckFrame(StreamTag(kId), Ack{})},
    };
    for (const auto& c : cases) {
        auto call = c.make();
        call.Start(0, 0);
        Millis now = 0;
        for (; now < tail; now += 100) {
            const auto step = call.OnFrame(stale, now, 0);
            ASSERT_FALSE(step.end) << c.name << " at " << now;
        }
        const auto answered = call.OnFrame(c.answer, now, 0);
        if (answered.end) {
            EXPECT_EQ(CodeOf(*answered.end), LINK_RT_OK) << c.name;
            continue;  // a plain request is over with its answer
        }
        // Answered: more of the old tail is no longer life.
        std::optional<CallResult> end;
        for (now += 100; !end && now < tail * 2; now += 100) end = call.OnFrame(stale, now, 0).end;
        ASSERT_TRUE(end) << c.name;
        EXPECT_EQ(CodeOf(*end), LINK_RT_CONNECTION_FAIL) << c.name;
        EXPECT_TRUE(call.Interrupted()) << c.name;
    }
    for (const auto& c : cases) {
        // A tail that never ends is no answer: the call ends at the longest wait.
        auto call = c.make();
        call.Start(0, 0);
        std::optional<CallResult> end;
        Millis now = 0;
        for (; !end && now <= 2 * kLongestBusy; now += 100) end = call.OnFrame(stale, now, 0).end;
        ASSERT_TRUE(end) << c.name;
        EXPECT_EQ(CodeOf(*end), LINK_RT_CONNECTION_FAIL) << c.name;
        EXPECT_TRUE(call.Interrupted()) << c.name;
        EXPECT_GE(now, kLongestBusy) << c.name;
        EXPECT_LE(now, kLongestBusy + 200) << c.name;
    }
}

// Bytes that make no intact frame (a stream's frame damaged on a slow noisy line) are life to a
// stream the device has answered, up to twice the silence after its last progress and no
// further; to a request, or before the answer, they are nothing.
TEST(HostCallTest, DamagedBytesAreLifeToAnAnsweredStreamForAWhile) {
    const Millis silence = kTiming.silence;
    auto plain = Receiving();
    auto heard = Receiving();
    for (auto* call : {&plain, &heard}) {
        call->Start(0, 0);
        call->OnFrame(GetAnswer(Status::kOk, 1000), 0, 0);
    }
    const Millis quiet = plain.WakeAt(0);  // the stream given up with nothing after the answer
    EXPECT_TRUE(plain.OnTime(quiet, 0).end);
    heard.BytesCame(silence);
    EXPECT_EQ(heard.WakeAt(0), quiet + silence);
    heard.BytesCame(10 * silence);  // counts up to twice the silence after the answer
    EXPECT_EQ(heard.WakeAt(0), quiet + 2 * silence);
    EXPECT_FALSE(heard.OnTime(quiet + 2 * silence - 1, 0).end);
    const auto end = heard.OnTime(quiet + 2 * silence, 0).end;
    ASSERT_TRUE(end);
    EXPECT_EQ(CodeOf(*end), LINK_RT_CONNECTION_FAIL);

    auto unanswered = Receiving();
    auto request = HostCall::Request(Req(MessageType::kInfo), kTiming);
    for (auto* call : {&unanswered, &request}) {
        call->Start(0, 0);
        const Millis wake = call->WakeAt(0);
        call->BytesCame(wake - 1);
        EXPECT_EQ(call->WakeAt(0), wake);
    }
}

// Every wait allows for the line time of what the port still holds: a request is not sent
// again, nor a stream given up, while the port has not sent what the device must see first.
TEST(HostCallTest, WaitsAllowForWhatThePortHolds) {
    for (const unsigned baud : {2400u, 115200u}) {
        const CallTiming timing{LineTiming(baud), kDefaultSilence, RetryAfter(kDefaultSilence)};
        auto empty = HostCall::Request(Req(MessageType::kInfo), timing);
        auto full = HostCall::Request(Req(MessageType::kInfo), timing);
        empty.Start(0, 0);
        full.Start(0, 4096);
        EXPECT_NEAR(full.WakeAt(4096) - empty.WakeAt(0), timing.line.Time(4096), 1) << baud;

        auto stream =
            HostCall::Receive(Req(MessageType::kGet), 1 << 20, AnnounceGet, false, timing);
        stream.Start(0, 0);
        stream.OnFrame(GetAnswer(Status::kOk, 1000), 5, 0);
        EXPECT_NEAR(stream.WakeAt(4096) - stream.WakeAt(0), timing.line.Time(4096), 1) << baud;
        EXPECT_FALSE(stream.OnTime(stream.WakeAt(0), 4096).end) << baud;
        EXPECT_TRUE(stream.OnTime(stream.WakeAt(4096), 4096).end) << baud;
    }
}

}  // namespace
