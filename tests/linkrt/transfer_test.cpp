// Listings and file transfers through the library: exact bytes whatever the line does, bounded
// calls when it goes silent, and nothing sent for an invalid path.
#include "link_fixture.h"

#include <chrono>
#include <limits>

namespace caddis_test {
namespace {

using proto::MessageType;
using proto::Status;
using Bytes = std::vector<std::uint8_t>;

TEST_F(LinkTest, TheListingIsFetchedOnceAndKeptForReqDir) {
    {
        std::lock_guard lock(device_->mutex);
        device_->directories.insert("C:\\DATA");
        device_->files["C:\\CONFIG.INI"] = Bytes(300);
        device_->files["C:\\DATA\\TEST.DAT"] = {1};
    }
    ASSERT_EQ(Open(), LINK_RT_OK);
    int length = -1;
    ASSERT_EQ(Req_DirDataLen("C:\\", &length), LINK_RT_OK);
    ASSERT_EQ(length, 2 * 28);
    const std::size_t requests = RequestCount();

    std::vector<char> buffer(length + 8, '\x55');
    int count = -1;
    ASSERT_EQ(Req_Dir(buffer.data(), &count), LINK_RT_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::string(buffer.data(), 4), "DATA");
    EXPECT_EQ(buffer[11], 0x10);
    EXPECT_EQ(std::string(buffer.data() + 28, 6), "CONFIG");
    EXPECT_EQ(std::string(buffer.data() + 36, 3), "INI");
    EXPECT_EQ(buffer[28 + 11], 0x20);
    EXPECT_EQ(static_cast<unsigned char>(buffer[28 + 12]) |
                  static_cast<unsigned char>(buffer[28 + 13]) << 8,
              300);
    EXPECT_EQ(buffer[length], '\x55');  // exactly length bytes written

    // Req_Dir sends nothing: the listing was kept.
    EXPECT_EQ(Req_Dir(buffer.data(), &count), LINK_RT_OK);
    EXPECT_EQ(RequestCount(), requests);

    ASSERT_EQ(Req_DirDataLen("c:\\data", &length), LINK_RT_OK);
    EXPECT_EQ(length, 28);
    const auto list = proto::Parse<proto::PathRequest>(device_->Requests().back());
    EXPECT_EQ(list->path, "C:\\DATA");
}

TEST_F(LinkTest, UnformattedDrivesAndReqDirWithoutAListing) {
    {
        std::lock_guard lock(device_->mutex);
        device_->unformatted = {'C', 'D'};
    }
    ASSERT_EQ(Open(), LINK_RT_OK);
    char buffer[28];
    int length = 0, count = 0;
    EXPECT_EQ(Req_Dir(buffer, &count), LINK_RT_NO_LISTING);
    EXPECT_EQ(Req_DirDataLen("C:\\", &length), LINK_RT_DISK_C_UNFORMATTED);
    EXPECT_EQ(Req_Dir(buffer, &count), LINK_RT_DISK_UNFORMATTED);
    EXPECT_EQ(Req_DirDataLen("d:\\", &length), LINK_RT_DISK_D_UNFORMATTED);
    EXPECT_EQ(Req_Dir(buffer, &count), LINK_RT_DISK_UNFORMATTED);
    EXPECT_EQ(Req_DirDataLen("D:\\NOPE", &length), LINK_RT_DISK_D_UNFORMATTED);
    EXPECT_EQ(Req_FormatDisk("D:\\"), LINK_RT_OK);
    EXPECT_EQ(Req_DirDataLen("D:\\NOPE", &length), LINK_RT_NOT_FOUND);
    EXPECT_EQ(Req_Dir(buffer, &count), LINK_RT_NO_LISTING);
    EXPECT_EQ(Req_DirDataLen("D:\\", &length), LINK_RT_OK);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(Req_Dir(buffer, &count), LINK_RT_OK);
    EXPECT_EQ(count, 0);
}

TEST_F(LinkTest, FilesCrossBothWaysByteForByte) {
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, proto::kMaxChunk, std::size_t{1} << 20}) {
        SCOPED_TRACE(size);
        const Bytes data = RandomBytes(size, static_cast<std::uint32_t>(size));
        {
            std::lock_guard lock(device_->mutex);
            device_->files["D:\\LOG.BIN"] = data;
        }
        if (size == 0) {
            ASSERT_EQ(Open(), LINK_RT_OK);
        }
        ASSERT_EQ(Req_UploadFile("d:\\log.bin", "C:\\BACKUP\\LOG.BIN", 2, 1), LINK_RT_OK);
        EXPECT_EQ(ReadPc("BACKUP/LOG.BIN"), data);
        EXPECT_EQ(PcFolder("BACKUP"), std::vector<std::string>{"LOG.BIN"});

        ASSERT_EQ(Req_DownloadFile("c:\\BACKUP\\LOG.BIN", "C:\\", 2, 1), LINK_RT_OK);
        std::lock_guard lock(device_->mutex);
        EXPECT_EQ(device_->files["C:\\LOG.BIN"], data);
    }
    const auto requests = device_->Requests();
    const auto get = proto::Parse<proto::GetRequest>(requests[1]);
    ASSERT_TRUE(get.has_value());
    EXPECT_EQ(get->path, "D:\\LOG.BIN");
    EXPECT_EQ(get->count, 2u);
    EXPECT_EQ(get->index, 1u);
    const auto put = proto::Parse<proto::PutRequest>(requests[2]);
    ASSERT_TRUE(put.has_value());
    EXPECT_EQ(put->path, "C:\\LOG.BIN");
    EXPECT_EQ(put->size, 0u);
}

