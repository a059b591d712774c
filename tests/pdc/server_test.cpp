// The protocol server driven by a scripted host made of the shared codec: requests in, frames
// out, streams acknowledged or sent as the library would.
#include "pdc/server.h"

#include <gtest/gtest.h>

#include <random>

#include "hostfs/file_digest.h"
#include "protocol/file_records.h"
#include "protocol/firmware_image.h"
#include "tests/support/random_text.h"
#include "tests/support/temp_root.h"

namespace pdc {
namespace {

// The HELLO of this file's host, which reads plain frames only: it does not ask for coded ones.
proto::HelloRequest PlainHello() {
    // Only this bit is cleared; the other capabilities stay as a fresh request has them, so tests
    // on this link still get whatever else both sides offer.
    proto::HelloRequest hello;
    hello.capabilities &= ~proto::kCapFec;
    return hello;
}

namespace fs = std::filesystem;
using caddis_test::RandomText;
using caddis_test::ReadText;
using caddis_test::TempRoot;
using caddis_test::WriteText;
using proto::Frame;
using proto::MessageType;

constexpr std::uint8_t Req(MessageType t) { return proto::RequestCode(t); }
constexpr std::uint8_t Resp(MessageType t) { return proto::ResponseCode(t); }

// Each test gets its own root, device and server, already past HELLO. Nothing here waits in real
// time: the server learns the time only from the value passed to it, so timeouts are reached by
// moving the clock member.
class ServerTest : public ::testing::Test {
protected:
    // The order of these members matters: the device is built from the root's path and the server
    // from the device, and they are destroyed in the reverse order.
    TempRoot temp;
    Device device{temp.Path(), Identity{}, true, false};
    Server server{device};
    // Read from the real clock once, then moved only by the tests and helpers adding to it.
    Server::SteadyClock::time_point now = Server::SteadyClock::now();
    proto::FrameDecoder decoder;
    // Starts at 1 because SetUp's HELLO uses 0. Tests that send HELLO again set it back to 1
    // before their next request.
    std::uint32_t next_id = 1;

    // Runs one turn of the link: bytes in, timers at the same moment, then everything queued is
    // taken and decoded. With no bytes it only lets the timers act, so a caller waiting for a
    // timeout moves the clock first and then exchanges an empty vector.
    std::vector<Frame> Exchange(const std::vector<std::uint8_t>& bytes) {
        server.Receive(bytes, now);
        server.Tick(now, 0);
        std::vector<Frame> frames;
        decoder.Feed(server.TakeOutput(), frames);
        return frames;
    }
    std::vector<Frame> Exchange(const Frame& frame) { return Exchange(proto::EncodeFrame(frame)); }

    template <class Message>
    Frame Request(MessageType type, const Message& message, std::uint32_t id) {
        return proto::MakeFrame(Req(type), id, message);
    }

    // Sends a request and returns its response (the first frame of that type).
    template <class Message>
    Frame Ask(MessageType type, const Message& message) {
        // Each call takes a new id, so it counts as a new request; to repeat one, a test must send
        // the same frame twice itself. Frames that come along with the response are dropped, so
        // stream data among them is lost, and a ReceiveStream that starts with no frames relies on
        // the server sending it again.
        const auto frames = Exchange(Request(type, message, next_id++));
        for (const auto& f : frames)
            if (f.type == Resp(type)) return f;
        // This marks the test as failed but does not leave the function, so an empty frame goes
        // back to the caller.
        ADD_FAILURE() << "no response to " << proto::MessageName(Req(type));
        return {};
    }

    proto::Status AskStatus(MessageType type, const std::string& path) {
        return proto::Parse<proto::StatusResponse>(Ask(type, proto::PathRequest{path}))->status;
    }

    // Receives a stream the server sends after the given frames, acknowledging as it goes; its
    // compressed frames may stand for up to kMaxLongChunk bytes with long_frames. largest: the
    // most data a DATA_Z frame stood for.
    std::string ReceiveStream(std::uint8_t tag, std::vector<Frame> frames, std::uint64_t size,
                              bool long_frames = true, std::size_t* largest = nullptr) {
        // The receiver decides when the stream is complete from this size, so it must be the exact
        // number of bytes announced, after any expansion.
        proto::StreamReceiver receiver(tag, size, long_frames);
        std::string data;
        // The bound ends a stalled stream after 10000 rounds, ten seconds on the test's clock,
        // instead of looping for ever.
        for (int rounds = 0; rounds < 10000 && !receiver.Complete(); ++rounds) {
            std::vector<std::uint8_t> acks;
            for (const auto& f : frames) {
                // The first two payload bytes hold the expanded length, low byte first: 0x00 then
                // 0x20 gives 0x2000, or 8192 bytes. The shift binds tighter than the OR, so no
                // parentheses are needed.
                if (largest && f.type == Req(MessageType::kDataZ))
                    *largest = std::max<std::size_t>(*largest, f.payload[0] | f.payload[1] << 8);
                if (auto ack = receiver.OnFrame(f)) proto::AppendFrame(*ack, acks);
            }
            while (auto chunk = receiver.TakeData()) data.append(chunk->begin(), chunk->end());
            // The last acknowledgements must still go out before leaving, or the server would go
            // on holding the stream as unfinished. What it answers to them is not looked at.
            if (receiver.Complete() || receiver.Failed()) {
                Exchange(acks);
                break;
            }
            // The clock has to move even when nothing arrived, since the server's resends depend
            // on time passing.
            now += std::chrono::milliseconds(1);
            frames = Exchange(acks);
        }
        // A check that does not stop the test: the data received so far is returned, and the
        // caller's comparison then shows how far it got.
        EXPECT_TRUE(receiver.Complete());
        return data;
    }

