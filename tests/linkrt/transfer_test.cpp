// Listings and file transfers through the library: exact bytes whatever the line does, bounded
// calls when it goes silent, and nothing sent for an invalid path.
#include "tests/linkrt/link_fixture.h"

#include <atomic>
#include <chrono>
#include <limits>

namespace caddis_test {
namespace {

using proto::MessageType;
using proto::Status;

// Req_DirDataLen does the exchange with the device, and Req_Dir then copies out what that call
// kept. The root holds one file and one folder, so the length must be 2 * 28 = 56 bytes, and the
// request count taken between the two calls must not move afterwards.
TEST_F(LinkTest, TheListingIsFetchedOnceAndKeptForReqDir) {
    WritePdc("C/CONFIG.INI", Bytes(300));
    WritePdc("C/DATA/TEST.DAT", {1});
    ASSERT_EQ(Open(), LINK_RT_OK);
    int length = -1;
    ASSERT_EQ(Req_DirDataLen("C:\\", &length), LINK_RT_OK);
    ASSERT_EQ(length, 2 * 28);
    const std::size_t requests = RequestCount();

    // Req_Dir is given no buffer size, so the caller must provide at least the length reported.
    // Eight bytes of 0x55 past the end make a write beyond it visible.
    std::vector<char> buffer(length + 8, '\x55');
    int count = -1;
    ASSERT_EQ(Req_Dir(buffer.data(), &count), LINK_RT_OK);
    EXPECT_EQ(count, 2);
    // The records in the device's order, by name.
    EXPECT_EQ(std::string(buffer.data(), 6), "CONFIG");
    EXPECT_EQ(std::string(buffer.data() + 8, 3), "INI");
    // Byte 11 of a record tells the two kinds of entry apart: 0x20 for the file CONFIG.INI, 0x10
    // for the folder DATA in the second record.
    EXPECT_EQ(buffer[11], 0x20);
    // The size is stored low byte first: 300 is 0x012C, so the bytes are 0x2C and 0x01, and 44 + 1
    // * 256 = 300. The casts stop a byte of 0x80 or more from being sign-extended where char is
    // signed.
    EXPECT_EQ(static_cast<unsigned char>(buffer[12]) | static_cast<unsigned char>(buffer[13]) << 8,
              300);
    EXPECT_EQ(std::string(buffer.data() + 28, 4), "DATA");
    EXPECT_EQ(buffer[28 + 11], 0x10);
    EXPECT_EQ(buffer[length], '\x55');  // exactly length bytes written

    // Req_Dir sends nothing: the listing was kept.
    EXPECT_EQ(Req_Dir(buffer.data(), &count), LINK_RT_OK);
    EXPECT_EQ(RequestCount(), requests);

    // The path goes in as lower case and must reach the device in upper case, as the request
    // parsed below shows. A length of 28 is one record, TEST.DAT alone, with no entries for the
    // folder itself or its parent.
    ASSERT_EQ(Req_DirDataLen("c:\\data", &length), LINK_RT_OK);
    EXPECT_EQ(length, 28);
    const auto list = proto::Parse<proto::PathRequest>(Requests().back());
    EXPECT_EQ(list->path, "C:\\DATA");
}

// What Req_Dir returns follows the last Req_DirDataLen: no listing before the first call or after
// a path not found, unformatted after either drive's unformatted code, and success after a
// listing, even an empty one.
TEST_F(LinkTest, UnformattedDrivesAndReqDirWithoutAListing) {
    auto unformatted = Pdc7();
    unformatted.c_formatted = unformatted.d_formatted = false;
    NewDevice(unformatted);
    ASSERT_EQ(Open(), LINK_RT_OK);
    char buffer[28];
    int length = 0, count = 0;
    EXPECT_EQ(Req_Dir(buffer, &count), LINK_RT_NO_LISTING);
    EXPECT_EQ(Req_DirDataLen("C:\\", &length), LINK_RT_DISK_C_UNFORMATTED);
    EXPECT_EQ(Req_Dir(buffer, &count), LINK_RT_DISK_UNFORMATTED);
    EXPECT_EQ(Req_DirDataLen("d:\\", &length), LINK_RT_DISK_D_UNFORMATTED);
    EXPECT_EQ(Req_Dir(buffer, &count), LINK_RT_DISK_UNFORMATTED);
    // The state of the drive is reported ahead of the missing folder. Once D is formatted, the
    // same path gives LINK_RT_NOT_FOUND instead.
    EXPECT_EQ(Req_DirDataLen("D:\\NOPE", &length), LINK_RT_DISK_D_UNFORMATTED);
    EXPECT_EQ(Req_FormatDisk("D:\\"), LINK_RT_OK);
    EXPECT_EQ(Req_DirDataLen("D:\\NOPE", &length), LINK_RT_NOT_FOUND);
    EXPECT_EQ(Req_Dir(buffer, &count), LINK_RT_NO_LISTING);
    // An empty root is still a listing: length 0 and count 0 with success, which differs from
    // having none.
    EXPECT_EQ(Req_DirDataLen("D:\\", &length), LINK_RT_OK);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(Req_Dir(buffer, &count), LINK_RT_OK);
    EXPECT_EQ(count, 0);
}

// Each pass carries one file in a circle: device drive D to the PC, then from the PC to device
// drive C. The sizes are the edges of framing: no data at all, one byte, exactly one full chunk,
// and 1 MiB, which takes many.
TEST_F(LinkTest, FilesCrossBothWaysByteForByte) {
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, proto::kMaxChunk, std::size_t{1} << 20}) {
        SCOPED_TRACE(size);
        const Bytes data = RandomBytes(size, static_cast<std::uint32_t>(size));
        WritePdc("D/LOG.BIN", data);
        // Only the first pass opens the port, and the later ones reuse the link, so size 0 has to
        // stay first in the list.
        if (size == 0) {
            ASSERT_EQ(Open(), LINK_RT_OK);
        }
        ASSERT_EQ(Req_UploadFile("d:\\log.bin", "C:\\BACKUP\\LOG.BIN", 2, 1), LINK_RT_OK);
        EXPECT_EQ(ReadPc("BACKUP/LOG.BIN"), data);
        // The folder holds the finished file and nothing else, so no partly received file outlives
        // a completed transfer.
        EXPECT_EQ(PcFolder("BACKUP"), std::vector<std::string>{"LOG.BIN"});

        ASSERT_EQ(Req_DownloadFile("c:\\BACKUP\\LOG.BIN", "C:\\", 2, 1), LINK_RT_OK);
        EXPECT_EQ(ReadPdc("C/LOG.BIN"), data);
    }
    // The first GET and the first PUT belong to the pass of size 0, hence the size of 0 checked
    // below. The place (2, 1) must arrive unchanged as count 2 and index 1, and the PUT path is
    // the target folder joined with the name of the PC file.
    const auto get = proto::Parse<proto::GetRequest>(RequestsOf(MessageType::kGet).at(0));
    ASSERT_TRUE(get.has_value());
    EXPECT_EQ(get->path, "D:\\LOG.BIN");
    EXPECT_EQ(get->count, 2u);
    EXPECT_EQ(get->index, 1u);
    const auto put = proto::Parse<proto::PutRequest>(RequestsOf(MessageType::kPut).at(0));
    ASSERT_TRUE(put.has_value());
    EXPECT_EQ(put->path, "C:\\LOG.BIN");
    EXPECT_EQ(put->size, 0u);
}

