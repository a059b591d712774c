// Transfers that a cut ended continue where they stopped, through the real library, pdcsim and
// linesim at 115200 baud: each way, cut at the first frame, in the middle and in the last
// frame, then the line comes back and the same transfer is asked again. The file arrives
// byte-exact, the second call carries only the rest, and no part is left. A source changed
// between the attempts starts over; so does a part forged to keep the CRC-32 of the source's
// first bytes; a device of version 1 cannot continue and sends it all.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include <zlib.h>

#include "link_rt/pdclink.h"
#include "tests/support/forged_crc.h"
#include "tests/support/linesim_process.h"
#include "tests/support/pdcsim_process.h"
#include "tests/support/pdcsim_trace.h"
#include "tests/support/random_text.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using caddis_test::LinesimProcess;
using caddis_test::Names;
using caddis_test::PdcsimProcess;
using caddis_test::RandomText;
using caddis_test::RequestsOf;
using caddis_test::ReadText;
using caddis_test::StreamBytesOfLast;
using caddis_test::TempRoot;
using caddis_test::WriteText;

constexpr std::size_t kSize = 48 * 1024;
// What a stream carries beside its data: DATA_END begins with the CRC-32 of the whole stream.
constexpr std::uint64_t kStreamCrc = 4;

// How many of the device trace's lines hold text.
std::size_t LinesWith(const fs::path& trace, const std::string& text) {
    std::ifstream in(trace);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos;
    return count;
}

// pdcsim behind linesim, cut for good once cut_after bytes have crossed; Restore brings the
// line back. The link waits through the default silence: a loaded machine can hold linesim
// still inside a frame for longer than a real line would, and the frame given up then comes
// again only after the device's own wait.
class ResumeTest : public ::testing::Test {
protected:
    void Start(std::uint64_t cut_after, const std::vector<std::string>& device = {}) {
        line_ = std::make_unique<LinesimProcess>(
            line_dir_,
            std::vector<std::string>{"--baud", "115200", "--cut-after", std::to_string(cut_after)});
        sim_.ServePort(line_->link_b());
        sim_.TraceTo(trace_);
        std::vector<std::string> options{"--baud", "115200"};
        options.insert(options.end(), device.begin(), device.end());
        ASSERT_TRUE(sim_.Start(options));
        const pdclink_options link{115200, 0, 1, 0};
        ASSERT_EQ(pdclink_open(line_->link_a().c_str(), &link, &link_), PDCLINK_OK)
            << pdclink_error(link_);
    }
    void TearDown() override {
        pdclink_close(link_);
        sim_.Stop();
    }
    void Restore() { line_->Signal(SIGUSR1); }

    int Get() { return pdclink_get(link_, "C:\\BIG.DAT", (pc_.Path() / "IN" / "BIG.DAT").c_str()); }
    int Put() { return pdclink_put(link_, (pc_.Path() / "OUT" / "BIG.DAT").c_str(), "D:\\"); }

    TempRoot line_dir_, pc_;
    fs::path trace_ = pc_.Path() / "trace";
    std::unique_ptr<LinesimProcess> line_;
    PdcsimProcess sim_;
    pdclink* link_ = nullptr;
};

// The size of the hidden part a cut transfer left in folder; 0 when there is none.
std::uint64_t HeldPart(const fs::path& folder) {
    for (const auto& name : Names(folder))
        if (name.starts_with(".") && name.find("-part-") != std::string::npos)
            return fs::file_size(folder / name);
    return 0;
}

// The size of the part a cut PUT leaves in the device's folder, once it appears there: the
// device keeps it when its own wait for the stream gives up. 0 if none came within 10 s.
std::uint64_t AwaitPart(const fs::path& folder) {
    std::uint64_t held = 0;
    for (int i = 0; i < 200 && held == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held = HeldPart(folder);
    }
    return held;
}

// The part in folder, with its first byte changed and its last four chosen so that its CRC-32
// is what it was: no longer the source's first bytes, though the CRC-32 cannot tell. Its size.
std::uint64_t ForgePart(const fs::path& folder) {
    for (const auto& name : Names(folder)) {
        if (!name.starts_with(".") || name.find("-part-") == std::string::npos) continue;
        std::string text = ReadText(folder / name);
        if (text.size() < 8) return 0;
        const std::span bytes(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
        const auto crc = crc32(0, bytes.data(), static_cast<uInt>(bytes.size()));
        bytes[0] ^= 0xFF;
        caddis_test::ForceCrc32(bytes, static_cast<std::uint32_t>(crc));
        EXPECT_EQ(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())), crc);
        WriteText(folder / name, text);
        return text.size();
    }
    return 0;
}

