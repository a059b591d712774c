/*
 * Checks the byte layout of the protocol's messages: what is written, what is read back as the
 * same value, and which malformed bytes are refused. A message goes through MakeFrame into a
 * payload and comes back through Parse, or through ParseBatch where the reader must be told what
 * the link agreed, since the bytes alone don't say. ExpectRoundTrip does this for single messages,
 * and a lambda in the batch test does it for batches; both then spoil the payload's length.
 * Varints, the date and time rule, the trace's names and the firmware file header are tested
 * directly. The tests share no state, so their order doesn't matter.
 */
#include "protocol/firmware_image.h"
#include "protocol/messages.h"

#include <gtest/gtest.h>

namespace {

using namespace proto;

// Writes a message, carries it through the frame codec and expects an equal one back, then expects
// a payload of the wrong length to be refused. M needs an operator== that compares what matters,
// since a field left out of it could be lost unnoticed.
template <class M>
void ExpectRoundTrip(const M& message) {
    // The same INFO response code serves for each M: the template argument, not the frame's type,
    // picks the parser.
    const Frame frame = MakeFrame(ResponseCode(MessageType::kInfo), 77, message);
    // Through the codec too, so the payload survives framing.
    FrameDecoder decoder;
    std::vector<Frame> out;
    decoder.Feed(EncodeFrame(frame), out);
    // A failed ASSERT returns from this helper alone, and the calling test goes on to its next
    // message. ASSERT also needs the function to return void.
    ASSERT_EQ(out.size(), 1u);
    const auto parsed = Parse<M>(out[0]);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, message);

    // One byte short, or one byte too many, is malformed.
    Frame shorter = frame;
    // pop_back needs a payload that isn't empty, so a message that writes no bytes can't be tested
    // with this helper.
    shorter.payload.pop_back();
    EXPECT_FALSE(Parse<M>(shorter).has_value());
    Frame longer = frame;
    longer.payload.push_back(0);
    EXPECT_FALSE(Parse<M>(longer).has_value());
}

// A device of version 1 reads HELLO as its version and chunk size alone, and answers without
// capabilities: those payloads must stay exactly what they were.
// Varints: the bytes each number takes, and the encodings a reader refuses.
TEST(MessagesTest, VarintsTakeTheBytesTheirNumberNeedsAndRefuseOverlongOnes) {
    // Seven bits go in each byte, lowest first, and the high bit says that more follow. So 1024 =
    // 8 * 128 gives 0x80 (low bits 0, more to come) and then 0x08. The 64 bits of the largest
    // value fill nine bytes with 63, leaving a single bit for the tenth, 0x01.
    const struct {
        std::uint64_t value;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {1024, {0x80, 0x08}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x80, 0x80, 0x01}},
        {~std::uint64_t{0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out;
        ByteWriter(out).Varint(c.value);
        EXPECT_EQ(out, c.bytes) << c.value;
        ByteReader r(out);
        EXPECT_EQ(r.Varint(), c.value);
        EXPECT_TRUE(r.Finished()) << c.value;
    }
    // In the fourth case the tenth byte starts at bit 63, so its 0x02 would be bit 64, which the
    // result can't hold.
    const std::vector<std::uint8_t> refused[] = {
        {},                  // nothing
        {0x80},              // cut short
        {0x80, 0x00},        // a last byte of 0: 0 written in two bytes
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},  // past 64 bits
        {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},  // eleven bytes
    };
    for (const auto& bytes : refused) {
        ByteReader r(bytes);
        // The value returned is dropped on purpose: a refusal shows in ok(), not in the number.
        r.Varint();
        EXPECT_FALSE(r.ok()) << bytes.size() << " bytes";
    }
}

// The capabilities are passed in both directions here, yet version 1 must leave them out. The
// request is then four bytes, both numbers low byte first: 1 as 01 00 and 4096 = 0x1000 as 00 10.
TEST(MessagesTest, VersionOneHellosKeepTheirLayout) {
    std::vector<std::uint8_t> request;
    ByteWriter w(request);
    HelloRequest{1, 4096, kCapCompression}.Write(w);
    EXPECT_EQ(request, (std::vector<std::uint8_t>{1, 0, 0x00, 0x10}));

    const Frame v1 = MakeFrame(ResponseCode(MessageType::kHello), 1,
                               HelloResponse{Status::kOk, 1, DeviceKind::kPdc, "M", "S", "F", "", 0,
                                             4096, kCapCompression});
    const auto parsed = Parse<HelloResponse>(v1);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->capabilities, 0u);
    // A text takes a length byte and its characters, so "M", "S" and "F" take two bytes each and
    // the empty text one: 15 bytes in all.
    EXPECT_EQ(v1.payload.size(), 1 + 2 + 1 + 2 + 2 + 2 + 1 + 2 + 2u);
}