// With three files at places 0, 1 and 2, the GETs for places 1 and 2 tell the device that the
// stream before them arrived. Place 2 has no successor, so its stream is the one that needs an
// acknowledgement of its own.
TEST_F(LinkTest, TheNextGetOfABatchStandsForTheLastAck) {
    const std::vector<std::string> names{"A.TXT", "B.TXT", "C.TXT"};
    for (std::size_t i = 0; i < names.size(); ++i)
        WritePdc("C/" + names[i], RandomBytes(100, static_cast<std::uint32_t>(i)));
    ASSERT_EQ(Open(), LINK_RT_OK);
    const int count = static_cast<int>(names.size());
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(
            Req_UploadFile(("C:\\" + names[i]).c_str(), ("C:\\" + names[i]).c_str(), count, i),
            LINK_RT_OK);
    // Whatever the library sent before this request reached the device before it.
    ASSERT_EQ(Req_FileExist("C:\\A.TXT"), LINK_RT_OK);

    // A stream is identified by a tag derived from the sequence number of the GET that started it,
    // so the tags expected in the acknowledgements can be worked out from the requests recorded.
    std::vector<std::uint8_t> get_tags;
    for (const auto& f : Requests())
        if (f.type == proto::RequestCode(MessageType::kGet))
            get_tags.push_back(proto::StreamTag(f.seq));
    ASSERT_EQ(get_tags.size(), names.size());
    // Each file is one frame: only the batch's last one is acknowledged.
    EXPECT_EQ(AckTags(), std::vector<std::uint8_t>{get_tags.back()});
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(ReadPc(names[i]), ReadPdc("C/" + names[i])) << names[i];
}

