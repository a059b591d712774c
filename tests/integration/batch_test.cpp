// Batches both ways through the real library and pdcsim: PUT_FILES carries a batch toward the
// device in one request (a device without it gets a PUT per file), stops at the first file that
// cannot go with that file's code; and a batch stopped in the middle of its second file, either
// way, leaves the part of that file, which the next batch continues: its stream carries less
// than the whole file, the files arrive byte-exact and no part stays behind.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "link_rt/pdclink.h"
#include "tests/support/file_text.h"
#include "tests/support/linesim_process.h"
#include "tests/support/pdcsim_process.h"
#include "tests/support/pdcsim_trace.h"
#include "tests/support/random_text.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using caddis_test::Names;
using caddis_test::PdcsimProcess;
using caddis_test::RandomText;
using caddis_test::RequestsOf;
using caddis_test::ReadText;
using caddis_test::TempRoot;
using caddis_test::WriteText;


// The hidden parts of cut transfers in folder.
std::size_t Parts(const fs::path& folder) {
    std::size_t parts = 0;
    for (const auto& name : Names(folder)) parts += name.find("-part-") != std::string::npos;
    return parts;
}

// The files of a batch: small ones and, second, one large enough to be continued.
const std::vector<std::pair<std::string, std::size_t>> kFiles{
    {"A.DAT", 1000}, {"BIG.DAT", 200 * 1024}, {"EMPTY.DAT", 0}, {"C.DAT", 40 * 1024}};

class BatchTest : public ::testing::Test {
protected:
    // paced: behind linesim at 921600 baud, so that a transfer takes long enough for the
    // progress callback to see it in its middle.
    void Start(const std::vector<std::string>& device = {}, bool paced = false) {
        sim_.TraceTo(trace_);
        fs::create_directories(sim_.Root() / "C");
        fs::create_directories(sim_.Root() / "D");
        std::string port = sim_.Link().string();
        std::vector<std::string> options = device;
        if (paced) {
            line_ = std::make_unique<caddis_test::LinesimProcess>(
                line_dir_, std::vector<std::string>{"--baud", "921600"});
            sim_.ServePort(line_->link_b());
            options.insert(options.end(), {"--baud", "921600"});
            port = line_->link_a();
        }
        ASSERT_TRUE(sim_.Start(options));
        const pdclink_options link{paced ? 921600u : 115200u, 0, 1, 0};
        ASSERT_EQ(pdclink_open(port.c_str(), &link, &link_), PDCLINK_OK) << pdclink_error(link_);
    }
    void TearDown() override {
        pdclink_close(link_);
        sim_.Stop();
    }
    // The batch's files written on the PC (in OUT) and on the device (on C).
    void WriteFiles() {
        std::uint32_t seed = 1;
        for (const auto& [name, size] : kFiles) {
            WriteText(pc_.Path() / "OUT" / name, RandomText(size, seed));
            WriteText(sim_.Root() / "C" / name, RandomText(size, seed + 100));
            ++seed;
        }
        fs::create_directories(pc_.Path() / "IN");
    }
    std::vector<std::string> texts_;
    std::vector<pdclink_transfer> Puts(const std::string& to = "D:\\") {
        texts_.clear();
        for (const auto& [name, size] : kFiles) texts_.push_back((pc_.Path() / "OUT" / name).string());
        std::vector<pdclink_transfer> files;
        for (const auto& text : texts_) files.push_back({text.c_str(), to.c_str()});
        to_ = to;
        for (auto& f : files) f.to = to_.c_str();
        return files;
    }
    std::vector<pdclink_transfer> Gets() {
        texts_.clear();
        for (const auto& [name, size] : kFiles) {
            texts_.push_back("C:\\" + name);
            texts_.push_back((pc_.Path() / "IN" / name).string());
        }
        std::vector<pdclink_transfer> files;
        for (std::size_t i = 0; i < texts_.size(); i += 2)
            files.push_back({texts_[i].c_str(), texts_[i + 1].c_str()});
        return files;
    }
    void ExpectPutInPlace(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(ReadText(sim_.Root() / "D" / kFiles[i].first),
                      ReadText(pc_.Path() / "OUT" / kFiles[i].first))
                << kFiles[i].first;
    }

    TempRoot pc_, line_dir_;
    fs::path trace_ = pc_.Path() / "trace";
    std::unique_ptr<caddis_test::LinesimProcess> line_;
    PdcsimProcess sim_;
    pdclink* link_ = nullptr;
    std::string to_;
};