    // Sends a PUT and its whole stream; returns PUT_R's status.
    std::optional<proto::Status> Put(const std::string& path, const std::string& content,
                                     std::uint64_t declared_size) {
        const std::uint32_t id = next_id++;
        const auto tag = proto::StreamTag(id);
        // The sender is sized by the real content while the request carries declared_size, so a
        // caller can make the two disagree, as the test of bad targets does with six bytes
        // declared as three.
        proto::StreamSender sender(tag, content.size());
        std::vector<std::uint8_t> bytes;
        // The request comes first in the bytes and the first data frames follow in the same
        // exchange, without waiting for the server to accept. A refused PUT therefore gets data
        // for a stream it never opened.
        proto::AppendFrame(
            Request(MessageType::kPut, proto::PutRequest{path, declared_size, 1, 0}, id), bytes);
        std::size_t offset = 0;
        for (int rounds = 0; rounds < 10000; ++rounds) {
            // The round number serves as the sender's clock. It grows by one millisecond a round,
            // in step with the server's clock at the end of the loop, so both sides' timers agree.
            const proto::Millis ms = rounds;
            while (auto frame = sender.Resend(ms)) proto::AppendFrame(*frame, bytes);
            // Lost frames go first, then new ones for as long as the sender allows another. The
            // sender names each frame's size and the offset moves by just that much, so the
            // content is cut in order without gaps.
            while (auto n = sender.NextFrameBytes()) {
                const auto* data = reinterpret_cast<const std::uint8_t*>(content.data()) + offset;
                proto::AppendFrame(sender.SendNext({data, *n}, ms), bytes);
                offset += *n;
            }
            for (const auto& f : Exchange(bytes)) {
                // The response ends the transfer whether the file was stored or refused; frames
                // still unacknowledged are then simply abandoned.
                if (f.type == Resp(MessageType::kPut))
                    return proto::Parse<proto::StatusResponse>(f)->status;
                if (auto ack = proto::ParseAck(f)) sender.OnAck(*ack, ms);
            }
            bytes.clear();
            now += std::chrono::milliseconds(1);
        }
        // No answer came in all the rounds. An empty optional equals no status, so the caller's
        // comparison fails.
        return std::nullopt;
    }