struct Cut {
    const char* where;
    double at;  // share of the file that has crossed when the line is cut
};
constexpr Cut kCuts[] = {{"the first frame", 0.01}, {"the middle", 0.5}, {"the last frame", 0.96}};

TEST_F(ResumeTest, ACutGetContinuesWhereItStopped) {
    for (const auto& cut : kCuts) {
        SCOPED_TRACE(cut.where);
        TearDown();
        const std::string content = RandomText(kSize, 11);
        WriteText(sim_.Root() / "C" / "BIG.DAT", content);
        WriteText(pc_.Path() / "IN" / "BIG.DAT", "older");
        ASSERT_NO_FATAL_FAILURE(Start(300 + static_cast<std::uint64_t>(cut.at * kSize)));
        EXPECT_EQ(Get(), PDCLINK_CONNECTION_FAIL);
        EXPECT_EQ(ReadText(pc_.Path() / "IN" / "BIG.DAT"), "older");
        const std::uint64_t held = HeldPart(pc_.Path() / "IN");
        Restore();
        ASSERT_EQ(Get(), PDCLINK_OK) << pdclink_error(link_);
        EXPECT_EQ(ReadText(pc_.Path() / "IN" / "BIG.DAT"), content);
        EXPECT_EQ(Names(pc_.Path() / "IN"), std::vector<std::string>{"BIG.DAT"});
        const auto carried = StreamBytesOfLast(trace_, "GET", '>');
        std::printf("cut in %s: the second GET carried %llu of %zu bytes\n", cut.where,
                    static_cast<unsigned long long>(carried), kSize);
        // Just the rest of what was held.
        if (cut.at > 0.1) {
            EXPECT_GT(held, 0u);
            EXPECT_EQ(carried, kSize - held + kStreamCrc);
        }
        fs::remove_all(sim_.Root());
        fs::remove_all(pc_.Path() / "IN");
    }
}

TEST_F(ResumeTest, ACutPutContinuesWhereItStopped) {
    for (const auto& cut : kCuts) {
        SCOPED_TRACE(cut.where);
        TearDown();
        const std::string content = RandomText(kSize, 12);
        WriteText(pc_.Path() / "OUT" / "BIG.DAT", content);
        fs::create_directories(sim_.Root() / "D");
        ASSERT_NO_FATAL_FAILURE(Start(300 + static_cast<std::uint64_t>(cut.at * kSize)));
        EXPECT_EQ(Put(), PDCLINK_CONNECTION_FAIL);
        const std::uint64_t held = AwaitPart(sim_.Root() / "D");
        Restore();
        ASSERT_EQ(Put(), PDCLINK_OK) << pdclink_error(link_);
        EXPECT_EQ(ReadText(sim_.Root() / "D" / "BIG.DAT"), content);
        EXPECT_EQ(Names(sim_.Root() / "D"), std::vector<std::string>{"BIG.DAT"});
        const auto carried = StreamBytesOfLast(trace_, "PUT", '<');
        std::printf("cut in %s: the second PUT carried %llu of %zu bytes\n", cut.where,
                    static_cast<unsigned long long>(carried), kSize);
        if (cut.at > 0.1) {
            EXPECT_GT(held, 0u);
            EXPECT_EQ(carried, kSize - held + kStreamCrc);
        }
        fs::remove_all(sim_.Root());
    }
}

// The source changes between the attempts (the same size, other bytes): the part held is not
// part of it, and the whole file comes again.
TEST_F(ResumeTest, ASourceChangedSinceTheCutStartsOver) {
    const std::string first = RandomText(kSize, 13), second = RandomText(kSize, 14);
    WriteText(sim_.Root() / "C" / "BIG.DAT", first);
    WriteText(pc_.Path() / "OUT" / "BIG.DAT", first);
    fs::create_directories(pc_.Path() / "IN");
    ASSERT_NO_FATAL_FAILURE(Start(300 + kSize / 2));
    EXPECT_EQ(Get(), PDCLINK_CONNECTION_FAIL);
    Restore();
    WriteText(sim_.Root() / "C" / "BIG.DAT", second);
    fs::last_write_time(sim_.Root() / "C" / "BIG.DAT",
                        fs::last_write_time(sim_.Root() / "C" / "BIG.DAT") + std::chrono::hours(1));
    ASSERT_EQ(Get(), PDCLINK_OK) << pdclink_error(link_);
    EXPECT_EQ(ReadText(pc_.Path() / "IN" / "BIG.DAT"), second);
    EXPECT_EQ(StreamBytesOfLast(trace_, "GET", '>'), kSize + kStreamCrc);
    EXPECT_EQ(Names(pc_.Path() / "IN"), std::vector<std::string>{"BIG.DAT"});

    // The same the other way: a whole file goes first, then the next is cut in its middle, and
    // the PC file changes before it is asked again.
    TearDown();
    ASSERT_NO_FATAL_FAILURE(Start(600 + kSize * 16 / 10));
    EXPECT_EQ(Put(), PDCLINK_OK) << pdclink_error(link_);
    WriteText(pc_.Path() / "OUT" / "BIG.DAT", second);
    EXPECT_EQ(Put(), PDCLINK_CONNECTION_FAIL);
    Restore();
    WriteText(pc_.Path() / "OUT" / "BIG.DAT", first);
    fs::last_write_time(
        pc_.Path() / "OUT" / "BIG.DAT",
        fs::last_write_time(pc_.Path() / "OUT" / "BIG.DAT") + std::chrono::hours(1));
    ASSERT_EQ(Put(), PDCLINK_OK) << pdclink_error(link_);
    EXPECT_EQ(ReadText(sim_.Root() / "D" / "BIG.DAT"), first);
    EXPECT_EQ(StreamBytesOfLast(trace_, "PUT", '<'), kSize + kStreamCrc);
    EXPECT_EQ(Names(sim_.Root() / "D"), std::vector<std::string>{"BIG.DAT"});
}

