// Each library function against the emulator's PDC: what goes on the line and what the caller
// gets back.
#include "linkrt/trace.h"
#include "tests/linkrt/garbage_transport.h"
#include "tests/linkrt/link_fixture.h"

#include <chrono>
#include <cstring>
#include <ctime>

namespace caddis_test {
namespace {

using proto::MessageType;

// Nothing here calls Open(), so every function must fail on its own check for a link. Closing is
// the exception: with no link open it still answers LINK_RT_OK.
TEST_F(LinkTest, EveryCallWithNoLinkOpenAnswersAtOnce) {
    char buffer[100] = {};
    int value = 0;
    // The calls run while this array is being built, in the order listed, so the loop below only
    // compares stored results and names the call that differs.
    const struct {
        const char* call;
        int result;
    } cases[] = {
        {"Req_DirDataLen", Req_DirDataLen("C:\\", &value)},
        {"Req_Dir", Req_Dir(buffer, &value)},
        {"Req_UploadFile", Req_UploadFile("C:\\A.DAT", "C:\\BACKUP\\A.DAT", 1, 0)},
        {"Req_DownloadFile", Req_DownloadFile("C:\\BACKUP\\A.DAT", "C:\\", 1, 0)},
        {"Req_DeleteFile", Req_DeleteFile("C:\\A.DAT")},
        {"Req_FormatDisk", Req_FormatDisk("C:\\")},
        {"Req_DefragDisk", Req_DefragDisk("D:\\")},
        {"Req_FirmWare", Req_FirmWare(0, 0)},
        {"Req_SetDate", Req_SetDate(0)},
        {"Req_SerialNumber", Req_SerialNumber(buffer)},
        {"Req_FileExist", Req_FileExist("c:\\data\\test.dat")},
        {"Req_DirectoryExist", Req_DirectoryExist("c:\\data")},
        {"Req_PDC_Info", Req_PDC_Info(0, 0, 0, 0, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, LINK_RT_NOT_OPEN) << c.call;
    EXPECT_EQ(TX_ClosePort(), LINK_RT_OK);
    EXPECT_EQ(USB_GetDeviceName(), nullptr);
    EXPECT_EQ(USB_GetDeviceVer(), 0);
    // Shows that the refusals came from the library itself: not one of the calls above put a
    // request on the line.
    EXPECT_EQ(RequestCount(), 0u);
}

TEST_F(LinkTest, OpenShakesHandsOnTheMappedPortAndCloseSaysBye) {
    ASSERT_EQ(Open(), LINK_RT_OK);
    // An ASSERT, because the lines below index opened_[0], which must not happen on an empty
    // vector.
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].path, "/dev/caddis-test-com3");
    EXPECT_EQ(opened_[0].baud, 115200u);
    EXPECT_FALSE(opened_[0].usb);
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].type, proto::RequestCode(MessageType::kHello));
    EXPECT_EQ(proto::Parse<proto::HelloRequest>(requests[0])->version, proto::kProtocolVersion);
    EXPECT_EQ(USB_GetDeviceName(), nullptr);  // a PDC, not the cradle

    EXPECT_EQ(TX_ClosePort(), LINK_RT_OK);
    requests = WaitForRequests(2);  // nothing waits for the answer to BYE
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].type, proto::RequestCode(MessageType::kBye));
    EXPECT_EQ(Req_FileExist("C:\\A"), LINK_RT_NOT_OPEN);
}