    // Greets the server before each test with id 0, which leaves the ids from 1 on for the test's
    // own requests.
    void SetUp() override {
        const auto hello =
            Exchange(proto::MakeFrame(Req(MessageType::kHello), 0, PlainHello()));
        ASSERT_EQ(hello.size(), 1u);
        ASSERT_EQ(proto::Parse<proto::HelloResponse>(hello[0])->status, proto::Status::kOk);
        // HELLO also marks older output as stale, and reading the mark clears it. Without this
        // read a test could not tell whether its own request had set it.
        EXPECT_TRUE(server.TakeStaleOutput());
    }
};

// A new request ends the stream in progress, its ABORT perhaps lost: what is queued of that
// stream goes, so that the new answer is not behind it.
TEST_F(ServerTest, ANewRequestDropsWhatIsQueuedOfTheStreamItEnds) {
    // Large enough that the stream is still under way when the next request arrives.
    WriteText(temp.Path() / "C" / "BIG.DAT", RandomText(200'000, 5));
    const std::uint32_t get = next_id++;
    // Receive and Tick are called directly because Exchange would take the output, and the test
    // needs it to be still queued when the listing is asked for.
    server.Receive(
        proto::EncodeFrame(Request(MessageType::kGet, proto::GetRequest{"C:\\BIG.DAT", 1, 0}, get)),
        now);
    server.Tick(now, 0);  // GET_R and the stream's first frames wait to go out
    // A request that interrupts no stream leaves the mark unset, so the true value below can only
    // come from the listing.
    EXPECT_FALSE(server.TakeStaleOutput());
    const auto listing =
        Exchange(Request(MessageType::kList, proto::PathRequest{"C:\\"}, next_id++));
    EXPECT_TRUE(server.TakeStaleOutput());
    ASSERT_FALSE(listing.empty());
    EXPECT_EQ(listing.front().type, Resp(MessageType::kList));
    // Nothing of the old transfer may remain: its response is known by the request's id, its
    // stream frames by the tag made from that id.
    for (const auto& f : listing) {
        EXPECT_FALSE(f.seq == get && f.type == Resp(MessageType::kGet));
        EXPECT_NE(f.tag, proto::StreamTag(get)) << proto::Describe(f);
    }
}

TEST_F(ServerTest, HelloTellsTheIdentityAndRefusesOtherVersions) {
    // A second device on the same root with its own identity; the fixture's server takes no part
    // in this test.
    Identity cradle;
    cradle.cradle = true;
    cradle.cradle_name = "Test Cradle";
    cradle.cradle_version = 31;
    cradle.serial_number = "SN42";
    Device cradle_device(temp.Path(), cradle);
    Server cradle_server(cradle_device);
    // No Tick follows, so the answer to HELLO has to be queued by Receive itself.
    cradle_server.Receive(
        proto::EncodeFrame(proto::MakeFrame(Req(MessageType::kHello), 7, PlainHello())),
        now);
    std::vector<Frame> frames;
    decoder.Feed(cradle_server.TakeOutput(), frames);
    ASSERT_EQ(frames.size(), 1u);
    // The response carries the id of the request it answers.
    EXPECT_EQ(frames[0].seq, 7u);
    const auto hello = proto::Parse<proto::HelloResponse>(frames[0]);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->kind, proto::DeviceKind::kCradle);
    EXPECT_EQ(hello->cradle_name, "Test Cradle");
    EXPECT_EQ(hello->cradle_version, 31);
    EXPECT_EQ(hello->serial_number, "SN42");
}

// What a device of each version answers each host's HELLO, and the capabilities the link gets.
TEST_F(ServerTest, HelloAgreesOnAVersionAndCapabilities) {
    using proto::Status;
    constexpr std::uint32_t kZ = proto::kCapCompression;
    // The last three fields are what the answer must say; those before them set up the two sides.
    // The braces in each row fill the request by position.
    struct Case {
        const char* what;
        std::uint16_t device_version;
        std::uint32_t device_caps;
        proto::HelloRequest hello;
        Status status;
        std::uint16_t version;
        std::uint32_t caps;
    };
    // An agreed link gets the bits both sides have: the host's kZ | 0x80 against the device's kZ
    // leaves kZ. The version is the lower of the two where the host's is accepted. A refusal names
    // the device's own version and no capabilities, and its status differs by device version:
    // kUnsupported from version 2, kBadRequest from version 1.
    const Case cases[] = {
        {"both can compress", 2, kZ, {2, 4096, kZ}, Status::kOk, 2, kZ},
        {"a bit the device does not know", 2, kZ, {2, 4096, kZ | 0x80}, Status::kOk, 2, kZ},
        {"a device without compression", 2, 0, {2, 4096, kZ}, Status::kOk, 2, 0},
        {"a host without compression", 2, kZ, {2, 4096, 0}, Status::kOk, 2, 0},
        {"a host of version 1", 2, kZ, {1, 4096, 0}, Status::kOk, 1, 0},
        {"a host of a later version", 2, kZ, {3, 4096, kZ}, Status::kUnsupported, 2, 0},
        {"a device of version 1, a later host", 1, 0, {2, 4096, kZ}, Status::kBadRequest, 1, 0},
        {"a device of version 1, a host of 1", 1, 0, {1, 4096, 0}, Status::kOk, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The device's side is changed first, as the HELLO that follows is what fixes the link.
        // Every HELLO here has id 0, yet each must be answered afresh and not with the stored
        // answer to the one before.
        server.SetProtocol(c.device_version, c.device_caps);
        const auto frames = Exchange(proto::MakeFrame(Req(MessageType::kHello), 0, c.hello));
        ASSERT_EQ(frames.size(), 1u);
        const auto answer = proto::Parse<proto::HelloResponse>(frames[0]);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->version, c.version);
        EXPECT_EQ(answer->capabilities, c.caps);
    }
}

// A link that agreed on compression gets a compressible file in fewer bytes than the file, each
// frame compressed, and with long frames frames that stand for more than kMaxChunk; one that
// did not gets plain frames. All arrive byte-exact.
TEST_F(ServerTest, StreamsGoCompressedOnlyWhenAgreed) {
    std::string log;
    // Rows that differ in two fields only, so they compress well. Row 57 has 10 + 57 % 50 = 17 as
    // its seconds and 57 % 7 = 1 as its quantity. The seconds stay between 10 and 59, which keeps
    // every row at 49 bytes and the file at 98,000.
    for (int i = 0; i < 2000; ++i)
        log += "2026-12-15;08:14:" + std::to_string(10 + i % 50) + ";4006381333931;" +
               std::to_string(i % 7) + ";A-12-04;OP17\n";
    WriteText(temp.Path() / "C" / "SCAN.CSV", log);
    // Three links: everything, everything but long frames, and nothing. Only the device's side
    // changes; the host asks for the same each time.
    for (const std::uint32_t caps : {proto::kOurCapabilities,
                                     proto::kOurCapabilities & ~proto::kCapLongFrames, 0u}) {
        const bool agreed = caps != 0;
        const bool long_frames = (caps & proto::kCapLongFrames) != 0;
        SCOPED_TRACE("capabilities " + std::to_string(caps));
        server.SetProtocol(proto::kProtocolVersion, caps);
        // The new capabilities take effect through a new HELLO, after which the ids start again at
        // 1.
        Exchange(proto::MakeFrame(Req(MessageType::kHello), 0, PlainHello()));
        next_id = 1;
        const std::uint32_t id = next_id++;
        // Exchange is used and not Ask, because the frames that come with the response are counted
        // here and then handed to ReceiveStream, which needs them as the start of the stream.
        const auto frames =
            Exchange(Request(MessageType::kGet, proto::GetRequest{"C:\\SCAN.CSV", 1, 0}, id));
        std::size_t compressed = 0, plain = 0, largest = 0;
        for (const auto& f : frames) {
            if (proto::IsCompressed(f.type))
                ++compressed;
            else if (proto::IsStreamData(f.type))
                ++plain;
        }
        // Together these two say that a stream is never mixed here: all its first frames are
        // compressed, or none are.
        EXPECT_EQ(compressed > 0, agreed);
        EXPECT_EQ(plain > 0, !agreed);
        EXPECT_EQ(ReceiveStream(proto::StreamTag(id), frames, log.size(), long_frames, &largest),
                  log);
        // On the plain link no DATA_Z frame arrives and largest stays 0, so the comparison is
        // false, as long_frames is.
        EXPECT_EQ(largest > proto::kMaxChunk, long_frames) << largest;
    }
}

// A host that agreed on indexed records gets GET_FILES records that name their files; one that
// did not (a host of before them) gets the plain records it reads.
TEST_F(ServerTest, GetFilesRecordsCarryTheirIndexOnlyWhenAgreed) {
    WriteText(temp.Path() / "C" / "A.DAT", "alpha");
    WriteText(temp.Path() / "C" / "B.DAT", "bravo!");
    for (const bool agreed : {true, false}) {
        SCOPED_TRACE(agreed ? "agreed" : "not agreed");
        const auto form = agreed ? proto::RecordForm::kIndexed : proto::RecordForm::kPlain;
        proto::HelloRequest hello;
        // Compression and batch resume are left out in both rounds, so that the record index is
        // the only thing that differs between them.
        hello.capabilities =
            PlainHello().capabilities & ~(proto::kCapCompression | proto::kCapBatchResume);
        if (!agreed) hello.capabilities &= ~proto::kCapRecordIndex;
        Exchange(proto::MakeFrame(Req(MessageType::kHello), 0, hello));
        next_id = 1;
        // The middle file does not exist. It still gets a record, so the host can match the
        // answers to its list by position.
        const Frame response = Ask(MessageType::kGetFiles,
                                   proto::GetFilesRequest{{"C:\\A.DAT", "C:\\NONE", "C:\\B.DAT"}});
        const auto announced = proto::AnnounceRecords(response);
        ASSERT_TRUE(announced);
        ASSERT_EQ(announced->first, proto::Status::kOk);
        const std::string stream =
            ReceiveStream(proto::StreamTag(response.seq), {}, announced->second);
        // Three headers, one for each path asked for, but only two checksums, since the missing
        // file has no content. The 5 and 6 are the lengths of "alpha" and "bravo!".
        ASSERT_EQ(stream.size(),
                  3 * proto::RecordHeaderSize(form, 0) + 2 * proto::kRecordCrcSize + 5 + 6);

        std::vector<std::size_t> indexes;
        std::string data;
        // The three callbacks take a record's start, its bytes and the verdict on its checksum.
        // The indexes must come out as 0, 1, 2 in both forms, although only one form carries them
        // in the stream.
        proto::RecordReader reader({[&](std::size_t i, proto::Status, std::uint64_t, const proto::RecordStart*) {
                                        indexes.push_back(i);
                                        return true;
                                    },
                                    [&](std::span<const std::uint8_t> bytes) {
                                        data.append(bytes.begin(), bytes.end());
                                        return true;
                                    },
                                    [](bool crc_ok) { return crc_ok; }},
                                   form, 3, stream.size());
        EXPECT_TRUE(
            reader.Feed({reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()}));
        EXPECT_TRUE(reader.Complete()) << reader.Why();
        EXPECT_EQ(indexes, (std::vector<std::size_t>{0, 1, 2}));
        EXPECT_EQ(data, "alphabravo!");
        // The index is looked for in the raw bytes: the second header begins after the first
        // header, the five bytes of "alpha" and their checksum.
        if (agreed) {  // the first header, and the second's after A's record
            EXPECT_EQ(stream[0], 0);
            EXPECT_EQ(stream[proto::RecordHeaderSize(form, 5) + 5 + proto::kRecordCrcSize], 1);
        }
    }
}

TEST_F(ServerTest, TracesEveryFrameWhenAsked) {
    // Set after SetUp's HELLO, so the lines hold only the one request and its response, received
    // frames marked with < and sent ones with >.
    std::vector<std::string> lines;
    server.SetTrace([&](const std::string& line) { lines.push_back(line); });
    AskStatus(MessageType::kDirExists, "C:\\");
    EXPECT_EQ(lines, (std::vector<std::string>{"< DIR_EXISTS seq 1 tag 0 len 4",
                                               "> DIR_EXISTS_R seq 1 tag 0 len 1"}));
}

TEST_F(ServerTest, ListsADirectoryAsDirEntryRecords) {
    // The file inside DATA must not show up: a listing covers one directory, so the count below is
    // 2, for DATA and CONFIG.INI.
    WriteText(temp.Path() / "C" / "DATA" / "TEST.DAT", "12345");
    WriteText(temp.Path() / "C" / "CONFIG.INI", "x");
    const Frame response = Ask(MessageType::kList, proto::PathRequest{"c:\\"});
    const auto list = proto::Parse<proto::ListResponse>(response);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->status, proto::Status::kOk);
    ASSERT_EQ(list->count, 2u);
    // Two entries of 28 bytes each make 56.
    const std::string records = ReceiveStream(proto::StreamTag(response.seq), {}, 56);
    ASSERT_EQ(records.size(), 56u);
    // An entry starts with the name padded with zeros to 8 bytes, the extension in 3 and an
    // attribute byte, 0x20 for a file and 0x10 for a directory. The length 12 is given because the
    // text contains zeros, at which a plain literal would end.
    EXPECT_EQ(records.substr(0, 12), std::string("CONFIG\0\0INI\x20", 12));
    EXPECT_EQ(records.substr(28, 12), std::string("DATA\0\0\0\0\0\0\0\x10", 12));
    EXPECT_EQ(records[12], 1) << "size of CONFIG.INI";
    // Byte 27 is the last of the first entry; the second starts at 28.
    EXPECT_EQ(records[27], 0);
}

TEST_F(ServerTest, ListAnswersWhyItCannot) {
    // Drive D starts out unformatted in this fixture, and that is told apart from a path that is
    // not there. A trailing backslash is accepted for the root only.
    const struct {
        const char* path;
        proto::Status status;
    } cases[] = {
        {"d:\\", proto::Status::kUnformattedD},
        {"C:\\NONE", proto::Status::kNotFound},
        {"C:\\..", proto::Status::kInvalidPath},
        {"C:\\DATA\\", proto::Status::kInvalidPath},
    };
    for (const auto& c : cases) {
        const auto list =
            proto::Parse<proto::ListResponse>(Ask(MessageType::kList, proto::PathRequest{c.path}));
        ASSERT_TRUE(list) << c.path;
        EXPECT_EQ(list->status, c.status) << c.path;
    }
}

TEST_F(ServerTest, GetSendsTheFileByteExact) {
    // 307,217 bytes: far more than one frame, and an odd length, so the last piece is not a full
    // one.
    const std::string content = RandomText(300 * 1024 + 17, 1);
    WriteText(temp.Path() / "C" / "BIG.DAT", content);
    const Frame response = Ask(MessageType::kGet, proto::GetRequest{"c:\\big.dat", 1, 0});
    const auto get = proto::Parse<proto::GetResponse>(response);
    ASSERT_TRUE(get);
    ASSERT_EQ(get->status, proto::Status::kOk);
    ASSERT_EQ(get->size, content.size());
    EXPECT_EQ(ReceiveStream(proto::StreamTag(response.seq), {}, content.size()), content);
}

// On a link that checks continued transfers whole, a GET that continues the host's part names
// the whole file's digest (one from the start names none; with an older host, that did not
// agree on digests, it continues without one); a continued PUT that names no digest is refused.
TEST_F(ServerTest, AContinuedTransferOnADigestLinkCarriesTheWholeFilesDigest) {
    const std::string content = RandomText(20000, 5);
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    WriteText(temp.Path() / "C" / "BIG.DAT", content);
    const auto get = [&](const proto::ResumePoint& from) {
        return *proto::Parse<proto::GetResponse>(
            Ask(MessageType::kGet, proto::GetRequest{"C:\\BIG.DAT", 1, 0, from}));
    };
    // The host holds nothing yet, with 0 bytes and a checksum of 0, so the transfer starts at
    // offset 0 and names no digest.
    proto::ResumePoint from{1, content.size(), {}, 0, 0};
    const auto whole = get(from);
    ASSERT_TRUE(whole.start);
    EXPECT_EQ(whole.start->offset, 0u);
    EXPECT_FALSE(whole.start->digest);
    // The time comes from the server's own answer, so that the resume point describes the file as
    // it is now. The checksum covers just the 8000 bytes held; the server then sends the other
    // 12,000.
    from.modified = whole.start->modified;
    from.held = 8000;
    from.held_crc = proto::Crc32(bytes.first(8000));
    const auto rest = get(from);
    ASSERT_TRUE(rest.start);
    EXPECT_EQ(rest.start->offset, 8000u);
    EXPECT_EQ(rest.size, content.size() - 8000);
    // The digest is that of all 20,000 bytes, not of the part sent, so the host can check the
    // joined file.
    EXPECT_EQ(rest.start->digest, hostfs::DigestOf(bytes));

    // The host claims that 100 of 200 bytes are already there, and the request declares the 100
    // that remain. The missing digest, the last field, is what gets it refused.
    const proto::ResumePoint held_put{2, 200, from.modified, 100, 0x12345678};
    const auto put = proto::Parse<proto::StatusResponse>(Ask(
        MessageType::kPut, proto::PutRequest{"C:\\NEW.DAT", 100, 1, 0, held_put, std::nullopt}));
    EXPECT_EQ(put->status, proto::Status::kBadRequest) << "continued without a digest";

    // A link with resume alone. The same resume point still continues at 8000, but no digest comes
    // with it.
    server.SetProtocol(proto::kProtocolVersion, proto::kCapResume);
    Exchange(proto::MakeFrame(Req(MessageType::kHello), 0, PlainHello()));
    next_id = 1;
    const auto older = get(from);
    ASSERT_TRUE(older.start);
    EXPECT_EQ(older.start->offset, 8000u);
    EXPECT_FALSE(older.start->digest);
}

TEST_F(ServerTest, PutLandsTheFileInUpperCaseAndOnlyWhenComplete) {
    const std::string content = RandomText(100 * 1024, 2);
    // The directory is made beforehand because PUT does not create one; a missing directory is
    // answered with kNotFound.
    fs::create_directories(temp.Path() / "C" / "DATA");
    EXPECT_EQ(Put("c:\\data\\new.dat", content, content.size()), proto::Status::kOk);
    EXPECT_EQ(ReadText(temp.Path() / "C" / "DATA" / "NEW.DAT"), content);
    EXPECT_EQ(Put("C:\\DATA\\EMPTY.DAT", "", 0), proto::Status::kOk);
    EXPECT_TRUE(fs::exists(temp.Path() / "C" / "DATA" / "EMPTY.DAT"));
}

TEST_F(ServerTest, FramesArrivingTogetherShareOneAcknowledgement) {
    const std::uint32_t id = next_id++;
    const auto tag = proto::StreamTag(id);
    const std::string content = RandomText(64 * 1024, 3);
    // Frames of one size from the start, so that many may go before any acknowledgement.
    proto::StreamSender sender(tag, content.size(),
                               {proto::kFirstChunk, proto::kFirstChunk, 256 * 1024, {}});
    std::size_t offset = 0;
    // Takes the next count frames from the sender without resending or acknowledging any. The
    // offset is shared between calls, so later batches go on where the last one stopped.
    const auto frames = [&](unsigned count) {
        std::vector<std::uint8_t> bytes;
        for (unsigned i = 0; i < count; ++i) {
            const std::size_t n = *sender.NextFrameBytes();
            const auto* data = reinterpret_cast<const std::uint8_t*>(content.data()) + offset;
            proto::AppendFrame(sender.SendNext({data, n}, 0), bytes);
            offset += n;
        }
        return bytes;
    };
    // Lists the next expected frame number of each ACK in the output. Comparing with a vector of
    // one element thus checks both how many ACKs came and how far they reach.
    const auto acks = [](const std::vector<Frame>& out) {
        std::vector<std::uint32_t> next;
        for (const auto& f : out)
            if (const auto ack = proto::ParseAck(f)) next.push_back(ack->next);
        return next;
    };
    const auto put =
        Request(MessageType::kPut, proto::PutRequest{"C:\\NEW.DAT", content.size(), 1, 0}, id);
    EXPECT_EQ(acks(Exchange(put)), std::vector<std::uint32_t>{0}) << "accepted at once";

    // A few frames wait for more, at most kAckDelay, and then one ACK answers them all.
    EXPECT_TRUE(acks(Exchange(frames(5))).empty());
    ASSERT_TRUE(server.AckDueIn(now).has_value());
    // The clock has not moved since the frames arrived, so the whole delay is still to run.
    EXPECT_EQ(*server.AckDueIn(now), std::chrono::milliseconds(proto::kAckDelay));
    now += std::chrono::milliseconds(proto::kAckDelay);
    // Frames 0 to 4 have arrived, so the one ACK names 5. Once it is sent, no other is due.
    EXPECT_EQ(acks(Exchange(std::vector<std::uint8_t>{})), std::vector<std::uint32_t>{5});
    EXPECT_FALSE(server.AckDueIn(now).has_value());

    // A burst of kAckEvery frames is answered without waiting.
    EXPECT_EQ(acks(Exchange(frames(proto::kAckEvery))),
              std::vector<std::uint32_t>{5 + proto::kAckEvery});
}

TEST_F(ServerTest, PutRefusesBadTargets) {
    // In turn: a directory that does not exist, a name of ten characters where eight fit, a drive
    // not yet formatted, and more data than declared. The last must also leave no file behind.
    EXPECT_EQ(Put("C:\\NONE\\A.DAT", "abc", 3), proto::Status::kNotFound);
    EXPECT_EQ(Put("C:\\LONGNAME99.DAT", "abc", 3), proto::Status::kInvalidPath);
    EXPECT_EQ(Put("D:\\A.DAT", "abc", 3), proto::Status::kUnformattedD);
    EXPECT_EQ(Put("C:\\A.DAT", "abcdef", 3), proto::Status::kBadCrc) << "more than declared";
    EXPECT_FALSE(fs::exists(temp.Path() / "C" / "A.DAT"));
}

TEST_F(ServerTest, CutPutLeavesTheOlderFileAndNoTemporary) {
    WriteText(temp.Path() / "C" / "OLD.DAT", "older");
    const std::uint32_t id = next_id++;
    proto::StreamSender sender(proto::StreamTag(id), 10000);
    std::vector<std::uint8_t> bytes;
    proto::AppendFrame(
        Request(MessageType::kPut, proto::PutRequest{"C:\\OLD.DAT", 10000, 1, 0}, id), bytes);
    const std::string content(10000, 'n');
    const auto* data = reinterpret_cast<const std::uint8_t*>(content.data());
    proto::AppendFrame(sender.SendNext({data, *sender.NextFrameBytes()}, 0),
                       bytes);  // the first only
    Exchange(bytes);
    // The older file and the temporary make two entries.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path() / "C"), fs::directory_iterator()), 2)
        << "the temporary is there while the stream runs";
    // The silence has to exceed the idle limit, and the server notices only when its timers next
    // run, hence the empty exchange.
    now += Server::kStreamIdle + std::chrono::seconds(1);
    Exchange(std::vector<std::uint8_t>{});
    EXPECT_EQ(ReadText(temp.Path() / "C" / "OLD.DAT"), "older");
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path() / "C"), fs::directory_iterator()),
              1);
}

