// caddis-cli.exe's own ways, under Wine: PC operands' wildcards expanded by the program, PC
// paths with either separator, and the port names of Windows.
#include "tests/cli/cli_fixture.h"
#include "tests/support/random_text.h"

namespace caddis_test {
namespace {

TEST_F(CliTest, PutExpandsAWildcardWithoutRegardToCase) {
    const std::string scan = RandomText(70'000, 3);
    WriteText(Pc() / "out" / "SCAN.DAT", scan);
    WriteText(Pc() / "out" / "day.dat", "lower case\n");
    WriteText(Pc() / "out" / "NOTES.TXT", "not matched\n");
    fs::create_directories(Pc() / "out" / "OLD.DAT");  // a folder: never a file to send
    CliResult r = Cli({"--json", "put", CliPath(Pc() / "out") + "\\*.DAT", "D:\\"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Names(D()), (std::vector<std::string>{"DAY.DAT", "SCAN.DAT"}));
    EXPECT_EQ(ReadText(D() / "SCAN.DAT"), scan);
    EXPECT_EQ(JsonPick(r.out, "[s['from'].split('\\\\')[-1] for s in d['sent']]"),
              R"(["SCAN.DAT", "day.dat"])");

    // Forward slashes name the same folder; a wildcard that matches nothing is told.
    r = Cli({"put", "Z:" + (Pc() / "out").string() + "/*.txt", CliPath(Pc() / "out") + "\\*.XYZ",
             "C:\\"});
    EXPECT_EQ(r.exit, 7) << r.err;
    EXPECT_EQ(ReadText(C() / "NOTES.TXT"), "not matched\n");
    EXPECT_NE(r.err.find("*.XYZ: no file matches"), std::string::npos) << r.err;
}

TEST_F(CliTest, PortsAsWindowsNamesThem) {
    ASSERT_EQ(Port(), "COM1");
    for (const char* port : {"com1", "\\\\.\\com1", "\\\\.\\COM1"}) {
        const CliResult r = RunCli({"--port", port, "serial"});
        EXPECT_EQ(r.exit, 0) << port << ": " << r.err;
        EXPECT_EQ(r.out, "SN-42\n") << port;
    }
    const struct {
        const char* port;
        int exit_code;
        const char* says;
    } cases[] = {
        {"/dev/ttyUSB0", 2, "'/dev/ttyUSB0' is a Linux device path: on Windows a port is COM1"},
        {"COM100", 2, "'COM100' is not COM1 to COM99"},
        {"COM0", 2, "'COM0' is not"},
        {"COM05", 2, "'COM05' is not"},
        {"COM9", 3, "COM9"},  // a port that leads nowhere
    };
    for (const auto& c : cases) {
        const CliResult r = RunCli({"--port", c.port, "info"});
        EXPECT_EQ(r.exit, c.exit_code) << c.port << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace caddis_test
