/*
 * Keeps a wake signalled in a Windows event until it is cleared.
 */
#include "linkrt/waker.h"

#include <windows.h>

namespace linkrt {

// Manual-reset (TRUE), so a satisfied wait does not consume the wake.
Waker::Waker() : handle_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

Waker::~Waker() {
    if (handle_) ::CloseHandle(handle_);
}

void Waker::Wake() const {
    if (handle_) ::SetEvent(handle_);
}

void Waker::Clear() const {
    if (handle_) ::ResetEvent(handle_);
}

}  // namespace linkrt