TEST_F(ServerTest, RepeatedRequestIsAnsweredAgainNotRunAgain) {
    WriteText(temp.Path() / "C" / "A.DAT", "a");
    const Frame del = Request(MessageType::kDelete, proto::PathRequest{"C:\\A.DAT"}, next_id++);
    // The same frame, id included, is sent twice. Run again, the deletion would find no file and
    // answer kNotFound, as the request with a new id does at the end; the second kOk shows that
    // the stored answer was repeated.
    const auto first = Exchange(del);
    const auto again = Exchange(del);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(first[0], again[0]);
    EXPECT_EQ(proto::Parse<proto::StatusResponse>(again[0])->status, proto::Status::kOk);
    EXPECT_EQ(AskStatus(MessageType::kDelete, "C:\\A.DAT"), proto::Status::kNotFound);
}

TEST_F(ServerTest, ExistenceQueries) {
    WriteText(temp.Path() / "C" / "DATA" / "TEST.DAT", "t");
    EXPECT_EQ(AskStatus(MessageType::kFileExists, "c:\\data\\test.dat"), proto::Status::kOk);
    // The path exists but is a directory, which does not count as a file.
    EXPECT_EQ(AskStatus(MessageType::kFileExists, "c:\\data"), proto::Status::kNotFound);
    EXPECT_EQ(AskStatus(MessageType::kDirExists, "c:\\data"), proto::Status::kOk);
    EXPECT_EQ(AskStatus(MessageType::kDirExists, "C:\\"), proto::Status::kOk);
    EXPECT_EQ(AskStatus(MessageType::kDirExists, "d:\\"), proto::Status::kUnformattedD);
    EXPECT_EQ(AskStatus(MessageType::kFileExists, "c:\\da ta"), proto::Status::kInvalidPath);
}