TEST_F(LinkTest, TheNextGetOfABatchStandsForTheLastAck) {
    const std::vector<std::string> names{"A.TXT", "B.TXT", "C.TXT"};
    {
        std::lock_guard lock(device_->mutex);
        for (std::size_t i = 0; i < names.size(); ++i)
            device_->files["C:\\" + names[i]] = RandomBytes(1024, static_cast<std::uint32_t>(i));
    }
    ASSERT_EQ(Open(), LINK_RT_OK);
    const int count = static_cast<int>(names.size());
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(
            Req_UploadFile(("C:\\" + names[i]).c_str(), ("C:\\" + names[i]).c_str(), count, i),
            LINK_RT_OK);
    // Whatever the library sent before this request reached the device before it.
    ASSERT_EQ(Req_FileExist("C:\\A.TXT"), LINK_RT_OK);

    std::vector<std::uint8_t> get_tags;
    for (const auto& f : device_->Requests())
        if (f.type == proto::RequestCode(MessageType::kGet))
            get_tags.push_back(proto::StreamTag(f.seq));
    ASSERT_EQ(get_tags.size(), names.size());
    std::lock_guard lock(device_->mutex);
    // Each file is one frame: only the batch's last one is acknowledged.
    EXPECT_EQ(device_->ack_tags, std::vector<std::uint8_t>{get_tags.back()});
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(ReadPc(names[i]), device_->files["C:\\" + names[i]]) << names[i];
}

TEST_F(LinkTest, ABatchPlaceOutOfRangeGets2005WithNothingSent) {
    WritePc("BACKUP/OK.DAT", {1});
    {
        std::lock_guard lock(device_->mutex);
        device_->files["C:\\OK.DAT"] = {2};
    }
    ASSERT_EQ(Open(), LINK_RT_OK);
    const int most = std::numeric_limits<int>::max();
    const struct {
        int count, index;
    } bad[] = {
        {-1, 0},
        {0, 0},
        {1, -1},
        {1, 1},
        {2, 5},
        {most, most},
        {std::numeric_limits<int>::min(), 0},
    };
    const std::size_t before = RequestCount();
    for (const auto& c : bad) {
        EXPECT_EQ(Req_UploadFile("C:\\OK.DAT", "C:\\BACKUP\\UP.DAT", c.count, c.index),
                  LINK_RT_BAD_ARGUMENT)
            << c.count << " " << c.index;
        EXPECT_EQ(Req_DownloadFile("C:\\BACKUP\\OK.DAT", "D:\\", c.count, c.index),
                  LINK_RT_BAD_ARGUMENT)
            << c.count << " " << c.index;
    }
    EXPECT_EQ(RequestCount(), before);

    // The far end of the range is a place like any other, and reaches the wire as it is.
    EXPECT_EQ(Req_UploadFile("C:\\OK.DAT", "C:\\BACKUP\\UP.DAT", most, most - 1), LINK_RT_OK);
    EXPECT_EQ(Req_DownloadFile("C:\\BACKUP\\OK.DAT", "D:\\", most, 0), LINK_RT_OK);
    const auto requests = device_->Requests();
    const auto get = proto::Parse<proto::GetRequest>(requests.at(requests.size() - 2));
    ASSERT_TRUE(get);
    EXPECT_EQ(get->count, static_cast<std::uint32_t>(most));
    EXPECT_EQ(get->index, static_cast<std::uint32_t>(most - 1));
    std::lock_guard lock(device_->mutex);
    EXPECT_EQ(device_->ack_tags.size(), 1u) << "the batch's last file acknowledges its stream";
}

struct FaultCase {
    const char* name;
    StreamFaults faults;
};

