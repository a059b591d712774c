// The real library against a device that lies: names that try to leave the PC folder or carry
// control characters, listings and files whose announced length is not what comes, batches
// whose records are not the files asked for, endless data, a garbage flood, over-long texts.
// The library must never write outside the PC folder, never write past a caller's buffer, never
// put a file under a name it did not arrive whole for, stay bounded in memory and end every
// call in bounded time without asking again and again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "hostfs/file_digest.h"
#include "hostfs/temporary_name.h"
#include "link_rt/link_rt.h"
#include "link_rt/pdclink.h"
#include "tests/support/hostile_peer.h"
#include "tests/support/lying_batch.h"
#include "tests/support/planted_part.h"
#include "tests/support/process_stats.h"
#include "tests/support/random_text.h"
#include "tests/support/temp_root.h"

#include <zlib.h>

namespace caddis_test {
namespace {

namespace fs = std::filesystem;
using proto::Frame;
using proto::MessageType;
using proto::Status;
using Bytes = HostilePeer::Bytes;
using Clock = std::chrono::steady_clock;

constexpr int kSilenceMs = 1000;  // LINK_RT_TIMEOUT_MS here
// Every call must end within this: a few silence periods and slack for a loaded machine.
constexpr auto kCallBound = std::chrono::milliseconds(3 * kSilenceMs + 3000);
// What a call may add to the process's resident memory while a device floods it.
constexpr long kMemorySlackKiB = 16 * 1024;
// Every lying name carries this, so an escaped file is easy to find.
constexpr const char* kMarker = "PWNED";

// A listing record as a device sends it: the name and extension fields exactly as given.
Bytes Record(const std::string& name, const std::string& extension, std::uint8_t attribute) {
    Bytes record(proto::kDirEntrySize, 0);
    std::memcpy(record.data(), name.data(), std::min<std::size_t>(name.size(), 8));
    std::memcpy(record.data() + 8, extension.data(), std::min<std::size_t>(extension.size(), 3));
    record[11] = attribute;
    return record;
}

template <class Message>
Frame Response(const Frame& request, const Message& message) {
    return proto::MakeFrame(static_cast<std::uint8_t>(request.type | proto::kResponseBit),
                            request.seq, message);
}

bool Is(const Frame& frame, MessageType type) { return frame.type == proto::RequestCode(type); }

// Endless DATA frames of one stream, numbered on from 0: a device that never ends its file.
HostilePeer::Flood EndlessData(std::uint8_t tag) {
    auto number = std::make_shared<std::uint32_t>(0);
    return [tag, number] {
        Frame frame{proto::RequestCode(MessageType::kData), tag, (*number)++,
                    Bytes(proto::kMaxChunk, 0x5A)};
        return proto::EncodeFrame(frame);
    };
}

// Random bytes, with sync pairs and plausible headers sown in, forever.
HostilePeer::Flood Garbage(std::uint32_t seed) {
    auto random = std::make_shared<std::mt19937>(seed);
    return [random] {
        Bytes bytes(4096);
        for (auto& b : bytes) b = static_cast<std::uint8_t>((*random)());
        for (std::size_t at = 0; at + 12 < bytes.size(); at += 97) {
            bytes[at] = proto::kSync0;
            bytes[at + 1] = proto::kSync1;
        }
        return bytes;
    };
}

class HostileDevice : public ::testing::Test {
protected:
    TempRoot temp;
    std::unique_ptr<HostilePeer> peer;

    fs::path PcRoot() const { return temp.Path() / "pc"; }

    void SetUp() override {
        fs::create_directories(PcRoot() / "BACK");
        ::setenv("CADDIS_DRIVE_C", PcRoot().c_str(), 1);
        ::setenv("LINK_RT_TIMEOUT_MS", std::to_string(kSilenceMs).c_str(), 1);
        peer = std::make_unique<HostilePeer>(temp.Path() / "line");
        ::setenv("LINK_RT_COM1", (temp.Path() / "line").c_str(), 1);
    }

    void TearDown() override {
        TX_ClosePort();
        peer.reset();
        // Nothing escaped: no file under the temporary folder outside the PC folder, none
        // carrying the marker next to it or in the working directory.
        for (const auto& entry : fs::recursive_directory_iterator(temp.Path())) {
            const auto relative = fs::relative(entry.path(), PcRoot());
            EXPECT_FALSE(!relative.empty() && *relative.begin() == "..")
                << "written outside the PC folder: " << entry.path();
        }
        for (const fs::path& dir : {temp.Path().parent_path(), fs::current_path()})
            for (const auto& entry : fs::directory_iterator(dir))
                EXPECT_EQ(entry.path().filename().string().find(kMarker), std::string::npos)
                    << entry.path();
    }

