#include "protocol/stream.h"

#include "protocol/messages.h"
#include "protocol/wire.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace proto {
namespace {

// Smoothing of the loss estimate: about the last 32 frames count.
constexpr double kLossWeight = 1.0 / 32;
// Frames in flight while their size still grows.
constexpr std::size_t kGrowingFrames = 4;
// Smoothing of the share of its data that a compressed frame takes on the line.
constexpr double kShareWeight = 0.25;
// What a compressed frame's payload holds besides the compressed data: the size it stands for.
constexpr std::size_t kStatedSize = 2;
// A frame lost again goes in pieces this many times smaller than its last copy's.
constexpr std::size_t kPieceShrink = 4;
// Unanswered probes remembered: an answer to an older one is long overtaken.
constexpr std::size_t kProbesKept = 8;
// The timer asks by PROBE once frames have got through and while the share lost is below this
// (no loss in the last 36 frames or so): on a line that loses nothing, a timeout is a receiver
// that was not reading. Before anything got through, or on a line that loses frames, it is
// most likely a loss, and the oldest frame goes again at once.
constexpr double kProbeBelow = 0.01;
// An ACK's payload: the bitmap, then the piece's u16 and the answered probe's u32.
constexpr std::size_t kAckWithPiece = kAckBitmapSize + 2;
constexpr std::size_t kAckAnswer = kAckWithPiece + 4;

}  // namespace

bool Ack::Holds(std::uint32_t frame) const {
    if (frame <= next) return false;
    const std::uint32_t k = frame - next - 1;
    return k < kWindowFrames && (held[k / 8] >> (k % 8)) & 1;
}

Frame MakeAckFrame(std::uint8_t tag, const Ack& ack) {
    Frame frame{RequestCode(MessageType::kAck), tag, ack.next, {}};
    frame.payload.assign(ack.held.begin(), ack.held.end());
    ByteWriter w(frame.payload);
    if (ack.piece > 0 || ack.answers) w.U16(ack.piece);
    if (ack.answers) w.U32(*ack.answers);
    return frame;
}

std::optional<Ack> ParseAck(const Frame& frame) {
    const std::size_t size = frame.payload.size();
    if (frame.type != RequestCode(MessageType::kAck) ||
        (size != kAckBitmapSize && size != kAckWithPiece && size != kAckAnswer))
        return std::nullopt;
    Ack ack;
    ack.next = frame.seq;
    ByteReader r(frame.payload);
    for (auto& byte : ack.held) byte = r.U8();
    if (size > kAckBitmapSize) ack.piece = r.U16();
    if (size == kAckAnswer) ack.answers = r.U32();
    return ack;
}

Frame MakePiece(const Frame& frame, std::size_t at, std::size_t size) {
    Frame piece{RequestCode(MessageType::kDataPart), frame.tag, frame.seq, {}};
    ByteWriter w(piece.payload);
    w.U8(frame.type);
    w.U16(static_cast<std::uint16_t>(frame.payload.size()));
    w.U16(static_cast<std::uint16_t>(at));
    w.Bytes(std::span(frame.payload).subspan(at, size));
    return piece;
}

// ---------------------------------------------------------------------------------------------

StreamConfig StreamConfigFor(const LineTiming& line, std::size_t peer_max_chunk,
                             std::size_t first_chunk) {
    StreamConfig config;
    config.line = line;
    config.max_chunk = std::min({peer_max_chunk, kMaxChunk, line.LargestChunk()});
    config.min_chunk = std::min(kSmallestChunk, config.max_chunk);
    config.first_chunk = first_chunk;
    config.max_in_flight = std::min(kMaxInFlight, 3 * (line.LargestChunk() + kFrameOverhead));
    return config;
}

StreamSender::StreamSender(std::uint8_t tag, std::uint64_t total_size, StreamConfig config)
    : tag_(tag), total_(total_size), config_(config) {
    config_.max_chunk = std::clamp<std::size_t>(config_.max_chunk, 1, kMaxChunk);
    config_.min_chunk = std::clamp<std::size_t>(config_.min_chunk, 1, config_.max_chunk);
    in_flight_limit_ = config_.max_in_flight;
    proven_ = std::min(config_.first_chunk, config_.line.FirstChunk()) / 2;
    rto_ = kInitialRto + FrameRoundTrip();
    if (config_.compress) deflater_.emplace();
}

