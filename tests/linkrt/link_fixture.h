// A library session wired to a scripted device over an in-memory pair, with a temporary
// folder as the PC's "C:\".
#pragma once

#include "link_rt.h"
#include "scripted_device.h"
#include "session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace caddis_test {

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc_root_ = std::filesystem::temp_directory_path() /
                   ("linkrt-test-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(pc_root_);
        std::filesystem::create_directories(pc_root_ / "BACKUP");
        setenv("CADDIS_DRIVE_C", pc_root_.c_str(), 1);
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
        std::filesystem::remove_all(pc_root_);
        for (const char* name : {"CADDIS_DRIVE_C", "LINK_RT_TIMEOUT_MS", "LINK_RT_COM3",
                                 "LINK_RT_USB", "LINK_RT_DEBUG"})
            unsetenv(name);
    }

    // A fresh device on a fresh pair for the next open.
    void NewDevice() {
        device_.reset();
        auto [host, device] = caddis_test::MemoryTransport::Pair();
        host_ = std::move(host);
        device_ = std::make_unique<ScriptedDevice>(std::move(device));
    }

    int Open() { return TX_OpenPort(0, 3, 13, 8, 0, 1); }

    std::size_t RequestCount() { return device_->Requests().size(); }

    // The device's requests once it has seen at least count of them (or after a second).
    std::vector<proto::Frame> WaitForRequests(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        auto requests = device_->Requests();
        while (requests.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            requests = device_->Requests();
        }
        return requests;
    }

    std::vector<std::uint8_t> ReadPc(const std::string& name) {
        std::ifstream in(pc_root_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void WritePc(const std::string& name, const std::vector<std::uint8_t>& data) {
        std::ofstream out(pc_root_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
    }
    // Files in a PC folder, temporaries included.
    std::vector<std::string> PcFolder(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(pc_root_ / folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path pc_root_;
    std::unique_ptr<caddis_test::MemoryTransport> host_;
    std::unique_ptr<ScriptedDevice> device_;
    std::vector<linkrt::PortRequest> opened_;
};

inline std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed = 7) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> data(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    return data;
}

}  // namespace caddis_test
