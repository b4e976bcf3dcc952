/*
 * Rounds a block inward to 2 MiB boundaries, so that madvise gets whole huge pages inside it.
 */
#include "platform/Memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

void adviseLargeBlock(void* block, std::size_t bytes) {
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (!block || bytes < 2 * kHuge) return;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    // A 5 MiB block at 3 MiB gives 4 MiB here and 8 MiB below.
    const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHuge - 1);
    if (last <= first) return;
#if defined(MADV_HUGEPAGE)
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace platform
