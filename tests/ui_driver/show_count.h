// How many windows of a kind have shown, and the wait for the next one from any thread: what
// driver::WindowShows holds on every backend.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace driver {

class ShowCount {
public:
    void Add() {
        std::lock_guard lock(m_mutex);
        ++m_shown;
        m_cv.notify_all();
    }
    // True once a window has shown since the last Wait that returned true.
    bool Wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        if (!m_cv.wait_for(lock, timeout, [&] { return m_shown > m_waited; })) return false;
        m_waited = m_shown;
        return true;
    }
    int Count() const {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_shown = 0, m_waited = 0;
};

}  // namespace driver
