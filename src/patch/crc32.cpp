#include "crc32.hpp"

#include <zlib.h>

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#define CRC32_HAS_CLMUL 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

// zlib's CRC, which takes a length of `unsigned int`: a larger span goes in pieces.
std::uint32_t crc32_zlib(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc)
{
    constexpr std::size_t piece = 1u << 30;
    uLong sum = crc;
    for (std::size_t at = 0; at < size; at += piece)
        sum = ::crc32(sum, bytes + at, static_cast<uInt>(std::min(piece, size - at)));
    return static_cast<std::uint32_t>(sum);
}

#if CRC32_HAS_CLMUL
// x^n mod P in the reflected form, bit j the coefficient of x^(31-j):
// each step multiplies by x, as a reflected CRC shifts.
constexpr std::uint32_t x_to_the(unsigned n)
{
    std::uint32_t v = 0x80000000u;
    for (; n > 0; --n)
        v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
    return v;
}

// Folding by carry-less multiplication. Sixteen bytes loaded as one
// number hold x^127 in bit 0; its low half Q_lo is worth x^64 more than
// its high half Q_hi. Carried `d` bits on, the sixteen are Q_lo x^(64+d) +
// Q_hi x^d, which mod P is less than x^128 again and is added to the
// sixteen bytes there. A constant reflected as x_to_the gives products
// whose bit m is x^(94-m); taken as x^(n-33), they land as x^(127-m), in
// place.
struct fold {
    std::int64_t lo, hi;
    static constexpr fold by(unsigned d) { return {x_to_the(64 + d - 33), x_to_the(d - 33)}; }
};
constexpr fold by_64_bytes = fold::by(512);
constexpr fold by_16_bytes = fold::by(128);

__attribute__((target("pclmul,sse4.1"))) inline __m128i folded(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Four runs of sixteen bytes folded at once, then into one, then sixteen
// bytes at a time; what is left (those sixteen and fewer than sixteen
// after them) has the CRC of the whole, given to zlib. The CRC so far
// enters as the complement of the first four bytes, as zlib's start
// value of all ones is.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t crc32_clmul(const std::uint8_t* p, std::size_t size,
                                                                   std::uint32_t crc)
{
    auto load = [](const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    p += 64;
    size -= 64;
    const __m128i k4 = _mm_set_epi64x(by_64_bytes.hi, by_64_bytes.lo);
    for (; size >= 64; p += 64, size -= 64) {
        x0 = folded(x0, k4, load(p));
        x1 = folded(x1, k4, load(p + 16));
        x2 = folded(x2, k4, load(p + 32));
        x3 = folded(x3, k4, load(p + 48));
    }
    const __m128i k1 = _mm_set_epi64x(by_16_bytes.hi, by_16_bytes.lo);
    __m128i x = folded(folded(folded(x0, k1, x1), k1, x2), k1, x3);
    for (; size >= 16; p += 16, size -= 16)
        x = folded(x, k1, load(p));
    alignas(16) std::uint8_t last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
    return crc32_zlib(p, size, crc32_zlib(last, sizeof last, 0xFFFFFFFFu));
}

// PCLMULQDQ and SSE4.1: leaf 1, ECX bits 1 and 19.
bool clmul_present()
{
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & (1u << 1)) && (c & (1u << 19));
}
#endif

} // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc)
{
#if CRC32_HAS_CLMUL
    static const bool clmul = clmul_present();
    if (clmul && bytes.size() >= 64)
        return crc32_clmul(bytes.data(), bytes.size(), crc);
#endif
    return crc32_zlib(bytes.data(), bytes.size(), crc);
}

std::uint32_t crc32_join(std::uint32_t first, std::uint32_t second, std::size_t second_length)
{
    return static_cast<std::uint32_t>(::crc32_combine(first, second, static_cast<z_off_t>(second_length)));
}