    void Open(HostilePeer::Handler handler) {
        peer->SetHandler(std::move(handler));
        peer->Start();
        ASSERT_EQ(TX_OpenPort(0, 1, 13, 8, 0, 1), LINK_RT_OK);
    }

    // Runs call, checks that it ended in bounded time without the process growing, and
    // returns its result.
    int Bounded(const std::function<int()>& call) {
        const long before = ResidentKiB();
        const auto started = Clock::now();
        const int result = call();
        const auto took = Clock::now() - started;
        EXPECT_LT(took, kCallBound) << "the call took too long";
        if (!kAddressSanitizer) {
            EXPECT_LT(ResidentKiB() - before, kMemorySlackKiB) << "the process grew";
        }
        return result;
    }
};

// Answers LIST with this count and stream; GET with NOT_FOUND.
HostilePeer::Handler Lister(std::uint32_t count, Bytes stream) {
    return [count, stream](const Frame& request, HostilePeer& peer) {
        if (Is(request, MessageType::kList)) {
            peer.Send(Response(request, proto::ListResponse{Status::kOk, count}));
            for (const auto& frame : StreamFrames(proto::StreamTag(request.seq), stream))
                peer.Send(frame);
        } else if (Is(request, MessageType::kGet)) {
            peer.Send(Response(request, proto::GetResponse{Status::kNotFound, 0}));
        }
    };
}

TEST_F(HostileDevice, LyingNamesAreCopiedAsBytesAndNeverBecomeAPlaceToWrite) {
    const std::string marker = kMarker;
    const std::vector<Bytes> records = {
        Record("..", "", 0x10),
        Record("..\\" + marker, "", 0x20),
        Record("../" + marker, "TXT", 0x20),
        Record("\\" + marker, "..", 0x20),
        Record("/" + marker + "/", "/..", 0x20),
        Record(std::string("\x01\x1b[2J") + "\r\n\t", "\x7f\x08\x07", 0x20),
        Record(marker + "XYZ", "ABC", 0x20),  // all eight and three, no zero byte
        Record(std::string(8, '\xff'), std::string(3, '\xff'), 0xff),
    };
    Bytes listing;
    for (const auto& record : records) listing.insert(listing.end(), record.begin(), record.end());
    Open(Lister(static_cast<std::uint32_t>(records.size()), listing));

    int length = -1;
    ASSERT_EQ(Bounded([&] { return Req_DirDataLen("C:\\", &length); }), LINK_RT_OK);
    ASSERT_EQ(length, static_cast<int>(listing.size()));
    // The caller's buffer is exactly the length; the guard after it must stay untouched.
    std::vector<char> buffer(listing.size() + 64, '\xA5');
    int count = -1;
    ASSERT_EQ(Req_Dir(buffer.data(), &count), LINK_RT_OK);
    EXPECT_EQ(count, static_cast<int>(records.size()));
    EXPECT_EQ(std::memcmp(buffer.data(), listing.data(), listing.size()), 0);
    for (std::size_t i = listing.size(); i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], '\xA5') << "written past the caller's buffer at " << i;