// The first seven rows each change one value of 0, 3, 13, 8, 0, 1, for example port 10 where COM
// names stop at 9, or baud code -1. The last row has a first value that is neither 0, a COM port,
// nor 1, the USB cradle.
TEST_F(LinkTest, OpenRefusesBadValuesWithoutTouchingAPort) {
    const int cases[][6] = {
        {0, 0, 13, 8, 0, 1}, {0, 10, 13, 8, 0, 1}, {0, 3, 17, 8, 0, 1}, {0, 3, -1, 8, 0, 1},
        {0, 3, 13, 7, 0, 1}, {0, 3, 13, 8, 3, 1},  {0, 3, 13, 8, 0, 3}, {2, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TX_OpenPort(c[0], c[1], c[2], c[3], c[4], c[5]), LINK_RT_BAD_ARGUMENT)
            << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " " << c[4] << " " << c[5];
    EXPECT_TRUE(opened_.empty());
}

TEST_F(LinkTest, APortThatWillNotOpenAndADeviceThatNeverAnswers) {
    // An opener that returns null stands for a port that cannot be had. Open() must report that
    // differently from a port that opens with nobody answering, which is the second half of this
    // test.
    linkrt::TheSession().SetOpener([](const linkrt::PortRequest&) { return nullptr; });
    EXPECT_EQ(Open(), LINK_RT_PORT_FAIL);

    // Moves host_ into the link, so this opener can hand out a working transport for one open
    // only.
    linkrt::TheSession().SetOpener([this](const linkrt::PortRequest&) {
        return std::unique_ptr<linkrt::Transport>(std::move(host_));
    });
    Line().Add({.kind = FrameFault::Kind::kSilence});  // nothing goes back to the host
    // Set before Open(), because a link takes its silence bound when it is opened. The 300 ms also
    // keep the wait for a missing device well inside the two seconds checked below.
    setenv("LINK_RT_TIMEOUT_MS", "300", 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Open(), LINK_RT_NO_DEVICE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // HELLO was sent again while it waited.
    EXPECT_GE(RequestCount(), 2u);
    // An open that failed at the handshake must leave no link behind, so the next call is refused
    // just as if Open() had never run.
    EXPECT_EQ(Req_FileExist("C:\\A"), LINK_RT_NOT_OPEN);
}

TEST_F(LinkTest, AUsbOpenShowsTheCradleFromTheHandshake) {
    setenv("LINK_RT_USB", "/dev/caddis-test-cradle", 1);
    auto cradle = Pdc7();
    cradle.identity.cradle = true;
    cradle.identity.cradle_name = "CADDIS CRADLE";
    cradle.identity.cradle_version = 23;
    // The device must be replaced before the open: the cradle's name and version come from its
    // answer to HELLO, and closing the port forgets them again.
    NewDevice(cradle);
    ASSERT_EQ(TX_OpenPort(1, 0, 0, 0, 0, 0), LINK_RT_OK);
    EXPECT_TRUE(opened_[0].usb);
    EXPECT_EQ(opened_[0].path, "/dev/caddis-test-cradle");
    ASSERT_NE(USB_GetDeviceName(), nullptr);
    EXPECT_STREQ(USB_GetDeviceName(), "CADDIS CRADLE");
    EXPECT_EQ(USB_GetDeviceVer(), 23);
    TX_ClosePort();
    EXPECT_EQ(USB_GetDeviceName(), nullptr);
    EXPECT_EQ(USB_GetDeviceVer(), 0);
}

TEST_F(LinkTest, SimpleRequestsCarryTheirArgumentsAndGiveTheDevicesAnswer) {
    WritePdc("C/DATA/TEST.DAT", {1, 2, 3});  // and no firmware image staged
    ASSERT_EQ(Open(), LINK_RT_OK);
    EXPECT_EQ(Req_FileExist("c:\\data\\test.dat"), LINK_RT_OK);
    EXPECT_EQ(Req_FileExist("c:\\data\\none.dat"), LINK_RT_NOT_FOUND);
    EXPECT_EQ(Req_DirectoryExist("c:\\data"), LINK_RT_OK);
    EXPECT_EQ(Req_DirectoryExist("c:\\data\\test.dat"), LINK_RT_NOT_FOUND);
    EXPECT_EQ(Req_DeleteFile("C:\\DATA\\TEST.DAT"), LINK_RT_OK);
    EXPECT_EQ(Req_DeleteFile("C:\\DATA\\TEST.DAT"), LINK_RT_NOT_FOUND);
    EXPECT_EQ(Req_FormatDisk("d:\\"), LINK_RT_OK);
    EXPECT_EQ(Req_DefragDisk("D:\\"), LINK_RT_OK);
    EXPECT_EQ(Req_FirmWare(0, 0), LINK_RT_NO_FIRMWARE);
    // Refused before anything is sent, as is the Req_PDC_Info call with a 1 below: the expected
    // list holds a single FIRMWARE and a single INFO although each function is called twice.
    EXPECT_EQ(Req_FirmWare(1, 0), LINK_RT_BAD_ARGUMENT);
    EXPECT_EQ(Req_PDC_Info(0, 0, 0, 0, 0), LINK_RT_OK);
    EXPECT_EQ(Req_PDC_Info(0, 0, 0, 0, 1), LINK_RT_BAD_ARGUMENT);

    const auto requests = Requests();
    std::vector<std::string> seen;
    for (const auto& r : requests) {
        std::string text = proto::MessageName(r.type);
        // Each frame is tried as a path request and then as a drive request, and whatever parses
        // is added to its name. HELLO is left out by type so that its payload is not taken for a
        // path.
        if (const auto p = proto::Parse<proto::PathRequest>(r);
            p && !p->path.empty() && r.type != proto::RequestCode(MessageType::kHello))
            text += " " + p->path;
        if (const auto d = proto::Parse<proto::DriveRequest>(r))
            text += std::string(" ") + d->drive;
        seen.push_back(text);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "HELLO", "FILE_EXISTS C:\\DATA\\TEST.DAT", "FILE_EXISTS C:\\DATA\\NONE.DAT",
                        "DIR_EXISTS C:\\DATA", "DIR_EXISTS C:\\DATA\\TEST.DAT",
                        "DELETE C:\\DATA\\TEST.DAT", "DELETE C:\\DATA\\TEST.DAT", "FORMAT D",
                        "DEFRAG D", "FIRMWARE", "INFO"}));
}