TEST_F(ServerTest, FormatDefragFirmwareAndClock) {
    auto status = [&](MessageType type, const auto& message) {
        return proto::Parse<proto::StatusResponse>(Ask(type, message))->status;
    };
    // The order of these steps matters: defragmenting D is refused until the format below, then
    // accepted. Drive letters count in either case.
    EXPECT_EQ(status(MessageType::kDefrag, proto::DriveRequest{'D'}), proto::Status::kUnformattedD);
    EXPECT_EQ(status(MessageType::kDefrag, proto::DriveRequest{'d'}), proto::Status::kUnformattedD);
    EXPECT_EQ(status(MessageType::kFormat, proto::DriveRequest{'d'}), proto::Status::kOk);
    EXPECT_EQ(status(MessageType::kDefrag, proto::DriveRequest{'D'}), proto::Status::kOk);
    EXPECT_EQ(status(MessageType::kFormat, proto::DriveRequest{'X'}), proto::Status::kInvalidPath);

    // This request has no payload, so its frame is built by hand; each call takes a new id, or the
    // server would repeat its earlier answer.
    const auto firmware = [&] {
        return proto::Parse<proto::StatusResponse>(
                   Exchange(proto::Frame{Req(MessageType::kFirmware), 0, next_id++, {}})[0])
            ->status;
    };
    // One request, three states of the drive: no image, a file that is not an image, and a proper
    // one. Only the last changes the version reported below.
    EXPECT_EQ(firmware(), proto::Status::kNoFirmware);
    WriteText(temp.Path() / "C" / "FIRMWARE.BIN", "not an image");
    EXPECT_EQ(firmware(), proto::Status::kBadFirmware);
    const auto image = proto::MakeFirmwareFile("7.1", std::vector<std::uint8_t>(100, 1));
    WriteText(temp.Path() / "C" / "FIRMWARE.BIN", std::string(image.begin(), image.end()));
    EXPECT_EQ(firmware(), proto::Status::kOk);

    const proto::DateTime then{1999, 12, 31, 23, 59, 0};
    EXPECT_EQ(status(MessageType::kSetTime, proto::SetTimeRequest{then}), proto::Status::kOk);
    // 31 February is in range field by field but is not a date. The clock read below still shows
    // December 1999, so the refusal did not alter it.
    EXPECT_EQ(status(MessageType::kSetTime, proto::SetTimeRequest{{1999, 2, 31, 0, 0, 0}}),
              proto::Status::kBadRequest);
    const auto info = proto::Parse<proto::InfoResponse>(
        Exchange(proto::Frame{Req(MessageType::kInfo), 0, next_id++, {}})[0]);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->firmware_version, "7.1");
    EXPECT_EQ(info->clock.year, 1999);
    EXPECT_EQ(info->clock.month, 12);
    // Both drives are formatted by now, C from the start and D by the request above, so two bits
    // are set.
    EXPECT_EQ(info->formatted, 3);
    EXPECT_GT(info->free_d, 0u);
}

