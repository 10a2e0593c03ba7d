#include "heap.hpp"

#include <cstdint>
#include <cstdlib> // and with it __GLIBC__, where the C library is glibc

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

[[maybe_unused]] constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;

[[maybe_unused]] std::uintptr_t huge_floor(std::uintptr_t at) { return at & ~(huge_page - 1); }
[[maybe_unused]] std::uintptr_t huge_ceiling(std::uintptr_t at) { return huge_floor(at + huge_page - 1); }

} // namespace

#if defined(__linux__) && defined(__GLIBC__)

namespace {

// Held to the end of the run; volatile, so that no compiler drops it.
void* volatile lead_in = nullptr;

} // namespace

void keep_heap_for_large_buffers()
{
    constexpr int step = 64 << 20;
    constexpr int mmap_max = 65536, top_pad = 128 << 10; // the C library's own defaults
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
    // Where the system gives no step (a limit on memory), the heap grows as
    // it did, by what each buffer needs.
    mallopt(M_TOP_PAD, first ? step : top_pad);
    if (!first)
        return;
    const auto from = huge_ceiling(reinterpret_cast<std::uintptr_t>(first));
    const auto to = huge_floor(reinterpret_cast<std::uintptr_t>(first) + step);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    std::free(first);
    // The room below the first huge page, in small pages, is held by a
    // buffer never touched nor let go, its chunk sized so that the next one
    // starts on the huge page's boundary: each later buffer comes from the
    // huge pages, where the kernel makes memory in about an eighth of the
    // time it takes in small pages.
    constexpr std::uintptr_t chunk_head = 16, size_field = 8;
    const std::uintptr_t below = from - reinterpret_cast<std::uintptr_t>(first);
    if (below >= 4 * chunk_head)
        lead_in = std::malloc(below - size_field);
}

#else

void keep_heap_for_large_buffers() {}

#endif

#if defined(__linux__)

void* map_large_buffer(std::size_t bytes)
{
    // A length in whole huge pages: the kernel places such a mapping on a
    // huge page's boundary.
    void* p = ::mmap(nullptr, huge_ceiling(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const auto from = huge_ceiling(at), to = huge_floor(at + bytes);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
    // Where the kernel cannot (before 5.14), the first writes make them.
    ::madvise(p, bytes, MADV_POPULATE_WRITE);
#endif
    return p;
}

void unmap_large_buffer(void* p, std::size_t bytes) { ::munmap(p, huge_ceiling(bytes)); }

#endif
