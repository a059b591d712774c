// The device's end of a line that misbehaves on purpose. It wraps the transport a test device
// serves, decodes what passes each way into frames, and drops, corrupts, duplicates, delays,
// silences or rewrites the frames its faults pick: by type and by count, or by a chance drawn
// from a seeded generator, so a run replays frame for frame. It also keeps every frame that reached
// the device, for tests that check what the library sent.
#pragma once

#include "linkrt/transport.h"
#include "protocol/frame.h"
#include "protocol/messages.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace caddis_test {

enum class Toward { kDevice, kHost };

struct FrameFault {
    enum class Kind {
        kDrop,
        kCorrupt,    // one byte flipped: the receiver's checks throw the frame away
        kDuplicate,  // sent twice
        kDelay,      // held back, so later frames overtake it
        kSilence,    // the picked frame and everything after it in that direction are lost
        kRewrite,    // goes on as `rewrite` makes it: a device that lies in its answers
    };
    Kind kind = Kind::kDrop;
    Toward toward = Toward::kHost;
    // Which frames it picks: of these types (any when empty; a type stands for its requests
    // and its responses alike), after the first `skip` of them, at most `count` (no limit when
    // negative), each with this chance.
    std::vector<proto::MessageType> types{};
    int skip = 0;
    int count = -1;
    double chance = 1;
    std::uint32_t seed = 1;
    // kDelay: a held frame goes on once this many later frames have passed it or once `hold`
    // has passed, whichever comes first (0: not this way).
    int overtaken_by = 0;
    std::chrono::milliseconds hold{0};
    // kDelay toward the host: while such a frame is held, BUSY for the last request goes to
    // the host this often, as a device slow to start its answer says it is at work (0: none).
    std::chrono::milliseconds busy_every{0};
    // kRewrite: changes the picked frame; it goes on with its CRCs made right again.
    std::function<void(proto::Frame& frame)> rewrite{};
};

// DATA and DATA_END: what the faults of a stream usually pick.
std::vector<proto::MessageType> StreamTypes();

class FaultyTransport : public linkrt::Transport {
public:
    explicit FaultyTransport(std::unique_ptr<linkrt::Transport> inner);
    ~FaultyTransport() override;

    // Faults may be added and cleared while the device runs; each counts the frames it sees
    // from the moment it is added. Clearing also ends a silence.
    void Add(FrameFault fault);
    void ClearFaults();

    // How many frames the faults have picked so far: none means they changed nothing.
    int Picked() const;

    // Every frame that reached the device undamaged, in order, repeats included.
    std::vector<proto::Frame> Received() const;
    // The requests among them (HELLO to BYE).
    std::vector<proto::Frame> Requests() const;

    ExchangeResult Exchange(std::span<const std::uint8_t> out, std::span<std::uint8_t> into,
                            linkrt::Clock::time_point deadline) override;
    ReadResult Read(std::span<std::uint8_t> into, linkrt::Clock::time_point deadline) override;
    bool Write(std::span<const std::uint8_t> bytes, linkrt::Clock::time_point deadline) override;
    void DiscardInput() override;
    void Close() override;

private:
    struct Rule {
        FrameFault fault;
        std::mt19937 random;
        int seen = 0;    // frames of its types so far
        int picked = 0;  // of which it picked this many
    };
    // A frame on its way, as bytes; damaged ones cannot reach the device as frames.
    struct Outgoing {
        proto::Frame frame;
        std::vector<std::uint8_t> bytes;
        bool damaged = false;
    };
    struct Held {
        Outgoing frame;
        std::uint64_t passed_at;  // the direction's count of frames passed when it was held
        linkrt::Clock::time_point until;
        int overtaken_by;
        std::chrono::milliseconds busy_every;  // toward the host only
    };
    static bool SaysBusy(const Held& held) { return held.busy_every.count() > 0; }
    struct Direction {
        // Coded frames are taken too (a link that agreed on them sends them) and go on plain,
        // which such a link takes as well.
        Direction() { decoder.TakeCoded(true); }
        proto::FrameDecoder decoder;
        std::vector<Held> held;
        std::uint64_t passed = 0;
        bool silent = false;
        std::vector<std::uint8_t> out;  // bytes ready to go on
    };

    bool Picks(Rule& rule, const proto::Frame& frame);
    void Pass(Toward toward, const proto::Frame& frame);
    void Emit(Toward toward, Outgoing frame);
    void ReleaseDue(linkrt::Clock::time_point now);
    // Sends what is ready toward the host.
    bool FlushToHost(linkrt::Clock::time_point deadline);
    linkrt::Clock::time_point NextEvent(linkrt::Clock::time_point deadline) const;
    Direction& Of(Toward toward) { return toward == Toward::kDevice ? to_device_ : to_host_; }

    std::unique_ptr<linkrt::Transport> inner_;
    mutable std::mutex mutex_;
    std::vector<Rule> rules_;
    Direction to_device_, to_host_;
    std::vector<proto::Frame> received_;
    std::vector<std::uint8_t> read_buffer_;  // the device's thread's alone
    std::uint32_t last_request_ = 0;
    linkrt::Clock::time_point next_busy_{};
};

}  // namespace caddis_test
