/*
 * Checks a queue capacity before it becomes the semaphore's int32 count.
 */
#include "plugkit/core/lockedqueue.h"

namespace plugkit {

int32_t queueSlotCount(size_t capacity)
{
    if (capacity > kMaxQueueCapacity)
        fatalError("queue capacity too large");
    return int32_t(capacity);
}

} // namespace plugkit
