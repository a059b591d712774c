// The buffer a PDC listing is read into: exactly the length the device reported, owned by the
// listing operation and freed on every path. A length the machine cannot give yields no buffer,
// and the listing fails as a failed request would. Tests replace the allocator to reach that.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "ui/platform.h"

namespace panels {

using ListingBuffer = std::unique_ptr<char[]>;

// An empty buffer when length bytes cannot be had.
ListingBuffer AllocateListing(int length);

using ListingAllocator = std::function<ListingBuffer(std::size_t length)>;
ListingAllocator SetListingAllocator(ListingAllocator allocator);
using ReplaceListingAllocator = ui::Replace<&SetListingAllocator, ListingAllocator>;

}  // namespace panels
