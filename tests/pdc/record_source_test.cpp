// A GET_FILES stream as the device makes it, read back the way the host reads it, cut into
// pieces of every size: each file's bytes, statuses and CRCs arrive as they are on the drive.
#include "pdc/record_source.h"

#include <gtest/gtest.h>

#include "protocol/file_records.h"
#include "tests/support/random_text.h"
#include "tests/support/temp_root.h"

namespace pdc {
namespace {

using caddis_test::RandomText;
using caddis_test::TempRoot;
using caddis_test::WriteText;

// One file as the reader handed it over; data grows with each piece that arrives.
struct Read {
    proto::Status status;
    std::string data;
    bool crc_ok = false;
};

// Reads a stream of files records of form in pieces of piece bytes; the files it held.
std::vector<Read> ReadRecords(const std::vector<std::uint8_t>& stream, std::size_t piece,
                              std::size_t files, proto::RecordForm form,
                              bool* malformed = nullptr) {
    std::vector<Read> read;
    // The reader calls these three in turn for a record: its start, its data in as many pieces as
    // the cuts make, then the CRC verdict. Returning true lets it go on.
    proto::RecordReader reader({[&](std::size_t index, proto::Status s, std::uint64_t, const proto::RecordStart*) {
                                    // Records must come in request order with no gap or repeat, so
                                    // the index equals the number read so far.
                                    EXPECT_EQ(index, read.size());
                                    // A record with a failed status carries no CRC, so its crc_ok
                                    // starts true; a good one starts false and must earn it in the
                                    // last callback.
                                    read.push_back({s, {}, s != proto::Status::kOk});
                                    return true;
                                },
                                [&](std::span<const std::uint8_t> data) {
                                    read.back().data.append(data.begin(), data.end());
                                    return true;
                                },
                                [&](bool crc_ok) {
                                    read.back().crc_ok = crc_ok;
                                    return true;
                                }},
                               form, files, stream.size());
    // The last piece is cut to what is left: 10 bytes in pieces of 3 go as 3, 3, 3 and 1. A piece
    // of 0 would never end the loop.
    for (std::size_t at = 0; at < stream.size(); at += piece)
        if (!reader.Feed(std::span(stream).subspan(at, std::min(piece, stream.size() - at)))) break;
    if (malformed) *malformed = reader.Malformed();
    // An unfinished stream fails the test unless the caller passed malformed and the reader set
    // it, so tests with bad headers must pass that pointer.
    EXPECT_TRUE(reader.Complete() || (malformed && *malformed)) << reader.Why();
    return read;
}

class RecordSourceTest : public ::testing::Test {
protected:
    TempRoot temp;
    // Declared after temp because it is built from its path; the drives are the folders C and D in
    // there.
    Device device{temp.Path(), Identity{}};