// A place is valid when count is at least 1 and index lies from 0 to count - 1. Both source files
// exist and the paths are well formed, so the refusals can come only from the numbers.
TEST_F(LinkTest, ABatchPlaceOutOfRangeGets2005WithNothingSent) {
    WritePc("BACKUP/OK.DAT", {1});
    WritePdc("C/OK.DAT", {2});
    ASSERT_EQ(Open(), LINK_RT_OK);
    // The pair {most, most} has index equal to count at the top of the range, where a check that
    // first added 1 to index would overflow int.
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
    const auto get = proto::Parse<proto::GetRequest>(RequestsOf(MessageType::kGet).back());
    ASSERT_TRUE(get);
    EXPECT_EQ(get->count, static_cast<std::uint32_t>(most));
    EXPECT_EQ(get->index, static_cast<std::uint32_t>(most - 1));
    EXPECT_EQ(AckTags().size(), 1u) << "the batch's last file acknowledges its stream";
}

// Chances per stream frame, the same both ways, from generators seeded with seed. Frames
// toward the device are corrupted whatever their type, as a noisy line does to requests too.
struct FaultCase {
    const char* name;
    std::uint32_t seed;
    // Each value is a probability from 0 to 1, and 0 leaves that kind of fault out: 0.05 touches
    // about one frame in twenty.
    double drop, corrupt, duplicate, reorder;
};

const FaultCase kFaultCases[] = {
    {"lost", 11, 0.05, 0, 0, 0},
    {"corrupted", 12, 0, 0.05, 0, 0},
    {"duplicated", 13, 0, 0, 0.1, 0},
    {"reordered", 14, 0, 0, 0, 0.1},
    {"all at once", 15, 0.03, 0.03, 0.03, 0.03},
};

// Adds one fault for each kind with a chance above 0, in each direction, so the last case puts
// eight on the line at once.
void AddFaults(FaultyTransport& line, const FaultCase& c) {
    using Kind = FrameFault::Kind;
    for (const Toward toward : {Toward::kHost, Toward::kDevice}) {
        // Each direction and kind draws from its own seed, so that faults with equal chances do
        // not all pick the same frames. For seed 15 these are 15 to 18 toward the host and 1015 to
        // 1018 toward the device.
        const std::uint32_t seed = c.seed + (toward == Toward::kDevice ? 1000 : 0);
        const auto stream = StreamTypes();
        // An empty list of types stands for every type, not for none.
        const auto corrupted = toward == Toward::kDevice ? std::vector<MessageType>{} : stream;
        if (c.drop > 0)
            line.Add({.kind = Kind::kDrop,
                      .toward = toward,
                      .types = stream,
                      .chance = c.drop,
                      .seed = seed});
        if (c.corrupt > 0)
            line.Add({.kind = Kind::kCorrupt,
                      .toward = toward,
                      .types = corrupted,
                      .chance = c.corrupt,
                      .seed = seed + 1});
        if (c.duplicate > 0)
            line.Add({.kind = Kind::kDuplicate,
                      .toward = toward,
                      .types = stream,
                      .chance = c.duplicate,
                      .seed = seed + 2});
        // Reordered: held until the next frame has passed it (or half a second, if none comes).
        if (c.reorder > 0)
            line.Add({.kind = Kind::kDelay,
                      .toward = toward,
                      .types = stream,
                      .chance = c.reorder,
                      .seed = seed + 3,
                      .overtaken_by = 1,
                      .hold = std::chrono::milliseconds(500)});
    }
}

