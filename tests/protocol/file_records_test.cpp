// The GET_FILES record reader against streams a device may get wrong: whatever the stream holds,
// the reader hands on only records of files the request asked for, in its order, each inside
// the stream's announced size, and says when a stream that ended fell short.
#include "protocol/file_records.h"

#include "protocol/record_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace proto {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A record of form: header, data and (on OK) the data's CRC, or a CRC given.
Bytes Record(RecordForm form, std::uint8_t index, const std::string& data,
             Status status = Status::kOk, std::optional<std::uint64_t> claimed = std::nullopt) {
    // claimed changes only the size the header states; the data and its CRC stay those of data.
    // With "a" and ~0ull the header announces 2^64 - 1 bytes and a single one follows.
    Bytes bytes = RecordHeader(form, index, status, claimed.value_or(data.size()));
    // A failed file is a header alone, with neither data nor CRC. An empty file that is OK still
    // ends with a four-byte CRC.
    if (status != Status::kOk) return bytes;
    bytes.insert(bytes.end(), data.begin(), data.end());
    ByteWriter(bytes).U32(Crc32({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}));
    return bytes;
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// What one run of the reader left behind. It tells a stream refused midway (fed false, malformed
// true) from one that merely ran out early (fed true, complete false).
struct Outcome {
    std::vector<std::size_t> begun;  // the indexes of the records begun
    std::vector<std::string> ended;  // the data of the records that ended with their CRC
    bool fed = false;                // Feed took the whole stream
    bool malformed = false;
    bool complete = false;
    std::string why;
};

// Reads stream as the reply to a request for files files, a byte at a time when byte_by_byte.
Outcome ReadAll(const Bytes& stream, std::size_t files, RecordForm form = RecordForm::kIndexed,
                bool byte_by_byte = false) {
    Outcome out;
    std::string data;
    // The reader reports a record's start, then its data in pieces, then its end. The pieces are
    // gathered in data, which has to be cleared at each start or a record would begin with the
    // bytes of the one before.
    RecordReader reader({[&](std::size_t index, Status, std::uint64_t, const RecordStart*) {
                             out.begun.push_back(index);
                             data.clear();
                             return true;
                         },
                         [&](std::span<const std::uint8_t> bytes) {
                             data.append(bytes.begin(), bytes.end());
                             return true;
                         },
                         [&](bool crc_ok) {
                             // A record with a wrong CRC stays out of ended, so comparing ended
                             // checks the CRCs along with the data.
                             if (crc_ok) out.ended.push_back(data);
                             return true;
                         }},
                        form, files, stream.size());
    out.fed = true;
    // Stops at the first Feed that returns false. An empty stream never enters the loop and leaves
    // fed true, which the case "none" counts on.
    for (std::size_t at = 0; at < stream.size() && out.fed;) {
        const std::size_t n = byte_by_byte ? 1 : stream.size();
        out.fed = reader.Feed(std::span(stream).subspan(at, n));
        at += n;
    }
    out.malformed = reader.Malformed();
    out.complete = reader.Complete();
    out.why = reader.Why();
    return out;
}

TEST(RecordReaderTest, HonestStreamsOfEitherFormAreComplete) {
    for (const auto form : {RecordForm::kIndexed, RecordForm::kPlain}) {
        // All four records are begun but only three end with data: the file not found adds nothing
        // to ended, and the empty string there comes from record 2, an OK file of no bytes.
        const Bytes stream = Join({Record(form, 0, "alpha"), Record(form, 1, "", Status::kNotFound),
                                   Record(form, 2, ""), Record(form, 3, "delta")});
        // A byte at a time splits headers and CRCs between calls, so the reader has to keep a
        // half-read field from one Feed to the next. The outcome must not depend on how the stream
        // was cut.
        for (const bool byte_by_byte : {false, true}) {
            const auto out = ReadAll(stream, 4, form, byte_by_byte);
            EXPECT_TRUE(out.fed && out.complete) << out.why;
            EXPECT_EQ(out.begun, (std::vector<std::size_t>{0, 1, 2, 3}));
            EXPECT_EQ(out.ended, (std::vector<std::string>{"alpha", "", "delta"}));
        }
    }
}

// A stream that breaks the format and how the reader must end on it. why is looked for inside the
// reader's message, so it needs to hold only the part that tells this case from the others.
struct Lie {
    const char* name;
    Bytes stream;  // the reply to a request for three files
    // Records whose data is handed on with a good CRC before the lie shows.
    std::vector<std::string> ended;
    bool malformed;  // found inside the stream; otherwise only at its end (not complete)
    const char* why;
};

class RecordLies : public ::testing::TestWithParam<Lie> {};

TEST_P(RecordLies, EndTheRecordsAndSayWhy) {
    const Lie& lie = GetParam();
    for (const bool byte_by_byte : {false, true}) {
        const auto out = ReadAll(lie.stream, 3, RecordForm::kIndexed, byte_by_byte);
        EXPECT_FALSE(out.complete);
        EXPECT_EQ(out.malformed, lie.malformed);
        // The events in ReadAll return true throughout, so a Feed that returns false here means
        // the reader itself refused the stream.
        EXPECT_EQ(out.fed, !lie.malformed);
        EXPECT_EQ(out.ended, lie.ended);
        EXPECT_NE(out.why.find(lie.why), std::string::npos) << out.why;
        // A record may be begun and never end, but its index must still lie within the request,
        // since a caller may use it to look up the file.
        for (const std::size_t index : out.begun) EXPECT_LT(index, 3u);
    }
}

const RecordForm kI = RecordForm::kIndexed;

// Indexes in the streams count from 0 and files in the messages from 1, so index 200 is reported
// as file 201. The last two cases spoil the size, which holds seven bits a byte, low bits first.
// 0x81 0x00 is 1 written in two bytes where 0x01 would do; the five bytes after it are room for
// one data byte and a CRC, so only the encoding is wrong. Eleven bytes of 0x80 never end the
// number.
INSTANTIATE_TEST_SUITE_P(
    Batch, RecordLies,
    ::testing::Values(Lie{"too_many",
                          Join({Record(kI, 0, "a"), Record(kI, 1, "b"), Record(kI, 2, "c"),
                                Record(kI, 3, "d")}),
                          {"a", "b", "c"},
                          true,
                          "more records than the 3 files"},
                      Lie{"too_few",
                          Join({Record(kI, 0, "a"), Record(kI, 1, "b")}),
                          {"a", "b"},
                          false,
                          "after 2 of the 3 records"},
                      Lie{"none", {}, {}, false, "after 0 of the 3 records"},
                      Lie{"cut_record",
                          [] {
                              // The records take 8 and 15 bytes, and 17 of the 23 remain: the
                              // second header and 6 of its 8 data bytes. The reader knows the
                              // stream's size, so it refuses the record on its header instead of
                              // handing on data that cannot be finished.
                              Bytes b = Join({Record(kI, 0, "a"), Record(kI, 1, "bbbbbbbb")});
                              b.resize(b.size() - 6);  // within its data
                              return b;
                          }(),
                          {"a"},
                          true,
                          "a record of 8 bytes where the stream has"},
                      Lie{"header_cut",
                          [] {
                              Bytes b = Join({Record(kI, 0, "a"), Record(kI, 1, "b")});
                              // Of 16 bytes 10 remain, which leaves the second record its index
                              // and status but no size. Nothing read so far is wrong, so only the
                              // end of the stream shows the fault and malformed stays false.
                              b.resize(b.size() - 6);  // within the second header
                              return b;
                          }(),
                          {"a"},
                          false,
                          "ended inside the record of file 2"},
                      Lie{"absurd_size",
                          Join({Record(kI, 0, "a", Status::kOk, ~0ull)}),
                          {},
                          true,
                          "where the stream has"},
                      Lie{"missing_middle",
                          Join({Record(kI, 0, "a"), Record(kI, 2, "c")}),
                          {"a"},
                          true,
                          "a record for file 3 of the request where file 2 was due"},
                      Lie{"index_beyond_request",
                          Join({Record(kI, 200, "x")}),
                          {},
                          true,
                          "file 201 of the request"},
                      Lie{"unknown_status",
                          Join({Record(kI, 0, "", static_cast<Status>(99))}),
                          {},
                          true,
                          "status 99"},
                      Lie{"failed_file_with_bytes",
                          [] {
                              // The header is made with size 0 and patched afterwards: index and
                              // status take bytes 0 and 1, so byte 2 makes the missing file claim
                              // five bytes.
                              Bytes b = RecordHeader(kI, 0, Status::kNotFound, 0);
                              b[2] = 5;  // the size's low byte
                              return b;
                          }(),
                          {},
                          true,
                          "has bytes"},
                      Lie{"size_longer_than_it_needs",
                          Join({Bytes{0, 0, 0x81, 0x00}, Bytes(5, 0)}),
                          {},
                          true,
                          "not a varint"},
                      Lie{"size_past_ten_bytes",
                          Join({Bytes{0, 0}, Bytes(11, 0x80)}),
                          {},
                          true,
                          "past 10 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordReaderTest, AnEventThatSaysStopIsNoLie) {
    const Bytes stream = Join({Record(kI, 0, "a"), Record(kI, 1, "b")});
    // The data event refuses the first bytes it gets. Feed returns false as it does for a bad
    // stream, so Malformed is what tells a caller's own stop from a peer's mistake.
    RecordReader reader(
        {[](std::size_t, Status, std::uint64_t, const RecordStart*) { return true; },
         [](std::span<const std::uint8_t>) { return false; }, [](bool) { return true; }},
        kI, 2, stream.size());
    EXPECT_FALSE(reader.Feed(stream));
    EXPECT_FALSE(reader.Malformed());
    EXPECT_FALSE(reader.Feed(stream)) << "a stopped reader takes nothing more";
}

TEST(RecordReaderTest, TheAnnouncementOfAGetFilesResponse) {
    const auto frame = [](const auto& message) {
        return MakeFrame(ResponseCode(MessageType::kGetFiles), 1, message);
    };
    EXPECT_EQ(AnnounceRecords(frame(GetResponse{Status::kOk, 77})),
              (std::pair{Status::kOk, std::uint64_t{77}}));
    // A refusal comes as a bare status and yields that status with a size of 0, so no records are
    // to be expected after it.
    EXPECT_EQ(AnnounceRecords(frame(StatusResponse{Status::kUnsupported})),
              (std::pair{Status::kUnsupported, std::uint64_t{0}}));
    // A status alone is no announcement of a stream; a GET_FILES is never resumed.
    EXPECT_EQ(AnnounceRecords(frame(StatusResponse{Status::kOk})), std::nullopt);
    EXPECT_EQ(AnnounceRecords(frame(GetResponse{Status::kOk, 77, GetResponse::Start{}})),
              std::nullopt);
}

// The records of a batch on a link that resumes batches, as the encoder makes them and the
// reader takes them back: a record carries its start when its request named a resume point or
// it carries enough to be worth continuing, and a start after 0 its digest.
TEST(RecordEncoderTest, RecordsWithStartsComeBackAsTheyWent) {
    const std::string small = "tiny file";
    const std::string rest(40000, 'r');  // the part after what the host holds
    const std::string large(kResumableRecord, 'L');
    const DateTime time{2026, 3, 4, 5, 6, 7};
    Digest digest{};
    digest[0] = 0xAB;
    // The size counts the bytes that follow in the stream, not the whole file: the third record
    // states 40000 although it starts at 1234. The last one is exactly kResumableRecord long,
    // which checks that the limit itself counts as large enough.
    const std::vector<RecordEncoder::Record> records{
        {Status::kOk, small.size(), std::nullopt},
        {Status::kNotFound, 0, std::nullopt},
        {Status::kOk, rest.size(), RecordStart{1234, time, digest}},
        {Status::kOk, large.size(), RecordStart{0, time, std::nullopt}}};
    const std::vector<std::string> data{small, "", rest, large};
    std::size_t open = 0, at = 0;
    RecordEncoder encoder(records, RecordForm::kIndexed,
                          {[&](std::size_t i) {
                               open = i;
                               at = 0;
                               return true;
                           },
                           [&](std::span<std::uint8_t> into) {
                               // Copies as much as the encoder asks for without checking the end
                               // of the data. That holds only while the sizes in records match the
                               // strings in data and the encoder asks for no more than a record's
                               // size.
                               std::copy_n(data[open].begin() + static_cast<std::ptrdiff_t>(at),
                                           into.size(), into.begin());
                               at += into.size();
                               return true;
                           }});
    // The length of the whole stream is known before any file is opened. Reading it in pieces of
    // 1000 bytes cuts across record bounds: the first piece holds all of the tiny file's record
    // and runs on into later ones.
    Bytes stream(encoder.Size());
    for (std::size_t i = 0; i < stream.size(); i += 1000)
        ASSERT_TRUE(encoder.Read(std::span(stream).subspan(i, std::min<std::size_t>(1000, stream.size() - i))));
    // Once the last byte is out, Current stands one past the last record.
    EXPECT_EQ(encoder.Current(), records.size());

    std::vector<std::optional<RecordStart>> starts;
    std::vector<std::string> ended;
    std::string got;
    for (const bool byte_by_byte : {false, true}) {
        starts.clear();
        ended.clear();
        // The last argument marks the files whose request named a resume point, here only the
        // third. The fourth is marked false and still brings a start because of its size, so
        // encoder and reader must apply the same limit or the start would be read as data.
        RecordReader reader(
            {[&](std::size_t, Status, std::uint64_t, const RecordStart* start) {
                 // A null start means the record carried none. The value is copied, so that it can
                 // be compared after the reader is done.
                 starts.push_back(start ? std::optional(*start) : std::nullopt);
                 got.clear();
                 return true;
             },
             [&](std::span<const std::uint8_t> bytes) {
                 got.append(bytes.begin(), bytes.end());
                 return true;
             },
             [&](bool crc_ok) {
                 if (crc_ok) ended.push_back(got);
                 return true;
             }},
            RecordForm::kIndexed, records.size(), stream.size(),
            std::vector<bool>{false, false, true, false});
        for (std::size_t i = 0; i < stream.size(); i += byte_by_byte ? 1 : stream.size())
            ASSERT_TRUE(reader.Feed(std::span(stream).subspan(i, byte_by_byte ? 1 : stream.size())));
        EXPECT_TRUE(reader.Complete()) << reader.Why();
        // An assertion and not an expectation, since the lines below index starts up to 3.
        ASSERT_EQ(starts.size(), 4u);
        EXPECT_EQ(starts[0], std::nullopt) << "a small file not asked for goes whole";
        EXPECT_EQ(starts[1], std::nullopt) << "a file not sent has no start";
        EXPECT_EQ(starts[2], records[2].start);
        EXPECT_EQ(starts[3], records[3].start);
        EXPECT_EQ(ended, (std::vector<std::string>{small, rest, large}));
    }
}

TEST(RecordEncoderTest, AFileThatCannotBeReadStopsTheStream) {
    // The open event fails for the only file. Its ten bytes are already counted in Size, so the
    // encoder cannot leave them out and has to fail the Read.
    RecordEncoder encoder({{Status::kOk, 10, std::nullopt}}, RecordForm::kIndexed,
                          {[](std::size_t) { return false; },
                           [](std::span<std::uint8_t>) { return true; }});
    Bytes stream(encoder.Size());
    EXPECT_FALSE(encoder.Read(stream));
}

TEST(RecordReaderTest, AStartBeyondTheStreamIsMalformed) {
    // A record that claims a start the request's stream has no room for.
    Bytes stream = RecordHeader(kI, 0, Status::kOk, 5, nullptr);
    const auto out = [&] {
        // The stream is announced as the header plus 9 bytes, just the 5 of data and 4 of CRC.
        // Without the true in the last argument the record would fit exactly; the start it calls
        // for is what no longer has room.
        RecordReader reader({[](std::size_t, Status, std::uint64_t, const RecordStart*) { return true; },
                             [](std::span<const std::uint8_t>) { return true; },
                             [](bool) { return true; }},
                            kI, 1, stream.size() + 9, std::vector<bool>{true});
        reader.Feed(stream);
        // Zeros stand where the start would be, so the check holds whether the reader refuses on
        // the header or only once it has the start's bytes.
        stream.assign(kRecordStartSize, 0);
        reader.Feed(stream);
        return reader.Malformed();
    }();
    EXPECT_TRUE(out);
}

}  // namespace
}  // namespace proto
