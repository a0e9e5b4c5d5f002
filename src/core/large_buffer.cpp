#include "core/large_buffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace zelvarin {

void adviseHugePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    // Only whole huge pages inside the buffer can be backed by them; the
    // advice covers those and leaves the allocator's own bookkeeping alone.
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    if (data == nullptr || last <= first) return;
    // A kernel without huge pages refuses the advice; that changes nothing.
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace zelvarin