std::size_t NextFirstChunk(std::size_t last_chunk) {
    return std::clamp(last_chunk, kSmallestChunk, kFirstChunk);
}

Millis StreamSender::FrameRoundTrip() const {
    return config_.line.Time(ChunkSize() + 2 * kFrameOverhead + kAckBitmapSize);
}

Millis StreamSender::TimeoutAt(std::size_t queued) const {
    return last_progress_ + rto_ + config_.line.Time(queued);
}

std::size_t StreamSender::ChunkSize() const {
    const std::size_t ceiling = std::clamp(2 * proven_, config_.min_chunk, config_.max_chunk);
    if (marked_ || loss_ewma_ <= 0 || bytes_ewma_ <= 0) return ceiling;
    // A frame of n data bytes gets through with about (1 - p)^(n + overhead) for a byte error
    // rate p; n = sqrt(overhead / p) gives the most payload per byte on the line. A coded
    // frame's overhead is its header and the parity of at least one codeword.
    const double per_byte = loss_ewma_ / bytes_ewma_;
    const std::size_t overhead = parity_ ? kCodedHeaderSize + kTrailerSize + parity_ : kFrameOverhead;
    const double best = std::sqrt(static_cast<double>(overhead) / per_byte);
    std::size_t n = best >= static_cast<double>(config_.max_chunk)
                        ? config_.max_chunk
                        : static_cast<std::size_t>(best) / kChunkStep * kChunkStep;
    return std::clamp(n, config_.min_chunk, ceiling);
}

void StreamSender::LineCoding(std::size_t parity, bool marked) {
    if (parity > parity_ || (marked && !marked_)) {
        loss_ewma_ = 0;
        outcomes_ = 0;
        coded_from_ = next_stamp_;
    }
    parity_ = parity;
    marked_ = marked;
}

std::size_t StreamSender::FrameData() const {
    // A compressed frame stands for more data than it takes on the line, but never for more
    // than the receiver takes from a frame.
    const std::size_t want =
        deflater_
            ? std::min(config_.long_frames ? kMaxLongChunk : config_.max_chunk,
                       static_cast<std::size_t>(static_cast<double>(ChunkSize()) / line_share_))
            : ChunkSize();
    return static_cast<std::size_t>(std::min<std::uint64_t>(want, total_ - framed_));
}

std::optional<std::size_t> StreamSender::NextFrameBytes() const {
    if (end_sent_ || next_number_ - base_ >= kWindowFrames) return std::nullopt;
    const std::size_t n = std::max(FrameData(), held_back_.size());
    const auto on_line = static_cast<std::size_t>(static_cast<double>(n) * line_share_);
    // While frames still grow on a line that has lost nothing, only a few of the small sizes
    // go out ahead of the acknowledgements that let them grow: on a slow line a window of
    // them would cost seconds in headers.
    std::size_t limit = in_flight_limit_;
    if (loss_ewma_ <= 0 && ChunkSize() < config_.max_chunk)
        limit = std::min(limit, kGrowingFrames * (ChunkSize() + kFrameOverhead));
    if (in_flight_ > 0 && in_flight_ + on_line + kFrameOverhead > limit) return std::nullopt;
    return n - held_back_.size();
}

Frame StreamSender::SendNext(std::span<const std::uint8_t> bytes, Millis now, std::size_t queued) {
    std::vector<std::uint8_t> data = std::exchange(held_back_, {});
    const std::uint64_t untaken = total_ - framed_ - data.size();
    bytes = bytes.first(static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), untaken)));
    data.insert(data.end(), bytes.begin(), bytes.end());

    auto compressed = Compress(data);
    crc_ = Crc32(data, crc_);
    framed_ += data.size();
    const bool last = framed_ == total_;
    end_sent_ = last;

    std::vector<std::uint8_t> payload;
    ByteWriter w(payload);
    if (last) w.U32(crc_);  // DATA_END's payload starts with the stream's CRC
    const bool packed = compressed.has_value();
    if (packed) {
        w.U16(static_cast<std::uint16_t>(data.size()));
        w.Bytes(*compressed);
    } else {
        w.Bytes(data);
    }
    const MessageType type = last ? (packed ? MessageType::kDataEndZ : MessageType::kDataEnd)
                                  : (packed ? MessageType::kDataZ : MessageType::kData);
    Frame frame{RequestCode(type), tag_, next_number_++, std::move(payload)};

    if (window_.empty()) last_progress_ = now;  // the timer runs from the first outstanding frame
    const std::size_t on_line = frame.payload.size() + kFrameOverhead;
    in_flight_ += on_line;
    const Millis on_wire_by = now + config_.line.Time(queued + on_line);
    Pending& p = window_.emplace_back();
    p.frame = frame;
    p.data = data.size();
    p.stamp = p.first = next_stamp_++;
    p.on_wire_by = on_wire_by;
    p.on_line = on_line;
    return frame;
}