    // The whole stream of these files, as the request finds them now.
    std::vector<std::uint8_t> Stream(const std::vector<std::string>& paths,
                                     proto::RecordForm form = proto::RecordForm::kIndexed) {
        std::vector<RecordSource::File> files;
        for (const auto& path : paths) {
            // Opened only to learn the status and size. The stream closes at the end of each
            // round, so RecordSource has to open the file again by its path.
            std::ifstream in;
            std::uint64_t size = 0;
            const Status status = device.OpenFile(path, in, size);
            // Any failure is recorded as kNotFound, which is enough for the files asked for here.
            files.push_back(
                {path, status == Status::Ok ? proto::Status::kOk : proto::Status::kNotFound, size});
        }
        RecordSource source(device, files, form);
        // The size is known before a byte is read, from the form and the listed files; Read must
        // then fill the whole buffer.
        std::vector<std::uint8_t> stream(source.Size());
        EXPECT_TRUE(source.Read(stream));
        return stream;
    }
};

TEST_F(RecordSourceTest, FilesStatusesAndCrcsComeBackInEveryCutInEitherForm) {
    const std::string big = RandomText(300'000, 1), small = RandomText(5, 2);
    WriteText(temp.Path() / "C" / "BIG.DAT", big);
    WriteText(temp.Path() / "C" / "SMALL.DAT", small);
    WriteText(temp.Path() / "D" / "EMPTY.DAT", "");
    const std::vector<std::string> paths = {"C:\\BIG.DAT", "C:\\NONE.DAT", "D:\\EMPTY.DAT",
                                            "c:\\small.dat"};
    for (const auto form : {proto::RecordForm::kIndexed, proto::RecordForm::kPlain}) {
        const auto stream = Stream(paths, form);
        // The sizes 300000, 0, 0 and 5 take 3, 1, 1 and 1 bytes.
        EXPECT_EQ(stream.size(), 4 * proto::RecordHeaderSize(form, 0) + 2 +
                                     3 * proto::kRecordCrcSize + big.size() + small.size());
        // Pieces of 1 byte cut every header and CRC apart, while 1 << 20 (1,048,576) exceeds the
        // whole stream and feeds it at once.
        for (std::size_t piece : {1, 3, 9, 13, 4096, 1 << 20}) {
            const auto files = ReadRecords(stream, piece, paths.size(), form);
            ASSERT_EQ(files.size(), 4u) << piece;
            EXPECT_EQ(files[0].data, big);
            EXPECT_EQ(files[1].status, proto::Status::kNotFound);
            EXPECT_EQ(files[2].data, "");
            EXPECT_EQ(files[3].data, small);
            for (const auto& f : files) EXPECT_TRUE(f.crc_ok) << piece;
        }
    }
    // Indexed records carry their place in the request: the fourth header starts with 3.
    const auto stream = Stream(paths);
    // The fourth record starts after the three before it: BIG.DAT, the missing NONE.DAT and the
    // empty EMPTY.DAT.
    const std::size_t fourth =
        proto::RecordSize(proto::RecordForm::kIndexed, proto::Status::kOk, big.size()) +
        proto::RecordSize(proto::RecordForm::kIndexed, proto::Status::kNotFound, 0) +
        proto::RecordSize(proto::RecordForm::kIndexed, proto::Status::kOk, 0);
    EXPECT_EQ(stream[0], 0);
    EXPECT_EQ(stream[fourth], 3);
}

TEST_F(RecordSourceTest, AFlippedByteFailsItsFilesCrcAndABadHeaderIsMalformed) {
    WriteText(temp.Path() / "C" / "A.DAT", RandomText(100, 3));
    WriteText(temp.Path() / "C" / "B.DAT", RandomText(100, 4));
    auto stream = Stream({"C:\\A.DAT", "C:\\B.DAT"});
    // The header's length depends on the file size it holds, so it is asked for with A's 100
    // bytes; adding 50 then lands in the middle of the data.
    const std::size_t header = proto::RecordHeaderSize(proto::RecordForm::kIndexed, 100);
    stream[header + 50] ^= 0x01;  // in A's data
    auto files = ReadRecords(stream, 7, 2, proto::RecordForm::kIndexed);
    ASSERT_EQ(files.size(), 2u);
    // A wrong CRC does not stop the reader: A's length is unharmed, so B's header is found where
    // it should be.
    EXPECT_FALSE(files[0].crc_ok);
    EXPECT_TRUE(files[1].crc_ok);

    // A status out of range, and a failed file that claims bytes.
    for (const std::uint8_t status : {std::uint8_t{200}, std::uint8_t{2}}) {
        auto bad = Stream({"C:\\A.DAT"});
        // Byte 0 is the record's place in the request and byte 1 its status. The header still
        // gives 100 bytes, which a failed status may not have.
        bad[1] = status;
        bool malformed = false;
        ReadRecords(bad, 5, 1, proto::RecordForm::kIndexed, &malformed);
        EXPECT_TRUE(malformed) << int(status);
    }
}

TEST_F(RecordSourceTest, AFileThatShrankSinceTheRequestEndsTheStream) {
    WriteText(temp.Path() / "C" / "A.DAT", RandomText(1000, 5));
    // Built while the file still has its 1000 bytes; the shrinking must come after this, as it
    // would between a request and its stream.
    RecordSource source(device, {{"C:\\A.DAT", proto::Status::kOk, 1000}},
                        proto::RecordForm::kIndexed);
    WriteText(temp.Path() / "C" / "A.DAT", "short now");
    // Size still counts the 1000 bytes of the request, though the file now has 9.
    std::vector<std::uint8_t> stream(source.Size());
    // Read reports failure instead of padding the missing bytes.
    EXPECT_FALSE(source.Read(stream));
}

}  // namespace
}  // namespace pdc