// A part whose bytes differ from the source's first bytes but share their CRC-32 is continued;
// the file made of it then differs from the sender's digest of the whole file, and the
// transfer starts over once, whole: the right file, never a wrong one reported as copied.
TEST_F(ResumeTest, APartForgedToKeepItsCrcStartsOverAndGivesTheRightFile) {
    const std::string content = RandomText(kSize, 16);
    WriteText(sim_.Root() / "C" / "BIG.DAT", content);
    fs::create_directories(pc_.Path() / "IN");
    ASSERT_NO_FATAL_FAILURE(Start(300 + kSize / 2));
    EXPECT_EQ(Get(), PDCLINK_CONNECTION_FAIL);
    ASSERT_GT(ForgePart(pc_.Path() / "IN"), 0u);
    Restore();
    ASSERT_EQ(Get(), PDCLINK_OK) << pdclink_error(link_);
    EXPECT_TRUE(ReadText(pc_.Path() / "IN" / "BIG.DAT") == content) << "the right file";
    EXPECT_EQ(Names(pc_.Path() / "IN"), std::vector<std::string>{"BIG.DAT"});
    EXPECT_EQ(RequestsOf(trace_, "GET"), 3u) << "the cut one, the continued one, the whole one";
    EXPECT_GE(StreamBytesOfLast(trace_, "GET", '>'), kSize);

    // The other way: the device's part is forged, and the device finds the file it made of it
    // wrong.
    TearDown();
    WriteText(pc_.Path() / "OUT" / "BIG.DAT", content);
    fs::create_directories(sim_.Root() / "D");
    ASSERT_NO_FATAL_FAILURE(Start(300 + kSize / 2));
    EXPECT_EQ(Put(), PDCLINK_CONNECTION_FAIL);
    ASSERT_GT(AwaitPart(sim_.Root() / "D"), 0u);
    ASSERT_GT(ForgePart(sim_.Root() / "D"), 0u);
    Restore();
    ASSERT_EQ(Put(), PDCLINK_OK) << pdclink_error(link_);
    EXPECT_TRUE(ReadText(sim_.Root() / "D" / "BIG.DAT") == content) << "the right file";
    EXPECT_EQ(Names(sim_.Root() / "D"), std::vector<std::string>{"BIG.DAT"});
    EXPECT_EQ(LinesWith(trace_, "the file differs from its digest"), 1u);
    EXPECT_EQ(RequestsOf(trace_, "PUT"), 3u) << "the cut one, the continued one, the whole one";
    EXPECT_GE(StreamBytesOfLast(trace_, "PUT", '<'), kSize);
}

// A device of version 1 knows nothing of parts: a cut transfer leaves nothing, and the next
// one carries the whole file.
TEST_F(ResumeTest, ADeviceOfVersionOneSendsItAllAgain) {
    const std::string content = RandomText(kSize, 15);
    WriteText(sim_.Root() / "C" / "BIG.DAT", content);
    fs::create_directories(pc_.Path() / "IN");
    ASSERT_NO_FATAL_FAILURE(Start(300 + kSize / 2, {"--protocol-version", "1"}));
    EXPECT_EQ(Get(), PDCLINK_CONNECTION_FAIL);
    EXPECT_TRUE(Names(pc_.Path() / "IN").empty());
    Restore();
    ASSERT_EQ(Get(), PDCLINK_OK) << pdclink_error(link_);
    EXPECT_EQ(ReadText(pc_.Path() / "IN" / "BIG.DAT"), content);
    EXPECT_EQ(StreamBytesOfLast(trace_, "GET", '>'), kSize + kStreamCrc);
}

}  // namespace
