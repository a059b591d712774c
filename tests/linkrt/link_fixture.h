// A library session wired to the emulator's PDC over an in-memory pair, the device's end behind
// a FaultyTransport, with temporary folders as the PC's "C:\" and the device's drives.
#pragma once

#include "link_rt/link_rt.h"
#include "linkrt/session.h"
#include "tests/support/emulated_pdc.h"
#include "tests/support/faulty_transport.h"
#include "tests/support/hostile_peer.h"
#include "tests/support/memory_transport.h"
#include "tests/support/random_text.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace caddis_test {

// A lying peer's end of an in-memory pair.
class MemoryPeerLine : public PeerLine {
public:
    explicit MemoryPeerLine(std::unique_ptr<MemoryTransport> end) : end_(std::move(end)) {}
    std::size_t Read(std::span<std::uint8_t> into, std::chrono::milliseconds wait,
                     bool writing) override {
        // Writing never waits here, so there is nothing to wait for but input.
        const auto got = end_->Read(into, Clock::now() + (writing ? Clock::duration{} : wait));
        return got.status == linkrt::Transport::Status::kData ? got.count : 0;
    }
    std::size_t Write(std::span<const std::uint8_t> bytes) override {
        return end_->Write(bytes, Clock::now()) ? bytes.size() : 0;
    }

private:
    std::unique_ptr<MemoryTransport> end_;
};

class LinkTest : public ::testing::Test {
protected:
    using Bytes = std::vector<std::uint8_t>;

    // The device most tests talk to.
    static EmulatedPdc::Setup Pdc7() {
        EmulatedPdc::Setup setup;
        setup.identity.model = "PDC-7";
        setup.identity.serial_number = "SN-0042";
        setup.identity.firmware_version = "1.07";
        return setup;
    }

    void SetUp() override {
        std::filesystem::create_directories(pc_.Path() / "BACKUP");
        setenv("CADDIS_DRIVE_C", pc_.Path().c_str(), 1);
        setenv("LINK_RT_TIMEOUT_MS", "2000", 1);
        setenv("LINK_RT_COM3", "/dev/caddis-test-com3", 1);
        NewDevice();
        linkrt::TheSession().SetOpener([this](const linkrt::PortRequest& request) {
            opened_.push_back(request);
            return std::unique_ptr<linkrt::Transport>(std::move(host_));
        });
    }

    void TearDown() override {
        TX_ClosePort();
        linkrt::TheSession().SetOpener(nullptr);
        device_.reset();
        liar_.reset();
        for (const char* name : {"CADDIS_DRIVE_C", "LINK_RT_TIMEOUT_MS", "LINK_RT_COM3",
                                 "LINK_RT_USB", "LINK_RT_DEBUG"})
            unsetenv(name);
    }

    // A fresh device on a fresh pair for the next open, serving the same drives.
    void NewDevice(EmulatedPdc::Setup setup = Pdc7()) {
        device_.reset();
        auto [host, end] = MemoryTransport::Pair();
        auto line = std::make_unique<FaultyTransport>(std::move(end));
        line_ = line.get();
        host_ = std::move(host);
        device_ = std::make_unique<EmulatedPdc>(std::move(line), pdc_.Path(), std::move(setup));
    }

    // A lying peer with this handler (and this handshake, when given) in place of the device
    // for the next open.
    void NewLiar(HostilePeer::Handler handler,
                 std::optional<proto::HelloResponse> hello = std::nullopt) {
        device_.reset();
        line_ = nullptr;
        auto [host, end] = MemoryTransport::Pair();
        host_ = std::move(host);
        liar_ = std::make_unique<HostilePeer>(std::make_unique<MemoryPeerLine>(std::move(end)));
        liar_->SetHandler(std::move(handler));
        if (hello) liar_->SetHello(std::move(*hello));
        liar_->Start();
    }

    int Open() { return TX_OpenPort(0, 3, 13, 8, 0, 1); }

    // The line between the library and the device: its faults and what the device received.
    FaultyTransport& Line() { return *line_; }
    std::vector<proto::Frame> Requests() { return line_->Requests(); }
    std::size_t RequestCount() { return Requests().size(); }
    // The device's requests of one type, in order.
    std::vector<proto::Frame> RequestsOf(proto::MessageType type) {
        std::vector<proto::Frame> of;
        for (auto& f : Requests())
            if (f.type == proto::RequestCode(type)) of.push_back(std::move(f));
        return of;
    }
    // The tags of the acknowledgements the device received, in order.
    std::vector<std::uint8_t> AckTags() {
        std::vector<std::uint8_t> tags;
        for (const auto& f : line_->Received())
            if (f.type == proto::RequestCode(proto::MessageType::kAck)) tags.push_back(f.tag);
        return tags;
    }

    // The device's requests once it has seen at least count of them (or after a second).
    std::vector<proto::Frame> WaitForRequests(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        auto requests = Requests();
        while (requests.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            requests = Requests();
        }
        return requests;
    }

    // Files by relative host path: "BACKUP/A.DAT" on the PC, "C/DATA/TEST.DAT" on the device.
    Bytes ReadPc(const std::string& name) { return ReadBytes(pc_.Path() / name); }
    void WritePc(const std::string& name, const Bytes& data) {
        WriteBytes(pc_.Path() / name, data);
    }
    Bytes ReadPdc(const std::string& name) { return ReadBytes(pdc_.Path() / name); }
    void WritePdc(const std::string& name, const Bytes& data) {
        WriteBytes(pdc_.Path() / name, data);
    }
    // Files in a PC folder, temporaries included.
    std::vector<std::string> PcFolder(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(pc_.Path() / folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempRoot pc_;
    TempRoot pdc_;
    std::unique_ptr<MemoryTransport> host_;
    std::unique_ptr<EmulatedPdc> device_;
    FaultyTransport* line_ = nullptr;  // the device's
    std::unique_ptr<HostilePeer> liar_;
    std::vector<linkrt::PortRequest> opened_;

private:
    static Bytes ReadBytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteBytes(const std::filesystem::path& path, const Bytes& data) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
    }
};

}  // namespace caddis_test
