#pragma once
// An allocator that leaves the bytes it makes unset, so that a buffer sized
// for a file is not first cleared only to be read over. On Linux one of
// 4 MiB or more is mapped alone, in huge pages where they fit
// (map_large_buffer); a smaller one comes from the heap, which the job
// that reads such files keeps in huge pages (heap.hpp).

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "heap.hpp"

template <class T>
struct unset_allocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = unset_allocator<U>;
    };
    unset_allocator() = default;
    template <class U>
    unset_allocator(const unset_allocator<U>&) noexcept {}
#if defined(__linux__)
    static constexpr std::size_t mapped_from = std::size_t{4} << 20; // bytes, and more
    T* allocate(std::size_t n)
    {
        if (n * sizeof(T) >= mapped_from) {
            void* p = map_large_buffer(n * sizeof(T));
            if (!p)
                throw std::bad_alloc();
            return static_cast<T*>(p);
        }
        return std::allocator<T>::allocate(n);
    }
    void deallocate(T* p, std::size_t n)
    {
        if (n * sizeof(T) >= mapped_from)
            unmap_large_buffer(p, n * sizeof(T));
        else
            std::allocator<T>::deallocate(p, n);
    }
#endif
    template <class U>
    void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A>
    void construct(U* p, A&&... a) { ::new (static_cast<void*>(p)) U(std::forward<A>(a)...); }
};

// The bytes of a file read whole.
using file_bytes = std::vector<char, unset_allocator<char>>;