    // A caller that builds paths from these names, as the dialog does, gets 1100 for every
    // one but the valid 8.3 name (which the device then does not have).
    for (const auto& record : records) {
        const auto* bytes = reinterpret_cast<const char*>(record.data());
        std::string name(bytes, strnlen(bytes, 8));
        const std::string extension(bytes + 8, strnlen(bytes + 8, 3));
        if (!extension.empty()) name += "." + extension;
        const std::string pdc = "C:\\" + name;
        const std::string pc = "C:\\BACK\\" + name;
        const int result = Bounded([&] { return Req_UploadFile(pdc.c_str(), pc.c_str(), 1, 0); });
        if (name == marker + "XYZ.ABC") {
            EXPECT_EQ(result, LINK_RT_NOT_FOUND);
        } else {
            EXPECT_EQ(result, LINK_RT_INVALID_PATH) << "name " << ::testing::PrintToString(name);
        }
    }
    EXPECT_EQ(peer->Received(MessageType::kGet), 1) << "only the valid name reached the device";
    EXPECT_TRUE(fs::is_empty(PcRoot() / "BACK"));
}

struct ListingLie {
    const char* name;
    std::uint32_t count;  // announced
    std::size_t records;  // sent
    int result;           // what Req_DirDataLen answers
};

class ListingLies : public HostileDevice, public ::testing::WithParamInterface<ListingLie> {};

TEST_P(ListingLies, FailAndKeepNoListing) {
    const ListingLie& c = GetParam();
    Bytes stream;
    for (std::size_t i = 0; i < c.records; ++i) {
        const auto record = Record("F" + std::to_string(i), "DAT", 0x20);
        stream.insert(stream.end(), record.begin(), record.end());
    }
    Open(Lister(c.count, stream));
    int length = -7;
    EXPECT_EQ(Bounded([&] { return Req_DirDataLen("C:\\", &length); }), c.result);
    std::vector<char> buffer(64 * 1024, '\xA5');
    int count = -7;
    EXPECT_EQ(Req_Dir(buffer.data(), &count), LINK_RT_NO_LISTING);
    EXPECT_EQ(buffer[0], '\xA5') << "nothing written without a listing";
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, ListingLies,
    ::testing::Values(ListingLie{"count_larger_than_stream", 1000, 2, LINK_RT_PROTOCOL_FAIL},
                      ListingLie{"count_beyond_any_listing", 0xFFFFFFFFu, 2, LINK_RT_PROTOCOL_FAIL},
                      ListingLie{"stream_longer_than_count", 1, 3, LINK_RT_CONNECTION_FAIL}),
    [](const auto& info) { return std::string(info.param.name); });

struct FileLie {
    const char* name;
    std::uint64_t size;  // announced
    std::size_t sent;    // bytes of an honest-looking stream; 0: endless data
    int result;
};

class FileLies : public HostileDevice, public ::testing::WithParamInterface<FileLie> {};

TEST_P(FileLies, FailWithoutAFileOrATemporary) {
    const FileLie& c = GetParam();
    Open([c](const Frame& request, HostilePeer& peer) {
        if (!Is(request, MessageType::kGet)) return;
        const auto tag = proto::StreamTag(request.seq);
        peer.Send(Response(request, proto::GetResponse{Status::kOk, c.size}));
        if (c.sent == 0) {
            peer.SetFlood(EndlessData(tag));
            return;
        }
        const Bytes data(c.sent, 0x33);
        for (const auto& frame : StreamFrames(tag, data)) peer.Send(frame);
    });
    WriteText(PcRoot() / "BACK" / "OLD.DAT", "older");
    EXPECT_EQ(Bounded([] { return Req_UploadFile("C:\\F.DAT", "C:\\BACK\\F.DAT", 1, 0); }),
              c.result);
    EXPECT_EQ(Bounded([] { return Req_UploadFile("C:\\F.DAT", "C:\\BACK\\OLD.DAT", 1, 0); }),
              c.result);
    EXPECT_EQ(ReadText(PcRoot() / "BACK" / "OLD.DAT"), "older");
    // Only the older file is left: no final name, no temporary.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(PcRoot() / "BACK"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"OLD.DAT"});
    if (c.sent == 0) std::cout << "flooded " << peer->FloodedBytes() / 1024 << " KiB\n";
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, FileLies,
    ::testing::Values(FileLie{"gigabytes_announced", 8ull << 30, 100, LINK_RT_PROTOCOL_FAIL},
                      FileLie{"largest_size_announced", ~0ull, 5000, LINK_RT_PROTOCOL_FAIL},
                      FileLie{"endless_data", 256 * 1024, 0, LINK_RT_CONNECTION_FAIL}),
    [](const auto& info) { return std::string(info.param.name); });

struct BatchCase {
    const char* name;
    BatchLie lie;
    std::size_t done;  // the first files put in place, whole and under their own names
    const char* why;   // in pdclink_error's text
};

class BatchLies : public HostileDevice, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchLies, FailOnceAndLeaveOnlyWholeFilesUnderTheirNames) {
    const BatchCase& c = GetParam();
    const LyingBatch::Files files = {{"A.DAT", "alpha " + std::string(3000, 'a')},
                                     {"B.DAT", "bravo " + std::string(20, 'b')},
                                     {"C.DAT", "charlie " + std::string(700, 'c')}};
    LyingBatch device(c.lie, files);
    peer->SetHello(LyingBatch::Hello());
    WriteText(PcRoot() / "BACK" / "B.DAT", "older");
    Open(device.Handler());

