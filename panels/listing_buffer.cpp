/*
 * Allocates listing buffers through a replaceable hook, or from the heap while none is set.
 */
#include "panels/listing_buffer.h"

#include <new>
#include <utility>

namespace panels {

namespace {

ListingAllocator g_allocator;

}  // namespace

ListingBuffer AllocateListing(int length) {
    const auto size = static_cast<std::size_t>(length);
    if (g_allocator) return g_allocator(size);
    return ListingBuffer(new (std::nothrow) char[size]);
}

ListingAllocator SetListingAllocator(ListingAllocator allocator) {
    // After the swap, allocator holds the previous hook for the caller to restore.
    std::swap(g_allocator, allocator);
    return allocator;
}

}  // namespace panels
