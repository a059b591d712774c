// Ends a link's wait on its port from another thread, or from a signal handler: a cancel must
// not wait for the line to say something. An eventfd (on Windows an event) the port's waits
// also watch; it lives as long as its link, so a cancel never touches a port being closed.
#pragma once

namespace linkrt {

class Waker {
public:
#ifdef _WIN32
    using Native = void*;  // a manual-reset event
    static constexpr Native kNone = nullptr;
#else
    using Native = int;  // an eventfd
    static constexpr Native kNone = -1;
#endif

    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    // Makes Handle() signalled: waits that watch it end. Async-signal-safe on POSIX.
    void Wake() const;
    // Makes Handle() unsignalled again.
    void Clear() const;
    // kNone when the system gave none: cancels are then seen when the wait ends by itself.
    Native Handle() const { return handle_; }

private:
    Native handle_;
};

}  // namespace linkrt
