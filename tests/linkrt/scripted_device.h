// A device peer for the library's unit tests: speaks the protocol over the far end of an
// in-memory pair, serves files from memory, records every request, and can damage, drop,
// duplicate or reorder stream frames or fall silent on command.
#pragma once

#include "frame.h"
#include "memory_transport.h"
#include "messages.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace caddis_test {

// Chances per stream frame (for incoming corruption: per chunk the device reads). The
// generators restart from seed at each HELLO, so a run can be replayed.
struct StreamFaults {
    std::uint32_t seed = 1;
    double drop = 0, corrupt = 0, duplicate = 0, reorder = 0;
};

class ScriptedDevice {
public:
    using Bytes = std::vector<std::uint8_t>;

    explicit ScriptedDevice(std::unique_ptr<caddis_test::MemoryTransport> end);
    ~ScriptedDevice();

    // Set up under mutex: the device runs from construction on.
    std::map<std::string, Bytes> files;  // "C:\DATA\TEST.DAT" -> contents
    std::set<std::string> directories;   // "C:\DATA"
    std::set<char> unformatted;          // 'C', 'D'
    proto::HelloResponse hello;
    proto::Status firmware_status = proto::Status::kOk;
    StreamFaults outgoing, incoming;                  // faults on the stream frames each way
    std::atomic<int> silent_after_stream_frames{-1};  // goes quiet after this many
    std::atomic<bool> answer{true};                   // false: ignores everything
    std::int64_t size_lie = 0;                        // added to the size GET_R announces
    // FORMAT, and a GET between its answer and its data, take this long, with BUSY every 50 ms.
    std::atomic<int> busy_ms{0};

    // What it received.
    std::vector<proto::Frame> Requests();  // requests only, in order, repeats included
    std::vector<std::uint8_t> ack_tags;    // the tag of every ACK, in order
    std::vector<proto::DateTime> times_set;
    void Stop();
    std::mutex mutex;  // guards the members above while it runs

private:
    void Run();
    void Handle(const proto::Frame& f);
    void Reply(const proto::Frame& request, const std::vector<std::uint8_t>& payload);
    void SendStreamFrame(const proto::Frame& f);
    void Send(const proto::Frame& f);
    bool Chance(double p);
    void WorkSlowly(std::uint32_t request);
    void StartSending(std::uint8_t tag, Bytes data);
    proto::Status Check(const std::string& path, bool must_exist_dir);
    Bytes Listing(const std::string& dir);

    std::unique_ptr<caddis_test::MemoryTransport> end_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<proto::Frame> requests_;
    std::uint32_t last_id_ = 0;
    proto::Frame last_response_;
    std::mt19937* rng_ = nullptr;
    std::mt19937 out_rng_, in_rng_;
    std::optional<proto::Frame> held_;  // a frame held back to be sent after the next
    int stream_frames_ = 0;
    bool silent_ = false;

    // The stream it sends (GET, LIST) or receives (PUT).
    struct Sending;
    struct Receiving;
    std::unique_ptr<Sending> sending_;
    std::unique_ptr<Receiving> receiving_;
};

}  // namespace caddis_test
