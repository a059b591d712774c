// caddis-cli against a device that lies in its listings and its identity (hostile_peer.h on a
// pseudo-terminal): names that would lead out of PC-DIR or steer the terminal, trees too deep,
// too long or too wide. Nothing is made outside PC-DIR, nothing at all from a walk that failed,
// the exit code is the device's fault (6), and what reaches the terminal is shown, not obeyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link_rt/link_rt.h"
#include "protocol/dir_entry.h"
#include "tests/cli/cli_process.h"
#include "tests/support/hostile_peer.h"
#include "tests/support/temp_root.h"

namespace caddis_test {
namespace {

namespace fs = std::filesystem;
using proto::MessageType;
using Bytes = HostilePeer::Bytes;

// One entry as the device sends it: name and extension fields exactly as given.
struct Entry {
    std::string name;
    std::string extension;
    bool directory = false;
};

Entry Dir(std::string name) { return {std::move(name), "", true}; }
Entry File(std::string name, std::string extension = "DAT") {
    return {std::move(name), std::move(extension), false};
}

// Drive C: as the device tells it: the entries of each directory the host asks for, or nothing
// for a directory it says is not there.
using Tree = std::function<std::optional<std::vector<Entry>>(const std::string& dir)>;

Tree Fixed(std::map<std::string, std::vector<Entry>> dirs) {
    return [dirs = std::move(dirs)](const std::string& dir) -> std::optional<std::vector<Entry>> {
        const auto found = dirs.find(dir);
        if (found == dirs.end()) return std::nullopt;
        return found->second;
    };
}

// C:\DATA holds a good folder with a file, a good file, and then the lie.
Tree DataWith(const Entry& lie) {
    return Fixed({{"C:\\", {Dir("DATA")}},
                  {"C:\\DATA", {Dir("GOOD"), File("A"), lie}},
                  {"C:\\DATA\\GOOD", {File("B")}}});
}

class LyingDevice : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Pc());
        peer_ = std::make_unique<HostilePeer>(Line());
    }

    // PC-DIR two levels down, so that a name that climbs out lands where the test looks.
    fs::path Pc() const { return temp_.Path() / "a" / "b" / "pc"; }
    fs::path Line() const { return temp_.Path() / "line"; }

    void Serve(Tree tree) {
        peer_->SetHandler([tree = std::move(tree)](const proto::Frame& request, HostilePeer& peer) {
            if (request.type != proto::RequestCode(MessageType::kList)) return;
            const auto asked = proto::Parse<proto::PathRequest>(request);
            const auto entries = asked ? tree(asked->path) : std::nullopt;
            const auto reply = proto::ResponseCode(MessageType::kList);
            if (!entries) {
                peer.Send(proto::MakeFrame(reply, request.seq,
                                           proto::ListResponse{proto::Status::kNotFound, 0}));
                return;
            }
            Bytes records;
            for (const auto& e : *entries) {
                const auto record = proto::EncodeDirEntry(
                    {e.name,
                     e.extension,
                     static_cast<std::uint8_t>(e.directory ? LINK_RT_ATTRIBUTE_DIRECTORY
                                                           : LINK_RT_ATTRIBUTE_FILE),
                     e.directory ? 0u : 5u,
                     {2026, 1, 2, 3, 4, 5}});
                records.insert(records.end(), record.begin(), record.end());
            }
            peer.Send(
                proto::MakeFrame(reply, request.seq,
                                 proto::ListResponse{proto::Status::kOk,
                                                     static_cast<std::uint32_t>(entries->size())}));
            for (const auto& frame : StreamFrames(proto::StreamTag(request.seq), records))
                peer.Send(frame);
        });
        peer_->Start();
    }

    CliResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--timeout-ms", "1000", "--port", Line().string()});
        return RunCli(args);
    }

    // Nothing in the temporary folder but the line and the (empty) way down to PC-DIR, and
    // nothing at the root of the file system that an absolute name would have made.
    void ExpectNothingMade() {
        const std::vector<fs::path> expected = {Line(), temp_.Path() / "a",
                                                temp_.Path() / "a" / "b", Pc()};
        for (const auto& entry : fs::recursive_directory_iterator(temp_.Path()))
            EXPECT_TRUE(std::count(expected.begin(), expected.end(), entry.path()))
                << "made: " << entry.path();
        EXPECT_FALSE(fs::exists("/ABS"));
    }

    TempRoot temp_;
    std::unique_ptr<HostilePeer> peer_;
};

// A raw control byte in what a person reads: the device steering the terminal.
bool HasControlBytes(const std::string& text) {
    for (const char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == '\x7f') return true;
    return false;
}

struct Lie {
    const char* what;
    Entry entry;
    const char* shown;  // how the error names it
};

class NamesThatLie : public LyingDevice, public ::testing::WithParamInterface<Lie> {};