std::optional<std::vector<std::uint8_t>> StreamSender::Compress(std::vector<std::uint8_t>& data) {
    if (!deflater_ || data.empty()) return std::nullopt;
    auto compressed = deflater_->Compress(data);
    if (compressed && kStatedSize + compressed->size() <= config_.max_chunk) {
        const double share = static_cast<double>(kStatedSize + compressed->size()) /
                             static_cast<double>(data.size());
        line_share_ += kShareWeight * (share - line_share_);
        return compressed;
    }
    // Smaller, but more than a frame carries on this line: it goes plain after all.
    if (compressed) deflater_->Restart();
    // Data that did not compress may go on not compressing: the next frame is cut as if
    // nothing will, so it cannot keep the line longer than a plain frame would.
    line_share_ = 1.0;
    if (data.size() > config_.max_chunk) {
        held_back_.assign(data.begin() + static_cast<std::ptrdiff_t>(config_.max_chunk), data.end());
        data.resize(config_.max_chunk);
    }
    return std::nullopt;
}

StreamSender::Pending* StreamSender::Find(std::uint32_t number) {
    if (number < base_ || number - base_ >= window_.size()) return nullptr;
    return &window_[number - base_];
}

void StreamSender::Outcome(std::size_t bytes, bool lost) {
    // The first outcomes weigh as a plain average, so that a line that loses frames from the
    // start shrinks them at once rather than after dozens of losses.
    ++outcomes_;
    const double weight = std::max(kLossWeight, 1.0 / static_cast<double>(outcomes_));
    const double size = static_cast<double>(bytes);
    bytes_ewma_ = bytes_ewma_ <= 0 ? size : bytes_ewma_ + weight * (size - bytes_ewma_);
    loss_ewma_ += weight * ((lost ? 1.0 : 0.0) - loss_ewma_);
}

void StreamSender::MarkLost(Pending& p) {
    p.lost = true;
    p.piece_at.reset();
    in_flight_ -= p.on_line;
    ++lost_;
    if (p.stamp >= coded_from_) Outcome(p.on_line, true);
}

void StreamSender::Acknowledge(Pending& p, Millis, std::uint64_t& newest_stamp) {
    p.acked = true;
    p.piece_at.reset();
    ++acked_;
    const std::size_t size = p.on_line;
    acked_bytes_ += size;
    data_acked_ += p.data;
    if (!p.lost) {
        in_flight_ -= size;
        if (!p.resent) {
            if (p.first >= coded_from_) Outcome(size, false);
            proven_ = std::max(proven_, size - kFrameOverhead);
        }
    }
    p.lost = false;
    // Any copy of a frame sent more than once may be the one that arrived; only the first is
    // sure to have gone out before everything sent after it. Crediting the latest copy would
    // take whatever still waits to go out ahead of it for lost, and send it all again.
    newest_stamp = std::max(newest_stamp, p.first);
}

