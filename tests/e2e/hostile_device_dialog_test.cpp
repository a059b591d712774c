// The dialog behind a lying device: entry names that try to climb out of the PC folder are
// shown as they came, and an upload of one is refused before anything is asked or written.
#include <cstring>

#include "tests/e2e/e2e_fixture.h"
#include "tests/support/hostile_peer.h"

namespace caddis_test {
namespace {

namespace fs = std::filesystem;
using proto::Frame;
using proto::MessageType;

std::vector<std::uint8_t> Record(const std::string& name, const std::string& extension,
                                 std::uint8_t attribute) {
    std::vector<std::uint8_t> record(proto::kDirEntrySize, 0);
    std::memcpy(record.data(), name.data(), std::min<std::size_t>(name.size(), 8));
    std::memcpy(record.data() + 8, extension.data(), std::min<std::size_t>(extension.size(), 3));
    record[11] = attribute;
    return record;
}

// Answers LIST of a root with one directory DATA, of any other path with the lying files, and
// GET with NOT_FOUND.
void LyingLister(const Frame& request, HostilePeer& peer) {
    const auto respond = [&](auto message) {
        peer.Send(proto::MakeFrame(static_cast<std::uint8_t>(request.type | proto::kResponseBit),
                                   request.seq, message));
    };
    if (request.type == proto::RequestCode(MessageType::kGet)) {
        respond(proto::GetResponse{proto::Status::kNotFound, 0});
        return;
    }
    if (request.type != proto::RequestCode(MessageType::kList)) return;
    const auto path = proto::Parse<proto::PathRequest>(request);
    const bool root = path && path->path.size() == 3;
    std::vector<std::vector<std::uint8_t>> records;
    if (root) {
        records = {Record("DATA", "", 0x10)};
    } else {
        records = {Record("..\\PWNED", "TXT", 0x20), Record("../PWNED", "TXT", 0x20),
                   Record("GOOD", "DAT", 0x20)};
    }
    std::vector<std::uint8_t> listing;
    for (const auto& r : records) listing.insert(listing.end(), r.begin(), r.end());
    respond(proto::ListResponse{proto::Status::kOk, static_cast<std::uint32_t>(records.size())});
    for (const auto& frame : StreamFrames(proto::StreamTag(request.seq), listing)) peer.Send(frame);
}

class HostileDeviceDialog : public EndToEnd {
protected:
    void PreparePcDrive() override { fs::create_directories(Pc("BACKUP")); }
};

TEST_F(HostileDeviceDialog, NamesThatClimbOutAreRefusedBeforeAnyRequest) {
    const fs::path line = pc.Path().parent_path() / (pc.Path().filename().string() + ".line");
    HostilePeer peer(line);
    peer.SetHandler(LyingLister);
    peer.Start();
    ASSERT_NO_FATAL_FAILURE(OpenThirdComItemOn(line));
    ListPdcDirectory("C:\\DATA");
    ASSERT_EQ(ListOf(IDC_PDC_FILES).size(), 3u);
    Select(IDC_PC_DIRS, "BACKUP");
    for (const char* name : {"..\\PWNED.TXT", "../PWNED.TXT"}) {
        messages.Clear();
        Select(IDC_PDC_FILES, name);
        Click(dlg, IDC_UPLOAD);
        EXPECT_EQ(messages.Texts(), (Items{"Upload file fail. (Invalid Path)"})) << name;
        Select(IDC_PDC_FILES, name);  // deselect again
    }
    EXPECT_EQ(peer.Received(MessageType::kGet), 0) << "nothing was asked for";
    EXPECT_TRUE(fs::is_empty(Pc("BACKUP")));
    for (const auto& entry : fs::directory_iterator(pc.Path().parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("PWNED"), std::string::npos);
    Click(dlg, IDC_CLOSE_PORT);  // while the device is still there
}

}  // namespace
}  // namespace caddis_test
