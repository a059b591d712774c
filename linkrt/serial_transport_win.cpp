// Serial ports on Windows, opened for overlapped I/O. Input is read only as far as the driver
// says it holds (ClearCommError), so a read never waits: Wine ignores the read timeouts of an
// overlapped read and waits for all it asked. Waiting for input is a WaitCommEvent(EV_RXCHAR)
// that stays pending from one call to the next; output goes from the transport's own outbox,
// one write at a time. A wait that reaches its deadline or the link's waker stops waiting and
// cancels nothing, so no byte is ever caught in a cancel. The outbox plays the UART's transmit
// buffer: bytes in it count as written and as queued.
#include "linkrt/serial_transport.h"

#include "link_rt/link_rt.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace linkrt {
namespace {

using caddis::Failure;
using caddis::Result;

// The port could not be opened or set up, and why.
Failure PortFailure(std::string why) { return {LINK_RT_PORT_FAIL, std::move(why)}; }

// What the driver's queues and the outbox hold: about a UART's buffers.
constexpr std::size_t kInbox = 4096;
constexpr std::size_t kOutbox = 4096;

std::wstring Wide(const std::string& text) {
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string Describe(DWORD error) {
    char* text = nullptr;
    const DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string described = n ? std::string(text, n) : "error " + std::to_string(error);
    if (text) ::LocalFree(text);
    while (!described.empty() && std::strchr("\r\n. ", described.back())) described.pop_back();
    return described;
}

// Milliseconds until deadline, rounded up so that a wait never ends before it.
DWORD MillisUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 0, 0x7ffffffe));
}