TEST_F(BatchTest, APutBatchIsOneRequestOnADeviceThatTakesIt) {
    const struct {
        const char* device;
        std::size_t put_files, puts;
    } cases[] = {{nullptr, 1, 0}, {"--no-put-files", 0, kFiles.size()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device ? c.device : "PUT_FILES");
        Start(c.device ? std::vector<std::string>{c.device} : std::vector<std::string>{});
        WriteFiles();
        const auto files = Puts();
        std::size_t done = 0;
        ASSERT_EQ(pdclink_put_files(link_, files.data(), files.size(), &done), PDCLINK_OK)
            << pdclink_error(link_);
        EXPECT_EQ(done, kFiles.size());
        ExpectPutInPlace(kFiles.size());
        EXPECT_EQ(RequestsOf(trace_, "PUT_FILES"), c.put_files);
        EXPECT_EQ(RequestsOf(trace_, "PUT"), c.puts);
        TearDown();
        link_ = nullptr;
        fs::remove(trace_);
    }
}

TEST_F(BatchTest, APutBatchStopsAtTheFirstFileThatCannotGoWithItsCode) {
    Start();
    WriteFiles();
    auto files = Puts();
    // The PC refuses the third (a name that is no 8.3 name), the device the second (no such
    // directory).
    WriteText(pc_.Path() / "OUT" / "LONGNAME.DATA", "x");
    const std::string long_name = (pc_.Path() / "OUT" / "LONGNAME.DATA").string();
    files[2].from = long_name.c_str();
    std::size_t done = 99;
    EXPECT_EQ(pdclink_put_files(link_, files.data(), files.size(), &done), PDCLINK_INVALID_PATH);
    EXPECT_EQ(done, 2u);
    EXPECT_NE(std::string(pdclink_error(link_)).find("file 3 of 4"), std::string::npos)
        << pdclink_error(link_);
    ExpectPutInPlace(2);

    files = Puts();
    files[1].to = "D:\\NONE";
    EXPECT_EQ(pdclink_put_files(link_, files.data(), files.size(), &done), PDCLINK_NOT_FOUND);
    EXPECT_EQ(done, 1u);
    EXPECT_NE(std::string(pdclink_error(link_)).find("file 2 of 4"), std::string::npos)
        << pdclink_error(link_);
}

// Stops the call once the second file is past its middle.
int StopInSecondFile(const pdclink_progress* p, void*) {
    return p->file_index == 1 && p->file_bytes_done > 0 &&
           p->file_bytes_done >= p->file_bytes_total / 2;
}

TEST_F(BatchTest, ABatchStoppedInItsSecondFileContinuesThere) {
    const std::uint64_t big = kFiles[1].second;
    const struct {
        const char* way;
        bool put;
    } ways[] = {{"put", true}, {"get", false}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        Start({}, true);
        WriteFiles();
        const auto files = way.put ? Puts() : Gets();
        const auto run = [&] {
            std::size_t done = 0;
            const int result = way.put ? pdclink_put_files(link_, files.data(), files.size(), &done)
                                       : pdclink_get_files(link_, files.data(), files.size(), &done);
            return std::pair{result, done};
        };
        pdclink_set_progress(link_, StopInSecondFile, nullptr);
        EXPECT_EQ(run(), (std::pair{int{PDCLINK_CANCELLED}, std::size_t{1}}));
        const fs::path held_in = way.put ? sim_.Root() / "D" : pc_.Path() / "IN";
        pdclink_set_progress(link_, nullptr, nullptr);
        const auto [result, done] = run();
        ASSERT_EQ(result, PDCLINK_OK) << pdclink_error(link_);
        EXPECT_EQ(done, kFiles.size());
        // The last batch carried the rest of the big file, not all of it again.
        const auto carried = caddis_test::StreamBytesOfLast(
            trace_, way.put ? "PUT_FILES" : "GET_FILES", way.put ? '<' : '>');
        EXPECT_LT(carried, big);
        EXPECT_GT(carried, kFiles[3].second);
        for (const auto& [name, size] : kFiles) {
            const fs::path source = way.put ? pc_.Path() / "OUT" / name : sim_.Root() / "C" / name;
            EXPECT_EQ(ReadText(held_in / name), ReadText(source)) << name;
        }
        EXPECT_EQ(Parts(held_in), 0u);
        TearDown();
        link_ = nullptr;
        line_.reset();
        fs::remove(trace_);
    }
}

}  // namespace