// Drive C keeps the source and D takes the copy, so one source file serves all the cases and is
// never overwritten by a transfer under test.
TEST_F(LinkTest, DamagedLostDuplicatedAndReorderedFramesStillGiveExactFiles) {
    const Bytes data = RandomBytes(200 * 1024, 99);
    WritePdc("C/DATA.BIN", data);
    for (const auto& c : kFaultCases) {
        SCOPED_TRACE(c.name);
        TX_ClosePort();
        NewDevice();
        AddFaults(Line(), c);
        // Both results of the case before are removed, since a file left from it would match the
        // data even if this transfer wrote nothing.
        std::filesystem::remove(pc_.Path() / "BACKUP" / "DATA.BIN");
        std::filesystem::remove(pdc_.Path() / "D" / "DATA.BIN");
        ASSERT_EQ(Open(), LINK_RT_OK);
        ASSERT_EQ(Req_UploadFile("C:\\DATA.BIN", "C:\\BACKUP\\DATA.BIN", 1, 0), LINK_RT_OK);
        EXPECT_EQ(ReadPc("BACKUP/DATA.BIN"), data);
        ASSERT_EQ(Req_DownloadFile("C:\\BACKUP\\DATA.BIN", "D:\\", 1, 0), LINK_RT_OK);
        EXPECT_EQ(ReadPdc("D/DATA.BIN"), data);
        // Guards against a case that passes because its seed happened to pick nothing.
        EXPECT_GT(Line().Picked(), 0) << "no frame was touched";
    }
}

TEST_F(LinkTest, ADeviceSilentMidUploadEndsTheCallAndKeepsTheOlderFile) {
    // A short silence bound keeps the test quick. The call must then end within 2 s, which is five
    // times the 400 ms set here.
    setenv("LINK_RT_TIMEOUT_MS", "400", 1);
    const Bytes older = {'o', 'l', 'd'};
    WritePc("BACKUP/DATA.BIN", older);
    // The file must need more than ten frames, or the transfer would be complete before the
    // silence begins.
    WritePdc("C/DATA.BIN", RandomBytes(300 * 1024, 7));
    // Ten frames of the stream come, then nothing at all.
    Line().Add({.kind = FrameFault::Kind::kSilence, .types = StreamTypes(), .skip = 10});
    ASSERT_EQ(Open(), LINK_RT_OK);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Req_UploadFile("C:\\DATA.BIN", "C:\\BACKUP\\DATA.BIN", 1, 0),
              LINK_RT_CONNECTION_FAIL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(ReadPc("BACKUP/DATA.BIN"), older);
    // What arrived stays hidden, as the part a later transfer continues; nothing else is left.
    const auto left = PcFolder("BACKUP");
    // The checks by index rely on the order of the names: the hidden part begins with a dot, which
    // sorts before the D of DATA.BIN.
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(left[0].starts_with(".DATA.BIN.caddis-part-")) << left[0];
    EXPECT_EQ(left[1], "DATA.BIN");
}

// The silence is toward the device this time, so the host keeps sending but gets no further
// progress. The older file on the device must survive, as a PUT that never completes may not
// replace it.
TEST_F(LinkTest, ADeviceSilentMidDownloadEndsTheCallWithin2000) {
    setenv("LINK_RT_TIMEOUT_MS", "400", 1);
    WritePc("BACKUP/DATA.BIN", RandomBytes(300 * 1024, 7));
    WritePdc("C/DATA.BIN", {'o', 'l', 'd'});
    // The device takes ten frames of the stream and hears nothing after them.
    Line().Add({.kind = FrameFault::Kind::kSilence,
                .toward = Toward::kDevice,
                .types = StreamTypes(),
                .skip = 10});
    ASSERT_EQ(Open(), LINK_RT_OK);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Req_DownloadFile("C:\\BACKUP\\DATA.BIN", "C:\\", 1, 0), LINK_RT_CONNECTION_FAIL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(ReadPdc("C/DATA.BIN"), (Bytes{'o', 'l', 'd'}));
}

