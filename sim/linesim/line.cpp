/*
 * Carries bytes both ways between two file descriptors as a slow, faulty serial line would.
 * Receive puts what it reads into a way's wire queue and tells the pacer; Arrive takes the bytes
 * that are due, applies faults and the cut, and passes on what is read to the held queue when
 * there is an adapter, otherwise straight to out; Deliver writes out to the far end. Run drives
 * all this from one ppoll loop, sleeping until a descriptor is ready or the earliest deadline.
 * Both ways share the cut and the log.
 */
#include "sim/linesim/line.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <stdexcept>
#include <string>

namespace linesim {

namespace {
constexpr std::size_t kMaxCapacity = 64 * 1024;
constexpr std::size_t kMinCapacity = 256;
constexpr auto kRest = std::chrono::milliseconds(20);

timespec Until(Clock::time_point now, Clock::time_point deadline) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
    // A deadline already past gives zero, so ppoll returns at once instead of rejecting a negative
    // time.
    const long long clamped = std::max<long long>(ns, 0);
    return timespec{static_cast<time_t>(clamped / 1'000'000'000),
                    static_cast<long>(clamped % 1'000'000'000)};
}
}  // namespace

std::size_t CapacityFor(std::uint32_t baud) {
    if (baud == 0) return kMaxCapacity;
    // About a twentieth of a second of traffic, held between the two limits.
    return std::clamp<std::size_t>(baud / kBitsPerByte / 20, kMinCapacity, kMaxCapacity);
}

// Moves the read position forward instead of shifting bytes each time. The used front is erased
// once it is at least 4096 bytes and half of the storage, so no more bytes move than were used up:
// with 10000 stored and 5000 used, 5000 move.
void Line::ByteQueue::Consume(std::size_t n) {
    head_ += n;
    if (head_ == bytes_.size()) {
        bytes_.clear();
        head_ = 0;
    } else if (head_ >= 4096 && head_ * 2 >= bytes_.size()) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

Line::Line(int fd_a, int fd_b, const LineOptions& options, FaultLog& log)
    : capacity_(CapacityFor(options.baud)),
      cut_(options.cut),
      log_(log),
      ends_{End{fd_a}, End{fd_b}},
      ways_{Way(Direction::kAtoB, fd_a, fd_b, options),
            Way(Direction::kBtoA, fd_b, fd_a, options)} {}

// The limit covers all three stages together, so a stalled far end in time stops reading from the
// near end.
std::size_t Line::Room(const Way& way) const {
    const std::size_t held = way.wire.size() + way.held.size() + way.out.size();
    return held >= capacity_ ? 0 : capacity_ - held;
}

void Line::Arrive(Way& way, Clock::time_point now) {
    const std::size_t n = way.pacer.Take(now);
    ByteQueue& through = way.adapter ? way.held : way.out;
    const std::size_t before = through.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Checked for every byte, so the cut takes effect at its exact byte count even in the
        // middle of a batch.
        UpdateCut(now);
        const std::uint64_t offset = way.noise.offset();
        const bool cut = cut_ && cut_->active();
        const NoisyWire::Carried c = way.noise.Carry(way.wire.data()[i], cut);
        ++way.totals.carried;
        if (cut) {
            ++way.totals.cut;
            log_.Lost(way.dir, offset, Loss::kCut);
        } else if (c.verdict.dropped) {
            ++way.totals.dropped;
            log_.Lost(way.dir, offset, Loss::kDrop);
        } else if (c.verdict.flip_mask != 0) {
            ++way.totals.flipped_bytes;
            way.totals.flipped_bits +=
                static_cast<std::uint64_t>(std::popcount(c.verdict.flip_mask));
            log_.Flip(way.dir, offset, c.verdict.flip_mask);
        }
        // Outside the chain above because on the UART model even a lost byte's time can complete a
        // character.
        if (c.read) through.Push(*c.read);
    }
    way.wire.Consume(n);
    // Nothing more in flight: the line rests, at least for a character's time, since whatever
    // comes next is read from the near end after this.
    if (n > 0 && way.pacer.in_flight() == 0) {
        if (const auto rest = way.noise.Rest()) through.Push(*rest);
    }
    if (way.adapter) way.adapter->Arrive(now, through.size() - before);
    Release(way, now);
}

void Line::Release(Way& way, Clock::time_point now) {
    if (!way.adapter) return;
    const std::size_t n = way.adapter->Take(now);
    way.out.Append(way.held.data(), n);
    way.held.Consume(n);
}

Totals Line::totals(Direction d) const {
    const Way& way = ways_[static_cast<int>(d)];
    Totals t = way.totals;
    t.framing_errors = way.noise.counts().framing_errors;
    t.false_starts = way.noise.counts().false_starts;
    return t;
}

void Line::UpdateCut(Clock::time_point now) {
    if (!cut_) return;
    switch (cut_->Update(Carried(), now)) {
        case Cut::Change::kStarted:
            log_.Note("cut after " + std::to_string(Carried()) + " bytes (A>B " +
                      std::to_string(ways_[0].totals.carried) + ", B>A " +
                      std::to_string(ways_[1].totals.carried) + "), " +
                      (cut_->duration().count() == 0
                           ? std::string("for good")
                           : "for " + std::to_string(cut_->duration().count()) + " ms"));
            break;
        case Cut::Change::kEnded: EndCut("its time is up"); break;
        case Cut::Change::kNone: break;
    }
}

void Line::CutNow(Clock::time_point now) {
    if (cut_ && cut_->active()) return;
    log_.Note("SIGUSR2");
    // The threshold equals the bytes already carried, so UpdateCut starts this cut at once; a cut
    // still waiting is replaced. Zero duration leaves it to SIGUSR1 to restore the line.
    cut_ = Cut(Carried(), std::chrono::milliseconds(0));
    UpdateCut(now);
}

void Line::EndCut(const char* why) {
    log_.Note(std::string("line back: ") + why + "; lost to the cut A>B " +
              std::to_string(ways_[0].totals.cut) + ", B>A " + std::to_string(ways_[1].totals.cut));
}

void Line::Receive(Way& way, Clock::time_point now) {
    std::uint8_t buffer[kMaxCapacity];
    // At most capacity_ bytes, which CapacityFor keeps within the buffer's size.
    const std::size_t room = Room(way);
    if (room == 0) return;
    const ssize_t n = read(way.from, buffer, room);
    if (n > 0) {
        way.wire.Append(buffer, static_cast<std::size_t>(n));
        way.pacer.Queue(now, static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        Rest(way.from, now);
    }
}

// Writes until the queue is empty or the far end takes no more; a partial write leaves the
// remainder queued. Only accepted bytes count as delivered.
void Line::Deliver(Way& way, Clock::time_point now) {
    while (way.out.size() > 0) {
        const ssize_t n = write(way.to, way.out.data(), way.out.size());
        if (n > 0) {
            way.out.Consume(static_cast<std::size_t>(n));
            way.totals.delivered += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) Rest(way.to, now);
        return;
    }
}

// Leaves the end out of polling for 20 ms. A hung-up descriptor reports its state at once each
// time, so without the pause Run would spin.
void Line::Rest(int fd, Clock::time_point now) { EndOf(fd).resting_until = now + kRest; }

// Loops until a signal other than SIGUSR1 or SIGUSR2 arrives and returns its number; a ppoll
// failure other than EINTR throws.
int Line::Run(int signal_fd) {
    for (;;) {
        const Clock::time_point now = Clock::now();
        UpdateCut(now);
        for (Way& way : ways_) {
            Arrive(way, now);
            if (now >= EndOf(way.to).resting_until) Deliver(way, now);
        }

        Clock::time_point wake = Clock::time_point::max();
        if (cut_) wake = std::min(wake, cut_->ends());
        // Entries with descriptor -1 are ignored by ppoll; an end that rests or has nothing to do
        // stays that way.
        pollfd fds[3] = {{signal_fd, POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
        for (int i = 0; i < 2; ++i) {
            const Way& in = ways_[i];       // reads from this end
            const Way& out = ways_[1 - i];  // writes to this end
            wake = std::min(wake, in.pacer.NextDue());
            if (in.adapter) wake = std::min(wake, in.adapter->NextDue());
            if (now < ends_[i].resting_until) {
                wake = std::min(wake, ends_[i].resting_until);
                continue;
            }
            short events = 0;
            if (Room(in) > 0) events |= POLLIN;
            if (out.out.size() > 0) events |= POLLOUT;
            if (events != 0) fds[1 + i] = pollfd{ends_[i].fd, events, 0};
        }
        const timespec timeout = Until(now, wake);
        const int ready =
            ppoll(fds, 3, wake == Clock::time_point::max() ? nullptr : &timeout, nullptr);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }

        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                if (info.ssi_signo == SIGUSR1) {
                    if (cut_ && cut_->Restore()) EndCut("SIGUSR1");
                } else if (info.ssi_signo == SIGUSR2) {
                    CutNow(Clock::now());
                } else {
                    log_.Flush();
                    return static_cast<int>(info.ssi_signo);
                }
            }
        }
        // The clock is read again, since ppoll may have slept long and the pacer needs the time
        // the bytes were really read.
        const Clock::time_point after = Clock::now();
        for (int i = 0; i < 2; ++i) {
            const short revents = fds[1 + i].revents;
            // POLLIN is tested first, so bytes left behind by a peer that hung up are still read.
            if (revents & POLLIN) {
                Receive(ways_[i], after);
            } else if (revents & (POLLHUP | POLLERR)) {
                Rest(ends_[i].fd, after);
            }
        }
    }
}

}  // namespace linesim
