// Streams: file data and listings, one way, with a sliding window and selective
// retransmission. Both are pure state machines: the caller passes the time (milliseconds on
// any monotonic clock) and moves the frames; nothing here reads a clock or does I/O.
//
// The sender cuts the data into frames numbered 0, 1, 2, ... of type DATA; the last one is
// DATA_END, whose payload starts with the CRC-32 of the whole stream (an empty stream is one
// DATA_END with the CRC alone). The receiver answers every frame of its stream with an ACK:
// seq is the number of the first frame it still misses, and the 32-byte payload is a bitmap
// of the frames after it that it already holds (bit k of byte k/8, least significant first,
// stands for frame seq + 1 + 8*(k/8) + k%8). Frames are resent selectively: a frame is taken
// as lost once a frame sent after it has been acknowledged (a serial line keeps order), or
// when nothing has been acknowledged for the retransmission timeout.
//
// On a link that agreed on probes, a timer that runs out on a line that has been losing nothing
// sends no frame again: a receiver that has not been reading for a while (a host its machine
// did not run) may hold every frame, and a frame sent again would be sent for nothing. The
// sender asks instead with a PROBE, which the receiver answers with its ACK and the probe's
// number; frames sent before the probe that the answer still misses were lost, and only those
// go again.
//
// A frame sent again need not keep its size: on a link that agreed on pieces, one larger than
// the frames the line now carries goes as DATA_PART pieces of that size, each stating the frame's
// type, its payload's size and where in it the piece goes. The receiver puts the frame
// together and takes it as if it had come whole; until then its ACK for the first missing frame
// says how many bytes of that frame it holds from the start, and the next round of pieces
// begins there. So no frame too large for the line holds a stream up.
#pragma once

#include "protocol/compression.h"
#include "protocol/frame.h"
#include "protocol/line_timing.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace proto {

inline constexpr std::uint32_t kWindowFrames = 256;  // frame numbers ahead of the first missing
inline constexpr std::size_t kAckBitmapSize = kWindowFrames / 8;
inline constexpr std::size_t kMinChunk = 128;
// Frames start at this size (less on a slow line) and at most double the largest that got
// through at its first try: a frame that is sent again keeps its size, so one too large for a
// noisy line would be sent again and again.
inline constexpr std::size_t kFirstChunk = 1024;
// Bytes sent but not yet acknowledged: at least kMaxInFlight (three of the line's largest
// frames on a slow line, if that is less), more on a fast line (what it carries in
// kInFlightTime), at most kMaxInFlightFast. Three whole frames with their headers: a window
// that holds only two of the largest leaves the line idle while an acknowledgement is lost or
// the receiver is not reading.
inline constexpr std::size_t kMaxInFlight = 3 * (kMaxChunk + kFrameOverhead);
inline constexpr std::size_t kMaxInFlightFast = 512 * 1024;
inline constexpr Millis kInFlightTime = 100;
// The retransmission timeout: four times the smoothed gap between acknowledgements plus
// kRtoMargin, within these bounds, plus the line time of a frame and its acknowledgement
// (seconds on a slow line) and of what the sender's port still holds.
inline constexpr Millis kRtoMargin = 50;
inline constexpr Millis kInitialRto = 1000;
inline constexpr Millis kMinRto = 150;
inline constexpr Millis kMaxRto = 1500;
// An acknowledgement waits this long for more frames, and for no more than this many.
inline constexpr Millis kAckDelay = 2;
inline constexpr unsigned kAckEvery = 16;
// A receiver still missing frames sends its acknowledgement again when nothing has come for
// this long plus the line time of two frames like the last: the last one may have been lost,
// and a sender that waits for it would otherwise wait for its retransmission timer.
inline constexpr Millis kAckAgain = 250;
inline Millis AckAgainAfter(const LineTiming& line, std::size_t frame_bytes) {
    return kAckAgain + line.Time(2 * frame_bytes + kFrameOverhead + kAckBitmapSize);
}

struct StreamConfig {
    std::size_t max_chunk = kMaxChunk;
    std::size_t min_chunk = kMinChunk;
    std::size_t max_in_flight = kMaxInFlight;
    LineTiming line;  // the rate the frames go at
    // The first frames carry this much (less when the line is slow): what the link's last
    // stream ended with, so that a noisy line does not start every stream with frames that
    // cannot get through.
    std::size_t first_chunk = kFirstChunk;
    // Frames may carry their data compressed (both ends agreed to it in HELLO).
    bool compress = false;
    // A compressed frame may stand for up to kMaxLongChunk bytes (both ends agreed to it).
    bool long_frames = false;
    // A frame sent again may go in pieces (both ends agreed to it).
    bool pieces = false;
    // When the timer runs out on a line that has been losing nothing, the sender asks by PROBE
    // rather than sending a frame again (both ends agreed to it).
    bool probe = false;
};