const FaultCase kFaultCases[] = {
    {"lost", {11, 0.05, 0, 0, 0}},
    {"corrupted", {12, 0, 0.05, 0, 0}},
    {"duplicated", {13, 0, 0, 0.1, 0}},
    {"reordered", {14, 0, 0, 0, 0.1}},
    {"all at once", {15, 0.03, 0.03, 0.03, 0.03}},
};

TEST_F(LinkTest, DamagedLostDuplicatedAndReorderedFramesStillGiveExactFiles) {
    const Bytes data = RandomBytes(200 * 1024, 99);
    {
        std::lock_guard lock(device_->mutex);
        device_->files["C:\\DATA.BIN"] = data;
    }
    for (const auto& c : kFaultCases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(device_->mutex);
            device_->outgoing = c.faults;
            device_->incoming = c.faults;
        }
        TX_ClosePort();
        NewDevice();
        {
            std::lock_guard lock(device_->mutex);
            device_->files["C:\\DATA.BIN"] = data;
            device_->outgoing = c.faults;
            device_->incoming = c.faults;
        }
        ASSERT_EQ(Open(), LINK_RT_OK);
        ASSERT_EQ(Req_UploadFile("C:\\DATA.BIN", "C:\\BACKUP\\DATA.BIN", 1, 0), LINK_RT_OK);
        EXPECT_EQ(ReadPc("BACKUP/DATA.BIN"), data);
        ASSERT_EQ(Req_DownloadFile("C:\\BACKUP\\DATA.BIN", "D:\\", 1, 0), LINK_RT_OK);
        std::lock_guard lock(device_->mutex);
        EXPECT_EQ(device_->files["D:\\DATA.BIN"], data);
    }
}

TEST_F(LinkTest, ADeviceSilentMidUploadEndsTheCallAndKeepsTheOlderFile) {
    setenv("LINK_RT_TIMEOUT_MS", "400", 1);
    const Bytes older = {'o', 'l', 'd'};
    WritePc("BACKUP/DATA.BIN", older);
    {
        std::lock_guard lock(device_->mutex);
        device_->files["C:\\DATA.BIN"] = RandomBytes(300 * 1024);
        device_->silent_after_stream_frames = 10;
    }
    ASSERT_EQ(Open(), LINK_RT_OK);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Req_UploadFile("C:\\DATA.BIN", "C:\\BACKUP\\DATA.BIN", 1, 0),
              LINK_RT_CONNECTION_FAIL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(ReadPc("BACKUP/DATA.BIN"), older);
    EXPECT_EQ(PcFolder("BACKUP"), std::vector<std::string>{"DATA.BIN"});  // no temporary left
}

TEST_F(LinkTest, ADeviceSilentMidDownloadEndsTheCallWithin2000) {
    setenv("LINK_RT_TIMEOUT_MS", "400", 1);
    WritePc("BACKUP/DATA.BIN", RandomBytes(300 * 1024));
    {
        std::lock_guard lock(device_->mutex);
        device_->files["C:\\DATA.BIN"] = {'o', 'l', 'd'};
        device_->silent_after_stream_frames = 10;
    }
    ASSERT_EQ(Open(), LINK_RT_OK);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Req_DownloadFile("C:\\BACKUP\\DATA.BIN", "C:\\", 1, 0), LINK_RT_CONNECTION_FAIL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    std::lock_guard lock(device_->mutex);
    EXPECT_EQ(device_->files["C:\\DATA.BIN"], (Bytes{'o', 'l', 'd'}));
}

TEST_F(LinkTest, TheDevicesRefusalsComeBackAsCodes) {
    {
        std::lock_guard lock(device_->mutex);
        device_->unformatted = {'D'};
    }
    WritePc("BACKUP/A.DAT", {1, 2});
    ASSERT_EQ(Open(), LINK_RT_OK);
    EXPECT_EQ(Req_UploadFile("C:\\NONE.DAT", "C:\\BACKUP\\NONE.DAT", 1, 0), LINK_RT_NOT_FOUND);
    EXPECT_EQ(PcFolder("BACKUP"), std::vector<std::string>{"A.DAT"});
    EXPECT_EQ(Req_DownloadFile("C:\\BACKUP\\A.DAT", "C:\\NODIR", 1, 0), LINK_RT_NOT_FOUND);
    EXPECT_EQ(Req_DownloadFile("C:\\BACKUP\\A.DAT", "D:\\", 1, 0), LINK_RT_DISK_D_UNFORMATTED);
    EXPECT_EQ(Req_DownloadFile("C:\\BACKUP\\NONE.DAT", "C:\\", 1, 0), LINK_RT_PC_IO_FAIL);
    EXPECT_EQ(Req_UploadFile("C:\\NONE.DAT", "C:\\NOFOLDER\\NONE.DAT", 1, 0), LINK_RT_PC_IO_FAIL);
}