TEST_F(LinkTest, BusyKeepsASlowRequestAliveBeyondTheSilenceBound) {
    setenv("LINK_RT_TIMEOUT_MS", "300", 1);
    ASSERT_EQ(Open(), LINK_RT_OK);
    // The work takes 1000 ms against a bound of 300 ms, so the call can succeed only if each BUSY
    // starts the silence wait afresh. The lower limit of 900 ms below proves that the device
    // really was slow.
    device_->SetSlowness(std::chrono::milliseconds(1000));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Req_FormatDisk("D:\\"), LINK_RT_OK);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));

    // So does a stream whose data the device is slow to start.
    WritePdc("C/SLOW.DAT", {1, 2, 3});
    // Holds the stream frames for 1000 ms with a BUSY every 50 ms, about twenty in all, so the
    // gaps stay far below the 300 ms bound.
    Line().Add({.kind = FrameFault::Kind::kDelay,
                .types = StreamTypes(),
                .hold = std::chrono::milliseconds(1000),
                .busy_every = std::chrono::milliseconds(50)});
    const auto upload_started = std::chrono::steady_clock::now();
    EXPECT_EQ(Req_UploadFile("C:\\SLOW.DAT", "C:\\SLOW.DAT", 1, 0), LINK_RT_OK);
    EXPECT_GE(std::chrono::steady_clock::now() - upload_started, std::chrono::milliseconds(900));
    EXPECT_EQ(ReadPc("SLOW.DAT"), (std::vector<std::uint8_t>{1, 2, 3}));

    // The same work without BUSY is silence: the call gives up.
    Line().ClearFaults();
    // With the slowness back at zero, the silence fault is the only thing left that can make the
    // format fail.
    device_->SetSlowness(std::chrono::milliseconds(0));
    Line().Add({.kind = FrameFault::Kind::kSilence});
    EXPECT_EQ(Req_FormatDisk("D:\\"), LINK_RT_CONNECTION_FAIL);
}

TEST_F(LinkTest, TheSilenceBoundIsTheOneTheLinkWasOpenedWith) {
    setenv("LINK_RT_TIMEOUT_MS", "300", 1);
    ASSERT_EQ(Open(), LINK_RT_OK);
    // Changed after the open on purpose: a call that read the setting afresh would wait 20 seconds
    // and miss the five-second limit below.
    setenv("LINK_RT_TIMEOUT_MS", "20000", 1);
    Line().Add({.kind = FrameFault::Kind::kSilence});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Req_FileExist("C:\\A"), LINK_RT_CONNECTION_FAIL);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// The counterpart of the BUSY test: bytes that form no valid answer must not extend the wait. If