// A stream on this line to a peer that takes frames of up to peer_max_chunk data bytes,
// starting with frames of first_chunk.
StreamConfig StreamConfigFor(const LineTiming& line, std::size_t peer_max_chunk,
                             std::size_t first_chunk = kFirstChunk);

// What the next stream of a link starts with after one that ended with frames of last_chunk:
// never more than kFirstChunk. A link's first stream starts with kMinChunk, small enough to get
// through a very noisy line.
std::size_t NextFirstChunk(std::size_t last_chunk);

struct Ack {
    std::uint32_t next = 0;                           // first frame not yet received
    std::array<std::uint8_t, kAckBitmapSize> held{};  // frames after next already received
    // Bytes of frame next's payload held from its start, from pieces (a u16 after the bitmap,
    // there only when not 0).
    std::uint16_t piece = 0;
    // The PROBE this acknowledgement answers (a u32 after the piece's u16, which is then always
    // there).
    std::optional<std::uint32_t> answers;
    bool Holds(std::uint32_t frame) const;            // frame >= next + 1
};

// A piece of a frame's payload: DATA_PART's payload is u8 the frame's type, u16 its payload's
// size, u16 where the piece goes in it, then the piece.
inline constexpr std::size_t kPieceHeader = 5;
Frame MakePiece(const Frame& frame, std::size_t at, std::size_t size);

Frame MakeAckFrame(std::uint8_t tag, const Ack& ack);
// The acknowledgement an ACK frame carries; nothing when it is malformed.
std::optional<Ack> ParseAck(const Frame& frame);

class StreamSender {
public:
    StreamSender(std::uint8_t tag, std::uint64_t total_size, StreamConfig config = {});

    // How many bytes of the data the next new frame needs (0 for the end of an empty stream, or
    // when bytes held back from the last frame are enough), or nothing while the window is
    // full or every frame has been sent. When frames are compressed, as many as recent frames
    // suggest will make a frame of ChunkSize() on the line.
    std::optional<std::size_t> NextFrameBytes() const;
    // Makes the next new frame from exactly NextFrameBytes() bytes of the data. Data that
    // compression did not bring within a frame's size goes plain, as much as a frame carries;
    // the rest is held back for the next frame.
    // queued: bytes the sender's port holds ahead of it.
    Frame SendNext(std::span<const std::uint8_t> bytes, Millis now, std::size_t queued = 0);
    // Takes the peer's acknowledgement.
    void OnAck(const Ack& ack, Millis now);
    // A frame to send again now, if one is due; call until it gives nothing. queued: bytes
    // the sender's port still holds, which the peer cannot have acknowledged yet.
    std::optional<Frame> Resend(Millis now, std::size_t queued = 0);
    // When Resend may next have something due, while frames are unacknowledged.
    std::optional<Millis> NextTimer(std::size_t queued = 0) const;
    // Every frame, the end included, has been acknowledged.
    bool Done() const;
    // How the link codes the frames: parity bytes a codeword (0: plain) and whether marks let
    // the receiver survive a slip. A stronger code, or marks newly on, leaves the losses so far
    // to the weaker one, and the frame size starts again from what got through. With marks a
    // frame's losses no longer grow with its size (the code repairs the bytes, the marks the
    // slips; a longer frame spreads a slip over more codewords), so frames grow to the largest.
    void LineCoding(std::size_t parity, bool marked);

