#pragma once
// An allocator that leaves the bytes it makes unset, so that a buffer sized
// for a file is not first cleared only to be read over. On Linux a large
// one has its pages made in one call, not one fault at a time as the read
// first writes to each.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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
    static constexpr std::size_t made_at_once = std::size_t{1} << 20; // bytes, and more
    T* allocate(std::size_t n)
    {
        if (n * sizeof(T) >= made_at_once) {
            void* p = ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE,
                             -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            return static_cast<T*>(p);
        }
        return std::allocator<T>::allocate(n);
    }
    void deallocate(T* p, std::size_t n)
    {
        if (n * sizeof(T) >= made_at_once)
            ::munmap(p, n * sizeof(T));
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
