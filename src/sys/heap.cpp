#include "heap.hpp"

#include <cstdint>
#include <cstdlib> // and with it __GLIBC__, where the C library is glibc

#if defined(__linux__) && defined(__GLIBC__)

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

void keep_heap_for_large_buffers()
{
    constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
    constexpr int step = 64 << 20;
    // A buffer of up to 4 MiB from the heap, not a mapping of its own
    // made and unmade each time; free room at the heap's top given back
    // only past a step. Larger buffers are mapped each alone, as before,
    // and given back when let go.
    if (!mallopt(M_MMAP_THRESHOLD, 4 << 20) || !mallopt(M_TRIM_THRESHOLD, step) ||
        !mallopt(M_TOP_PAD, step))
        return;
    // The first buffer past what the heap holds grows it by a step: the
    // whole huge pages of that step are asked for as such.
    void* first = std::malloc(huge_page);
    if (!first)
        return;
    const auto from = (reinterpret_cast<std::uintptr_t>(first) + huge_page - 1) & ~(huge_page - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(huge_page - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    std::free(first);
}

#else

void keep_heap_for_large_buffers() {}

#endif