void StreamSender::OnAck(const Ack& ack, Millis now) {
    std::uint64_t newest_stamp = 0;
    for (auto& p : window_) {
        const std::uint32_t number = p.frame.seq;
        if (!p.acked && (number < ack.next || ack.Holds(number))) Acknowledge(p, now, newest_stamp);
    }
    // An answer to a probe left the receiver after every copy sent before the probe had
    // reached it, or never would: what it still misses of those was lost.
    const std::uint64_t probe_stamp = ack.answers ? Answered(*ack.answers) : 0;
    if (Pending* p = Find(ack.next);
        p && !p->acked && ack.piece > p->piece_held && ack.piece < p->frame.payload.size()) {
        // More of a frame going in pieces is in: the next round begins there.
        p->piece_held = ack.piece;
        ++pieces_acked_;
        last_progress_ = now;
        if (newest_stamp == 0 && probe_stamp == 0) return;
    }
    if (newest_stamp == 0 && probe_stamp != 0) {
        last_progress_ = now;
        LostBefore(probe_stamp);
        return;
    }
    if (newest_stamp == 0) {
        // Nothing new: the receiver says again that it misses ack.next (it repeats its
        // acknowledgement while nothing arrives). When nothing sent after the latest copy of
        // that frame is still on its way, and that copy crossed the line long enough ago to
        // have been answered, it was lost too.
        Pending* p = Find(ack.next);
        const auto on_its_way = [&](const Pending& q) {
            return !q.acked && !q.lost && p && q.stamp > p->stamp;
        };
        if (p && !p->acked && !p->lost && now - p->on_wire_by >= kMinRto + FrameRoundTrip() &&
            std::none_of(window_.begin(), window_.end(), on_its_way))
            MarkLost(*p);
        return;
    }

    // After the timer ran out, the wait and the rate over it measure a receiver that was not
    // reading rather than the line: neither counts, and the timeout backs off no further.
    const bool after_timeout = std::exchange(timed_out_, false);
    if (!after_timeout) {
        const double gap = static_cast<double>(std::max<Millis>(0, now - last_progress_));
        gap_ms_ = gap_ms_ <= 0 ? gap : gap_ms_ + 0.125 * (gap - gap_ms_);
    }
    const Millis line = FrameRoundTrip();
    rto_ = std::clamp(static_cast<Millis>(4 * gap_ms_) + kRtoMargin, kMinRto + line,
                      kMaxRto + 2 * line);
    last_progress_ = now;

    // A fast line needs more in flight to stay busy while acknowledgements come back.
    if (rate_since_ < 0 || after_timeout) {
        rate_since_ = now;
        rate_bytes_ = acked_bytes_;
    } else if (now - rate_since_ >= 20) {
        const std::uint64_t bytes_per_ms =
            (acked_bytes_ - rate_bytes_) / static_cast<std::uint64_t>(now - rate_since_);
        in_flight_limit_ = static_cast<std::size_t>(
            std::clamp<std::uint64_t>(bytes_per_ms * kInFlightTime, config_.max_in_flight,
                                      std::max(config_.max_in_flight, kMaxInFlightFast)));
        rate_since_ = now;
        rate_bytes_ = acked_bytes_;
    }

    // A serial line keeps order: whatever went out before an acknowledged frame and is still
    // unacknowledged was lost.
    LostBefore(std::max(newest_stamp, probe_stamp));

    while (!window_.empty() && window_.front().acked) {
        window_.pop_front();
        ++base_;
    }
}

void StreamSender::LostBefore(std::uint64_t stamp) {
    for (auto& p : window_)
        if (!p.acked && !p.lost && p.stamp < stamp) MarkLost(p);
}

std::uint64_t StreamSender::Answered(std::uint32_t number) {
    const auto it = std::find_if(probes_.begin(), probes_.end(),
                                 [&](const Asked& asked) { return asked.number == number; });
    if (it == probes_.end()) return 0;
    const std::uint64_t stamp = it->stamp;
    probes_.erase(probes_.begin(), it + 1);
    return stamp;
}

Frame StreamSender::Probe() {
    const Asked asked{next_probe_++, next_stamp_++};
    probes_.push_back(asked);
    if (probes_.size() > kProbesKept) probes_.pop_front();
    ++probes_sent_;
    timed_out_ = true;
    return Frame{RequestCode(MessageType::kProbe), tag_, asked.number, {}};
}