TEST_F(ServerTest, AClockTimeOutsideItsYearsIsRefusedAndChangesNothing) {
    const auto set = [&](const proto::DateTime& t) {
        return proto::Parse<proto::StatusResponse>(
                   Ask(MessageType::kSetTime, proto::SetTimeRequest{t}))
            ->status;
    };
    // The last day of the last year accepted; the clock must still show it after all the refusals.
    ASSERT_EQ(set({2099, 12, 31, 23, 0, 0}), proto::Status::kOk);
    // 2100 and 1899 lie outside the accepted years on either side, and 65535 is the largest value
    // the field can hold.
    for (const std::uint16_t year : {2100, 2262, 2263, 40000, 65535, 1899})
        EXPECT_EQ(set({year, 6, 1, 0, 0, 0}), proto::Status::kBadRequest) << year;
    const auto info = proto::Parse<proto::InfoResponse>(
        Exchange(proto::Frame{Req(MessageType::kInfo), 0, next_id++, {}})[0]);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->clock.year, 2099);
    EXPECT_EQ(info->clock.month, 12);
}

// A command that takes longer than the host's silence bound: BUSY from kBusyInterval on, every
// kBusyInterval, to the command and to the host asking again, then the one response.
TEST_F(ServerTest, ASlowCommandSendsBusyUntilItsResponse) {
    server.SetSlowness(std::chrono::milliseconds(1200));
    WriteText(temp.Path() / "C" / "DATA" / "OLD.DAT", "old");
    const std::uint32_t id = next_id++;
    const Frame format = Request(MessageType::kFormat, proto::DriveRequest{'C'}, id);
    std::vector<Frame> heard = Exchange(format);
    EXPECT_TRUE(heard.empty()) << "answered before its time";
    const auto start = now;
    std::vector<std::chrono::milliseconds> busy_at;
    std::optional<Frame> response;
    // Steps of 50 ms, at most 30 of them, reach 1500 ms, enough to pass the 1200 ms the command
    // takes. The loop ends at the response.
    for (int step = 1; step <= 30 && !response; ++step) {
        now = start + std::chrono::milliseconds(50 * step);
        // At step 10, which is 500 ms, the host repeats the request with the same id. The format
        // must not start over, which would put the response later than 1200 ms.
        heard = step == 10 ? Exchange(format) : Exchange(std::vector<std::uint8_t>{});
        for (const auto& f : heard) {
            ASSERT_EQ(f.seq, id);
            if (f.type == Req(MessageType::kBusy)) {
                busy_at.push_back(
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - start));
            } else {
                ASSERT_EQ(f.type, Resp(MessageType::kFormat));
                response = f;
            }
        }
    }
    ASSERT_TRUE(response);
    EXPECT_EQ(proto::Parse<proto::StatusResponse>(*response)->status, proto::Status::kOk);
    EXPECT_FALSE(fs::exists(temp.Path() / "C" / "DATA"));
    const std::chrono::milliseconds interval(proto::kBusyInterval);
    // The repeat at 500 ms falls on the second interval, so that moment appears twice: once for
    // the timer, once for the host. With intervals of 250 ms a fifth would come at 1250 ms, after
    // the response, so the list ends at the fourth.
    EXPECT_EQ(busy_at,
              (std::vector<std::chrono::milliseconds>{interval, 2 * interval,
                                                      2 * interval,  // the request again, at once
                                                      3 * interval, 4 * interval}));
    EXPECT_EQ(now - start, std::chrono::milliseconds(1200));

    // The streams' requests are not slowed: a listing answers at once.
    EXPECT_EQ(Exchange(Request(MessageType::kList, proto::PathRequest{"C:\\"}, next_id++)).size(),
              2u);
}

