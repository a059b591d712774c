// A device that speaks our protocol but lies, on a pseudo-terminal or on any line a test gives
// it (an in-memory pair's end). It answers HELLO honestly (or with the HelloResponse given) and
// hands every other frame from the host to the test's handler; a flood source, when set, is
// asked for more bytes whenever what it gave has gone out, so a flood never outruns the host by
// more than a small queue.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "protocol/frame.h"
#include "protocol/messages.h"

namespace caddis_test {

// The peer's end of its line.
class PeerLine {
public:
    virtual ~PeerLine() = default;
    // Waits at most wait for bytes (and, when writing, for room to write) and reads what came:
    // the count, 0 for nothing.
    virtual std::size_t Read(std::span<std::uint8_t> into, std::chrono::milliseconds wait,
                             bool writing) = 0;
    // Writes what the line takes now: the count.
    virtual std::size_t Write(std::span<const std::uint8_t> bytes) = 0;
};

class HostilePeer {
public:
    using Bytes = std::vector<std::uint8_t>;
    // Called on the peer's thread for each frame from the host but HELLO.
    using Handler = std::function<void(const proto::Frame& frame, HostilePeer& peer)>;
    // Gives the next bytes of a flood, or nothing when the flood is over.
    using Flood = std::function<Bytes()>;

    // Creates a pseudo-terminal and publishes its device as the symlink link.
    explicit HostilePeer(const std::filesystem::path& link);
    explicit HostilePeer(std::unique_ptr<PeerLine> line);
    ~HostilePeer();
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    void SetHello(proto::HelloResponse hello);
    void SetHandler(Handler handler);
    // Starts the thread that answers the host.
    void Start();

    // For handlers: queue a frame or raw bytes, start or stop a flood.
    void Send(const proto::Frame& frame);
    void SendRaw(std::span<const std::uint8_t> bytes);
    void SetFlood(Flood flood);

    // Frames of these types the host has sent so far.
    int Received(proto::MessageType type) const;
    std::uint64_t FloodedBytes() const { return flooded_; }

private:
    void Run();
    void OnFrame(const proto::Frame& frame);

    std::unique_ptr<PeerLine> line_;
    proto::HelloResponse hello_;
    Handler handler_;
    mutable std::mutex mutex_;
    Bytes out_;
    Flood flood_;
    std::vector<int> received_ = std::vector<int>(256, 0);
    std::atomic<std::uint64_t> flooded_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A stream of these bytes as the sender of tag sends it: frames of at most chunk data bytes,
// the last a DATA_END with the CRC-32 of all of them. No window: a lying device keeps none.
std::vector<proto::Frame> StreamFrames(std::uint8_t tag, std::span<const std::uint8_t> bytes,
                                       std::size_t chunk = proto::kMaxChunk);

}  // namespace caddis_test