TEST_P(NamesThatLie, GetRecursiveAndSyncMakeNothingAndBlameTheDevice) {
    ASSERT_FALSE(fs::exists("/ABS")) << "left by something else: the test cannot tell";
    Serve(DataWith(GetParam().entry));
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"get", "-r", "C:\\DATA", Pc().string()},
          std::vector<std::string>{"get", "C:\\DATA\\*", Pc().string()},
          std::vector<std::string>{"sync", "C:\\DATA", (Pc() / "mirror").string()}}) {
        SCOPED_TRACE(command[0] + " " + command[1]);
        const CliResult r = Cli(command);
        EXPECT_EQ(r.exit, 6) << r.err;
        EXPECT_NE(r.err.find(std::string("C:\\DATA\\") + GetParam().shown +
                             ": the device lists a name that is not an 8.3 name"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(HasControlBytes(r.err)) << r.err;
        ExpectNothingMade();
    }
    const CliResult r = Cli({"--json", "get", "-r", "C:\\DATA", Pc().string()});
    EXPECT_EQ(r.exit, 6);
    EXPECT_EQ(JsonPick(r.err, "[e['status'] for e in d['errors']]"), "[2009]");
    ExpectNothingMade();
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, NamesThatLie,
    ::testing::Values(Lie{"climbs_out", Dir("../../EV"), "../../EV"},
                      Lie{"absolute", Dir("/ABS"), "/ABS"}, Lie{"parent", Dir(".."), ".."},
                      Lie{"file_climbs_out", File("../PWN"), "../PWN.DAT"},
                      Lie{"control_characters", Dir("\x1b]0;PW\x07"), "\\x1b]0;PW\\x07"},
                      Lie{"cursor_up", File("\x1b[1A\r", "\x7f"), "\\x1b[1A\\x0d.\\x7f"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(LyingDevice, TreesTooDeepTooLongOrTooWideAreTheDevicesFault) {
    struct Case {
        const char* what;
        Tree tree;
        const char* says;
    } cases[] = {
        // Every folder holds another.
        {"too deep",
         [](const std::string&) {
             return std::vector<Entry>{Dir("D"), File("A")};
         },
         "more than 32 deep"},
        // Names of eight: the ninth level is past what a PDC path can hold.
        {"too long", [](const std::string&) { return std::vector<Entry>{Dir("ABCDEFGH")}; },
         "longer than a PDC path can be"},
        // 40000 files and two folders of 20000 each.
        {"too wide",
         [](const std::string& dir) {
             std::vector<Entry> entries;
             const bool top = dir == "C:\\DATA";
             for (int i = 0; i < (top ? 40000 : 20000); ++i)
                 entries.push_back(File("F" + std::to_string(i)));
             if (top) entries.insert(entries.begin(), {Dir("W1"), Dir("W2")});
             return entries;
         },
         "more than 65536 entries"},
    };
    std::atomic<std::size_t> which = 0;  // read on the device's thread
    Serve([&which, &cases](const std::string& dir) -> std::optional<std::vector<Entry>> {
        if (dir == "C:\\") return std::vector<Entry>{Dir("DATA")};
        return cases[which].tree(dir);
    });
    for (; which < std::size(cases); ++which) {
        SCOPED_TRACE(cases[which].what);
        for (const auto& command :
             {std::vector<std::string>{"get", "-r", "C:\\DATA", Pc().string()},
              std::vector<std::string>{"sync", "C:\\DATA", (Pc() / "mirror").string()}}) {
            const CliResult r = Cli(command);
            EXPECT_EQ(r.exit, 6) << r.err;
            EXPECT_NE(r.err.find(cases[which].says), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("(a device fault)"), std::string::npos) << r.err;
            ExpectNothingMade();
        }
    }
    peer_.reset();  // its handler reads which and cases
}

TEST_F(LyingDevice, LsShowsEveryNameAndNoControlByteReachesTheTerminal) {
    Serve(Fixed({{"C:\\DATA",
                  {Dir("\x1b[2J"), File("A\rFORGED", "\x07"), File("\xff", ""),
                   File("caf\xc3\xa9", "TXT"), File("SCAN1")}}}));
    CliResult r = Cli({"ls", "C:\\DATA"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "\\x1b[2J\nA\\x0dFORGED.\\x07\n\\xff\ncaf\xc3\xa9.TXT\nSCAN1.DAT\n");

    r = Cli({"ls", "-l", "C:\\DATA\\*"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_FALSE(HasControlBytes(r.out)) << r.out;
    EXPECT_NE(r.out.find("<DIR>  2026-01-02 03:04:05  \\x1b[2J\n"), std::string::npos) << r.out;

    // --json keeps the names exactly, escaped as JSON escapes.
    r = Cli({"--json", "ls", "C:\\DATA"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_FALSE(HasControlBytes(r.out)) << r.out;
    EXPECT_EQ(JsonPick(r.out, "[ord(c) for c in d['entries'][0]['name']]"), "[27, 91, 50, 74]");
    EXPECT_EQ(JsonPick(r.out, "d['entries'][3]['name'] == 'caf\\u00e9.TXT'"), "true");
}

TEST_F(LyingDevice, AnIdentityThatWouldSteerTheTerminalIsShownNotObeyed) {
    proto::HelloResponse hello;
    hello.model = "M\x1b]0;owned\x07";
    hello.serial_number = "S\x1b[2J\r";
    hello.firmware_version = "1.0\n== forged ==";
    peer_->SetHello(hello);
    Serve(Fixed({}));
    const CliResult r = Cli({"version"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find("M\\x1b]0;owned\\x07 firmware 1.0\\x0a== forged ==, serial "
                         "S\\x1b[2J\\x0d\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(HasControlBytes(r.out)) << r.out;
}

}  // namespace
}  // namespace caddis_test
