// The fuzz target's in-memory image when stdio cannot give it a stream: the
// constructor must stop the run with a clear line, not hand out a null
// stream for the code under test to crash on.

#include "memory_image.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

// This program links failing_fopencookie.cpp: every fopencookie fails.

namespace {

TEST(memory_image, failed_fopencookie_stops_the_run)
{
    const std::uint8_t bytes[] = {0x41};
    EXPECT_DEATH(
        {
            memory_image image(bytes, 0, no_error);
            std::fprintf(stderr, "stream %p\n", static_cast<void*>(image.get()));
        },
        "memory_image: cannot make a stream over the image \\(fopencookie\\): ");
}

} // namespace
