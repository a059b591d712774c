// pdclink.h on the default link against the emulator's PDC over an in-memory line: listings as
// records, batches, progress, cancel from the progress callback, the one-call-at-a-time guard,
// the text every failure leaves and the code of a failure inside the library; and a link made
// first and connected second, whose handshake a cancel ends, on a port where nothing answers.
#include "link_rt/pdclink.h"
#include "tests/linkrt/link_fixture.h"
#include "tests/support/mute_port.h"

#include <algorithm>
#include <future>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace caddis_test {
namespace {

namespace fs = std::filesystem;
using proto::MessageType;

class PdclinkTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        link_ = pdclink_default();
    }
    void TearDown() override {
        pdclink_set_progress(link_, nullptr, nullptr);
        LinkTest::TearDown();
    }

    std::string Pc(const std::string& relative) const { return (pc_.Path() / relative).string(); }
    std::string Error() const { return pdclink_error(link_); }

    pdclink* link_ = nullptr;
};

// Every report a call made, and what the callback answered.
struct Reports {
    std::vector<pdclink_progress> seen;
    std::vector<std::string> files;
    int stop_at_file = -1;  // the callback stops the call once this file has begun

    static int Record(const pdclink_progress* p, void* user) {
        auto& self = *static_cast<Reports*>(user);
        self.seen.push_back(*p);
        self.files.emplace_back(p->file);
        return self.stop_at_file >= 0 && p->file_index >= static_cast<size_t>(self.stop_at_file);
    }
};

TEST_F(PdclinkTest, AListingComesAsRecordsInTheDevicesOrder) {
    WritePdc("C/DATA/A.DAT", Bytes(100, 'a'));
    WritePdc("C/DATA/LONGNAME.TXT", Bytes(7, 'b'));
    std::filesystem::create_directories(pdc_.Path() / "C/DATA/SUB");
    ASSERT_EQ(Open(), LINK_RT_OK);

    pdclink_entry* entries = nullptr;
    size_t count = 0;
    ASSERT_EQ(pdclink_list(link_, "c:\\data", &entries, &count), PDCLINK_OK);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        names.emplace_back(entries[i].name);
        if (names.back() == "A.DAT") {
            EXPECT_EQ(entries[i].size, 100u);
            EXPECT_FALSE(entries[i].is_directory);
            EXPECT_GE(entries[i].modified.year, 1980);
        }
        if (names.back() == "SUB") {
            EXPECT_TRUE(entries[i].is_directory);
            EXPECT_EQ(entries[i].size, 0u);
        }
    }
    pdclink_free_list(entries);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.DAT", "LONGNAME.TXT", "SUB"}));

    // An empty directory gives no records and nothing to free.
    std::filesystem::create_directories(pdc_.Path() / "D/EMPTY");
    ASSERT_EQ(pdclink_list(link_, "D:\\EMPTY", &entries, &count), PDCLINK_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(entries, nullptr);
}

TEST_F(PdclinkTest, TheDeviceAndItsInformationBlockComeAsFields) {
    ASSERT_EQ(Open(), LINK_RT_OK);
    pdclink_identity identity{};
    ASSERT_EQ(pdclink_handshake(link_, &identity), PDCLINK_OK);
    EXPECT_STREQ(identity.model, "PDC-7");
    EXPECT_STREQ(identity.serial_number, "SN-0042");
    EXPECT_FALSE(identity.is_cradle);
    EXPECT_STREQ(identity.cradle_name, "");

    pdclink_device_info info{};
    ASSERT_EQ(pdclink_info(link_, &info), PDCLINK_OK);
    EXPECT_STREQ(info.firmware_version, "1.07");
    EXPECT_GT(info.total_c, 0u);
    EXPECT_LE(info.free_c, info.total_c);
    EXPECT_TRUE(info.formatted_c && info.formatted_d);

    char serial[4];
    ASSERT_EQ(pdclink_serial_number(link_, serial, sizeof serial), PDCLINK_OK);
    EXPECT_STREQ(serial, "SN-");  // cut to fit
}