// Faults on the PC's side come back as LINK_RT_PC_IO_FAIL, and the device's own as the code of
// their cause. In the last call both the device's file and the PC's folder are missing, and the
// PC's code is the one returned.
TEST_F(LinkTest, TheDevicesRefusalsComeBackAsCodes) {
    auto d_unformatted = Pdc7();
    d_unformatted.d_formatted = false;
    NewDevice(d_unformatted);
    WritePc("BACKUP/A.DAT", {1, 2});
    ASSERT_EQ(Open(), LINK_RT_OK);
    EXPECT_EQ(Req_UploadFile("C:\\NONE.DAT", "C:\\BACKUP\\NONE.DAT", 1, 0), LINK_RT_NOT_FOUND);
    EXPECT_EQ(PcFolder("BACKUP"), std::vector<std::string>{"A.DAT"});
    EXPECT_EQ(Req_DownloadFile("C:\\BACKUP\\A.DAT", "C:\\NODIR", 1, 0), LINK_RT_NOT_FOUND);
    EXPECT_EQ(Req_DownloadFile("C:\\BACKUP\\A.DAT", "D:\\", 1, 0), LINK_RT_DISK_D_UNFORMATTED);
    EXPECT_EQ(Req_DownloadFile("C:\\BACKUP\\NONE.DAT", "C:\\", 1, 0), LINK_RT_PC_IO_FAIL);
    EXPECT_EQ(Req_UploadFile("C:\\NONE.DAT", "C:\\NOFOLDER\\NONE.DAT", 1, 0), LINK_RT_PC_IO_FAIL);
}

// A device whose GET answer announces a size the stream that follows does not have: the real
// device cannot be made to lie so, a lying peer does.
TEST_F(LinkTest, AStreamLongerOrShorterThanAnnouncedLeavesNoFile) {
    // The lie is added to the true size while the stream always carries all 10000 bytes: -1
    // announces 9999, so one byte is too many, and +1 announces 10001, so one never comes.
    const struct {
        std::int64_t lie;
        int result;
    } cases[] = {
        {-1, LINK_RT_CONNECTION_FAIL},  // more data than announced
        {+1, LINK_RT_PROTOCOL_FAIL},    // less
    };
    const Bytes data = RandomBytes(10000, 7);
    // One handler serves both cases and reads this by reference at each GET, while the test
    // changes it between calls; atomic keeps that exchange well defined across threads.
    std::atomic<std::int64_t> lie{0};
    NewLiar([&](const proto::Frame& request, HostilePeer& peer) {
        if (request.type != proto::RequestCode(MessageType::kGet)) return;
        const auto announced = static_cast<std::uint64_t>(std::int64_t(data.size()) + lie);
        peer.Send(proto::MakeFrame(proto::ResponseCode(MessageType::kGet), request.seq,
                                   proto::GetResponse{Status::kOk, announced}));
        // The tag comes from the GET being answered, so the host takes these frames as that
        // request's stream and judges them by their length alone.
        for (const auto& frame : StreamFrames(proto::StreamTag(request.seq), data))
            peer.Send(frame);
    });
    ASSERT_EQ(Open(), LINK_RT_OK);
    for (const auto& c : cases) {
        lie = c.lie;
        EXPECT_EQ(Req_UploadFile("C:\\A.DAT", "C:\\BACKUP\\A.DAT", 1, 0), c.result) << c.lie;
        // Unlike a transfer cut off by silence, a stream of the wrong length leaves no hidden part
        // either, so nothing false is there for a later transfer to continue.
        EXPECT_TRUE(PcFolder("BACKUP").empty());
    }
}

TEST_F(LinkTest, InvalidPathsGet1100WithNothingSent) {
    // The link sits inside the PC folder but leads out of it, so a path through OUT has valid
    // names and must still be refused.
    std::filesystem::create_symlink("/tmp", pc_.Path() / "OUT");
    // The name has nine characters before the dot. The file exists, so the refusal comes from its
    // name and not from a failed read on the PC.
    WritePc("BACKUP/LONGNAME1.DAT", {1});
    WritePc("BACKUP/OK.DAT", {1});
    ASSERT_EQ(Open(), LINK_RT_OK);
    const std::size_t before = RequestCount();
    // Every component is a valid 8.3 name, so only the length can be at fault: 3 for the drive, 8
    // * 8 + 7 for the folders and 6 for the file make 80 characters.
    const std::string long_path = "C:\\" + std::string(8, 'A') + "\\" + std::string(8, 'B') + "\\" +
                                  std::string(8, 'C') + "\\" + std::string(8, 'D') + "\\" +
                                  std::string(8, 'E') + "\\" + std::string(8, 'F') + "\\" +
                                  std::string(8, 'G') + "\\" + std::string(8, 'H') + "\\X.DAT";
    int length = 0;
    // The calls run here, in order, while the array is being initialised. The loop below only
    // compares their results, and the request count after it covers them all.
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
