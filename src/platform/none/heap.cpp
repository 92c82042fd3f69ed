#include "platform/heap.h"

namespace platform {

void keep_heap_steady() {}

}  // namespace platform