TEST_F(LinkTest, AStreamLongerOrShorterThanAnnouncedLeavesNoFile) {
    const struct {
        std::int64_t lie;
        int result;
    } cases[] = {
        {-1, LINK_RT_CONNECTION_FAIL},  // more data than announced
        {+1, LINK_RT_PROTOCOL_FAIL},    // less
    };
    ASSERT_EQ(Open(), LINK_RT_OK);
    for (const auto& c : cases) {
        {
            std::lock_guard lock(device_->mutex);
            device_->files["C:\\A.DAT"] = RandomBytes(10000);
            device_->size_lie = c.lie;
        }
        EXPECT_EQ(Req_UploadFile("C:\\A.DAT", "C:\\BACKUP\\A.DAT", 1, 0), c.result) << c.lie;
        EXPECT_TRUE(PcFolder("BACKUP").empty());
    }
}

TEST_F(LinkTest, InvalidPathsGet1100WithNothingSent) {
    std::filesystem::create_symlink("/tmp", pc_root_ / "OUT");
    WritePc("BACKUP/LONGNAME1.DAT", {1});
    WritePc("BACKUP/OK.DAT", {1});
    ASSERT_EQ(Open(), LINK_RT_OK);
    const std::size_t before = RequestCount();
    const std::string long_path = "C:\\" + std::string(8, 'A') + "\\" + std::string(8, 'B') + "\\" +
                                  std::string(8, 'C') + "\\" + std::string(8, 'D') + "\\" +
                                  std::string(8, 'E') + "\\" + std::string(8, 'F') + "\\" +
                                  std::string(8, 'G') + "\\" + std::string(8, 'H') + "\\X.DAT";
    int length = 0;
    const struct {
        const char* what;
        int result;
    } cases[] = {
        {"list: no drive", Req_DirDataLen("CONFIG.INI", &length)},
        {"list: drive E", Req_DirDataLen("E:\\", &length)},
        {"list: traversal", Req_DirDataLen("C:\\DATA\\..", &length)},
        {"list: over-long", Req_DirDataLen(long_path.c_str(), &length)},
        {"list: null", Req_DirDataLen(nullptr, &length)},
        {"upload: bad 8.3", Req_UploadFile("C:\\TOOLONGNAME.DAT", "C:\\BACKUP\\A.DAT", 1, 0)},
        {"upload: root", Req_UploadFile("C:\\", "C:\\BACKUP\\A.DAT", 1, 0)},
        {"upload: pc traversal", Req_UploadFile("C:\\A.DAT", "C:\\BACKUP\\..\\..\\A.DAT", 1, 0)},
        {"upload: pc drive D", Req_UploadFile("C:\\A.DAT", "D:\\BACKUP\\A.DAT", 1, 0)},
        {"upload: pc empty component", Req_UploadFile("C:\\A.DAT", "C:\\BACKUP\\\\A.DAT", 1, 0)},
        {"upload: pc folder only", Req_UploadFile("C:\\A.DAT", "C:\\BACKUP\\", 1, 0)},
        {"upload: pc slash", Req_UploadFile("C:\\A.DAT", "C:\\BACKUP/A.DAT", 1, 0)},
        {"upload: pc through a link", Req_UploadFile("C:\\A.DAT", "C:\\OUT\\A.DAT", 1, 0)},
        {"download: name not 8.3", Req_DownloadFile("C:\\BACKUP\\LONGNAME1.DAT", "C:\\", 1, 0)},
        {"download: pc traversal", Req_DownloadFile("C:\\..\\etc\\passwd", "C:\\", 1, 0)},
        {"download: target drive", Req_DownloadFile("C:\\BACKUP\\OK.DAT", "Z:\\", 1, 0)},
        {"download: target traversal", Req_DownloadFile("C:\\BACKUP\\OK.DAT", "C:\\..", 1, 0)},
        {"download: over-long", Req_DownloadFile("C:\\BACKUP\\OK.DAT", long_path.c_str(), 1, 0)},
        {"delete: bad 8.3", Req_DeleteFile("C:\\A.B.C")},
        {"delete: root", Req_DeleteFile("D:\\")},
        {"exists: slash", Req_FileExist("C:/DATA/TEST.DAT")},
        {"exists: empty", Req_FileExist("")},
        {"dir exists: wildcard", Req_DirectoryExist("C:\\DA*A")},
        {"format: not a root", Req_FormatDisk("C:\\DATA")},
        {"format: drive E", Req_FormatDisk("E:\\")},
        {"defrag: no backslash", Req_DefragDisk("D:")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, LINK_RT_INVALID_PATH) << c.what;
    EXPECT_EQ(RequestCount(), before);
}

}  // namespace
}  // namespace caddis_test