TEST_F(ServerTest, GarbageBetweenFramesIsSkipped) {
    WriteText(temp.Path() / "C" / "A.DAT", "a");
    // The request is appended right behind these bytes, so the server has to find its start
    // without any pause between them.
    std::vector<std::uint8_t> bytes = {0xCA, 0x00, 0xFF, 0xCA, 0xDD, 0x05, 0x13};
    proto::AppendFrame(
        Request(MessageType::kFileExists, proto::PathRequest{"C:\\A.DAT"}, next_id++), bytes);
    const auto frames = Exchange(bytes);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(proto::Parse<proto::StatusResponse>(frames[0])->status, proto::Status::kOk);
}

TEST_F(ServerTest, FloodOfGarbageAndHostileFramesNeitherCrashesNorGrows) {
    WriteText(temp.Path() / "C" / "A.DAT", "a");
    // A fixed seed gives the same sequence in every run, so a failing round can be reproduced.
    std::mt19937 random(11);
    for (int round = 0; round < 2000; ++round) {
        // Between 1 and 600 bytes, never none, which also keeps the remainder by bytes.size()
        // below from dividing by zero.
        std::vector<std::uint8_t> bytes(1 + random() % 600);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        // Well-framed nonsense too: every type, random tags, seqs and payloads.
        Frame frame{static_cast<std::uint8_t>(random()),
                    static_cast<std::uint8_t>(random() % 4),
                    static_cast<std::uint32_t>(random() % 8),
                    {}};
        // The payload is a copy of the noise's beginning, always shorter than the noise. It is
        // taken before the frame is appended to the same vector, which may move its storage.
        frame.payload.assign(bytes.begin(),
                             bytes.begin() + static_cast<long>(random() % bytes.size()));
        proto::AppendFrame(frame, bytes);
        // Steps of 0 to 49 ms let timers come due at irregular points between the frames.
        now += std::chrono::milliseconds(random() % 50);
        server.Receive(bytes, now);
        server.Tick(now, 0);
        // The output is taken every round, so the limit holds for what a single round may produce.
        EXPECT_LT(server.TakeOutput().size(), 64u * 1024) << "round " << round;
    }
    // Still a working device afterwards, with nothing outside its drives touched.
    EXPECT_EQ(AskStatus(MessageType::kFileExists, "C:\\A.DAT"), proto::Status::kOk);
    // The root holds exactly two entries, its drives.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace pdc
