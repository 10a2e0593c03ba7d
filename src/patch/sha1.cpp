#include "sha1.hpp"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

std::uint32_t big_endian32(const std::uint8_t* p)
{
    std::uint32_t x;
    std::memcpy(&x, p, 4);
    if constexpr (std::endian::native == std::endian::little)
        return (x >> 24) | ((x >> 8) & 0xFF00) | ((x << 8) & 0xFF0000) | (x << 24); // one bswap
    return x;
}

} // namespace

#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
// With BMI2 a rotation takes one instruction and leaves its source as it
// was; the run picks the form the processor has.
__attribute__((target_clones("default", "bmi2")))
#endif
void sha1::compress(const std::uint8_t* block)
{
    // The schedule first, whole; then eighty rounds written out five at a
    // time, the five words taking each other's places by name rather than
    // by moves.
    alignas(16) std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = big_endian32(block + 4 * i);
#if defined(__SSE2__)
    // Four words at a time: the fourth takes the first of the same four,
    // which is mended in after.
    auto rotl = [](__m128i x, int n) { return _mm_or_si128(_mm_slli_epi32(x, n), _mm_srli_epi32(x, 32 - n)); };
    auto load = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i)); };
    for (int i = 16; i < 80; i += 4) {
        __m128i x = _mm_xor_si128(_mm_xor_si128(load(i - 16), load(i - 14)),
                                  _mm_xor_si128(load(i - 8), _mm_srli_si128(load(i - 4), 4)));
        __m128i next = _mm_xor_si128(rotl(x, 1), rotl(_mm_slli_si128(x, 12), 2));
        _mm_store_si128(reinterpret_cast<__m128i*>(w + i), next);
    }
#else
    for (int i = 16; i < 80; ++i)
        w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
#endif
    constexpr std::uint32_t k[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
#define SHA1_ROUND(v, u, x, y, z, f, i)                                                                                \
    do {                                                                                                               \
        z += std::rotl(v, 5) + (f) + w[i] + k[(i) / 20];                                                               \
        u = std::rotl(u, 30);                                                                                          \
    } while (0)
#define SHA1_FIVE(i, F)                                                                                                \
    SHA1_ROUND(a, b, c, d, e, F(b, c, d), i);                                                                          \
    SHA1_ROUND(e, a, b, c, d, F(a, b, c), i + 1);                                                                      \
    SHA1_ROUND(d, e, a, b, c, F(e, a, b), i + 2);                                                                      \
    SHA1_ROUND(c, d, e, a, b, F(d, e, a), i + 3);                                                                      \
    SHA1_ROUND(b, c, d, e, a, F(c, d, e), i + 4)
#define SHA1_CHOOSE(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define SHA1_PARITY(x, y, z) ((x) ^ (y) ^ (z))
#define SHA1_MAJORITY(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
    SHA1_FIVE(0, SHA1_CHOOSE);
    SHA1_FIVE(5, SHA1_CHOOSE);
    SHA1_FIVE(10, SHA1_CHOOSE);
    SHA1_FIVE(15, SHA1_CHOOSE);
    SHA1_FIVE(20, SHA1_PARITY);
    SHA1_FIVE(25, SHA1_PARITY);
    SHA1_FIVE(30, SHA1_PARITY);
    SHA1_FIVE(35, SHA1_PARITY);
    SHA1_FIVE(40, SHA1_MAJORITY);
    SHA1_FIVE(45, SHA1_MAJORITY);
    SHA1_FIVE(50, SHA1_MAJORITY);
    SHA1_FIVE(55, SHA1_MAJORITY);
    SHA1_FIVE(60, SHA1_PARITY);
    SHA1_FIVE(65, SHA1_PARITY);
    SHA1_FIVE(70, SHA1_PARITY);
    SHA1_FIVE(75, SHA1_PARITY);
#undef SHA1_ROUND
#undef SHA1_FIVE
#undef SHA1_CHOOSE
#undef SHA1_PARITY
#undef SHA1_MAJORITY
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

void sha1::add(std::span<const std::uint8_t> bytes)
{
    // An empty span may hold no pointer, which memcpy must not be given.
    if (bytes.empty())
        return;
    length_ += bytes.size();
    std::size_t at = 0;
    if (in_block_) {
        std::size_t n = std::min(bytes.size(), block_.size() - in_block_);
        std::memcpy(block_.data() + in_block_, bytes.data(), n);
        in_block_ += n;
        at = n;
        if (in_block_ < block_.size())
            return;
        compress(block_.data());
        in_block_ = 0;
    }
    for (; bytes.size() - at >= 64; at += 64)
        compress(bytes.data() + at);
    std::memcpy(block_.data(), bytes.data() + at, bytes.size() - at);
    in_block_ = bytes.size() - at;
}

sha1::digest sha1::finish()
{
    const std::uint64_t bits = length_ * 8;
    std::uint8_t tail[72] = {0x80};
    std::size_t pad = (in_block_ < 56 ? 56 : 120) - in_block_;
    for (int i = 0; i < 8; ++i)
        tail[pad + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    add({tail, pad + 8});
    digest out;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
    return out;
}

std::string hex_digest(const sha1::digest& d)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : d) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}
