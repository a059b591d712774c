// The device's side against whatever a host may send (input: fuzz_input.h): the emulator's
// server on fresh drives (fuzz_drive.h) takes the bytes in pieces, some followed by a quiet
// line, with its timers and streams moved on after each; then the line falls silent for longer
// than a stream may stand still. Every request type reaches its handler, with the streams the
// host sends (PUT, plain or compressed) and the acknowledgements and aborts of the streams the
// device sends (LIST, GET, GET_FILES). Nothing may crash, and no file may appear outside the
// drives.
#include <chrono>
#include <filesystem>
#include <fstream>

#include "pdc/date_time.h"
#include "pdc/device.h"
#include "pdc/server.h"
#include "tests/support/fuzz_drive.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
namespace drive = caddis_test::fuzz_drive;
using Clock = pdc::Server::SteadyClock;

// The device's root, laid out afresh for every input: its drives and nothing else.
const fs::path& FreshRoot() {
    static const caddis_test::TempRoot root;
    static const auto modified =
        fs::file_time_type::clock::from_sys(*pdc::FromDateTime(drive::kModified));
    for (const char* letter : {"C", "D"}) fs::remove_all(root.Path() / letter);
    for (const auto& file : drive::Files()) {
        const auto path = root.Path() / file.host_path;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << file.content;
        fs::last_write_time(path, modified);
    }
    return root.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = caddis_test::FuzzInput::From(data, size);
    if (!input) return 0;
    const fs::path& root = FreshRoot();
    pdc::Device device(root, pdc::Identity{});
    pdc::Server server(device);
    Clock::time_point now{};
    const auto tick = [&] {
        server.Tick(now, 0);
        server.TakeStaleOutput();
        server.TakeOutput();
    };
    const auto line = input->line;
    for (std::size_t at = 0; at < line.size(); at += input->piece) {
        server.Receive(line.subspan(at, std::min(input->piece, line.size() - at)), now);
        tick();
        if (input->QuietAfter(line[at])) {
            now += std::chrono::milliseconds(proto::kAnyRateFrameGapLimit);
            server.LineQuiet(now);
            tick();
        }
        now += std::chrono::milliseconds(3);
    }
    // The host falls silent: the device's timers run out and its streams are dropped.
    for (int i = 0; i < 4; ++i) {
        now += pdc::Server::kStreamIdle;
        server.LineQuiet(now);
        tick();
    }
    // Only the drives are there.
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path().filename() != "C" && entry.path().filename() != "D") std::abort();
    return 0;
}
