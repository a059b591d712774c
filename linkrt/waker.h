// Ends a link's wait on its port from another thread, or from a signal handler: a cancel must
// not wait for the line to say something. An eventfd the port's waits also watch; it lives as
// long as its link, so a cancel never touches a port that is being closed.
#pragma once

namespace linkrt {

class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    // Makes Fd() readable: waits that watch it end. Async-signal-safe.
    void Wake() const;
    // Makes Fd() unreadable again.
    void Clear() const;
    // -1 when the system gave none: cancels are then seen when the wait ends by itself.
    int Fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace linkrt