    std::vector<std::string> from, to;
    for (const auto& [name, content] : files) {
        from.push_back("C:\\DATA\\" + name);
        to.push_back((PcRoot() / "BACK" / name).string());
    }
    std::vector<pdclink_transfer> batch;
    for (std::size_t i = 0; i < files.size(); ++i)
        batch.push_back({from[i].c_str(), to[i].c_str()});
    pdclink* link = pdclink_default();
    size_t done = 99;
    EXPECT_EQ(Bounded([&] { return pdclink_get_files(link, batch.data(), batch.size(), &done); }),
              PDCLINK_PROTOCOL_FAIL);
    EXPECT_EQ(done, c.done);
    const std::string error = pdclink_error(link);
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_EQ(device.GetFilesAsked(), 1u) << "a request that brought no progress went again";

    // The files before the lie are whole; B, when it did not come, keeps its older content; no
    // other name and no temporary is left.
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto path = PcRoot() / "BACK" / files[i].first;
        if (i < c.done) {
            EXPECT_EQ(ReadText(path), files[i].second) << files[i].first;
            expected.push_back(files[i].first);
        } else if (files[i].first == "B.DAT") {
            EXPECT_EQ(ReadText(path), "older");
            expected.push_back("B.DAT");
        }
    }
    EXPECT_EQ(Names(PcRoot() / "BACK"), expected);

    // The link goes on: the device is still asked, once more.
    EXPECT_EQ(pdclink_get_files(link, batch.data(), batch.size(), &done), PDCLINK_PROTOCOL_FAIL);
    EXPECT_EQ(device.GetFilesAsked(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, BatchLies,
    ::testing::Values(
        BatchCase{"more_records_than_asked", BatchLie::kTooMany, 3, "more records than the 3"},
        BatchCase{"fewer_records_than_asked", BatchLie::kTooFew, 2, "after 2 of the 3 records"},
        BatchCase{"no_records", BatchLie::kNoRecords, 0, "after 0 of the 3 records"},
        BatchCase{"a_record_cut_short", BatchLie::kCutRecord, 1, "where the stream has"},
        BatchCase{"an_absurd_size", BatchLie::kAbsurdSize, 0, "where the stream has"},
        BatchCase{"a_record_missing_in_the_middle", BatchLie::kMissingMiddle, 1,
                  "a record for file 3 of the request where file 2 was due"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostileDevice, EndlessListingDataFails) {
    Open([](const Frame& request, HostilePeer& peer) {
        if (!Is(request, MessageType::kList)) return;
        peer.Send(Response(request, proto::ListResponse{Status::kOk, 10}));
        peer.SetFlood(EndlessData(proto::StreamTag(request.seq)));
    });
    int length = -7;
    EXPECT_EQ(Bounded([&] { return Req_DirDataLen("C:\\", &length); }), LINK_RT_CONNECTION_FAIL);
}

TEST_F(HostileDevice, GarbageFloodEndsTheCallAndTheHandshakeIsFoundInIt) {
    peer->SetFlood(Garbage(7));
    // The honest HELLO_R is found among the garbage; then the device answers nothing else.
    Open(nullptr);
    char serial[20 + 16];
    std::memset(serial, '\xA5', sizeof serial);
    EXPECT_EQ(Bounded([&] { return Req_SerialNumber(serial); }), LINK_RT_CONNECTION_FAIL);
    for (std::size_t i = 20; i < sizeof serial; ++i) ASSERT_EQ(serial[i], '\xA5');
    int length = -7;
    EXPECT_EQ(Bounded([&] { return Req_DirDataLen("C:\\", &length); }), LINK_RT_CONNECTION_FAIL);
    std::cout << "flooded " << peer->FloodedBytes() / 1024 << " KiB\n";
    EXPECT_GT(peer->FloodedBytes(), 64u * 1024);
}

TEST_F(HostileDevice, OverLongTextsAreCutToTheCallersBuffer) {
    const std::string long_text = std::string(200, 'S') + "\x01\x02\x7f" + std::string(52, 'T');
    proto::HelloResponse hello;
    hello.kind = proto::DeviceKind::kCradle;
    hello.model = long_text;
    hello.serial_number = long_text;
    hello.cradle_name = long_text;
    hello.cradle_version = 0xFFFF;
    peer->SetHello(hello);
    ::setenv("LINK_RT_USB", (temp.Path() / "line").c_str(), 1);
    peer->SetHandler([&](const Frame& request, HostilePeer& p) {
        if (Is(request, MessageType::kSerial))
            p.Send(Response(request, proto::SerialResponse{Status::kOk, long_text}));
    });
    peer->Start();
    ASSERT_EQ(TX_OpenPort(1, 0, 0, 0, 0, 0), LINK_RT_OK);
    const char* name = USB_GetDeviceName();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), long_text) << "the cradle's name is kept whole";
    std::cout << "cradle version reported: " << USB_GetDeviceVer() << "\n";

    char serial[20 + 16];
    std::memset(serial, '\xA5', sizeof serial);
    ASSERT_EQ(Req_SerialNumber(serial), LINK_RT_OK);
    EXPECT_EQ(std::string(serial), long_text.substr(0, 19));
    for (std::size_t i = 20; i < sizeof serial; ++i) ASSERT_EQ(serial[i], '\xA5');
}

// Resuming with a device that lies about the part it continues. The PC holds a part of
// C:\F.DAT (its first kHeld bytes, named for the file's size and time) in BACK.
constexpr std::size_t kFileSize = 10000, kHeld = 4000;
const proto::DateTime kFileTime{2026, 12, 16, 10, 11, 12};

std::uint32_t Crc(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

class ResumingLiar : public HostileDevice {
protected:
    const Bytes content = RandomBytes(kFileSize, 21);
    std::mutex mutex;
    std::vector<proto::GetRequest> gets;              // as the device received them
    const Bytes upload = RandomBytes(40 * 1024, 22);  // large enough to ask what is held
    std::vector<proto::PutRequest> puts;

    fs::path Part() const {
        const std::string device_path = "C:\\F.DAT";
        return PcRoot() / "BACK" /
               hostfs::PartialName("F.DAT", "caddis",
                                   {Crc({reinterpret_cast<const std::uint8_t*>(device_path.data()),
                                         device_path.size()}),
                                    kFileSize, kFileTime.Digits()});
    }
    void HoldPart() { WriteText(Part(), std::string(content.begin(), content.begin() + kHeld)); }
    // A device that resumes with digests.
    void OpenResuming(HostilePeer::Handler handler) {
        proto::HelloResponse hello;
        hello.model = "LIAR";
        hello.serial_number = "L1";
        hello.firmware_version = "0.1";
        hello.capabilities = proto::kCapResume | proto::kCapDigest;
        peer->SetHello(hello);
        Open(std::move(handler));
    }
    // ... that answers GET with lie while the host asks to continue (or always), and honestly
    // (the whole file from 0) otherwise.
    using Lie = std::function<void(const Frame& request, HostilePeer& peer)>;
    void OpenWith(Lie lie, bool always = false) {
        OpenResuming([this, lie, always](const Frame& request, HostilePeer& p) {
            if (!Is(request, MessageType::kGet)) return;
            const auto get = proto::Parse<proto::GetRequest>(request);
            {
                std::lock_guard lock(mutex);
                gets.push_back(*get);
            }
            if (always || (get->from && get->from->held > 0)) return lie(request, p);
            Answer(request, p,
                   {Status::kOk, content.size(), proto::GetResponse::Start{0, kFileTime}}, content);
        });
    }
    static void Answer(const Frame& request, HostilePeer& peer, const proto::GetResponse& answer,
                       std::span<const std::uint8_t> stream) {
        peer.Send(Response(request, answer));
        for (const auto& frame : StreamFrames(proto::StreamTag(request.seq), stream))
            peer.Send(frame);
    }
    int Get() {
        return Bounded([] { return Req_UploadFile("C:\\F.DAT", "C:\\BACK\\F.DAT", 1, 0); });
    }
    std::vector<std::uint64_t> HeldAsked() {
        std::lock_guard lock(mutex);
        std::vector<std::uint64_t> held;
        for (const auto& get : gets) held.push_back(get.from ? get.from->held : ~0ull);
        return held;
    }
};

// Whatever is planted under the part's name is not continued, even by a device that would
// continue anything: the GET holds nothing, and the file arrives whole and the host's own.
class PlantedParts : public ResumingLiar, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(PlantedParts, AreNotContinuedAndLeftAsTheyWere) {
    const fs::path outside = PcRoot() / "KEEP" / "SECRET.DAT";
    const std::string secret(content.begin(), content.begin() + kHeld);
    WriteText(outside, secret);
    std::string why;
    if (!PlantPart(GetParam().plant, Part(), outside, why)) GTEST_SKIP() << why;
    OpenWith([this](const Frame& request, HostilePeer& p) {
        const auto held = proto::Parse<proto::GetRequest>(request)->from->held;
        const auto rest = std::span(content).subspan(held);
        Answer(request, p,
               {Status::kOk, rest.size(),
                proto::GetResponse::Start{held, kFileTime, hostfs::DigestOf(content)}},
               rest);
    });
    ASSERT_EQ(Get(), LINK_RT_OK);
    EXPECT_EQ(HeldAsked(), std::vector<std::uint64_t>{0}) << "the planted part counts for nothing";
    EXPECT_TRUE(ReadText(PcRoot() / "BACK" / "F.DAT") ==
                std::string(content.begin(), content.end()))
        << "the right file";
    EXPECT_EQ(EntryAt(PcRoot() / "BACK" / "F.DAT").st_uid, ::geteuid());
    EXPECT_EQ(ReadText(outside), secret) << "nothing was written through a link";
}

INSTANTIATE_TEST_SUITE_P(Hostile, PlantedParts, ::testing::ValuesIn(kPlants),
                         [](const auto& info) { return std::string(info.param.name); });

struct ContinueLie {
    const char* name;
    std::int64_t start_shift;  // the start GET_R names, from the held bytes
    std::int64_t size_shift;   // the size it announces, from the rest it should be
    int second_shift;          // the time it names, from the part's
    bool digest;               // it names a digest at all
    bool wrong_digest;         // of other bytes than its file's
    bool wrong_rest;           // the stream is not its file's rest
    bool refused_at_once;      // by its answer, before any of the stream is taken
};

class ContinueLies : public ResumingLiar, public ::testing::WithParamInterface<ContinueLie> {};

// An answer at odds with the part, or a file that does not make the digest named, is not
// trusted: the host asks once more, holding nothing, and gets the right file.
TEST_P(ContinueLies, StartOverAndGiveTheRightFile) {
    const ContinueLie& c = GetParam();
    HoldPart();
    OpenWith([this, c](const Frame& request, HostilePeer& p) {
        const std::uint64_t start = kHeld + c.start_shift;
        Bytes rest(content.begin() + static_cast<std::ptrdiff_t>(start), content.end());
        if (c.wrong_rest) rest[rest.size() / 2] ^= 0x01;
        rest.resize(rest.size() + c.size_shift, 0x20);
        proto::DateTime time = kFileTime;
        time.second = static_cast<std::uint8_t>(time.second + c.second_shift);
        proto::GetResponse::Start named{start, time};
        if (c.digest) named.digest = hostfs::DigestOf(c.wrong_digest ? rest : content);
        Answer(request, p, {Status::kOk, rest.size(), named}, rest);
    });
    ASSERT_EQ(Get(), LINK_RT_OK);
    EXPECT_EQ((HeldAsked()), (std::vector<std::uint64_t>{kHeld, 0})) << "continued, then whole";
    EXPECT_EQ(peer->Received(MessageType::kAbort), c.refused_at_once ? 1 : 0)
        << "an answer at odds with the part ends its stream at once";
    EXPECT_TRUE(ReadText(PcRoot() / "BACK" / "F.DAT") ==
                std::string(content.begin(), content.end()))
        << "the right file";
    EXPECT_EQ(Names(PcRoot() / "BACK"), std::vector<std::string>{"F.DAT"})
        << "no part, no temporary";
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, ContinueLies,
    ::testing::Values(
        ContinueLie{"start_before_the_part", -1, 0, 0, true, false, false, true},
        ContinueLie{"start_after_the_part", +1, 0, 0, true, false, false, true},
        ContinueLie{"size_larger_than_the_parts", 0, +100, 0, true, false, false, true},
        ContinueLie{"size_smaller_than_the_parts", 0, -100, 0, true, false, false, true},
        ContinueLie{"time_not_the_parts", 0, 0, 1, true, false, false, true},
        ContinueLie{"no_digest", 0, 0, 0, false, false, false, true},
        ContinueLie{"digest_of_other_bytes", 0, 0, 0, true, true, false, false},
        ContinueLie{"rest_not_of_its_file", 0, 0, 0, true, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A device that continues wherever it likes (here: one byte after the part) gets one more try,
// holding nothing, then the call fails: no file under the name, the older one kept, no part and
// no temporary.
TEST_F(ResumingLiar, ADeviceThatAlwaysContinuesFailsTheCall) {
    HoldPart();
    WriteText(PcRoot() / "BACK" / "F.DAT", "older");
    OpenWith(
        [this](const Frame& request, HostilePeer& p) {
            const auto rest = std::span(content).subspan(kHeld + 1);
            Answer(request, p,
                   {Status::kOk, rest.size(),
                    proto::GetResponse::Start{kHeld + 1, kFileTime, hostfs::DigestOf(content)}},
                   rest);
        },
        true);
    EXPECT_EQ(Get(), LINK_RT_PROTOCOL_FAIL);
    EXPECT_EQ((HeldAsked()), (std::vector<std::uint64_t>{kHeld, 0}));
    EXPECT_EQ(ReadText(PcRoot() / "BACK" / "F.DAT"), "older");
    EXPECT_EQ(Names(PcRoot() / "BACK"), std::vector<std::string>{"F.DAT"});
}

// A device that resumes but sends and checks no digests still works: nothing is continued with
// it (its GETs carry no resume point), and files go whole.
TEST_F(ResumingLiar, ADeviceWithoutDigestsGetsNoResumePointsAndWholeFiles) {
    HoldPart();
    proto::HelloResponse hello;
    hello.model = "OLDER";
    hello.capabilities = proto::kCapResume;
    peer->SetHello(hello);
    Open([this](const Frame& request, HostilePeer& p) {
        if (!Is(request, MessageType::kGet)) return;
        const auto get = proto::Parse<proto::GetRequest>(request);
        {
            std::lock_guard lock(mutex);
            gets.push_back(*get);
        }
        if (get->from) return;  // it would not be understood: no answer
        Answer(request, p, {Status::kOk, content.size()}, content);
    });
    ASSERT_EQ(Get(), LINK_RT_OK);
    EXPECT_EQ(HeldAsked(), std::vector<std::uint64_t>{~0ull}) << "no resume point";
    EXPECT_TRUE(ReadText(PcRoot() / "BACK" / "F.DAT") ==
                std::string(content.begin(), content.end()))
        << "the right file";
}

// A continued PUT names the digest of the whole PC file, by which the device checks what it
// makes of its part; refused BAD_CRC, the file goes again whole, once.
TEST_F(ResumingLiar, AContinuedPutNamesItsFilesDigestAndGoesWholeOnceWhenRefused) {
    const Bytes& file = upload;
    WriteText(PcRoot() / "OUT" / "F.DAT", std::string(file.begin(), file.end()));
    OpenResuming([this](const Frame& request, HostilePeer& p) {
        if (Is(request, MessageType::kResume)) {
            p.Send(Response(request, proto::ResumeResponse{Status::kOk, kHeld,
                                                           Crc(std::span(upload).first(kHeld))}));
        } else if (Is(request, MessageType::kPut)) {
            std::lock_guard lock(mutex);
            puts.push_back(*proto::Parse<proto::PutRequest>(request));
            p.Send(Response(
                request,
                proto::StatusResponse{puts.size() == 1 ? Status::kBadCrc : Status::kDeviceFail}));
        }
    });
    EXPECT_EQ(Bounded([] { return Req_DownloadFile("C:\\OUT\\F.DAT", "D:\\", 1, 0); }),
              LINK_RT_DEVICE_FAIL);
    std::lock_guard lock(mutex);
    ASSERT_EQ(puts.size(), 2u);
    ASSERT_TRUE(puts[0].from);
    EXPECT_EQ(puts[0].from->held, kHeld);
    EXPECT_EQ(puts[0].size, file.size() - kHeld);
    EXPECT_EQ(puts[0].digest, hostfs::DigestOf(file));
    ASSERT_TRUE(puts[1].from);
    EXPECT_EQ(puts[1].from->held, 0u);
    EXPECT_EQ(puts[1].size, file.size());
    EXPECT_FALSE(puts[1].digest) << "a whole file is checked by its stream";
}

}  // namespace
}  // namespace caddis_test
