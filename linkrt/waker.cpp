#include "waker.h"

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace linkrt {

Waker::Waker() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Waker::~Waker() {
    if (fd_ >= 0) ::close(fd_);
}

void Waker::Wake() const {
    const std::uint64_t one = 1;
    if (fd_ >= 0) [[maybe_unused]]
        const auto n = ::write(fd_, &one, sizeof one);
}

void Waker::Clear() const {
    std::uint64_t count;
    if (fd_ >= 0) [[maybe_unused]]
        const auto n = ::read(fd_, &count, sizeof count);
}

}  // namespace linkrt