std::optional<Frame> StreamSender::Resend(Millis now, std::size_t queued) {
    // A round of pieces goes out whole before anything else.
    const auto in_round = [](const Pending& p) { return !p.acked && p.piece_at.has_value(); };
    auto due = std::find_if(window_.begin(), window_.end(), in_round);
    if (due == window_.end())
        due = std::find_if(window_.begin(), window_.end(), [](const Pending& p) { return p.lost; });
    if (due == window_.end() && !window_.empty() && now >= TimeoutAt(queued)) {
        // Nothing acknowledged for a while: the tail or the acknowledgements were lost, or the
        // receiver has not been reading. A probe's answer tells which; without probes, the
        // oldest frame goes again.
        last_progress_ = now;
        rto_ = std::min(rto_ * 2, kMaxRto + 2 * FrameRoundTrip());
        if (config_.probe && outcomes_ > 0 && loss_ewma_ < kProbeBelow) return Probe();
        due = std::find_if(window_.begin(), window_.end(), [](const Pending& p) { return !p.acked; });
        if (due != window_.end()) MarkLost(*due);
    }
    if (due == window_.end()) return std::nullopt;
    Pending& p = *due;
    if (p.lost) {
        // A new copy, in pieces when the frame is larger than a quarter of itself or of what
        // frames carry now, each round's a quarter of the last's: however the line got worse
        // since the frame was made, its copies soon get through. With marks a copy's chance no
        // longer grows as it shrinks (what it loses is mostly its header), so the rounds after
        // the first keep their size.
        p.lost = false;
        p.resent = true;
        p.on_line = 0;
        ++resent_;
        const std::size_t piece = std::max(
            kSmallestChunk, p.piece_size > 0 ? p.piece_size / (marked_ ? 1 : kPieceShrink)
                                             : std::min(ChunkSize(), p.frame.payload.size() / kPieceShrink));
        if (config_.pieces && p.frame.payload.size() > piece + kPieceHeader) {
            p.piece_at = p.piece_held;
            p.piece_size = piece;
        }
    }
    Frame copy = Copy(p);
    const std::size_t size = copy.payload.size() + kFrameOverhead;
    p.stamp = next_stamp_++;
    p.on_line += size;
    p.on_wire_by = now + config_.line.Time(queued + size);
    in_flight_ += size;
    return copy;
}

Frame StreamSender::Copy(Pending& p) {
    if (!p.piece_at) return p.frame;
    const std::size_t at = *p.piece_at;
    const std::size_t n = std::min(p.piece_size, p.frame.payload.size() - at);
    if (at + n < p.frame.payload.size())
        p.piece_at = at + n;
    else
        p.piece_at.reset();
    return MakePiece(p.frame, at, n);
}

std::optional<Millis> StreamSender::NextTimer(std::size_t queued) const {
    if (window_.empty()) return std::nullopt;
    return TimeoutAt(queued);
}

bool StreamSender::Done() const { return end_sent_ && window_.empty(); }

// ---------------------------------------------------------------------------------------------

StreamReceiver::StreamReceiver(std::uint8_t tag, std::uint64_t max_size, bool long_frames)
    : tag_(tag), max_size_(max_size), max_expanded_(long_frames ? kMaxLongChunk : kMaxChunk) {}

Ack StreamReceiver::CurrentAck() const {
    Ack ack;
    ack.next = next_;
    for (const auto& [number, frame] : held_) {
        const std::uint32_t k = number - next_ - 1;
        if (k < kWindowFrames) ack.held[k / 8] |= static_cast<std::uint8_t>(1u << (k % 8));
    }
    if (const auto it = partial_.find(next_); it != partial_.end())
        ack.piece = static_cast<std::uint16_t>(it->second.Prefix());
    return ack;
}

std::optional<Frame> StreamReceiver::OnProbe(const Frame& probe) const {
    if (probe.tag != tag_ || probe.type != RequestCode(MessageType::kProbe)) return std::nullopt;
    Ack ack = CurrentAck();
    ack.answers = probe.seq;
    return MakeAckFrame(tag_, ack);
}

std::size_t StreamReceiver::Partial::Prefix() const {
    return static_cast<std::size_t>(std::find(have.begin(), have.end(), false) - have.begin());
}

std::optional<Frame> StreamReceiver::OnFrame(const Frame& frame) {
    if (frame.tag != tag_ || !IsStreamData(frame.type)) return std::nullopt;
    if (frame.type == RequestCode(MessageType::kDataPart)) return OnPiece(frame);
    return Accept(frame);
}

