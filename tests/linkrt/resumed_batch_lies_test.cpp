// A device that lies about the part a cut batch left. A GET_FILES or PUT_FILES cut in its second
// file leaves a hidden part of that file; the next batch names it, and the device's answer about
// it is a lie: a start the part does not bear out, a size past it, a time that is not its time,
// a digest of other bytes, a record for another file, a record past the stream's announced size,
// a file continued that the request named no part of, a file changed since the cut, and toward
// the device a claim to hold more than was sent. The library must put no wrong or half-written
// file under a final name; it starts the file over from its first byte once, or fails with the
// code that says why; and it keeps the part only where the stream never reached it.
#include "hostfs/file_digest.h"
#include "hostfs/temporary_name.h"
#include "link_rt/pdclink.h"
#include "linkrt/trace.h"
#include "tests/linkrt/link_fixture.h"
#include "tests/support/continuing_device.h"
#include "tests/support/file_text.h"

#include <mutex>
#include <string>
#include <vector>

namespace caddis_test {
namespace {

namespace fs = std::filesystem;
using proto::Frame;
using proto::MessageType;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kBig = kBigFile, kLast = kLastFile;
// What the batches after the cut named of a file, request by request: a part of it or nothing.
const std::vector<bool> kPart{true}, kNothing{false}, kThenWhole{true, false};

std::uint32_t Crc(std::span<const std::uint8_t> bytes) { return proto::Crc32(bytes); }
std::uint32_t PlaceOf(const std::string& path) {
    return Crc({reinterpret_cast<const std::uint8_t*>(path.data()), path.size()});
}

// The hidden parts in a folder.
std::vector<std::string> Parts(const fs::path& folder) {
    std::vector<std::string> parts;
    for (const auto& name : Names(folder))
        if (name.find("-part-") != std::string::npos) parts.push_back(name);
    return parts;
}

// The library's trace lines.
std::mutex g_trace_mutex;
std::vector<std::string> g_trace;
void CollectTrace(const char* line) {
    std::lock_guard lock(g_trace_mutex);
    g_trace.emplace_back(line);
}

class ResumedBatchLies : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        setenv("LINK_RT_TIMEOUT_MS", "1000", 1);  // the cut is the line going silent
        setenv("LINK_RT_DEBUG", "1", 1);
        {
            std::lock_guard lock(g_trace_mutex);
            g_trace.clear();
        }
        LINK_RT_SetTraceHandler(CollectTrace);
        link_ = pdclink_default();
    }
    void TearDown() override {
        LinkTest::TearDown();
        LINK_RT_SetTraceHandler(nullptr);
    }
    // Why the library started a file over, as its trace says: one line each time.
    static std::vector<std::string> StartsOver() {
        std::lock_guard lock(g_trace_mutex);
        std::vector<std::string> why;
        for (const auto& line : g_trace)
            if (const auto at = line.find(" starts over: "); at != std::string::npos)
                why.push_back(line.substr(at + 14));
        return why;
    }
    std::vector<pdclink_transfer> Transfers(bool put) {
        texts_.clear();
        for (const auto& f : files_) {
            texts_.push_back(put ? Pc("OUT/" + f.name) : "C:\\DATA\\" + f.name);
            texts_.push_back(put ? "D:\\" : Pc("BACK/" + f.name));
        }
        std::vector<pdclink_transfer> transfers;
        for (std::size_t i = 0; i < texts_.size(); i += 2)
            transfers.push_back({texts_[i].c_str(), texts_[i + 1].c_str()});
        return transfers;
    }
    std::string Pc(const std::string& relative) const { return (pc_.Path() / relative).string(); }