TEST_F(PdclinkTest, BatchesCopyEveryFileAndStopAtTheFirstThatFails) {
    const Bytes a(3000, 'a'), b(10, 'b'), c(0, 'c');
    WritePdc("C/DATA/A.DAT", a);
    WritePdc("C/DATA/B.DAT", b);
    WritePdc("C/DATA/C.DAT", c);
    ASSERT_EQ(Open(), LINK_RT_OK);

    const std::string to_a = Pc("BACKUP/A.DAT"), to_b = Pc("BACKUP/B.DAT"),
                      to_c = Pc("BACKUP/C.DAT");
    const pdclink_transfer gets[] = {{"C:\\DATA\\A.DAT", to_a.c_str()},
                                     {"C:\\DATA\\B.DAT", to_b.c_str()},
                                     {"C:\\DATA\\C.DAT", to_c.c_str()}};
    size_t done = 99;
    ASSERT_EQ(pdclink_get_files(link_, gets, 3, &done), PDCLINK_OK);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(ReadPc("BACKUP/A.DAT"), a);
    EXPECT_EQ(ReadPc("BACKUP/B.DAT"), b);
    EXPECT_EQ(ReadPc("BACKUP/C.DAT"), c);

    // Back the other way, into D:\IN, with a missing second file: the first arrives, the batch
    // stops at the second and the third is never sent.
    std::filesystem::create_directories(pdc_.Path() / "D/IN");
    const std::string missing = Pc("BACKUP/NONE.DAT");
    const pdclink_transfer puts[] = {
        {to_a.c_str(), "D:\\IN"}, {missing.c_str(), "D:\\IN"}, {to_b.c_str(), "D:\\IN"}};
    ASSERT_EQ(pdclink_put_files(link_, puts, 3, &done), PDCLINK_PC_IO_FAIL);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(ReadPdc("D/IN/A.DAT"), a);
    EXPECT_FALSE(fs::exists(pdc_.Path() / "D/IN/B.DAT"));
    EXPECT_NE(Error().find("file 2 of 3"), std::string::npos) << Error();
    EXPECT_NE(Error().find("NONE.DAT"), std::string::npos) << Error();

    // An empty batch does nothing; a null list with files in it is refused.
    EXPECT_EQ(pdclink_get_files(link_, nullptr, 0, &done), PDCLINK_OK);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(pdclink_put_files(link_, nullptr, 2, &done), PDCLINK_BAD_ARGUMENT);
}

// The pairs of a batch from C:\DATA\F<i>.DAT to the PC's BACKUP folder, and their texts.
struct Batch {
    std::vector<std::string> from, to;
    std::vector<pdclink_transfer> files;
    Batch(const fs::path& pc, int count) {
        for (int i = 0; i < count; ++i) {
            from.push_back("C:\\DATA\\F" + std::to_string(i) + ".DAT");
            to.push_back((pc / "BACKUP" / ("F" + std::to_string(i) + ".DAT")).string());
        }
        for (int i = 0; i < count; ++i) files.push_back({from[i].c_str(), to[i].c_str()});
    }
};

// Requests of this type, a request sent again (a slow machine's retry) counted once.
int CountOf(const std::vector<proto::Frame>& frames, MessageType type) {
    std::set<std::uint32_t> ids;
    for (const auto& f : frames)
        if (f.type == proto::RequestCode(type)) ids.insert(f.seq);
    return static_cast<int>(ids.size());
}

TEST_F(PdclinkTest, AGetBatchAsksForManyFilesAtOnce) {
    constexpr int kFiles = 300;
    std::vector<Bytes> contents;
    for (int i = 0; i < kFiles; ++i) {
        contents.emplace_back(static_cast<std::size_t>(i * 37 % 1500),
                              static_cast<std::uint8_t>(i));
        WritePdc("C/DATA/F" + std::to_string(i) + ".DAT", contents.back());
    }
    ASSERT_EQ(Open(), LINK_RT_OK);
    Batch batch(pc_.Path(), kFiles);
    size_t done = 0;
    ASSERT_EQ(pdclink_get_files(link_, batch.files.data(), kFiles, &done), PDCLINK_OK) << Error();
    EXPECT_EQ(done, static_cast<size_t>(kFiles));
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(ReadPc("BACKUP/F" + std::to_string(i) + ".DAT"), contents[i]) << i;
    // At most 255 to a request: two requests, no GET.
    EXPECT_EQ(CountOf(Requests(), MessageType::kGetFiles), 2);
    EXPECT_EQ(CountOf(Requests(), MessageType::kGet), 0);
}

