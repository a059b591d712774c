// A thousand mixed operations (open, list, upload, download, delete, close) against one pdcsim,
// checked against a model of its drive. The process's open file descriptors and heap in use
// after the first hundred and after the last hundred must be the same: descriptors exactly,
// the heap within a small slack. CADDIS_SOAK_SEED replays another mix; CADDIS_LONG_TESTS=1 runs
// ten thousand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>

#include "link_rt/link_rt.h"
#include "tests/support/pdcsim_process.h"
#include "tests/support/process_stats.h"
#include "tests/support/temp_root.h"
#include "tests/support/test_settings.h"

namespace caddis_test {
namespace {

namespace fs = std::filesystem;

// Beside the test's own model of the drive, the heap in use may differ by this much with no
// leak. glibc keeps up to seven freed blocks of each small size per thread, counted as in use,
// which fill up over a run: ctest turns that cache off (GLIBC_TUNABLES), and then the heap stays
// within a few KiB, so a leak of 20 bytes per operation, over the nine hundred between the
// samples, is above the slack. Run by hand with the cache, the slack allows for it.
long HeapSlackKiB() {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const bool cache_off = tunables && std::strstr(tunables, "tcache_count=0");
    return cache_off ? 16 : 512;
}

enum class Op { kOpen, kClose, kList, kUpload, kDownload, kDelete };
constexpr int kOpKinds = 6;
const char* const kNames[] = {"A.DAT", "B.DAT", "C.TXT", "LOG1.LOG", "EMPTY.BIN", "Z9.CSV"};

class Soak : public ::testing::Test {
protected:
    PdcsimProcess sim;
    TempRoot pc;
    std::mt19937 random;
    std::map<std::string, std::string> pdc_files;  // the model of C:\DATA
    bool open = false;

    std::string RandomContent() {
        std::string bytes(random() % (24 * 1024), '\0');
        for (auto& b : bytes) b = static_cast<char>(random());
        return bytes;
    }

    // What the model holds on the heap.
    long ModelKiB() const {
        std::size_t bytes = 0;
        for (const auto& [name, content] : pdc_files) bytes += name.capacity() + content.capacity();
        return static_cast<long>(bytes / 1024);
    }

    const std::string* PickPdcFile() {
        if (pdc_files.empty()) return nullptr;
        auto it = pdc_files.begin();
        std::advance(it, random() % pdc_files.size());
        return &it->first;
    }

    // Runs one operation and checks its result against the model.
    void Run(Op op) {
        if (!open && op != Op::kOpen && op != Op::kClose) {
            int length = 0;
            ASSERT_EQ(Req_DirDataLen("C:\\DATA", &length), LINK_RT_NOT_OPEN);
            return;
        }
        switch (op) {
            case Op::kOpen:
                ASSERT_EQ(TX_OpenPort(0, 1, 13, 8, 0, 1), LINK_RT_OK);
                open = true;
                break;
            case Op::kClose:
                ASSERT_EQ(TX_ClosePort(), LINK_RT_OK);
                open = false;
                break;
            case Op::kList: {
                int length = -1;
                ASSERT_EQ(Req_DirDataLen("C:\\DATA", &length), LINK_RT_OK);
                ASSERT_EQ(length, static_cast<int>(pdc_files.size() * LINK_RT_DIRENTRY_SIZE));
                std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
                int count = -1;
                ASSERT_EQ(Req_Dir(buffer.data(), &count), LINK_RT_OK);
                ASSERT_EQ(count, static_cast<int>(pdc_files.size()));
                break;
            }
            case Op::kUpload: {
                const std::string* name = PickPdcFile();
                if (name == nullptr) return;
                const std::string pdc = "C:\\DATA\\" + *name;
                const std::string back = "C:\\BACK\\" + *name;
                ASSERT_EQ(Req_UploadFile(pdc.c_str(), back.c_str(), 1, 0), LINK_RT_OK);
                ASSERT_TRUE(ReadText(pc.Path() / "BACK" / *name) == pdc_files[*name]) << *name;
                break;
            }
            case Op::kDownload: {
                const std::string name = kNames[random() % std::size(kNames)];
                const std::string content = RandomContent();
                WriteText(pc.Path() / "OUT" / name, content);
                const std::string source = "C:\\OUT\\" + name;
                ASSERT_EQ(Req_DownloadFile(source.c_str(), "C:\\DATA", 1, 0), LINK_RT_OK);
                pdc_files[name] = content;
                ASSERT_TRUE(ReadText(sim.Root() / "C" / "DATA" / name) == content) << name;
                break;
            }
            case Op::kDelete: {
                const std::string* name = PickPdcFile();
                if (name == nullptr) return;
                const std::string pdc = "C:\\DATA\\" + *name;
                ASSERT_EQ(Req_DeleteFile(pdc.c_str()), LINK_RT_OK);
                ASSERT_EQ(Req_FileExist(pdc.c_str()), LINK_RT_NOT_FOUND);
                pdc_files.erase(*name);
                break;
            }
        }
    }
};

TEST_F(Soak, MixedOperationsLeaveDescriptorsAndMemoryWhereTheyWere) {
    const std::uint32_t seed = SeedFromEnv("CADDIS_SOAK_SEED", 2024);
    std::cout << "soak seed " << seed << " (replay with CADDIS_SOAK_SEED=" << seed << ")\n";
    random.seed(seed);
    const int operations = LongTests() ? 10000 : 1000;
    ::setenv("CADDIS_DRIVE_C", pc.Path().c_str(), 1);
    fs::create_directories(pc.Path() / "BACK");
    fs::create_directories(sim.Root() / "C" / "DATA");
    ASSERT_TRUE(sim.Start());
    ::setenv("LINK_RT_COM1", sim.Link().c_str(), 1);

    // Sampled with the link closed, after the first hundred and after the last.
    int fds_first = 0;
    long heap_first = 0;
    int counts[kOpKinds] = {};
    for (int i = 1; i <= operations; ++i) {
        const auto op = static_cast<Op>(random() % kOpKinds);
        ++counts[static_cast<int>(op)];
        ASSERT_NO_FATAL_FAILURE(Run(op)) << "operation " << i << " (seed " << seed << ")";
        if (i == 100 || i == operations) {
            ASSERT_NO_FATAL_FAILURE(Run(Op::kClose));
            const int fds = OpenDescriptors();
            const long heap = HeapInUseKiB() - ModelKiB();
            std::cout << "after " << i << " operations: " << fds << " descriptors, " << heap
                      << " KiB of heap in use beside the model, " << ResidentKiB()
                      << " KiB resident\n";
            if (i == 100) {
                fds_first = fds;
                heap_first = heap;
            } else {
                EXPECT_EQ(fds, fds_first) << "descriptors leaked";
                if (!kAddressSanitizer) {
                    EXPECT_LT(heap - heap_first, HeapSlackKiB()) << "the heap grew";
                }
            }
        }
    }
    std::cout << "opens " << counts[0] << ", closes " << counts[1] << ", lists " << counts[2]
              << ", uploads " << counts[3] << ", downloads " << counts[4] << ", deletes "
              << counts[5] << "\n";
}

}  // namespace
}  // namespace caddis_test
