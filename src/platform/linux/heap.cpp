#include "platform/heap.h"

#include <malloc.h>

namespace platform {

namespace {

// A frame of the smallest digits (16 points) is about 20 KB; of the usual ones, 100 KB and more.
constexpr int own_pages_from = 64 * 1024;

}  // namespace

void keep_heap_steady() {
    // Also stops glibc from raising the threshold as such blocks are freed.
    mallopt(M_MMAP_THRESHOLD, own_pages_from);
}

}  // namespace platform