// One overlapped operation on the port, with its own event and buffer.
class Pending {
public:
    explicit Pending(std::size_t capacity = 0) : buffer_(capacity) {
        overlapped_.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~Pending() {
        if (overlapped_.hEvent) ::CloseHandle(overlapped_.hEvent);
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

    bool Valid() const { return overlapped_.hEvent != nullptr; }
    HANDLE Event() const { return overlapped_.hEvent; }
    bool Busy() const { return busy_; }
    bool Ended() const {
        return busy_ && ::WaitForSingleObject(overlapped_.hEvent, 0) == WAIT_OBJECT_0;
    }
    std::uint8_t* Data() { return buffer_.data(); }

    // Starts waiting for input (EV_RXCHAR), or a write of the buffer's first size bytes; false
    // when the driver refused it at once.
    bool StartWaitForInput(HANDLE port) { return Started(::WaitCommEvent(port, &mask_, Reset())); }
    bool StartWrite(HANDLE port, std::size_t size) {
        return Started(
            ::WriteFile(port, buffer_.data(), static_cast<DWORD>(size), nullptr, Reset()));
    }

    // The bytes it moved, once it has ended (waiting for that); false when it failed.
    bool Finish(HANDLE port, std::size_t& moved) {
        DWORD n = 0;
        const bool ok = ::GetOverlappedResult(port, &overlapped_, &n, TRUE) != 0;
        busy_ = false;
        moved = n;
        return ok;
    }

    // Ends it at the port's closing: cancelled, and waited for so that the buffer outlives it.
    void Abandon(HANDLE port) {
        if (!busy_) return;
        ::CancelIoEx(port, &overlapped_);
        ::WaitForSingleObject(overlapped_.hEvent, 2000);
        busy_ = false;
    }

private:
    OVERLAPPED* Reset() {
        const HANDLE event = overlapped_.hEvent;
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = event;
        return &overlapped_;
    }
    bool Started(BOOL done) {
        busy_ = done || ::GetLastError() == ERROR_IO_PENDING;
        return busy_;
    }

    std::vector<std::uint8_t> buffer_;
    DWORD mask_ = 0;  // what WaitCommEvent reports
    OVERLAPPED overlapped_{};
    bool busy_ = false;
};

class SerialTransport : public Transport {
public:
    ~SerialTransport() override { Close(); }

    Result<> Open(const std::string& path, const SerialSettings& s, Waker::Native wake) {
        if (!input_.Valid() || !write_.Valid() || !read_done_) {
            return PortFailure(path + ": " + Describe(::GetLastError()));
        }
        if (wake && !::DuplicateHandle(::GetCurrentProcess(), wake, ::GetCurrentProcess(), &wake_,
                                       0, FALSE, DUPLICATE_SAME_ACCESS))
            wake_ = nullptr;  // cancels are then seen when a wait ends by itself
        // No sharing: the port is ours alone while the link is open.
        port_ = ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (port_ == INVALID_HANDLE_VALUE) {
            const DWORD why = ::GetLastError();
            return PortFailure(path + ": " +
                               (why == ERROR_ACCESS_DENIED || why == ERROR_SHARING_VIOLATION
                                    ? std::string("in use by another program")
                                    : Describe(why)));
        }
        // About what a UART holds; a driver that cannot change its queues keeps its own.
        ::SetupComm(port_, kInbox, kOutbox);
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        // A read returns what is there at once (and is only asked for that much).
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = MAXDWORD;
        if (!::GetCommState(port_, &dcb) || (SetUp(dcb, s), !::SetCommState(port_, &dcb)) ||
            !::SetCommTimeouts(port_, &timeouts) || !::SetCommMask(port_, EV_RXCHAR)) {
            return PortFailure(path + ": cannot set up the port: " + Describe(::GetLastError()));
        }
        // Some drivers (and Wine) cannot drive the modem lines; the link does not need them.
        ::EscapeCommFunction(port_, SETDTR);
        ::EscapeCommFunction(port_, SETRTS);
        ::PurgeComm(port_, PURGE_RXCLEAR | PURGE_TXCLEAR);
        return {};
    }

    ExchangeResult Exchange(std::span<const std::uint8_t> out, std::span<std::uint8_t> into,
                            Clock::time_point deadline) override {
        ExchangeResult result{Status::kTimeout};
        bool broken = false, woken = false;
        for (;;) {
            result.written += Accept(out.subspan(result.written), broken);
            if (!broken) result.read = ReadArrived(into, broken);
            if (result.read > 0 || broken || (!out.empty() && result.written == out.size())) break;
            if (!WatchInput(broken)) continue;  // something came meanwhile, or the port failed
            const HANDLE write_event =
                result.written < out.size() && write_.Busy() ? write_.Event() : nullptr;
            const Ended ended = Wait(write_event, deadline);
            if (ended == kDeadline) break;
            if (ended == kWoken) {
                woken = true;
                break;
            }
        }
        result.Settle(broken, woken);
        return result;
    }

    ReadResult Read(std::span<std::uint8_t> into, Clock::time_point deadline) override {
        // A cancel ends exchanges; a plain read, as on POSIX, waits for its deadline.
        bool broken = false;
        for (;;) {
            const std::size_t n = ReadArrived(into, broken);
            if (n > 0) return {Status::kData, n};
            if (broken) return {Status::kBroken, 0};
            if (WatchInput(broken) && Wait(nullptr, deadline, false) == kDeadline)
                return {Status::kTimeout, 0};
        }
    }

    bool Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override {
        std::size_t written = 0;
        bool broken = false;
        for (;;) {
            written += Accept(bytes.subspan(written), broken);
            if (broken) return false;
            if (written == bytes.size()) return true;
            if (::WaitForSingleObject(write_.Event(), MillisUntil(deadline)) != WAIT_OBJECT_0)
                return false;
        }
    }

    void DiscardInput() override { ::PurgeComm(port_, PURGE_RXCLEAR); }

    void DiscardOutput() override { ::PurgeComm(port_, PURGE_TXCLEAR); }

    std::size_t OutputQueued() override {
        DWORD errors = 0;
        COMSTAT status{};
        const std::size_t driver = ::ClearCommError(port_, &errors, &status) ? status.cbOutQue : 0;
        return std::max(driver, write_.Busy() && !write_.Ended() ? outbox_size_ : 0);
    }

    void Close() override {
        if (port_ != INVALID_HANDLE_VALUE) {
            input_.Abandon(port_);
            write_.Abandon(port_);
            ::CloseHandle(port_);
            port_ = INVALID_HANDLE_VALUE;
        }
        if (wake_) ::CloseHandle(wake_);
        wake_ = nullptr;
        if (read_done_) ::CloseHandle(read_done_);
        read_done_ = nullptr;
    }

private:
    enum Ended { kInput, kWrite, kWoken, kDeadline };

    // Reads what the driver holds, as much as into takes: never more than is there, so the
    // read never waits. broken is set when the port failed.
    std::size_t ReadArrived(std::span<std::uint8_t> into, bool& broken) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(port_, &errors, &status)) {
            broken = true;
            return 0;
        }
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(into.size(), status.cbInQue));
        if (want == 0) return 0;
        OVERLAPPED overlapped{};
        overlapped.hEvent = read_done_;
        DWORD n = 0;
        if (!::ReadFile(port_, into.data(), want, nullptr, &overlapped) &&
            ::GetLastError() != ERROR_IO_PENDING) {
            broken = true;
            return 0;
        }
        if (!::GetOverlappedResult(port_, &overlapped, &n, TRUE)) broken = true;
        return n;
    }

    // Keeps a wait for input pending. False when input arrived meanwhile (the wait may have
    // missed it) or the port failed (broken is then set): the caller reads before waiting.
    bool WatchInput(bool& broken) {
        if (input_.Ended()) {
            std::size_t ignored = 0;
            input_.Finish(port_, ignored);
        }
        if (!input_.Busy() && !input_.StartWaitForInput(port_)) {
            broken = true;
            return false;
        }
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(port_, &errors, &status)) broken = true;
        return !broken && status.cbInQue == 0;
    }

    // Takes what the outbox has room for once the write before has ended; broken is set
    // when the port failed.
    std::size_t Accept(std::span<const std::uint8_t> bytes, bool& broken) {
        if (write_.Busy()) {
            if (!write_.Ended()) return 0;
            std::size_t moved = 0;
            if (!write_.Finish(port_, moved)) {
                broken = true;
                return 0;
            }
            if (moved < outbox_size_) {  // a short write: the rest goes first
                std::memmove(write_.Data(), write_.Data() + moved, outbox_size_ - moved);
                outbox_size_ -= moved;
                if (!write_.StartWrite(port_, outbox_size_)) broken = true;
                return 0;
            }
            outbox_size_ = 0;
        }
        if (bytes.empty()) return 0;
        const std::size_t n = std::min(bytes.size(), kOutbox);
        std::copy_n(bytes.begin(), n, write_.Data());
        outbox_size_ = n;
        if (!write_.StartWrite(port_, n)) {
            broken = true;
            return 0;
        }
        return n;
    }

    // Waits for input, the write's event when given, or (when watch_waker) the waker.
    Ended Wait(HANDLE write_event, Clock::time_point deadline, bool watch_waker = true) {
        HANDLE handles[3] = {input_.Event()};
        Ended meaning[3] = {kInput};
        DWORD n = 1;
        if (write_event) {
            handles[n] = write_event;
            meaning[n++] = kWrite;
        }
        if (watch_waker && wake_) {
            handles[n] = wake_;
            meaning[n++] = kWoken;
        }
        const DWORD ended = ::WaitForMultipleObjects(n, handles, FALSE, MillisUntil(deadline));
        return ended < WAIT_OBJECT_0 + n ? meaning[ended - WAIT_OBJECT_0] : kDeadline;
    }

    static void SetUp(DCB& dcb, const SerialSettings& s) {
        dcb.BaudRate = s.baud;
        dcb.ByteSize = 8;
        dcb.Parity = s.parity == 1 ? ODDPARITY : s.parity == 2 ? EVENPARITY : NOPARITY;
        dcb.StopBits = s.stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
        // Binary and raw: no flow control, no byte translated, dropped or ending a read.
        dcb.fBinary = TRUE;
        dcb.fParity = s.parity != 0;
        dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = dcb.fInX = FALSE;
        dcb.fErrorChar = dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
    }

    HANDLE port_ = INVALID_HANDLE_VALUE;
    HANDLE wake_ = nullptr;  // a duplicate of the link's Waker
    Pending input_, write_{kOutbox};
    // The event of the reads, which end as soon as they start.
    HANDLE read_done_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::size_t outbox_size_ = 0;  // what the pending write carries
};

}  // namespace

Result<std::unique_ptr<Transport>> OpenSerialPort(const std::string& path,
                                                  const SerialSettings& settings,
                                                  Waker::Native wake) {
    auto port = std::make_unique<SerialTransport>();
    if (auto opened = port->Open(path, settings, wake); !opened) return std::move(opened).Error();
    return std::unique_ptr<Transport>(std::move(port));
}

}  // namespace linkrt