std::optional<Frame> StreamReceiver::OnPiece(const Frame& piece) {
    ByteReader r(piece.payload);
    const std::uint8_t type = r.U8();
    const std::size_t size = r.U16();
    const std::size_t at = r.U16();
    const auto bytes = r.Rest();
    if (!r.ok() || bytes.empty() || !IsStreamFrameType(type) || size > kMaxPayload ||
        at + bytes.size() > size)
        return std::nullopt;

    const std::uint32_t number = piece.seq;
    auto it = partial_.find(number);
    // Pieces take room as frames do: no more frames held, whole or in part, than the window.
    if (failed_ || ended_ || number < next_ || held_.contains(number) ||
        number - next_ >= kWindowFrames ||
        (it == partial_.end() && held_.size() + ready_.size() + partial_.size() >= kWindowFrames))
        return MakeAckFrame(tag_, CurrentAck());
    if (it == partial_.end())
        it = partial_.emplace(number, Partial{type, std::vector<std::uint8_t>(size),
                                              std::vector<bool>(size), 0})
                 .first;
    Partial& frame = it->second;
    // A piece of another frame of that number is no piece of this one.
    if (frame.type != type || frame.payload.size() != size) return MakeAckFrame(tag_, CurrentAck());
    const std::size_t before = frame.count;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (frame.have[at + i]) continue;
        frame.have[at + i] = true;
        frame.payload[at + i] = bytes[i];
        ++frame.count;
    }
    if (frame.count != before) ++accepted_;
    if (frame.count < size) return MakeAckFrame(tag_, CurrentAck());
    Frame whole{type, tag_, number, std::move(frame.payload)};
    partial_.erase(it);
    return Accept(whole);
}

std::optional<Frame> StreamReceiver::Accept(const Frame& frame) {
    const bool is_end = IsStreamEnd(frame.type);
    const bool packed = IsCompressed(frame.type);
    // A DATA frame without data or a DATA_END without its check is malformed: it would let a
    // peer keep a stream going without ever moving it on. A compressed frame states its size
    // and holds at least a byte.
    const std::size_t least = (is_end ? 4 : 0) + (packed ? kStatedSize + 1 : is_end ? 0 : 1);
    if (frame.payload.size() < least) return std::nullopt;

    const std::uint32_t number = frame.seq;
    if (failed_ || ended_ || number < next_ || held_.contains(number) ||
        number - next_ >= kWindowFrames || held_.size() + ready_.size() >= kWindowFrames)
        return MakeAckFrame(tag_, CurrentAck());

    if (is_end) {
        if ((end_number_ && *end_number_ != number) ||
            (!held_.empty() && held_.rbegin()->first > number))
            failed_ = true;
        end_number_ = number;
    } else if (end_number_ && number > *end_number_) {
        failed_ = true;
    }
    if (failed_) return MakeAckFrame(tag_, CurrentAck());

    held_.emplace(number, Held{packed, frame.payload});
    partial_.erase(number);
    ++accepted_;
    for (auto it = held_.find(next_); it != held_.end(); it = held_.find(next_)) {
        Held held = std::move(it->second);
        held_.erase(it);
        const bool end = end_number_ && *end_number_ == next_;
        ++next_;
        std::vector<std::uint8_t> data;
        if (!Unpack(held, end, data)) {
            failed_ = true;
            break;
        }
        received_ += data.size();
        if (received_ > max_size_) {
            failed_ = true;
            break;
        }
        crc_ = Crc32(data, crc_);
        if (!data.empty()) ready_.push_back(std::move(data));
        if (end) {
            ended_ = true;
            if (crc_ != end_crc_) failed_ = true;
            held_.clear();
            partial_.clear();
            break;
        }
    }
    return MakeAckFrame(tag_, CurrentAck());
}

bool StreamReceiver::Unpack(Held& frame, bool end, std::vector<std::uint8_t>& data) {
    ByteReader r(frame.payload);
    if (end) end_crc_ = r.U32();
    if (!frame.compressed) {
        const auto rest = r.Rest();
        data.assign(rest.begin(), rest.end());
        // The sender starts its compression afresh after data it sent as it was.
        if (inflater_ && !data.empty()) inflater_->Restart();
        return true;
    }
    // Never more data from a frame than a frame carries: no small frame can claim megabytes.
    const std::size_t size = r.U16();
    if (size == 0 || size > max_expanded_) return false;
    if (!inflater_) inflater_.emplace();
    auto expanded = inflater_->Expand(r.Rest(), size);
    if (!expanded) return false;
    data = std::move(*expanded);
    return true;
}

std::optional<std::vector<std::uint8_t>> StreamReceiver::TakeData() {
    if (ready_.empty()) return std::nullopt;
    std::vector<std::uint8_t> data = std::move(ready_.front());
    ready_.pop_front();
    taken_ += data.size();
    return data;
}

void StreamReceiver::SetMaxSize(std::uint64_t max_size) {
    max_size_ = max_size;
    if (received_ > max_size_) failed_ = true;
}

bool StreamReceiver::Complete() const { return Received() && ready_.empty(); }

}  // namespace proto
