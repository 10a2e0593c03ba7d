#include "heap.hpp"

#include <cstdint>
#include <cstdlib> // and with it __GLIBC__, where the C library is glibc

#if defined(__linux__) && defined(__GLIBC__)

#include <malloc.h>
#include <sys/mman.h>

void keep_heap_for_large_buffers()
{
    constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
    constexpr int step = 64 << 20;
    constexpr int mmap_max = 65536; // the C library's own default
    // A buffer of up to 4 MiB from the heap, not a mapping of its own
    // made and unmade each time; free room at the heap's top given back
    // only past a step. Larger buffers are mapped each alone, as before,
    // and given back when let go.
    if (!mallopt(M_MMAP_THRESHOLD, 4 << 20) || !mallopt(M_TRIM_THRESHOLD, step))
        return;
    // The heap grows by a step at once: one buffer that size, from the heap
    // (no mapping of its own) and with no room past it, so that the only
    // byte written there is the heap's note at its end. The whole huge
    // pages before that note are asked for as such while none of them is
    // touched: a page written first would make its 2 MiB small pages.
    void* first = nullptr;
    if (mallopt(M_MMAP_MAX, 0) && mallopt(M_TOP_PAD, 0))
        first = std::malloc(step);
    mallopt(M_MMAP_MAX, mmap_max);
    mallopt(M_TOP_PAD, step);
    if (!first)
        return;
    const auto from = (reinterpret_cast<std::uintptr_t>(first) + huge_page - 1) & ~(huge_page - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(first) + step) & ~(huge_page - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    std::free(first);
}

#else

void keep_heap_for_large_buffers() {}

#endif
