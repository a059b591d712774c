/*
 * Keeps wakes pending in an eventfd's counter until they are cleared; without a descriptor, waking
 * and clearing do nothing.
 */
#include "linkrt/waker.h"

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace linkrt {

Waker::Waker() : handle_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Waker::~Waker() {
    if (handle_ >= 0) ::close(handle_);
}

void Waker::Wake() const {
    const std::uint64_t one = 1;
    if (handle_ >= 0) [[maybe_unused]]
        const auto n = ::write(handle_, &one, sizeof one);
}

// One read zeroes the counter, so three wakes need one Clear.
void Waker::Clear() const {
    std::uint64_t count;
    if (handle_ >= 0) [[maybe_unused]]
        const auto n = ::read(handle_, &count, sizeof count);
}

}  // namespace linkrt