// any arriving byte restarted the 300 ms, a steady flow of garbage would hold the call for as long
// as it lasted.
TEST_F(LinkTest, ADeviceThatTalksOnlyGarbageCannotHoldACallPastItsSilenceBound) {
    setenv("LINK_RT_TIMEOUT_MS", "300", 1);
    linkrt::TheSession().SetOpener([](const linkrt::PortRequest&) {
        return std::unique_ptr<linkrt::Transport>(std::make_unique<GarbageTransport>(true));
    });
    ASSERT_EQ(Open(), LINK_RT_OK);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Req_FileExist("C:\\A"), LINK_RT_CONNECTION_FAIL);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST_F(LinkTest, SetDateZeroSendsThePcsLocalTime) {
    ASSERT_EQ(Open(), LINK_RT_OK);
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(Req_SetDate(0), LINK_RT_OK);
    std::tm local{};
    localtime_r(&before, &local);
    std::vector<proto::DateTime> times_set;
    for (const auto& r : Requests())
        if (r.type == proto::RequestCode(MessageType::kSetTime))
            times_set.push_back(proto::Parse<proto::SetTimeRequest>(r)->time);
    ASSERT_EQ(times_set.size(), 1u);
    const auto& t = times_set[0];
    // std::tm counts years from 1900 and months from 0, while the protocol carries calendar
    // values: tm_year 126 and tm_mon 0 go out as 2026 and 1.
    EXPECT_EQ(t.year, local.tm_year + 1900);
    EXPECT_EQ(t.month, local.tm_mon + 1);
    EXPECT_EQ(t.day, local.tm_mday);
    // Compares seconds since midnight, not field by field, so a tick between the two clock
    // readings does no harm: 10:59:59 and 11:00:00 are 39599 and 39600, one second apart.
    EXPECT_NEAR(t.hour * 3600 + t.minute * 60 + t.second,
                local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 5);
}

TEST_F(LinkTest, TheSerialNumberIsCutTo19CharactersAndAZeroByte) {
    auto long_serial = Pdc7();
    long_serial.identity.serial_number = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    NewDevice(long_serial);
    ASSERT_EQ(Open(), LINK_RT_OK);
    char buffer[20];
    // Filled with x so that the zero byte must come from the call. The 26 letters are cut after S,
    // the 19th, and the terminator takes the last of the 20 bytes.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(Req_SerialNumber(buffer), LINK_RT_OK);
    EXPECT_STREQ(buffer, "ABCDEFGHIJKLMNOPQRS");
}

TEST_F(LinkTest, TheVersionTextFitsItsBuffer) {
    char buffer[100];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(TX_GetDllVersion(buffer), LINK_RT_OK);
    // strnlen stops at the end of the buffer, so a missing zero byte gives 100 and fails the next
    // check.
    const std::size_t length = strnlen(buffer, sizeof buffer);
    EXPECT_LT(length, 100u);
    EXPECT_GT(length, 0u);
    EXPECT_NE(std::string(buffer).find("link_rt"), std::string::npos);
}

// Global because the trace handler is a plain function with no place for a context pointer. It
// outlives a test, so the test clears it first.
std::vector<std::string> g_trace;
// Copies the text, so the later checks do not depend on the pointer once the handler has returned.
void Collect(const char* line) { g_trace.emplace_back(line); }

TEST_F(LinkTest, TheTraceIsSilentByDefaultAndGoesToTheHandlerWhenOn) {
    g_trace.clear();
    LINK_RT_SetTraceHandler(Collect);
    ASSERT_EQ(Open(), LINK_RT_OK);
    EXPECT_TRUE(g_trace.empty());
    // The link keeps the settings it was opened with; the next open takes the new ones.
    setenv("LINK_RT_DEBUG", "1", 1);
    EXPECT_EQ(Req_PDC_Info(0, 0, 0, 0, 0), LINK_RT_OK);
    EXPECT_TRUE(g_trace.empty());
    TX_ClosePort();
    NewDevice();
    ASSERT_EQ(Open(), LINK_RT_OK);
    EXPECT_EQ(Req_PDC_Info(0, 0, 0, 0, 0), LINK_RT_OK);
    // Taken off before the loop, so that no further trace line is added to g_trace while it is
    // being walked.
    LINK_RT_SetTraceHandler(nullptr);
    bool info = false, call = false;
    for (const auto& line : g_trace) {
        info |= line.find("model PDC-7") != std::string::npos;
        // The whole line must match: the call's name and the code it returned, LINK_RT_OK, written
        // as 1.
        call |= line == "Req_PDC_Info() = 1";
    }
    EXPECT_TRUE(info);
    EXPECT_TRUE(call);
}

}  // namespace
}  // namespace caddis_test
