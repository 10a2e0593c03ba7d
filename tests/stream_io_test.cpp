// seek_to on a real file, at the offsets a ROM range may start at: all 32
// bits of them, past what a 32-bit long holds.

#include "memory_stream.hpp"
#include "stream_io.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

namespace {

std::uint64_t position(std::FILE* f)
{
#if defined(_WIN32)
    return static_cast<std::uint64_t>(_ftelli64(f));
#else
    return static_cast<std::uint64_t>(ftello(f));
#endif
}

TEST(seek_to, every_offset_of_32_bits)
{
    std::FILE* f = scratch_file();
    for (std::uint64_t offset : {0x0ull, 0x7FFFFFFFull, 0x80000000ull, 0xFFFFFFFFull}) {
        SCOPED_TRACE(offset);
        ASSERT_TRUE(seek_to(f, offset));
        EXPECT_EQ(position(f), offset);
        // Past the end of the file: end-of-file, not a read error.
        EXPECT_EQ(std::fgetc(f), EOF);
        EXPECT_FALSE(std::ferror(f));
        std::clearerr(f);
    }
    std::fclose(f);
}

} // namespace