// The text has 14 digits, with fields padded by zeros, so that 7 hours is written 07. The refused
// texts have 13 characters, 15, 14 with a letter at the end, and none.
TEST(MessagesTest, DateTimesAsDigitsAndBack) {
    const DateTime when{2026, 12, 5, 7, 8, 9};
    EXPECT_EQ(when.Digits(), "20261205070809");
    EXPECT_EQ(DateTime::FromDigits(when.Digits()), when);
    for (const char* bad : {"2026120507080", "202612050708090", "2026120507080x", ""})
        EXPECT_FALSE(DateTime::FromDigits(bad)) << bad;
}

// The one rule every end asks whether a date and time is one a device clock holds.
TEST(MessagesTest, ADateTimeIsValidOnlyOnTheCalendarAndTheClocksYears) {
    // The fields are plain ints so that the table can hold -1 and 256, which a DateTime's byte
    // fields can't.
    const struct {
        int year, month, day, hour, minute, second;
        bool valid;
    } cases[] = {
        {2026, 2, 28, 12, 0, 0, true},    {2026, 2, 31, 12, 0, 0, false},
        {2024, 2, 29, 0, 0, 0, true},     {2023, 2, 29, 0, 0, 0, false},
        {2000, 2, 29, 0, 0, 0, true},     {1900, 2, 29, 0, 0, 0, false},  // centuries: by 400
        {2026, 4, 30, 0, 0, 0, true},     {2026, 4, 31, 0, 0, 0, false},
        {2026, 12, 31, 23, 59, 59, true}, {2026, 13, 1, 0, 0, 0, false},
        {2026, 0, 1, 0, 0, 0, false},     {2026, 1, 0, 0, 0, 0, false},
        {2026, 1, 32, 0, 0, 0, false},    {2026, 1, 256, 0, 0, 0, false},
        {2026, 1, 1, 24, 0, 0, false},    {2026, 1, 1, 0, 60, 0, false},
        {2026, 1, 1, 0, 0, 60, false},    {2026, 1, 1, -1, 0, 0, false},
        {1900, 1, 1, 0, 0, 0, true},      {1899, 12, 31, 23, 59, 59, false},
        {2099, 12, 31, 23, 59, 59, true}, {2100, 1, 1, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second), c.valid)
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
            << c.second;
        // Values that don't fit a DateTime are left out, because the casts below would turn them
        // into others: day 256 would become 0 and hour -1 would become 255.
        if (c.year >= 0 && c.month >= 0 && c.day >= 0 && c.day < 256 && c.hour >= 0) {
            const DateTime t{
                static_cast<std::uint16_t>(c.year),  static_cast<std::uint8_t>(c.month),
                static_cast<std::uint8_t>(c.day),    static_cast<std::uint8_t>(c.hour),
                static_cast<std::uint8_t>(c.minute), static_cast<std::uint8_t>(c.second)};
            EXPECT_EQ(IsValidDateTime(t), c.valid) << t.Digits();
        }
    }
}