    std::vector<BatchFile> files_ = ResumedBatchFiles();
    std::vector<std::string> texts_;
    pdclink* link_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// From the device: GET_FILES, with a device that lies (tests/support/continuing_device.h).

struct GetLie {
    const char* name;
    PartLie lie{};
    bool changed = false;  // BIG.DAT changed on the device after the cut
    // What the library must do.
    int result = PDCLINK_OK;
    std::vector<bool> named = kPart;  // of BIG.DAT, by the GET_FILES after the cut
    std::size_t requests = 1;         // GET_FILES after the cut
    std::size_t done = 3;
    bool part_kept = false;  // as the cut left it
    const char* over = "";   // why a file started over, in the trace (none when empty)
    const char* why = "";    // in pdclink_error's text when it fails
};

class GetLies : public ResumedBatchLies, public ::testing::WithParamInterface<GetLie> {};

TEST_P(GetLies, NeverPutAWrongFileInPlaceAndKeepThePartOnlyWhereTheStreamDidNotReachIt) {
    const GetLie& c = GetParam();
    ContinuingDevice device(c.lie);
    NewLiar(device.Handler(), ContinuingDevice::Hello());
    WritePc("BACK/BIG.DAT", {'o', 'l', 'd'});
    ASSERT_EQ(Open(), LINK_RT_OK);
    const auto transfers = Transfers(false);

    // The cut: the device's stream stops in BIG.DAT, six frames in, and the line goes silent.
    device.CutAfter(6);
    std::size_t done = 99;
    ASSERT_EQ(pdclink_get_files(link_, transfers.data(), transfers.size(), &done),
              PDCLINK_CONNECTION_FAIL);
    EXPECT_EQ(done, 1u);
    const Bytes& big = device.Content(kBig);
    const std::string part = hostfs::PartialName(
        "BIG.DAT", "caddis", {PlaceOf("C:\\DATA\\BIG.DAT"), big.size(), kDeviceFileTime.Digits()});
    ASSERT_EQ(Parts(pc_.Path() / "BACK"), std::vector<std::string>{part});
    const Bytes held(big.begin(), big.begin() + static_cast<std::ptrdiff_t>(device.CutHeld()));
    ASSERT_EQ(ReadPc("BACK/" + part), held) << "the part holds what came of the file";
    EXPECT_EQ(ReadPc("BACK/BIG.DAT"), (Bytes{'o', 'l', 'd'}));

    if (c.changed) device.Change();
    device.Lie();
    const int result = pdclink_get_files(link_, transfers.data(), transfers.size(), &done);
    EXPECT_EQ(result, c.result) << pdclink_error(link_);
    EXPECT_EQ(done, c.done);
    if (c.result != PDCLINK_OK) {
        EXPECT_NE(std::string(pdclink_error(link_)).find(c.why), std::string::npos)
            << pdclink_error(link_);
    }
    EXPECT_EQ(device.PartNamedAfterFirst(), c.named);
    EXPECT_EQ(device.GetFilesAsked() - 1, c.requests) << "GET_FILES after the cut";
    const auto over = StartsOver();
    if (*c.over) {
        ASSERT_EQ(over.size(), 1u) << "once";
        EXPECT_NE(over.front().find(c.over), std::string::npos) << over.front();
    } else {
        EXPECT_EQ(over, std::vector<std::string>{});
    }

    // Whole files under their names, the older one where the new did not come, and the part only
    // where the stream never reached it.
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const std::string& name = files_[i].name;
        if (i < c.done) {
            EXPECT_EQ(ReadPc("BACK/" + name), device.Content(i)) << name;
            expected.push_back(name);
        } else if (i == kBig) {
            EXPECT_EQ(ReadPc("BACK/BIG.DAT"), (Bytes{'o', 'l', 'd'}));
            expected.push_back(name);
        }
    }
    if (c.part_kept) {
        expected.push_back(part);
        EXPECT_EQ(ReadPc("BACK/" + part), held) << "the part stays as the cut left it";
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(PcFolder("BACK"), expected) << "no other part, no temporary";
}

constexpr const char* kNotHeld = "the device continues a part the PC does not hold";
constexpr const char* kNotItsDigest = "differs from the device's digest";

INSTANTIATE_TEST_SUITE_P(
    Lying, GetLies,
    ::testing::Values(GetLie{.name = "honest"},
                      GetLie{.name = "start_before_the_part",
                             .lie = {.start_shift = -1},
                             .named = kThenWhole,
                             .requests = 2,
                             .over = kNotHeld},
                      GetLie{.name = "start_after_the_part",
                             .lie = {.start_shift = +1},
                             .named = kThenWhole,
                             .requests = 2,
                             .over = kNotHeld},
                      GetLie{.name = "size_past_the_parts_file",
                             .lie = {.size_past = 100},
                             .named = kThenWhole,
                             .requests = 2,
                             .over = kNotHeld},
                      GetLie{.name = "time_not_the_parts",
                             .lie = {.second_shift = 1},
                             .named = kThenWhole,
                             .requests = 2,
                             .over = kNotHeld},
                      GetLie{.name = "digest_of_other_bytes",
                             .lie = {.wrong_digest = true},
                             .named = kThenWhole,
                             .requests = 2,
                             .over = kNotItsDigest},
                      GetLie{.name = "rest_not_of_its_file",
                             .lie = {.wrong_rest = true},
                             .named = kThenWhole,
                             .requests = 2,
                             .over = kNotItsDigest},
                      GetLie{.name = "file_changed_since_the_cut", .changed = true},
                      GetLie{.name = "file_changed_yet_continued",
                             .lie = {.continues_changed = true},
                             .changed = true,
                             .named = kThenWhole,
                             .requests = 2,
                             .over = kNotHeld},
                      GetLie{.name = "record_for_another_file",
                             .lie = {.index_shift = 1},
                             .result = PDCLINK_PROTOCOL_FAIL,
                             .done = 1,
                             .part_kept = true,
                             .why = "a record for file 3 of the request where file 2 was due"},
                      GetLie{.name = "record_past_the_announced_size",
                             .lie = {.short_announce = true},
                             .result = PDCLINK_PROTOCOL_FAIL,
                             .done = 1,
                             .part_kept = true,
                             .why = "where the stream has"},
                      GetLie{.name = "continues_a_file_no_part_was_named_of",
                             .lie = {.continues_unheld = true},
                             .result = PDCLINK_PROTOCOL_FAIL,
                             .requests = 2,
                             .done = 2,
                             .over = kNotHeld,
                             .why = "C.DAT: the device continues a part the PC does not hold"},
                      GetLie{.name = "always_continues",
                             .lie = {.start_shift = +1, .always = true},
                             .result = PDCLINK_PROTOCOL_FAIL,
                             .named = kThenWhole,
                             .requests = 2,
                             .done = 1,
                             .over = kNotHeld,
                             .why = "BIG.DAT: the device continues a part the PC does not hold"}),
    [](const auto& info) { return std::string(info.param.name); });

// A continued file cut again leaves a longer part under the same name, which the next batch
// continues where the second cut left it.
TEST_F(ResumedBatchLies, APartCutAgainGrowsAndIsContinuedFromItsNewEnd) {
    ContinuingDevice device;
    NewLiar(device.Handler(), ContinuingDevice::Hello());
    fs::create_directories(pc_.Path() / "BACK");
    ASSERT_EQ(Open(), LINK_RT_OK);
    const auto transfers = Transfers(false);
    const Bytes& big = device.Content(kBig);
    const std::string part = hostfs::PartialName(
        "BIG.DAT", "caddis", {PlaceOf("C:\\DATA\\BIG.DAT"), big.size(), kDeviceFileTime.Digits()});
    std::size_t done = 99;
    std::size_t held = 0;
    for (const std::size_t frames : {6, 10}) {
        SCOPED_TRACE(frames);
        device.CutAfter(frames);
        ASSERT_EQ(pdclink_get_files(link_, transfers.data(), transfers.size(), &done),
                  PDCLINK_CONNECTION_FAIL);
        held += device.CutHeld();
        ASSERT_EQ(Parts(pc_.Path() / "BACK"), std::vector<std::string>{part});
        EXPECT_EQ(ReadPc("BACK/" + part),
                  Bytes(big.begin(), big.begin() + static_cast<std::ptrdiff_t>(held)));
    }
    ASSERT_EQ(pdclink_get_files(link_, transfers.data(), transfers.size(), &done), PDCLINK_OK)
        << pdclink_error(link_);
    EXPECT_EQ(device.PartNamedAfterFirst(), (std::vector<bool>{true, true}));
    EXPECT_EQ(StartsOver(), std::vector<std::string>{});
    for (std::size_t i = 0; i < files_.size(); ++i)
        EXPECT_EQ(ReadPc("BACK/" + files_[i].name), device.Content(i)) << files_[i].name;
    EXPECT_EQ(PcFolder("BACK"), (std::vector<std::string>{"A.DAT", "BIG.DAT", "C.DAT"}));
}

// ---------------------------------------------------------------------------------------------
// Toward the device: PUT_FILES, with the emulator's device, whose answer to RESUME (how much of
// the cut file it holds) is rewritten on the line.

struct PutLie {
    const char* name;
    // The file it lies about: BIG.DAT, the one cut, or C.DAT, of which it holds nothing.
    std::size_t file = kBig;
    // What it claims to hold of it beyond what it holds.
    std::uint64_t more = 0;
    bool to_the_end = false;  // all of the file, or (with more) past its end
    // Its CRC is that of the PC file's first bytes it claims, as if it held them; or not.
    bool pcs_crc = true;
    // No lie: the PC's BIG.DAT changed after the cut, so the device holds nothing of it.
    bool pc_changed = false;
    // What the library must do: what each PUT_FILES after the cut names of that file.
    std::vector<bool> named = kPart;
};

class PutLies : public ResumedBatchLies, public ::testing::WithParamInterface<PutLie> {};

TEST_P(PutLies, GoWholeOnceAndLeaveTheRightFileAndNoPart) {
    const PutLie& c = GetParam();
    for (const auto& f : files_) WritePc("OUT/" + f.name, f.content);
    fs::create_directories(pdc_.Path() / "D");
    ASSERT_EQ(Open(), LINK_RT_OK);
    const auto transfers = Transfers(true);

    // The cut: the line toward the device goes silent 20 frames into the stream, in BIG.DAT.
    Line().Add({.kind = FrameFault::Kind::kSilence,
                .toward = Toward::kDevice,
                .types = StreamTypes(),
                .skip = 20});
    std::size_t done = 99;
    ASSERT_EQ(pdclink_put_files(link_, transfers.data(), transfers.size(), &done),
              PDCLINK_CONNECTION_FAIL);
    EXPECT_EQ(done, 1u);
    Line().ClearFaults();
    // The device drops the cut stream at the next request, and keeps what it has as a part.
    ASSERT_EQ(pdclink_file_exists(link_, "D:\\BIG.DAT"), PDCLINK_NOT_FOUND);
    const auto parts = Parts(pdc_.Path() / "D");
    ASSERT_EQ(parts.size(), 1u);
    const Bytes& big = files_[kBig].content;
    const std::uint64_t held = ReadPdc("D/" + parts.front()).size();
    ASSERT_GT(held, 0u);
    ASSERT_LT(held, big.size());

    if (c.pc_changed) {
        files_[kBig].content.resize(big.size() + 1000, 0x42);
        WritePc("OUT/BIG.DAT", files_[kBig].content);
    }
    // RESUME is asked of the files worth continuing, in the batch's order: BIG.DAT, C.DAT.
    const Bytes& lied_about = files_[c.file].content;
    std::uint64_t claimed = c.to_the_end ? lied_about.size() : c.file == kBig ? held : 0;
    claimed += c.more;
    const auto claimed_bytes =
        std::span(lied_about).first(std::min<std::uint64_t>(claimed, lied_about.size()));
    const std::uint32_t claimed_crc = Crc(claimed_bytes) ^ (c.pcs_crc ? 0 : 1);
    if (!c.pc_changed) {
        Line().Add({.kind = FrameFault::Kind::kRewrite,
                    .toward = Toward::kHost,
                    .types = {MessageType::kResume},
                    .skip = c.file == kBig ? 0 : 1,
                    .count = 1,
                    .rewrite = [claimed, claimed_crc](Frame& frame) {
                        auto answer = proto::Parse<proto::ResumeResponse>(frame);
                        answer->held = claimed;
                        answer->held_crc = claimed_crc;
                        frame = proto::MakeFrame(frame.type, frame.seq, *answer);
                    }});
    }
    ASSERT_EQ(pdclink_put_files(link_, transfers.data(), transfers.size(), &done), PDCLINK_OK)
        << pdclink_error(link_);
    EXPECT_EQ(done, files_.size());
    EXPECT_EQ(Line().Picked(), c.pc_changed ? 0 : 1) << "the device was asked what it holds";

    // What each PUT_FILES after the cut named of the file: the part as claimed, or nothing (and
    // then the whole file).
    std::vector<bool> named;
    const auto requests = RequestsOf(MessageType::kPutFiles);
    for (std::size_t r = 1; r < requests.size(); ++r) {
        const auto batch = proto::ParseBatch<proto::PutFilesRequest>(requests[r], true);
        ASSERT_TRUE(batch);
        for (const auto& file : batch->files) {
            if (file.path != "D:\\" + files_[c.file].name) continue;
            ASSERT_TRUE(file.from) << "a file this large names its source";
            named.push_back(file.from->held > 0);
            if (file.from->held > 0) {
                EXPECT_EQ(file.from->held, claimed);
                EXPECT_EQ(file.size, lied_about.size() - claimed);
                EXPECT_EQ(file.digest, hostfs::DigestOf(lied_about));
            } else {
                EXPECT_EQ(file.size, lied_about.size());
                EXPECT_FALSE(file.digest) << "a whole file is checked by its stream";
            }
        }
    }
    EXPECT_EQ(named, c.named);

    for (const auto& f : files_) EXPECT_EQ(ReadPdc("D/" + f.name), f.content) << f.name;
    EXPECT_EQ(Names(pdc_.Path() / "D"), (std::vector<std::string>{"A.DAT", "BIG.DAT", "C.DAT"}))
        << "no part, no temporary";
}

INSTANTIATE_TEST_SUITE_P(
    Lying, PutLies,
    ::testing::Values(
        PutLie{.name = "honest"},
        PutLie{.name = "more_than_was_sent", .more = 5000, .named = kThenWhole},
        PutLie{.name = "more_than_was_sent_with_another_crc",
               .more = 5000,
               .pcs_crc = false,
               .named = kNothing},
        PutLie{.name = "all_of_the_file", .to_the_end = true, .named = kThenWhole},
        PutLie{
            .name = "past_the_end_of_the_file", .more = 1, .to_the_end = true, .named = kNothing},
        PutLie{.name = "a_part_of_a_file_never_sent",
               .file = kLast,
               .more = 5000,
               .named = kThenWhole},
        PutLie{.name = "pc_file_changed_since_the_cut", .pc_changed = true, .named = kNothing}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace caddis_test