TEST_F(PdclinkTest, AGetBatchStopsAtAFileTheDeviceDoesNotHave) {
    for (int i : {0, 1, 3}) WritePdc("C/DATA/F" + std::to_string(i) + ".DAT", Bytes(900, 'x'));
    ASSERT_EQ(Open(), LINK_RT_OK);
    Batch batch(pc_.Path(), 4);
    size_t done = 0;
    EXPECT_EQ(pdclink_get_files(link_, batch.files.data(), 4, &done), PDCLINK_NOT_FOUND);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(PcFolder("BACKUP"), (std::vector<std::string>{"F0.DAT", "F1.DAT"}));
    EXPECT_NE(Error().find("file 3 of 4"), std::string::npos) << Error();
    EXPECT_NE(Error().find("C:\\DATA\\F2.DAT"), std::string::npos) << Error();
    EXPECT_NE(Error().find("NOT_FOUND"), std::string::npos) << Error();
    // An invalid path stops the batch at that file, after the ones before it.
    const pdclink_transfer bad[] = {batch.files[0], {"C:\\BAD NAME", batch.to[1].c_str()}};
    EXPECT_EQ(pdclink_get_files(link_, bad, 2, &done), PDCLINK_INVALID_PATH);
    EXPECT_EQ(done, 1u);
    // The link goes on.
    EXPECT_EQ(pdclink_get_files(link_, batch.files.data(), 2, &done), PDCLINK_OK);
}

// A device that refuses GET_FILES, and one whose records would name no file (it did not agree
// on indexed records in the handshake), get one GET per file: the second is never asked.
TEST_F(PdclinkTest, ADeviceWithoutGetFilesOrIndexedRecordsGetsOneGetPerFile) {
    const Bytes data(700, 'q');
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "refuses GET_FILES" : "records without an index");
        proto::HelloResponse hello;
        hello.capabilities = indexed ? std::uint32_t{proto::kCapRecordIndex} : 0u;
        NewLiar(
            [&](const proto::Frame& request, HostilePeer& peer) {
                if (request.type == proto::RequestCode(MessageType::kGetFiles)) {
                    peer.Send(proto::MakeFrame(proto::ResponseCode(MessageType::kGetFiles),
                                               request.seq,
                                               proto::StatusResponse{proto::Status::kUnsupported}));
                } else if (request.type == proto::RequestCode(MessageType::kGet)) {
                    peer.Send(
                        proto::MakeFrame(proto::ResponseCode(MessageType::kGet), request.seq,
                                         proto::GetResponse{proto::Status::kOk, data.size()}));
                    for (const auto& frame : StreamFrames(proto::StreamTag(request.seq), data))
                        peer.Send(frame);
                }
            },
            hello);
        ASSERT_EQ(Open(), LINK_RT_OK);
        Batch batch(pc_.Path(), 3);
        size_t done = 0;
        ASSERT_EQ(pdclink_get_files(link_, batch.files.data(), 3, &done), PDCLINK_OK) << Error();
        EXPECT_EQ(done, 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ReadPc("BACKUP/F" + std::to_string(i) + ".DAT"), data);
        const int asked = indexed ? 1 : 0;  // asked once at most, then never again
        EXPECT_EQ(liar_->Received(MessageType::kGetFiles), asked);
        EXPECT_EQ(liar_->Received(MessageType::kGet), 3);
        ASSERT_EQ(pdclink_get_files(link_, batch.files.data(), 1, &done), PDCLINK_OK);
        EXPECT_EQ(liar_->Received(MessageType::kGetFiles), asked);
        TX_ClosePort();
    }
}

