// pdclink.h against real pdcsim processes: four links used from four threads at once, a close
// while a link is in a call, a cancel in the middle of a transfer, a listing and a batch on a
// line paced by linesim at 115200 baud, and the calls after a download cancelled on a line of
// 19200 baud.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link_rt/link_rt.h"
#include "link_rt/pdclink.h"
#include "tests/support/linesim_process.h"
#include "tests/support/pdcsim_process.h"
#include "tests/support/random_text.h"
#include "tests/support/temp_root.h"

namespace caddis_test {
namespace {

namespace fs = std::filesystem;
using caddis_test::Names;
using Clock = std::chrono::steady_clock;

void Write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PdclinkLinks, FourLinksFromFourThreadsAtOnceStayByteExact) {
    constexpr int kLinks = 4;
    TempRoot pc;
    std::vector<std::unique_ptr<PdcsimProcess>> sims;
    for (int i = 0; i < kLinks; ++i) {
        auto sim = std::make_unique<PdcsimProcess>();
        Write(sim->Root() / "C" / "DATA" / "SCANS.DAT", RandomText(300'000 + i, 10 + i));
        fs::create_directories(sim->Root() / "D");
        ASSERT_TRUE(sim->Start({"--serial-number", "SN-" + std::to_string(i)}));
        sims.push_back(std::move(sim));
    }

    std::vector<std::string> failures(kLinks);
    std::vector<std::thread> threads;
    for (int i = 0; i < kLinks; ++i) {
        threads.emplace_back([&, i] {
            const auto fail = [&](const std::string& what) { failures[i] += what + "; "; };
            pdclink* link = nullptr;
            if (pdclink_open(sims[i]->Link().c_str(), nullptr, &link) != PDCLINK_OK) {
                fail(std::string("open: ") + pdclink_error(link));
                pdclink_close(link);
                return;
            }
            char serial[20];
            if (pdclink_serial_number(link, serial, sizeof serial) != PDCLINK_OK ||
                serial != "SN-" + std::to_string(i))
                fail("serial");
            const fs::path mine = pc.Path() / std::to_string(i);
            fs::create_directories(mine);
            const fs::path got = mine / "SCANS.DAT";
            const std::string out = RandomText(200'000 + 7 * i, 20 + i);
            Write(mine / "OUT.DAT", out);
            for (int round = 0; round < 3; ++round) {
                if (pdclink_get(link, "C:\\DATA\\SCANS.DAT", got.c_str()) != PDCLINK_OK)
                    fail(std::string("get: ") + pdclink_error(link));
                if (pdclink_put(link, (mine / "OUT.DAT").c_str(), "D:\\") != PDCLINK_OK)
                    fail(std::string("put: ") + pdclink_error(link));
                pdclink_entry* entries = nullptr;
                size_t count = 0;
                if (pdclink_list(link, "D:\\", &entries, &count) != PDCLINK_OK || count != 1 ||
                    entries[0].size != out.size())
                    fail("list");
                pdclink_free_list(entries);
            }
            if (Read(got) != Read(sims[i]->Root() / "C" / "DATA" / "SCANS.DAT")) fail("got");
            if (Read(sims[i]->Root() / "D" / "OUT.DAT") != out) fail("put content");
            pdclink_close(link);
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kLinks; ++i) EXPECT_EQ(failures[i], "") << "link " << i;
}

TEST(PdclinkLinks, TwoLinksCannotHoldOnePort) {
    PdcsimProcess sim;
    ASSERT_TRUE(sim.Start());
    pdclink *first = nullptr, *second = nullptr;
    ASSERT_EQ(pdclink_open(sim.Link().c_str(), nullptr, &first), PDCLINK_OK);
    EXPECT_EQ(pdclink_open(sim.Link().c_str(), nullptr, &second), PDCLINK_PORT_FAIL);
    EXPECT_NE(std::string(pdclink_error(second)).find("in use"), std::string::npos)
        << pdclink_error(second);
    pdclink_close(second);
    EXPECT_EQ(pdclink_dir_exists(first, "C:\\"), PDCLINK_OK);
    pdclink_close(first);
}

// pdclink_close on a link in a call is turned away with PDCLINK_BUSY, from another thread (sent
// once the call's first progress report is under way, which waits for the verdict) and from
// the progress callback itself; the call goes on to its end, and the link closes after it.
TEST(PdclinkLinks, ACloseDuringACallIsBusyAndTheCallEndsWell) {
    PdcsimProcess sim;
    const std::string content = RandomText(200'000, 12);
    Write(sim.Root() / "C" / "BIG.DAT", content);
    ASSERT_TRUE(sim.Start());
    TempRoot pc;
    const std::string target = (pc.Path() / "BIG.DAT").string();

    struct Closer {
        pdclink* link = nullptr;
        bool from_callback = false;
        std::promise<void> in_call;
        std::promise<int> verdict;
        std::future<int> answer = verdict.get_future();
        int reports = 0;
        static int Report(const pdclink_progress*, void* user) {
            auto& self = *static_cast<Closer*>(user);
            if (self.reports++ > 0) return 0;
            if (self.from_callback) {
                self.verdict.set_value(pdclink_close(self.link));
            } else {
                self.in_call.set_value();
                self.answer.wait();  // the call stays in this report until the close returned
            }
            return 0;
        }
    };
    for (const bool from_callback : {false, true}) {
        SCOPED_TRACE(from_callback ? "from the progress callback" : "from another thread");
        Closer closer;
        closer.from_callback = from_callback;
        ASSERT_EQ(pdclink_open(sim.Link().c_str(), nullptr, &closer.link), PDCLINK_OK)
            << pdclink_error(closer.link);
        ASSERT_EQ(pdclink_set_progress(closer.link, &Closer::Report, &closer), PDCLINK_OK);
        std::thread other;
        if (!from_callback)
            other = std::thread([&] {
                closer.in_call.get_future().wait();
                closer.verdict.set_value(pdclink_close(closer.link));
            });
        EXPECT_EQ(pdclink_get(closer.link, "C:\\BIG.DAT", target.c_str()), PDCLINK_OK)
            << pdclink_error(closer.link);
        if (other.joinable()) other.join();
        EXPECT_EQ(closer.answer.get(), PDCLINK_BUSY);
        EXPECT_EQ(Read(target), content);
        EXPECT_EQ(pdclink_dir_exists(closer.link, "C:\\"), PDCLINK_OK);
        EXPECT_EQ(pdclink_close(closer.link), PDCLINK_OK);
        fs::remove(target);
    }
}

// A link to pdcsim through linesim at 115200 baud, whose progress callback cancels the call
// once its progress has passed a mark: where the call stands decides, never a clock.
class CancelTest : public ::testing::Test {
protected:
    void SetUp() override {
        line_ = std::make_unique<LinesimProcess>(line_dir_,
                                                 std::vector<std::string>{"--baud", "115200"});
        sim_.ServePort(line_->link_b());
    }
    void TearDown() override {
        pdclink_close(link_);
        sim_.Stop();
    }

    void Open(std::vector<std::string> device = {}) {
        device.insert(device.end(), {"--baud", "115200"});
        ASSERT_TRUE(sim_.Start(device));
        ASSERT_EQ(pdclink_open(line_->link_a().c_str(), nullptr, &link_), PDCLINK_OK)
            << pdclink_error(link_);
        ASSERT_EQ(pdclink_set_progress(link_, &Watch, this), PDCLINK_OK);
    }

    // Runs call, cancelled once mark bytes (of the whole call) are done and the file with
    // index mark_file has begun; returns its code and prints how long the call took to end
    // after the cancel.
    int CancelDuring(const std::function<int()>& call, std::uint64_t mark, size_t mark_file = 0) {
        mark_ = mark;
        mark_file_ = mark_file;
        passed_ = false;
        const int code = call();
        const auto after_cancel =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - cancelled_at_);
        std::cout << "the call ended " << after_cancel.count() << " ms after the cancel, " << done_
                  << " bytes done\n";
        return code;
    }

    static int Watch(const pdclink_progress* p, void* user) {
        auto& self = *static_cast<CancelTest*>(user);
        self.done_ = p->bytes_done;
        if (!self.passed_ && p->bytes_done >= self.mark_ && p->file_index >= self.mark_file_) {
            self.passed_ = true;
            self.cancelled_at_ = Clock::now();
            pdclink_cancel(self.link_);
        }
        return 0;
    }

    // The cancel ended the call, past the mark and before the transfer was complete (the
    // code says which: a call the cancel missed ends in success, or in 2000 at the silence
    // bound).
    void ExpectCancelledPastTheMark(int code, std::uint64_t whole) const {
        EXPECT_EQ(code, PDCLINK_CANCELLED) << pdclink_error(link_);
        EXPECT_TRUE(passed_);
        EXPECT_GE(done_, mark_);
        EXPECT_LT(done_, whole);
    }

    TempRoot line_dir_;
    TempRoot pc_;
    std::unique_ptr<LinesimProcess> line_;
    PdcsimProcess sim_;
    pdclink* link_ = nullptr;
    bool passed_ = false;
    std::uint64_t done_ = 0;
    std::uint64_t mark_ = 0;
    size_t mark_file_ = 0;
    Clock::time_point cancelled_at_;
};

TEST_F(CancelTest, ATransferEitherWayStopsAndTheLinkGoesOn) {
    const std::string content = RandomText(64 * 1024, 3);
    Write(sim_.Root() / "C" / "BIG.DAT", content);
    Write(pc_.Path() / "OUT" / "BIG.DAT", content);
    Write(pc_.Path() / "IN" / "BIG.DAT", "older");
    fs::create_directories(sim_.Root() / "D");
    ASSERT_NO_FATAL_FAILURE(Open());

    const std::string target = (pc_.Path() / "IN" / "BIG.DAT").string();
    ExpectCancelledPastTheMark(
        CancelDuring([&] { return pdclink_get(link_, "C:\\BIG.DAT", target.c_str()); }, 20'000),
        content.size());
    // What arrived stays hidden beside the older file, as the part the next GET continues.
    const auto in = Names(pc_.Path() / "IN");
    ASSERT_EQ(in.size(), 2u);
    EXPECT_TRUE(in[0].starts_with(".BIG.DAT.caddis-part-")) << in[0];
    EXPECT_EQ(Read(target), "older");

    const std::string source = (pc_.Path() / "OUT" / "BIG.DAT").string();
    ExpectCancelledPastTheMark(
        CancelDuring([&] { return pdclink_put(link_, source.c_str(), "D:\\"); }, 20'000),
        content.size());
    EXPECT_NE(std::string(pdclink_error(link_)).find("cancelled"), std::string::npos);

    // The link goes on, and the device holds what arrived as a hidden part once the next
    // request has been served, never under the file's name.
    pdclink_set_progress(link_, nullptr, nullptr);
    EXPECT_EQ(pdclink_file_exists(link_, "D:\\BIG.DAT"), PDCLINK_NOT_FOUND);
    const auto d = Names(sim_.Root() / "D");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(d[0].starts_with(".BIG.DAT.pdcsim-part-")) << d[0];

    // Both continue where they stopped and end byte-exact, leaving nothing but the files.
    EXPECT_EQ(pdclink_get(link_, "C:\\BIG.DAT", target.c_str()), PDCLINK_OK)
        << pdclink_error(link_);
    EXPECT_EQ(Read(target), content);
    EXPECT_EQ(Names(pc_.Path() / "IN"), std::vector<std::string>{"BIG.DAT"});
    EXPECT_EQ(pdclink_put(link_, source.c_str(), "D:\\"), PDCLINK_OK) << pdclink_error(link_);
    EXPECT_EQ(Read(sim_.Root() / "D" / "BIG.DAT"), content);
    EXPECT_EQ(Names(sim_.Root() / "D"), std::vector<std::string>{"BIG.DAT"});
    const std::string small = RandomText(3000, 4);
    Write(sim_.Root() / "C" / "SMALL.DAT", small);
    EXPECT_EQ(pdclink_get(link_, "C:\\SMALL.DAT", target.c_str()), PDCLINK_OK)
        << pdclink_error(link_);
    EXPECT_EQ(Read(target), small);
}

TEST_F(CancelTest, AListingStops) {
    for (int i = 0; i < 1500; ++i)
        Write(sim_.Root() / "D" / "LOGS" / ("F" + std::to_string(i)), "");
    fs::create_directories(sim_.Root() / "C");
    // Uncompressed, the listing takes many frames, and its progress passes the mark in the middle.
    ASSERT_NO_FATAL_FAILURE(Open({"--no-compression"}));
    pdclink_entry* entries = nullptr;
    size_t count = 0;
    ExpectCancelledPastTheMark(
        CancelDuring([&] { return pdclink_list(link_, "D:\\LOGS", &entries, &count); }, 2000),
        1500 * LINK_RT_DIRENTRY_SIZE);
    EXPECT_EQ(entries, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(pdclink_dir_exists(link_, "D:\\LOGS"), PDCLINK_OK);
}

TEST_F(CancelTest, ABatchStopsInsideItsThirdFile) {
    std::vector<std::string> contents;
    for (int i = 0; i < 6; ++i) {
        contents.push_back(RandomText(24 * 1024, 50 + i));
        Write(sim_.Root() / "C" / "DATA" / ("F" + std::to_string(i) + ".DAT"), contents.back());
    }
    fs::create_directories(pc_.Path() / "IN");
    ASSERT_NO_FATAL_FAILURE(Open());
    std::vector<std::string> from, to;
    std::vector<pdclink_transfer> files;
    for (int i = 0; i < 6; ++i) {
        from.push_back("C:\\DATA\\F" + std::to_string(i) + ".DAT");
        to.push_back((pc_.Path() / "IN" / ("F" + std::to_string(i) + ".DAT")).string());
    }
    for (int i = 0; i < 6; ++i) files.push_back({from[i].c_str(), to[i].c_str()});
    size_t done = 0;
    ExpectCancelledPastTheMark(
        CancelDuring([&] { return pdclink_get_files(link_, files.data(), 6, &done); },
                     2 * 24 * 1024 + 4000, 2),
        6 * 24 * 1024);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(Names(pc_.Path() / "IN"), (std::vector<std::string>{"F0.DAT", "F1.DAT"}));
    EXPECT_EQ(Read(to[0]), contents[0]);
    EXPECT_EQ(Read(to[1]), contents[1]);
    EXPECT_NE(std::string(pdclink_error(link_)).find("file 3 of 6"), std::string::npos)
        << pdclink_error(link_);
}

// A download cancelled from its progress callback on a line of 19200 baud: the device's last
// frames are still on their way, a flush of its port cannot call back what has left it, and
// the next calls, with the default silence, get their answers from behind them.
TEST(PdclinkSlowLine, TheCallsAfterACancelledDownloadWork) {
    TempRoot line_dir, pc;
    LinesimProcess line(line_dir, {"--baud", "19200"});
    PdcsimProcess sim;
    sim.ServePort(line.link_b());
    Write(sim.Root() / "C" / "BIG.DAT", RandomText(200'000, 5));
    Write(sim.Root() / "C" / "SMALL.DAT", "small");
    ASSERT_TRUE(sim.Start({"--baud", "19200"}));
    pdclink* link = nullptr;
    const pdclink_options slow{19200, 0, 1, 0};
    ASSERT_EQ(pdclink_open(line.link_a().c_str(), &slow, &link), PDCLINK_OK) << pdclink_error(link);
    const auto stop = [](const pdclink_progress* p, void*) {
        return p->bytes_done >= 8000 ? 1 : 0;
    };
    ASSERT_EQ(pdclink_set_progress(link, stop, nullptr), PDCLINK_OK);
    const std::string big = (pc.Path() / "BIG.DAT").string();
    EXPECT_EQ(pdclink_get(link, "C:\\BIG.DAT", big.c_str()), PDCLINK_CANCELLED)
        << pdclink_error(link);
    ASSERT_EQ(pdclink_set_progress(link, nullptr, nullptr), PDCLINK_OK);

    pdclink_entry* entries = nullptr;
    size_t count = 0;
    EXPECT_EQ(pdclink_list(link, "C:\\", &entries, &count), PDCLINK_OK) << pdclink_error(link);
    EXPECT_EQ(count, 2u);
    pdclink_free_list(entries);
    const std::string small = (pc.Path() / "SMALL.DAT").string();
    EXPECT_EQ(pdclink_get(link, "C:\\SMALL.DAT", small.c_str()), PDCLINK_OK) << pdclink_error(link);
    EXPECT_EQ(Read(small), "small");
    EXPECT_EQ(pdclink_close(link), PDCLINK_OK);
}

}  // namespace
}  // namespace caddis_test
