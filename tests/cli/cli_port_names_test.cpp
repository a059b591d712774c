// caddis-cli's port names on Linux: a device path that is not there, names that are no port, what
// is refused before a port is opened, and COMn and usb through the library's settings.
#include <cstdlib>

#include "tests/cli/cli_fixture.h"

namespace caddis_test {
namespace {

TEST(CliPorts, APortThatIsNotThereOrNotAPortName) {
    TempRoot dir;
    CliResult r = RunCli({"--port", (dir.Path() / "no-such-line").string(), "info"});
    EXPECT_EQ(r.exit, 3) << r.err;
    EXPECT_EQ(Occurrences(r.err, "no-such-line"), 1u) << r.err;
    EXPECT_EQ(Occurrences(r.err, "open"), 1u) << r.err;
    EXPECT_EQ(Occurrences(r.err, "\n"), 1u) << r.err;

    r = RunCli({"--json", "--port", (dir.Path() / "no-such-line").string(), "info"});
    EXPECT_EQ(r.exit, 3);
    EXPECT_EQ(JsonPick(r.err, "d['errors'][0]['status']"), "2002");
    EXPECT_EQ(r.out, "");

    for (const char* bad : {"COM0", "COM10", "LPT1", "ttyUSB0"}) {
        r = RunCli({"--port", bad, "info"});
        EXPECT_EQ(r.exit, 2) << bad;
        EXPECT_NE(r.err.find(bad), std::string::npos) << r.err;
    }
    r = RunCli({"info"});
    EXPECT_EQ(r.exit, 2);
    EXPECT_NE(r.err.find("--port"), std::string::npos) << r.err;
}

// Whatever can be refused without the device is refused before the port is opened: the port
// here does not exist, which would end the run with 3 had it been tried.
TEST(CliPorts, ArgumentsThatNeedNoDeviceAreRefusedFirst) {
    TempRoot dir;
    const std::string missing_port = (dir.Path() / "no-such-line").string();
    const std::string pc = dir.Path().string();
    WriteText(dir.Path() / "A.DAT", "a\n");
    const struct {
        std::vector<std::string> args;
        int exit_code;
        std::vector<std::string> says;
    } cases[] = {
        {{"ls", "X:\\"}, 2, {"X:\\", "drives C: and D: only"}},
        {{"get", "e:\\data\\*.dat", pc}, 2, {"e:\\data\\*.dat", "drives C: and D: only"}},
        {{"put", (dir.Path() / "A.DAT").string(), "C:\\TOOLONGNAME"},
         2,
         {"TOOLONGNAME is not an 8.3 name"}},
        {{"rm", "C:\\BAD NAME.DAT"}, 2, {"BAD NAME.DAT is not an 8.3 name"}},
        {{"exists", "C:\\*.DAT"}, 2, {"*.DAT is not an 8.3 name"}},
        {{"sync", "C:/DATA", pc}, 2, {"separates names with \\"}},
        {{"ls", "C:\\*\\A.DAT"}, 2, {"* is not an 8.3 name"}},
        {{"date", "--set", "2026-02-31T00:00:00"}, 2, {"2026-02-31T00:00:00"}},
        {{"date", "--set", "2023-02-29T00:00:00"}, 2, {"2023-02-29T00:00:00"}},
        {{"date", "--set", "2026-04-31T12:00:00"}, 2, {"2026-04-31T12:00:00"}},
        {{"date", "--set", "2026-13-01T12:00:00"}, 2, {"2026-13-01T12:00:00"}},
        {{"--baud", "12345", "info"}, 2, {"baud 12345", "115200", "921600"}},
        {{"get", "C:\\A.DAT", (dir.Path() / "nofolder").string()}, 7, {"nofolder"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--port", missing_port};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exit, c.exit_code) << c.args.back() << ": " << r.err;
        for (const auto& part : c.says) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("no-such-line"), std::string::npos) << "the port was tried: " << r.err;
    }
    // 2024-02-29 is a date: it gets as far as the port.
    const CliResult r = RunCli({"--port", missing_port, "date", "--set", "2024-02-29T00:00:00"});
    EXPECT_EQ(r.exit, 3) << r.err;
}

// "usb" with no cradle: the run says that none was found, and how to name its port.
TEST(CliPorts, UsbWithoutACradleSaysHowToNameItsPort) {
    // A USB serial port on this machine would be found and tried instead.
    std::error_code error;
    for (const auto& tty : fs::directory_iterator("/sys/class/tty", error)) {
        const auto device = fs::canonical(tty.path() / "device", error);
        if (!error && device.string().find("/usb") != std::string::npos)
            GTEST_SKIP() << "this machine has a USB serial port: " << tty.path();
    }
    ::unsetenv("LINK_RT_USB");
    const CliResult r = RunCli({"--port", "usb", "info"});
    EXPECT_EQ(r.exit, 3) << r.err;
    EXPECT_NE(r.err.find("no USB serial port was found"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("LINK_RT_USB"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("/dev/ttyACM0"), std::string::npos) << r.err;
}

TEST(CliPorts, ComAndUsbGoThroughTheSettingsAsTheLibraryMapsThem) {
    PdcsimProcess sim;
    ASSERT_TRUE(sim.Start({"--serial-number", "SN-CRADLED", "--cradle", "--cradle-name", "Cradle X",
                           "--cradle-version", "23"}));
    const struct {
        const char* port;
        const char* setting;
    } cases[] = {{"com3", "LINK_RT_COM3"}, {"USB", "LINK_RT_USB"}, {"usb", "LINK_RT_USB"}};
    for (const auto& c : cases) {
        ::setenv(c.setting, sim.Link().c_str(), 1);
        const CliResult r = RunCli({"--json", "--port", c.port, "info"});
        ::unsetenv(c.setting);
        EXPECT_EQ(r.exit, 0) << c.port << r.err;
        EXPECT_EQ(JsonPick(r.out, "[d['serial_number'], d['cradle']]"),
                  R"(["SN-CRADLED", {"name": "Cradle X", "version": 23}])")
            << c.port;
    }
}

}  // namespace
}  // namespace caddis_test
