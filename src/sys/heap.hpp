#pragma once
// The heap of a job that holds many buffers of up to a few MiB (a plan, its
// records, two images of a small range, the report's lists): where the
// platform lets a program say so, they come from one heap that grows
// 64 MiB at a time, whose first step is in huge pages, and memory let go
// there is kept for the next buffer rather than given back. A page touched
// for the first time costs the kernel more than most of what the job does
// with it; a huge page is one such touch for 512 pages. Elsewhere, and
// where the system says no, the heap is as it was: nothing else changes.
void keep_heap_for_large_buffers();

#include <cstddef>

// A buffer of `bytes` mapped alone, its bytes unset, or nullptr; given back
// by unmap_large_buffer with the same size. Its whole huge pages are asked
// for as such, the rest (under 2 MiB at its end) in small pages, so that it
// holds no more memory once written than small pages would; all its pages
// are made in one call, not one fault at a time as a read first writes to
// each. Linux only.
void* map_large_buffer(std::size_t bytes);
void unmap_large_buffer(void* p, std::size_t bytes);