TEST_F(PdclinkTest, ProgressGrowsToTheTotalFileByFile) {
    const Bytes a(40'000, 'a'), b(5'000, 'b');
    WritePdc("C/DATA/A.DAT", a);
    WritePdc("C/DATA/B.DAT", b);
    ASSERT_EQ(Open(), LINK_RT_OK);
    Reports reports;
    ASSERT_EQ(pdclink_set_progress(link_, &Reports::Record, &reports), PDCLINK_OK);

    const std::string to_a = Pc("BACKUP/A.DAT"), to_b = Pc("BACKUP/B.DAT");
    const pdclink_transfer gets[] = {{"C:\\DATA\\A.DAT", to_a.c_str()},
                                     {"C:\\DATA\\B.DAT", to_b.c_str()}};
    ASSERT_EQ(pdclink_get_files(link_, gets, 2, nullptr), PDCLINK_OK);

    ASSERT_GE(reports.seen.size(), 3u);
    for (std::size_t i = 1; i < reports.seen.size(); ++i) {
        const auto &before = reports.seen[i - 1], &now = reports.seen[i];
        EXPECT_GE(now.bytes_done, before.bytes_done) << i;
        EXPECT_GE(now.bytes_total, before.bytes_total) << i;
        EXPECT_GE(now.file_index, before.file_index) << i;
        EXPECT_LE(now.bytes_done, now.bytes_total) << i;
        EXPECT_LE(now.file_bytes_done, now.file_bytes_total) << i;
        EXPECT_EQ(now.file_count, 2u);
    }
    const auto& last = reports.seen.back();
    EXPECT_EQ(last.bytes_done, a.size() + b.size());
    EXPECT_EQ(last.bytes_total, a.size() + b.size());
    EXPECT_EQ(last.file_index, 1u);
    EXPECT_EQ(reports.files.back(), "C:\\DATA\\B.DAT");
    // Each file's end is told: A's whole size while it is the current file.
    EXPECT_TRUE(std::any_of(reports.seen.begin(), reports.seen.end(), [&](const auto& p) {
        return p.file_index == 0 && p.file_bytes_done == a.size();
    }));

    // A put knows its total before the first byte moves.
    reports = {};
    std::filesystem::create_directories(pdc_.Path() / "D/IN");
    ASSERT_EQ(pdclink_put(link_, to_a.c_str(), "D:\\IN"), PDCLINK_OK);
    ASSERT_FALSE(reports.seen.empty());
    EXPECT_EQ(reports.seen.front().bytes_total, a.size());
    EXPECT_EQ(reports.seen.front().bytes_done, 0u);
    EXPECT_EQ(reports.seen.back().bytes_done, a.size());
}