TEST(MessagesTest, EveryMessageRoundTrips) {
    const DateTime when{2026, 12, 15, 14, 30, 59};
    // Version 1 doesn't carry capabilities, so they must be 0 here: any other value would come
    // back as 0 and compare unequal.
    ExpectRoundTrip(HelloRequest{1, 4096, 0});
    ExpectRoundTrip(HelloRequest{2, 4096, kCapCompression});
    ExpectRoundTrip(HelloResponse{Status::kOk, 1, DeviceKind::kCradle, "PDC-100", "SN0042", "1.07",
                                  "CADDIS CRADLE", 23, 2048, 0});
    ExpectRoundTrip(HelloResponse{Status::kOk, 2, DeviceKind::kPdc, "PDC-100", "SN0042", "1.07", "",
                                  0, 4096, kCapCompression});
    ExpectRoundTrip(PathRequest{"C:\\DATA\\TEST.DAT"});
    ExpectRoundTrip(DriveRequest{'D'});
    ExpectRoundTrip(GetRequest{"D:\\LOG\\A.TXT", 3, 2});
    // The size is 2^32 + 1, so a field cut to 32 bits would come back as 1 and fail the
    // comparison.
    ExpectRoundTrip(PutRequest{"C:\\X.BIN", 0x1'0000'0001ull, 100, 99});
    ExpectRoundTrip(SetTimeRequest{when});
    ExpectRoundTrip(StatusResponse{Status::kUnformattedD});
    ExpectRoundTrip(ListResponse{Status::kOk, 1000});
    ExpectRoundTrip(GetResponse{Status::kOk, 1ull << 40});
    ExpectRoundTrip(SerialResponse{Status::kOk, "1234567890123456789"});
    ExpectRoundTrip(InfoResponse{Status::kOk, "PDC-100", "1.07", "SN1", when, 1, 2, 3, 4, 3});
    ExpectRoundTrip(AbortMessage{Status::kDiskFull});
    // The paths cover the ways neighbours can share a beginning: a path repeated whole, one that
    // extends the path before it, one that goes back to a shorter beginning, and one on another
    // drive that shares nothing.
    ExpectRoundTrip(
        GetFilesRequest{{"C:\\A.DAT", "C:\\A.DAT", "C:\\A.DATX", "C:\\B", "D:\\LOG\\X"}});

    // Resuming: a resume point, and on a link that checks continued transfers whole, the digest
    // after it.
    const ResumePoint from{0x1234abcd, 5000, when, 4096, 0x89abcdef};
    const Digest digest{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ExpectRoundTrip(GetRequest{"D:\\LOG\\A.TXT", 1, 0, from});
    ExpectRoundTrip(PutRequest{"C:\\X.BIN", 904, 1, 0, from});
    ExpectRoundTrip(PutRequest{"C:\\X.BIN", 904, 1, 0, from, digest});
    ExpectRoundTrip(GetResponse{Status::kOk, 904, GetResponse::Start{0, when}});
    ExpectRoundTrip(GetResponse{Status::kOk, 904, GetResponse::Start{4096, when, digest}});
}

// After F0.DAT, F1.DAT shares the nine characters up to the F and adds "1.DAT": two length bytes
// and five characters, seven in all. A step such as F19 to F20 takes eight. Written whole, a path
// would take about twice that, so the bound fails if sharing stops working.
TEST(MessagesTest, GetFilesPathsShareWhatTheyHaveInCommon) {
    GetFilesRequest request;
    for (int i = 0; i < 100; ++i)
        request.paths.push_back("C:\\DATA\\F" + std::to_string(i) + ".DAT");
    const Frame frame = MakeFrame(RequestCode(MessageType::kGetFiles), 1, request);
    // The first path whole, then a few bytes each.
    EXPECT_LT(frame.payload.size(), 1 + 100 * 8u);
    // SizeWith must foretell the size of the request with one more path, so it is held against a
    // request really encoded that way. The path added repeats the last one, so all of it is
    // shared.
    EXPECT_EQ(request.SizeWith("C:\\DATA\\F99.DAT"),
              MakeFrame(RequestCode(MessageType::kGetFiles), 1, GetFilesRequest{[&] {
                            auto paths = request.paths;
                            paths.push_back("C:\\DATA\\F99.DAT");
                            return paths;
                        }()})
                  .payload.size());
    // A path that claims to share more than the one before it holds is malformed.
    Frame bad{RequestCode(MessageType::kGetFiles), 0, 1, {2, 0, 1, 'A', 5, 1, 'B'}};
    // The payload holds two paths: the first shares 0 characters and adds "A", the second claims
    // to share 5 of that single character.
    EXPECT_FALSE(Parse<GetFilesRequest>(bad));
}

// Batch requests on a link that resumes batches: each file's mark and what it says follows;
// without the capability, the same request is the plain one, and the marks make no sense to it.
TEST(MessagesTest, BatchRequestsCarryResumePointsOnlyWhereTheLinkAgreed) {
    const DateTime when{2026, 1, 2, 3, 4, 5};
    const ResumePoint from{0x1234abcd, 50000, when, 40960, 0x89abcdef};
    const Digest digest{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Returns the frame so that the caller can read it again under another agreement or spoil it.
    // The decay_t is needed because decltype of the parameter is a const reference, which can't
    // name the message type to parse.
    const auto round_trip = [](const auto& message, MessageType type, bool resumable) {
        using M = std::decay_t<decltype(message)>;
        const Frame frame = MakeFrame(RequestCode(type), 1, message);
        EXPECT_EQ(ParseBatch<M>(frame, resumable), message);
        Frame longer = frame;
        longer.payload.push_back(0);
        EXPECT_FALSE(ParseBatch<M>(longer, resumable));
        return frame;
    };
    // The second list runs beside the paths, one entry for each, with nullopt for a file that is
    // asked for from its start.
    GetFilesRequest get{{"C:\\A.DAT", "C:\\B.DAT", "D:\\C.LOG"}, {{std::nullopt, from, std::nullopt}}};
    const Frame get_frame = round_trip(get, MessageType::kGetFiles, true);
    EXPECT_FALSE(ParseBatch<GetFilesRequest>(get_frame, false)) << "marks read as paths";
    // The flag must cost exactly one encoded resume point. MakeFrame is used just to measure it,
    // so the code and number of 0 don't matter.
    EXPECT_EQ(get.SizeWith("D:\\D.LOG", true) - get.SizeWith("D:\\D.LOG", false),
              MakeFrame(0, 0, from).payload.size());

    const PutFilesRequest plain{{{"C:\\A.DAT", 10}, {"C:\\B.DAT", 0}}, false};
    round_trip(plain, MessageType::kPutFiles, false);
    // The three files take the three forms a file can have here: no resume point, a resume point
    // at 0 with the whole 50000 bytes to come, and one at 40960 with the remaining 9040 bytes and
    // a digest.
    const PutFilesRequest put{{{"C:\\A.DAT", 10},
                               {"C:\\B.DAT", 50000, ResumePoint{from.place, 50000, when, 0, 0}},
                               {"C:\\C.DAT", 50000 - 40960, from, digest}},
                              true};
    const Frame put_frame = round_trip(put, MessageType::kPutFiles, true);
    // A mark no end sends is malformed.
    Frame bad = MakeFrame(RequestCode(MessageType::kPutFiles), 1,
                          PutFilesRequest{{{"C:\\A.DAT", 10}}, true});
    // The single file has no resume point, so its mark is the payload's last byte.
    bad.payload.back() = 3;
    EXPECT_FALSE(ParseBatch<PutFilesRequest>(bad, true));
    ExpectRoundTrip(PutFilesResponse{Status::kDiskFull, 7});
    EXPECT_STREQ(MessageName(RequestCode(MessageType::kPutFiles)), "PUT_FILES");
    EXPECT_STREQ(MessageName(ResponseCode(MessageType::kPutFiles)), "PUT_FILES_R");
}

// The length of a text is a single byte. Without the cut, 300 would wrap to 44 and the other 256
// characters would be left over as stray bytes.
TEST(MessagesTest, TextsLongerThan255BytesAreCut) {
    const PathRequest request{std::string(300, 'A')};
    const auto parsed = Parse<PathRequest>(MakeFrame(RequestCode(MessageType::kList), 1, request));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->path.size(), 255u);
}

TEST(MessagesTest, ATextLengthPastTheEndIsMalformed) {
    // The length byte says 10, but two characters follow.
    Frame frame{RequestCode(MessageType::kList), 0, 1, {10, 'C', ':'}};
    EXPECT_FALSE(Parse<PathRequest>(frame).has_value());
}

TEST(MessagesTest, NamesForTheTrace) {
    EXPECT_STREQ(MessageName(RequestCode(MessageType::kGet)), "GET");
    EXPECT_STREQ(MessageName(ResponseCode(MessageType::kGet)), "GET_R");
    EXPECT_STREQ(MessageName(0x33), "?");
    EXPECT_STREQ(StatusName(Status::kUnformattedC), "UNFORMATTED_C");
}

// The CRC in the header covers the image alone, not the header before it.
TEST(FirmwareImageTest, AStagedFileCarriesVersionLengthAndCrc) {
    const std::vector<std::uint8_t> image = {1, 2, 3, 4, 5};
    const auto file = MakeFirmwareFile("2.04", image);
    ASSERT_EQ(file.size(), kFirmwareHeaderSize + image.size());
    const auto header = ParseFirmwareHeader(file);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->version, "2.04");
    EXPECT_EQ(header->length, image.size());
    EXPECT_EQ(header->crc, Crc32(image));
}

TEST(FirmwareImageTest, ABadHeaderIsRefused) {
    const std::vector<std::uint8_t> image = {9};
    auto bad_magic = MakeFirmwareFile("1.0", image);
    bad_magic[0] = 'X';
    auto unterminated = MakeFirmwareFile("1.0", image);
    // Bytes 8 to 23 hold the version. Filled to the end, they leave no zero byte to finish the
    // text.
    for (std::size_t i = 8; i < 24; ++i) unterminated[i] = 'V';
    auto no_version = MakeFirmwareFile("", image);
    const auto good = MakeFirmwareFile("1.0", image);
    for (const auto& file : {bad_magic, unterminated, no_version})
        EXPECT_FALSE(ParseFirmwareHeader(file).has_value());
    // The file itself is good; the reader is handed one byte less than a header, and must not read
    // past that.
    EXPECT_FALSE(ParseFirmwareHeader({good.data(), kFirmwareHeaderSize - 1}).has_value());
}

}  // namespace
