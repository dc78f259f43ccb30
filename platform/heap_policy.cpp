#include "platform/heap_policy.h"

#include <malloc.h>

namespace platform
{

void KeepFreedMemoryForReuse()
{
    // Blocks below 16 MB come from the heap, and up to 64 MB free at its top stays there. A
    // task's own peak is a few megabytes, so the process never holds much more than its peak.
    mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

} // namespace platform