TEST_F(PdclinkTest, TheProgressCallbackStopsABatchAndLeavesNothingUnderAFinalName) {
    for (const char* name : {"A", "B", "C"})
        WritePdc(std::string("C/DATA/") + name + ".DAT", Bytes(20'000, 'x'));
    WritePc("BACKUP/B.DAT", {'o', 'l', 'd'});
    ASSERT_EQ(Open(), LINK_RT_OK);
    Reports reports;
    reports.stop_at_file = 1;
    ASSERT_EQ(pdclink_set_progress(link_, &Reports::Record, &reports), PDCLINK_OK);

    const std::string to_a = Pc("BACKUP/A.DAT"), to_b = Pc("BACKUP/B.DAT"),
                      to_c = Pc("BACKUP/C.DAT");
    const pdclink_transfer gets[] = {{"C:\\DATA\\A.DAT", to_a.c_str()},
                                     {"C:\\DATA\\B.DAT", to_b.c_str()},
                                     {"C:\\DATA\\C.DAT", to_c.c_str()}};
    size_t done = 0;
    EXPECT_EQ(pdclink_get_files(link_, gets, 3, &done), PDCLINK_CANCELLED);
    EXPECT_EQ(done, 1u);
    EXPECT_NE(Error().find("cancelled"), std::string::npos) << Error();
    // A is complete, B keeps its older content, C was never asked for; no temporary is left.
    EXPECT_EQ(PcFolder("BACKUP"), (std::vector<std::string>{"A.DAT", "B.DAT"}));
    EXPECT_EQ(ReadPc("BACKUP/B.DAT"), (Bytes{'o', 'l', 'd'}));

    // The link goes on: the next call works and a new batch runs whole.
    pdclink_set_progress(link_, nullptr, nullptr);
    EXPECT_EQ(pdclink_file_exists(link_, "C:\\DATA\\C.DAT"), PDCLINK_OK);
    EXPECT_EQ(pdclink_get_files(link_, gets, 3, &done), PDCLINK_OK);
    EXPECT_EQ(ReadPc("BACKUP/C.DAT"), Bytes(20'000, 'x'));
}

TEST_F(PdclinkTest, ALinkInACallTurnsEveryOtherCallAwayButCancel) {
    WritePdc("C/DATA/A.DAT", Bytes(20'000, 'a'));
    ASSERT_EQ(Open(), LINK_RT_OK);
    struct Inside {
        pdclink* link;
        int nested = 0;
        bool cancelled = false;
        static int Call(const pdclink_progress*, void* user) {
            auto& self = *static_cast<Inside*>(user);
            self.nested = pdclink_file_exists(self.link, "C:\\DATA\\A.DAT");
            pdclink_cancel(self.link);
            return 0;
        }
    } inside{link_};
    ASSERT_EQ(pdclink_set_progress(link_, &Inside::Call, &inside), PDCLINK_OK);
    EXPECT_EQ(pdclink_get(link_, "C:\\DATA\\A.DAT", Pc("BACKUP/A.DAT").c_str()), PDCLINK_CANCELLED);
    EXPECT_EQ(inside.nested, PDCLINK_BUSY);
    EXPECT_TRUE(PcFolder("BACKUP").empty());
    // A cancel between calls is forgotten by the next one.
    pdclink_set_progress(link_, nullptr, nullptr);
    pdclink_cancel(link_);
    EXPECT_EQ(pdclink_get(link_, "C:\\DATA\\A.DAT", Pc("BACKUP/A.DAT").c_str()), PDCLINK_OK);
}

// Every failure leaves a text that names what was asked and why it failed.
TEST_F(PdclinkTest, EveryFailureSaysWhatFailedAndWhy) {
    WritePdc("C/DATA/A.DAT", Bytes(3000, 'a'));
    WritePc("OUT/LONGNAME1.DAT", Bytes(10, 'x'));
    EXPECT_EQ(pdclink_file_exists(link_, "C:\\A"), PDCLINK_NOT_OPEN);
    EXPECT_NE(Error().find("not open"), std::string::npos) << Error();
    ASSERT_EQ(Open(), LINK_RT_OK);
    EXPECT_EQ(Error(), "");

    struct Case {
        const char* what;
        std::function<int()> call;
        int code;
        std::vector<std::string> says;  // each part appears in the text
    };
    const std::string to_missing_folder = Pc("NOFOLDER/A.DAT");
    const std::string long_name = Pc("OUT/LONGNAME1.DAT");
    const std::string missing_pc = Pc("OUT/NONE.DAT");
    const Case cases[] = {
        {"invalid PDC path",
         [&] { return pdclink_delete(link_, "C:\\BAD NAME.TXT"); },
         PDCLINK_INVALID_PATH,
         {"C:\\BAD NAME.TXT", "not a valid PDC"}},
        {"a drive root is no file",
         [&] { return pdclink_delete(link_, "D:\\"); },
         PDCLINK_INVALID_PATH,
         {"D:\\"}},
        {"no such PDC file",
         [&] { return pdclink_get(link_, "C:\\DATA\\NONE.DAT", Pc("BACKUP/N.DAT").c_str()); },
         PDCLINK_NOT_FOUND,
         {"GET C:\\DATA\\NONE.DAT", "NOT_FOUND"}},
        {"no such PDC directory",
         [&] { return pdclink_dir_exists(link_, "D:\\NOPE"); },
         PDCLINK_NOT_FOUND,
         {"D:\\NOPE", "NOT_FOUND"}},
        {"PC folder missing",
         [&] { return pdclink_get(link_, "C:\\DATA\\A.DAT", to_missing_folder.c_str()); },
         PDCLINK_PC_IO_FAIL,
         {"NOFOLDER"}},
        {"PC file missing",
         [&] { return pdclink_put(link_, missing_pc.c_str(), "D:\\"); },
         PDCLINK_PC_IO_FAIL,
         {"NONE.DAT", "not a file"}},
        {"not an 8.3 name",
         [&] { return pdclink_put(link_, long_name.c_str(), "D:\\"); },
         PDCLINK_INVALID_PATH,
         {"LONGNAME1.DAT", "8.3"}},
        {"no such drive",
         [&] { return pdclink_format(link_, 'E'); },
         PDCLINK_INVALID_PATH,
         {"FORMAT", "drive"}},
        {"no firmware staged",
         [&] { return pdclink_firmware(link_); },
         PDCLINK_NO_FIRMWARE,
         {"FIRMWARE", "NO_FIRMWARE"}},
        {"a date that is none",
         [&] {
             const pdclink_time feb30{2026, 2, 30, 12, 0, 0};
             return pdclink_set_clock(link_, &feb30);
         },
         PDCLINK_BAD_ARGUMENT,
         {"not a valid date"}},
        {"a null argument",
         [&] { return pdclink_list(link_, "C:\\", nullptr, nullptr); },
         PDCLINK_BAD_ARGUMENT,
         {"null"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.code) << c.what;
        for (const auto& part : c.says)
            EXPECT_NE(Error().find(part), std::string::npos) << c.what << ": " << Error();
        // A success forgets the text.
        EXPECT_EQ(pdclink_file_exists(link_, "C:\\DATA\\A.DAT"), PDCLINK_OK);
        EXPECT_EQ(Error(), "");
    }

    // A device gone silent mid-call.
    Line().Add({.kind = FrameFault::Kind::kSilence});
    EXPECT_EQ(pdclink_get(link_, "C:\\DATA\\A.DAT", Pc("BACKUP/A.DAT").c_str()),
              PDCLINK_CONNECTION_FAIL);
    EXPECT_NE(Error().find("GET C:\\DATA\\A.DAT"), std::string::npos) << Error();
    EXPECT_NE(Error().find("silent"), std::string::npos) << Error();
}

TEST_F(PdclinkTest, AStreamThatFailsItsCheckSaysSo) {
    const Bytes data(500, 'd');
    NewLiar([&](const proto::Frame& request, HostilePeer& peer) {
        if (request.type != proto::RequestCode(MessageType::kGet)) return;
        peer.Send(proto::MakeFrame(proto::ResponseCode(MessageType::kGet), request.seq,
                                   proto::GetResponse{proto::Status::kOk, data.size()}));
        proto::Frame end{
            proto::RequestCode(MessageType::kDataEnd), proto::StreamTag(request.seq), 0, {}};
        proto::ByteWriter w(end.payload);
        w.U32(0x12345678);  // not the data's CRC
        end.payload.insert(end.payload.end(), data.begin(), data.end());
        peer.Send(end);
    });
    ASSERT_EQ(Open(), LINK_RT_OK);
    EXPECT_EQ(pdclink_get(link_, "C:\\A.DAT", Pc("BACKUP/A.DAT").c_str()), PDCLINK_CONNECTION_FAIL);
    EXPECT_NE(Error().find("GET C:\\A.DAT"), std::string::npos) << Error();
    EXPECT_NE(Error().find("check"), std::string::npos) << Error();
    EXPECT_TRUE(PcFolder("BACKUP").empty());
}

// An exception inside a call is the library's own failure, never the device's or a PC file's:
// out of memory has its own text, anything else says what was thrown; the link is not left
// in the call. The opener of the default link's port is where the test makes one.
TEST_F(PdclinkTest, AnExceptionInsideACallIsAnInternalFailure) {
    struct Case {
        const char* what;
        std::function<void()> raise;
        std::string says;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "open: out of memory"},
        {"a standard exception", [] { throw std::runtime_error("no port left"); },
         "open: internal error: no port left"},
        {"anything else", [] { throw 42; }, "open: internal error: an exception of no known type"},
    };
    const pdclink_options options{115200, 0, 1, 0};
    for (const auto& c : cases) {
        linkrt::TheSession().SetOpener(
            [&](const linkrt::PortRequest&) -> std::unique_ptr<linkrt::Transport> {
                c.raise();
                return nullptr;
            });
        EXPECT_EQ(Open(), LINK_RT_INTERNAL_FAIL) << c.what;
        EXPECT_EQ(Error(), c.says) << c.what;
        EXPECT_EQ(pdclink_connect(link_, "COM3", &options), PDCLINK_INTERNAL_FAIL) << c.what;
        EXPECT_EQ(Error(), c.says) << c.what;
    }
    // The link was let go each time: it opens and answers.
    linkrt::TheSession().SetOpener([this](const linkrt::PortRequest&) {
        return std::unique_ptr<linkrt::Transport>(std::move(host_));
    });
    ASSERT_EQ(pdclink_connect(link_, "COM3", &options), PDCLINK_OK) << Error();
    EXPECT_EQ(pdclink_dir_exists(link_, "C:\\"), PDCLINK_OK);
}

// A link made first and connected second: from another thread, once the port has seen the
// first HELLO, a close is turned away and a cancel ends the handshake, long before the silence
// it would wait through; the link is then not open, and connects again.
TEST(PdclinkConnect, ACancelEndsTheHandshakeOnAPortWhereNothingAnswers) {
    MutePort port;
    pdclink* link = nullptr;
    ASSERT_EQ(pdclink_create(&link), PDCLINK_OK);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(pdclink_file_exists(link, "C:\\A.DAT"), PDCLINK_NOT_OPEN);

    std::promise<int> closed;
    std::thread watcher([&] {
        if (!port.WaitForHello(std::chrono::seconds(30))) return closed.set_value(-1);
        closed.set_value(pdclink_close(link));
        pdclink_cancel(link);
    });
    const pdclink_options patient{115200, 0, 1, 600'000};  // the silence would take ten minutes
    EXPECT_EQ(pdclink_connect(link, port.Path().c_str(), &patient), PDCLINK_CANCELLED)
        << pdclink_error(link);
    watcher.join();
    EXPECT_EQ(closed.get_future().get(), PDCLINK_BUSY);
    EXPECT_NE(std::string(pdclink_error(link)).find("cancelled"), std::string::npos)
        << pdclink_error(link);
    EXPECT_EQ(pdclink_file_exists(link, "C:\\A.DAT"), PDCLINK_NOT_OPEN);

    // The port was let go: the same link takes it again, and without a cancel the handshake
    // runs to its silence.
    const pdclink_options brief{115200, 0, 1, 100};
    EXPECT_EQ(pdclink_connect(link, port.Path().c_str(), &brief), PDCLINK_NO_DEVICE)
        << pdclink_error(link);
    EXPECT_EQ(pdclink_close(link), PDCLINK_OK);
    EXPECT_EQ(pdclink_close(nullptr), PDCLINK_OK);
    EXPECT_EQ(pdclink_create(nullptr), PDCLINK_BAD_ARGUMENT);
    EXPECT_EQ(pdclink_connect(nullptr, port.Path().c_str(), nullptr), PDCLINK_NOT_OPEN);
}

// An option out of range is named with what it may be, before any port is tried; and a
// refusal or a cancel says so once.
TEST(PdclinkOpen, EachOptionOutOfRangeIsNamedWithWhatItMayBe) {
    const struct {
        pdclink_options options;
        std::vector<std::string> says;
    } cases[] = {
        {{12345, 0, 1, 0}, {"baud 12345", "110", "115200", "921600"}},
        {{9600, 3, 1, 0}, {"parity 3", "2 (even)"}},
        {{9600, 0, 3, 0}, {"stop bits 3", "1 or 2"}},
        {{9600, 0, 1, 600001}, {"timeout_ms 600001", "600000"}},
    };
    for (const auto& c : cases) {
        pdclink* link = nullptr;
        EXPECT_EQ(pdclink_open("/nonexistent/port", &c.options, &link), PDCLINK_BAD_ARGUMENT);
        const std::string why = pdclink_error(link);
        for (const auto& part : c.says) EXPECT_NE(why.find(part), std::string::npos) << why;
        EXPECT_EQ(why.find("/nonexistent"), std::string::npos) << "the port was tried: " << why;
        pdclink_close(link);
    }
}

TEST_F(PdclinkTest, ARefusalOrACancelIsSaidOnce) {
    ASSERT_EQ(Open(), LINK_RT_OK);
    pdclink_entry* entries = nullptr;
    size_t count = 0;
    EXPECT_EQ(pdclink_list(link_, "D:\\NOPE", &entries, &count), PDCLINK_NOT_FOUND);
    EXPECT_EQ(Error().find("refused: "), std::string::npos) << Error();
    EXPECT_NE(Error().find("the device refused"), std::string::npos) << Error();

    WritePdc("C/BIG.DAT", Bytes(200'000, 'b'));
    Reports reports;
    reports.stop_at_file = 0;
    pdclink_set_progress(link_, &Reports::Record, &reports);
    EXPECT_EQ(pdclink_get(link_, "C:\\BIG.DAT", Pc("BACKUP/BIG.DAT").c_str()), PDCLINK_CANCELLED);
    EXPECT_EQ(Error().find("cancelled: cancelled"), std::string::npos) << Error();
    EXPECT_NE(Error().find("cancelled"), std::string::npos) << Error();
}

}  // namespace
}  // namespace caddis_test