    std::size_t ChunkSize() const;  // data bytes on the line per new frame now
    // Bytes that may be in flight now: more on a line that has shown itself fast.
    std::size_t InFlightLimit() const { return in_flight_limit_; }
    std::uint64_t Resent() const { return resent_; }
    // PROBEs sent when the timer ran out.
    std::uint64_t Probes() const { return probes_sent_; }
    // Frames (or rounds of pieces) taken for lost so far.
    std::uint64_t FramesLost() const { return lost_; }
    std::uint64_t BytesFramed() const { return framed_; }
    std::uint64_t FramesAcked() const { return acked_; }
    // Acknowledgements that said more of a frame going in pieces was in.
    std::uint64_t PiecesAcked() const { return pieces_acked_; }
    // Bytes of the stream's data the receiver holds (its acknowledged frames).
    std::uint64_t DataAcked() const { return data_acked_; }
    // The last frame (DATA_END) has been sent at least once.
    bool EndSent() const { return end_sent_; }

private:
    struct Pending {
        Frame frame;
        std::size_t data = 0;     // stream bytes it carries
        std::uint64_t stamp = 0;  // order of its latest transmission
        std::uint64_t first = 0;  // order of its first transmission
        Millis on_wire_by = 0;    // its latest copy has crossed the line, if it was not lost
        bool acked = false;
        bool lost = false;  // waiting to be sent again
        bool resent = false;
        std::size_t on_line = 0;     // bytes of its latest copy (or round of pieces) in flight
        std::size_t piece_held = 0;  // of its payload, that the receiver holds from pieces
        std::optional<std::size_t> piece_at;  // the next piece of a round going out
        std::size_t piece_size = 0;           // the round's pieces
    };
    // The next copy of a frame due again: the frame whole, or its next piece.
    Frame Copy(Pending& p);
    void Acknowledge(Pending& p, Millis now, std::uint64_t& newest_stamp);
    void MarkLost(Pending& p);
    // Every frame whose latest copy went out before stamp and is still unacknowledged is lost.
    void LostBefore(std::uint64_t stamp);
    // The PROBE the timer sends, asking the receiver what it holds.
    Frame Probe();
    // The order of the probe numbered number, if it is still unanswered; it and older probes
    // are answered now. 0 when it is none of ours.
    std::uint64_t Answered(std::uint32_t number);
    void Outcome(std::size_t bytes, bool lost);
    Pending* Find(std::uint32_t number);
    // The line time of a frame of the size sent now and of its acknowledgement.
    Millis FrameRoundTrip() const;
    Millis TimeoutAt(std::size_t queued) const;
    // The frame's data compressed, when that makes it smaller and fits a frame; otherwise
    // nothing, and data keeps what a plain frame carries (the rest goes to held_back_).
    std::optional<std::vector<std::uint8_t>> Compress(std::vector<std::uint8_t>& data);
    // The data a frame of ChunkSize() on the line stands for now.
    std::size_t FrameData() const;

    std::uint8_t tag_;
    std::uint64_t total_;
    StreamConfig config_;
    std::uint64_t framed_ = 0;       // data bytes put into frames
    std::vector<std::uint8_t> held_back_;  // taken from the caller, not yet in a frame
    std::uint32_t next_number_ = 0;  // number of the next new frame
    bool end_sent_ = false;
    std::uint32_t crc_ = 0;
    std::deque<Pending> window_;  // frames from the first unacknowledged one on
    std::uint32_t base_ = 0;      // number of window_.front()
    std::uint64_t next_stamp_ = 1;
    std::size_t in_flight_ = 0;
    Millis last_progress_ = 0;
    bool started_ = false;
    double gap_ms_ = 0;  // smoothed time between acknowledgements that advance
    Millis rto_;
    double loss_ewma_ = 0;        // smoothed share of frames lost
    std::uint64_t outcomes_ = 0;  // frames that got through or were lost
    double bytes_ewma_ = 0;       // smoothed frame size on the line
    std::size_t proven_;          // largest frame that got through at its first try
    std::uint64_t resent_ = 0;
    std::uint64_t lost_ = 0;
    std::uint64_t acked_ = 0;
    std::uint64_t pieces_acked_ = 0;
    std::size_t in_flight_limit_;
    std::uint64_t acked_bytes_ = 0;  // for the rate that sets in_flight_limit_
    std::uint64_t data_acked_ = 0;
    std::uint64_t rate_bytes_ = 0;
    Millis rate_since_ = -1;
    // Probes not yet answered, oldest first: their numbers and the order they went in.
    struct Asked {
        std::uint32_t number = 0;
        std::uint64_t stamp = 0;
    };
    std::deque<Asked> probes_;
    std::uint32_t next_probe_ = 0;
    std::uint64_t probes_sent_ = 0;
    // The timer ran out since the last acknowledgement that advanced: the gap to the next one
    // is the wait of a receiver that was not reading, no measure of the line.
    bool timed_out_ = false;
    std::optional<Deflater> deflater_;
    double line_share_ = 1;  // smoothed payload bytes per data byte of recent frames
    std::size_t parity_ = 0;  // of the link's code (LineCoding)
    bool marked_ = false;
    // Copies sent from this stamp on went at the link's present coding: only their outcomes
    // tell what frames of a size go through now.
    std::uint64_t coded_from_ = 0;
};

class StreamReceiver {
public:
    // max_size: the stream may not carry more (a peer that sends more is failed); a compressed
    // frame may stand for kMaxChunk bytes, or kMaxLongChunk with long_frames.
    StreamReceiver(std::uint8_t tag, std::uint64_t max_size, bool long_frames = false);

