#pragma once

namespace platform {

// Has the allocator give a block of a frame's size its own pages and hand them back when it is
// freed. A burst of resizes allocates and frees such blocks at every frame; from the common
// heap they left it fragmented, and the resident memory wandering by a megabyte.
void keep_heap_steady();

}  // namespace platform
