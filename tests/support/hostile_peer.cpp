/*
 * Plays the far end of a line for a host under test: it answers HELLO with a set response, hands
 * other frames to a handler, and can send frames, raw bytes or a flood. One thread, in Run, tops
 * up the output queue from the flood, reads and answers, then writes what the line takes. Send and
 * SendRaw only append to that queue under the mutex, so the handler and other threads may both
 * call them. The HELLO response and the handler are read without the lock, so set them before
 * Start.
 */
#include "tests/support/hostile_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "protocol/wire.h"

namespace caddis_test {

namespace {

constexpr std::size_t kQueueLimit = 64 * 1024;  // ask the flood for more below this

// A pseudo-terminal's master end, published as a symlink; its slave is held open so the host
// may close and reopen its end.
class PtyLine : public PeerLine {
public:
    explicit PtyLine(std::filesystem::path link) : link_(std::move(link)) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        const std::string device = ::ptsname(master_);
        slave_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Raw mode, or the terminal layer would echo bytes, translate line ends and act on control
        // characters.
        termios raw{};
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
        // A link left by an earlier run would make create_symlink fail.
        std::filesystem::remove(link_);
        std::filesystem::create_symlink(device, link_);
    }
    ~PtyLine() override {
        // The overload with an error code does not throw, as a destructor must not.
        std::error_code ec;
        std::filesystem::remove(link_, ec);
        ::close(slave_);
        ::close(master_);
    }

    // With writing set it also returns as soon as the line can take output, often with nothing to
    // read. A result of 0 covers that, a timeout and an error alike.
    std::size_t Read(std::span<std::uint8_t> into, std::chrono::milliseconds wait,
                     bool writing) override {
        pollfd p{master_, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return 0;
        const ssize_t got = ::read(master_, into.data(), into.size());
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    // May take only part of the bytes, or none when the terminal is full; the caller keeps the
    // rest.
    std::size_t Write(std::span<const std::uint8_t> bytes) override {
        const ssize_t put = ::write(master_, bytes.data(), bytes.size());
        return put > 0 ? static_cast<std::size_t>(put) : 0;
    }

private:
    std::filesystem::path link_;
    int master_ = -1;
    int slave_ = -1;
};

}  // namespace

HostilePeer::HostilePeer(const std::filesystem::path& link)
    : HostilePeer(std::make_unique<PtyLine>(link)) {}

HostilePeer::HostilePeer(std::unique_ptr<PeerLine> line) : line_(std::move(line)) {
    hello_.model = "LIAR";
    hello_.serial_number = "L1";
    hello_.firmware_version = "0.1";
}

// The join comes before the members go, since the thread uses them until its loop sees stop_. A
// peer that was never started has nothing to join.
HostilePeer::~HostilePeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void HostilePeer::SetHello(proto::HelloResponse hello) { hello_ = std::move(hello); }
void HostilePeer::SetHandler(Handler handler) { handler_ = std::move(handler); }
void HostilePeer::Start() {
    thread_ = std::thread([this] { Run(); });
}

void HostilePeer::Send(const proto::Frame& frame) {
    std::lock_guard lock(mutex_);
    proto::AppendFrame(frame, out_);
}

void HostilePeer::SendRaw(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void HostilePeer::SetFlood(Flood flood) {
    std::lock_guard lock(mutex_);
    flood_ = std::move(flood);
}

int HostilePeer::Received(proto::MessageType type) const {
    std::lock_guard lock(mutex_);
    return received_[static_cast<std::uint8_t>(type)];
}

void HostilePeer::OnFrame(const proto::Frame& frame) {
    {
        // Released before answering, because Send takes the same mutex.
        std::lock_guard lock(mutex_);
        ++received_[frame.type];
    }
    if (frame.type == proto::RequestCode(proto::MessageType::kHello)) {
        Send(proto::MakeFrame(proto::ResponseCode(proto::MessageType::kHello), frame.seq, hello_));
    } else if (handler_) {
        handler_(frame, *this);
    }
}

void HostilePeer::Run() {
    proto::FrameDecoder decoder;
    std::vector<proto::Frame> frames;
    std::uint8_t buffer[8192];
    while (!stop_) {
        Flood flood;
        bool pending = false;
        {
            std::lock_guard lock(mutex_);
            // Checked before the flood is asked, so one piece may overshoot: 65535 bytes queued
            // and a piece of 4096 make 69631.
            if (flood_ && out_.size() < kQueueLimit) flood = flood_;
        }
        if (flood) {
            // Runs on a copy and outside the lock, so a flood may call Send itself. An empty piece
            // ends it.
            const Bytes more = flood();
            std::lock_guard lock(mutex_);
            if (more.empty()) flood_ = nullptr;
            out_.insert(out_.end(), more.begin(), more.end());
            flooded_ += more.size();
        }
        {
            std::lock_guard lock(mutex_);
            // Asking to be woken for writing with nothing queued would make the poll return at
            // once and the loop spin.
            pending = !out_.empty();
        }
        const std::size_t got = line_->Read(buffer, std::chrono::milliseconds(20), pending);
        if (got > 0) {
            frames.clear();
            decoder.Feed(std::span(buffer, got), frames);
            for (const auto& frame : frames) OnFrame(frame);
        }
        std::lock_guard lock(mutex_);
        if (out_.empty()) continue;
        const std::size_t put = line_->Write(out_);
        // What the line did not take stays at the front for the next turn, so order is kept.
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(put));
    }
}

// Ten bytes in chunks of 4 give DATA 0 and DATA 1 with four bytes each and DATA_END 2 with the
// last two. Eight bytes give DATA 0 and DATA_END 1, as the last full chunk goes in the end frame,
// and no bytes give a lone DATA_END 0. The chunk must be at least 1, or the loop would not
// advance.
std::vector<proto::Frame> StreamFrames(std::uint8_t tag, std::span<const std::uint8_t> bytes,
                                       std::size_t chunk) {
    std::vector<proto::Frame> frames;
    std::size_t at = 0;
    std::uint32_t number = 0;
    while (bytes.size() - at > chunk) {
        const auto part = bytes.subspan(at, chunk);
        frames.push_back({proto::RequestCode(proto::MessageType::kData),
                          tag,
                          number++,
                          {part.begin(), part.end()}});
        at += chunk;
    }
    proto::Frame end{proto::RequestCode(proto::MessageType::kDataEnd), tag, number, {}};
    proto::ByteWriter w(end.payload);
    // The CRC covers the whole stream, not just this frame's bytes, and goes ahead of them.
    w.U32(proto::Crc32(bytes));
    w.Bytes(bytes.subspan(at));
    frames.push_back(std::move(end));
    return frames;
}

}  // namespace caddis_test