    // Takes a frame of the stream (DATA, DATA_END or their compressed forms). Returns the ACK to
    // send for a frame of this stream, or nothing for a frame of another stream or one that is
    // malformed. While 256 frames wait to be taken, new frames are acknowledged as not received, so
    // memory stays bounded.
    std::optional<Frame> OnFrame(const Frame& frame);
    // Takes a PROBE: the ACK that answers it, or nothing for one of another stream.
    std::optional<Frame> OnProbe(const Frame& probe) const;
    // The next data in stream order not yet taken, if any.
    std::optional<std::vector<std::uint8_t>> TakeData();
    // Every frame of the stream has arrived and its CRC-32 matched; data may wait to be taken.
    bool Received() const { return ended_ && !failed_; }
    // The whole stream has been received and taken, and its CRC-32 matched.
    bool Complete() const;
    // The stream cannot complete: its CRC-32 did not match or it exceeded max_size.
    bool Failed() const { return failed_; }
    std::uint64_t BytesTaken() const { return taken_; }
    // Frames of the stream, and pieces of them, received for the first time so far.
    std::uint64_t FramesAccepted() const { return accepted_; }
    // Lowers (or raises) the most the stream may carry, e.g. once its size is announced.
    void SetMaxSize(std::uint64_t max_size);
    std::uint64_t MaxSize() const { return max_size_; }
    // Data bytes of the frames received in order so far, taken or not.
    std::uint64_t BytesReceived() const { return received_; }
    Ack CurrentAck() const;

private:
    std::uint8_t tag_;
    std::uint64_t max_size_;
    std::size_t max_expanded_;
    std::uint32_t next_ = 0;  // first frame not yet received
    struct Held {
        bool compressed = false;
        std::vector<std::uint8_t> payload;
    };
    // The data of the frame next_ in order; false when it cannot be had.
    bool Unpack(Held& frame, bool end, std::vector<std::uint8_t>& data);

    // A frame coming in pieces: its payload so far, and which bytes of it have come.
    struct Partial {
        std::uint8_t type = 0;
        std::vector<std::uint8_t> payload;
        std::vector<bool> have;
        std::size_t count = 0;  // bytes that have come
        std::size_t Prefix() const;
    };
    // Takes a piece; the frame whole once its last piece is in.
    std::optional<Frame> OnPiece(const Frame& piece);
    std::optional<Frame> Accept(const Frame& frame);

    std::map<std::uint32_t, Partial> partial_;     // frames coming in pieces
    std::map<std::uint32_t, Held> held_;           // received ahead of next_
    std::deque<std::vector<std::uint8_t>> ready_;  // in order, not yet taken
    std::uint64_t received_ = 0;                   // data bytes up to next_
    std::uint64_t taken_ = 0;
    std::uint32_t crc_ = 0;  // of the data up to next_
    std::optional<std::uint32_t> end_number_;
    std::uint32_t end_crc_ = 0;
    bool ended_ = false;  // frames up to the end in order
    bool failed_ = false;
    std::uint64_t accepted_ = 0;
    std::optional<Inflater> inflater_;  // from the first compressed frame on
};

// When a receiver's acknowledgement goes: frames that arrive close together share one. It
// waits at most kAckDelay after the first frame it does not yet answer, and for no more than
// kAckEvery frames, so a slow line still has every frame answered within a few milliseconds
// and a fast one is not crowded with acknowledgements.
class AckTimer {
public:
    // A frame wants an answer.
    void Owe(Millis now) {
        if (!due_at_) due_at_ = now + kAckDelay;
        ++frames_;
    }
    bool Owed() const { return due_at_.has_value(); }
    // The answer owed must go now.
    bool Due(Millis now) const { return due_at_ && (frames_ >= kAckEvery || now >= *due_at_); }
    // When the answer owed must go at the latest; nothing when none is owed.
    std::optional<Millis> DueAt() const { return due_at_; }
    // Answered, by an acknowledgement or by something that stands for one.
    void Clear() {
        due_at_.reset();
        frames_ = 0;
    }
    // An acknowledgement went at now; with nothing new by now + again, it should go again.
    void Sent(Millis now, Millis again) {
        Clear();
        again_at_ = now + again;
    }
    // When the last acknowledgement should go again; nothing before the first went.
    std::optional<Millis> AgainAt() const { return again_at_; }
    bool AgainDue(Millis now) const { return again_at_ && now >= *again_at_; }

private:
    std::optional<Millis> due_at_;
    std::optional<Millis> again_at_;
    unsigned frames_ = 0;
};

}  // namespace proto
