#include "sha1.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define SHA1_HAS_SHA_NI 1
#include <cpuid.h>
#include <immintrin.h>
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

#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
// With BMI2 a rotation takes one instruction and leaves its source as it
// was; the run picks the form the processor has.
__attribute__((target_clones("default", "bmi2")))
#endif
void compress_block(std::uint32_t* state, const std::uint8_t* block)
{
    // The schedule first, whole; then eighty rounds written out five at a
    // time, the five words taking each other's places by name rather than
    // by moves.
    // The schedule, and each word with its round's constant added: those
    // the rounds read.
    alignas(16) std::uint32_t w[80];
    alignas(16) std::uint32_t wk[80];
    constexpr std::uint32_t k[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
    for (int i = 0; i < 16; ++i)
        w[i] = big_endian32(block + 4 * i);
#if defined(__SSE2__)
    // Four words at a time: up to word 32 the fourth takes the first of
    // the same four, which is mended in after; from there on, as the rule
    // applied twice gives, w[i] = rotl(w[i-6] ^ w[i-16] ^ w[i-28] ^ w[i-32], 2),
    // whose words are all of earlier fours.
    auto rotl = [](__m128i x, int n) { return _mm_or_si128(_mm_slli_epi32(x, n), _mm_srli_epi32(x, 32 - n)); };
    auto load = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i)); };
    auto put = [&](int i, __m128i x) {
        _mm_store_si128(reinterpret_cast<__m128i*>(w + i), x);
        _mm_store_si128(reinterpret_cast<__m128i*>(wk + i), _mm_add_epi32(x, _mm_set1_epi32(static_cast<int>(k[i / 20]))));
    };
    for (int i = 0; i < 16; i += 4)
        put(i, load(i));
    for (int i = 16; i < 32; i += 4) {
        __m128i x = _mm_xor_si128(_mm_xor_si128(load(i - 16), load(i - 14)),
                                  _mm_xor_si128(load(i - 8), _mm_srli_si128(load(i - 4), 4)));
        put(i, _mm_xor_si128(rotl(x, 1), rotl(_mm_slli_si128(x, 12), 2)));
    }
    for (int i = 32; i < 80; i += 4)
        put(i, rotl(_mm_xor_si128(_mm_xor_si128(load(i - 6), load(i - 16)), _mm_xor_si128(load(i - 28), load(i - 32))), 2));
#if defined(__GNUC__)
    // The rounds read their words from memory, each an operand of an add:
    // kept in registers, each would be taken out of its four by a shuffle
    // and a move.
    __asm__ volatile("" : : "r"(wk) : "memory");
#endif
#else
    for (int i = 16; i < 80; ++i)
        w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    for (int i = 0; i < 80; ++i)
        wk[i] = w[i] + k[i / 20];
#endif
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
// A round adds into z the turned v, f of the three words after it and the
// round's word, and turns u for the rounds after.
#define SHA1_ROUND(v, u, z, f, i)                                                                                      \
    do {                                                                                                               \
        z += std::rotl(v, 5) + (f) + wk[i];                                                                            \
        u = std::rotl(u, 30);                                                                                          \
    } while (0)
#define SHA1_FIVE(i, F)                                                                                                \
    SHA1_ROUND(a, b, e, F(b, c, d), i);                                                                                \
    SHA1_ROUND(e, a, d, F(a, b, c), i + 1);                                                                            \
    SHA1_ROUND(d, e, c, F(e, a, b), i + 2);                                                                            \
    SHA1_ROUND(c, d, b, F(d, e, a), i + 3);                                                                            \
    SHA1_ROUND(b, c, a, F(c, d, e), i + 4)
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
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void compress_portable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count)
{
    for (; count > 0; --count, blocks += 64)
        compress_block(state, blocks);
}

#if SHA1_HAS_SHA_NI
// The SHA extensions: four rounds an instruction, on A, B, C and D held in
// one register (A in its highest word) and the schedule four words at a
// time, the first word of a block in the highest lane. A chain's state
// and the block it is compressing, so that two chains can go side by side:
// each round waits for the one before, so one chain leaves the processor
// idle between its rounds, which the other's fill.
struct sha_ni_chain {
    __m128i abcd, e0;
    __m128i abcd_before, e_before;
    __m128i w[4];
    __m128i e, last;
};

#define SHA1_SHA_NI __attribute__((target("sha,sse4.1"), always_inline)) inline

SHA1_SHA_NI void load_chain(sha_ni_chain& c, const std::uint32_t* state)
{
    c.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    c.e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
}

SHA1_SHA_NI void store_chain(const sha_ni_chain& c, std::uint32_t* state)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(c.abcd, 0x1B));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(c.e0, 3));
}

// The block's words and its first four rounds.
SHA1_SHA_NI void start_block(sha_ni_chain& c, const std::uint8_t* block)
{
    const __m128i reverse_bytes = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    c.abcd_before = c.abcd;
    c.e_before = c.e0;
    for (int i = 0; i < 4; ++i)
        c.w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), reverse_bytes);
    c.e = _mm_add_epi32(c.e0, c.w[0]);
    c.last = c.abcd;
    c.abcd = _mm_sha1rnds4_epu32(c.abcd, c.e, 0);
}

// Group g of four rounds: the words 4g to 4g + 3 of the schedule, from the
// four groups before (held in w[g % 4] and the three after it), E from A
// of the group before, and the function of round 4g.
template <int g>
SHA1_SHA_NI void group(sha_ni_chain& c)
{
    if constexpr (g >= 4)
        c.w[g % 4] = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(c.w[g % 4], c.w[(g + 1) % 4]), c.w[(g + 2) % 4]),
                                        c.w[(g + 3) % 4]);
    c.e = _mm_sha1nexte_epu32(c.last, c.w[g % 4]);
    c.last = c.abcd;
    c.abcd = _mm_sha1rnds4_epu32(c.abcd, c.e, g / 5);
}

SHA1_SHA_NI void end_block(sha_ni_chain& c)
{
    c.e0 = _mm_sha1nexte_epu32(c.last, c.e_before);
    c.abcd = _mm_add_epi32(c.abcd, c.abcd_before);
}

// Groups 1 to 19 of each chain, the chains' groups in turn.
template <int count, int... g>
SHA1_SHA_NI void groups(std::integer_sequence<int, g...>, sha_ni_chain* chains)
{
    static_assert(count == 1 || count == 2);
    ((group<g + 1>(chains[0]), count == 2 ? group<g + 1>(chains[count - 1]) : void()), ...);
}

__attribute__((target("sha,sse4.1"))) void compress_sha_ni(std::uint32_t* state, const std::uint8_t* blocks,
                                                          std::size_t count)
{
    sha_ni_chain c[1];
    load_chain(c[0], state);
    for (; count > 0; --count, blocks += 64) {
        start_block(c[0], blocks);
        groups<1>(std::make_integer_sequence<int, 19>(), c);
        end_block(c[0]);
    }
    store_chain(c[0], state);
}

// Two digests' blocks side by side, as compress_sha_ni compresses each.
__attribute__((target("sha,sse4.1"))) void compress_pair_sha_ni(std::uint32_t* x_state, std::uint32_t* y_state,
                                                               const std::uint8_t* x_blocks,
                                                               const std::uint8_t* y_blocks, std::size_t count)
{
    sha_ni_chain c[2];
    load_chain(c[0], x_state);
    load_chain(c[1], y_state);
    for (; count > 0; --count, x_blocks += 64, y_blocks += 64) {
        start_block(c[0], x_blocks);
        start_block(c[1], y_blocks);
        groups<2>(std::make_integer_sequence<int, 19>(), c);
        end_block(c[0]);
        end_block(c[1]);
    }
    store_chain(c[0], x_state);
    store_chain(c[1], y_state);
}

// Two messages at once, for two digests taken side by side: each word of
// the five in one register, the first message's twice in its lower 64
// bits and the second's twice in its upper, so that every round is one
// run of instructions for both, and a word turns by two instructions: a
// shift of the 64 bits that hold it twice, whose upper half is the word
// turned, and that half copied to both. The schedule is made eight words
// at a time, the two messages' words of a round side by side (X0 Y0 X1 Y1
// | X2 Y2 X3 Y3), and laid out for the rounds as each round reads them,
// each word twice (X0 X0 Y0 Y0 for round 0).
#define SHA1_AVX2 __attribute__((target("avx2"), always_inline)) inline
SHA1_AVX2 __m256i rotl8(__m256i v, int n)
{
    return _mm256_or_si256(_mm256_slli_epi32(v, n), _mm256_srli_epi32(v, 32 - n));
}
// Each word of v, held twice, turned by n.
SHA1_AVX2 __m128i rotl2(__m128i v, int n)
{
    return _mm_shuffle_epi32(_mm_slli_epi64(v, n), 0xF5);
}
// The schedule's words 4j to 4j + 3 of both into g[j], and with the round's
// constant added, each twice, into the 64 bytes from wk + 16j that those
// rounds read: rounds 4j and 4j + 2, then 4j + 1 and 4j + 3.
SHA1_AVX2 void put_pair_words(__m256i* g, std::uint32_t* wk, int j, __m256i v)
{
    constexpr std::uint32_t k[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
    g[j] = v;
    const __m256i with_k = _mm256_add_epi32(v, _mm256_set1_epi32(static_cast<int>(k[j / 5])));
    _mm256_store_si256(reinterpret_cast<__m256i*>(wk + 16 * j), _mm256_unpacklo_epi32(with_k, with_k));
    _mm256_store_si256(reinterpret_cast<__m256i*>(wk + 16 * j + 8), _mm256_unpackhi_epi32(with_k, with_k));
}
// Where round i's words lie in wk.
constexpr int pair_word_at(int i)
{
    constexpr int place[4] = {0, 8, 4, 12};
    return 16 * (i / 4) + place[i % 4];
}
// The words two places on from g[j - 1]: its upper half and the lower of g[j].
SHA1_AVX2 __m256i two_on(const __m256i* g, int j)
{
    return _mm256_permute2x128_si256(g[j - 1], g[j], 0x21);
}
#undef SHA1_AVX2

__attribute__((target("avx2"))) void compress_pair_avx2(std::uint32_t* x_state, std::uint32_t* y_state,
                                                        const std::uint8_t* x, const std::uint8_t* y,
                                                        std::size_t count)
{
    const __m128i reverse_words = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
#define SHA1_PAIR_LANES(i)                                                                                             \
    _mm_set_epi32(static_cast<int>(y_state[i]), static_cast<int>(y_state[i]), static_cast<int>(x_state[i]),           \
                  static_cast<int>(x_state[i]))
    __m128i a = SHA1_PAIR_LANES(0), b = SHA1_PAIR_LANES(1), c = SHA1_PAIR_LANES(2), d = SHA1_PAIR_LANES(3),
            e = SHA1_PAIR_LANES(4);
#undef SHA1_PAIR_LANES
    alignas(32) std::uint32_t wk[4 * 80];
    for (; count > 0; --count, x += 64, y += 64) {
        __m256i g[20]; // g[j]: the words 4j to 4j + 3 of both
        for (int j = 0; j < 4; ++j) {
            __m128i xs = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 16 * j)), reverse_words);
            __m128i ys = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 16 * j)), reverse_words);
            put_pair_words(g, wk, j, _mm256_set_m128i(_mm_unpackhi_epi32(xs, ys), _mm_unpacklo_epi32(xs, ys)));
        }
        // Up to word 32, as the portable form: the fourth word of a four
        // takes the first of the same four, mended in after.
        for (int j = 4; j < 8; ++j) {
            const __m256i before = g[j - 1]; // words 4j - 4 to 4j - 1
            // Words 4j - 3 to 4j - 1, and a zero.
            const __m256i three = _mm256_alignr_epi8(_mm256_permute2x128_si256(before, before, 0x81), before, 8);
            const __m256i v = _mm256_xor_si256(_mm256_xor_si256(g[j - 4], two_on(g, j - 3)),
                                               _mm256_xor_si256(g[j - 2], three));
            const __m256i first_last = _mm256_slli_si256(_mm256_permute2x128_si256(v, v, 0x08), 8);
            put_pair_words(g, wk, j, _mm256_xor_si256(rotl8(v, 1), rotl8(first_last, 2)));
        }
        // From word 32 on, w[i] = rotl(w[i-6] ^ w[i-16] ^ w[i-28] ^ w[i-32], 2).
        for (int j = 8; j < 20; ++j)
            put_pair_words(g, wk, j, rotl8(_mm256_xor_si256(_mm256_xor_si256(two_on(g, j - 1), g[j - 4]), _mm256_xor_si256(g[j - 7], g[j - 8])), 2));
        __asm__ volatile("" : : "r"(wk) : "memory");
        const __m128i a0 = a, b0 = b, c0 = c, d0 = d, e0 = e;
#define SHA1_PAIR_ROUND(v, u, z, f, i)                                                                                 \
    do {                                                                                                               \
        z = _mm_add_epi32(_mm_add_epi32(z, rotl2(v, 5)),                                                                 \
                          _mm_add_epi32(f, _mm_load_si128(reinterpret_cast<const __m128i*>(wk + pair_word_at(i)))));           \
        u = rotl2(u, 30);                                                                                              \
    } while (0)
#define SHA1_PAIR_FIVE(i, F)                                                                                           \
    SHA1_PAIR_ROUND(a, b, e, F(b, c, d), i);                                                                           \
    SHA1_PAIR_ROUND(e, a, d, F(a, b, c), i + 1);                                                                       \
    SHA1_PAIR_ROUND(d, e, c, F(e, a, b), i + 2);                                                                       \
    SHA1_PAIR_ROUND(c, d, b, F(d, e, a), i + 3);                                                                       \
    SHA1_PAIR_ROUND(b, c, a, F(c, d, e), i + 4)
#define SHA1_PAIR_CHOOSE(x, y, z) _mm_xor_si128(z, _mm_and_si128(x, _mm_xor_si128(y, z)))
#define SHA1_PAIR_PARITY(x, y, z) _mm_xor_si128(_mm_xor_si128(x, y), z)
#define SHA1_PAIR_MAJORITY(x, y, z) _mm_add_epi32(_mm_and_si128(x, y), _mm_and_si128(z, _mm_xor_si128(x, y)))
        SHA1_PAIR_FIVE(0, SHA1_PAIR_CHOOSE);
        SHA1_PAIR_FIVE(5, SHA1_PAIR_CHOOSE);
        SHA1_PAIR_FIVE(10, SHA1_PAIR_CHOOSE);
        SHA1_PAIR_FIVE(15, SHA1_PAIR_CHOOSE);
        SHA1_PAIR_FIVE(20, SHA1_PAIR_PARITY);
        SHA1_PAIR_FIVE(25, SHA1_PAIR_PARITY);
        SHA1_PAIR_FIVE(30, SHA1_PAIR_PARITY);
        SHA1_PAIR_FIVE(35, SHA1_PAIR_PARITY);
        SHA1_PAIR_FIVE(40, SHA1_PAIR_MAJORITY);
        SHA1_PAIR_FIVE(45, SHA1_PAIR_MAJORITY);
        SHA1_PAIR_FIVE(50, SHA1_PAIR_MAJORITY);
        SHA1_PAIR_FIVE(55, SHA1_PAIR_MAJORITY);
        SHA1_PAIR_FIVE(60, SHA1_PAIR_PARITY);
        SHA1_PAIR_FIVE(65, SHA1_PAIR_PARITY);
        SHA1_PAIR_FIVE(70, SHA1_PAIR_PARITY);
        SHA1_PAIR_FIVE(75, SHA1_PAIR_PARITY);
#undef SHA1_PAIR_ROUND
#undef SHA1_PAIR_FIVE
#undef SHA1_PAIR_CHOOSE
#undef SHA1_PAIR_PARITY
#undef SHA1_PAIR_MAJORITY
        a = _mm_add_epi32(a, a0);
        b = _mm_add_epi32(b, b0);
        c = _mm_add_epi32(c, c0);
        d = _mm_add_epi32(d, d0);
        e = _mm_add_epi32(e, e0);
    }
    const __m128i words[5] = {a, b, c, d, e};
    for (int i = 0; i < 5; ++i) {
        x_state[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(words[i]));
        y_state[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(words[i], 8)));
    }
}

// AVX2 (leaf 7, EBX bit 5), with the registers' upper halves kept by the
// system (leaf 1, ECX bit 27, and XCR0 bits 1 and 2).
bool avx2_present()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 27)))
        return false;
    unsigned low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    if ((low & 6u) != 6u)
        return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return (b & (1u << 5)) != 0;
}

// The processor's word, asked once: SSSE3 and SSE4.1 (leaf 1, ECX bits 9
// and 19) and the SHA extensions (leaf 7, EBX bit 29).
bool sha_ni_present()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 9)) || !(c & (1u << 19)))
        return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return (b & (1u << 29)) != 0;
}
#endif

using compress_form = void (*)(std::uint32_t*, const std::uint8_t*, std::size_t);

compress_form fastest_form()
{
#if SHA1_HAS_SHA_NI
    static const compress_form picked = sha_ni_present() ? compress_sha_ni : compress_portable;
    return picked;
#else
    return compress_portable;
#endif
}

bool pair_form_present()
{
#if SHA1_HAS_SHA_NI
    static const bool present = avx2_present();
    return present;
#else
    return false;
#endif
}

} // namespace

sha1::sha1(form f)
    : compress_(f == form::fastest ? fastest_form() : compress_portable),
      pairs_(pair_form_present() && (f == form::pairs || (f == form::fastest && compress_ == compress_portable)))
{
}

bool sha1::has_fast_form()
{
    return fastest_form() != compress_portable;
}

bool sha1::has_pair_form()
{
    return pair_form_present();
}

void sha1::add_both(sha1& x, std::span<const std::uint8_t> x_bytes, sha1& y, std::span<const std::uint8_t> y_bytes)
{
#if SHA1_HAS_SHA_NI
    // Both on the SHA extensions, or both pairing their portable blocks.
    const bool sha_ni = x.compress_ == compress_sha_ni && y.compress_ == compress_sha_ni;
    if ((sha_ni || (x.pairs_ && y.pairs_)) && x.in_block_ == y.in_block_ && &x != &y) {
        // Each block held in part is filled alone; from there on both stand
        // at the start of a block, with their bytes at the same places.
        const std::size_t fill = x.in_block_ ? std::min({64 - x.in_block_, x_bytes.size(), y_bytes.size()}) : 0;
        x.add(x_bytes.first(fill));
        y.add(y_bytes.first(fill));
        x_bytes = x_bytes.subspan(fill);
        y_bytes = y_bytes.subspan(fill);
        if (x.in_block_ == 0 && y.in_block_ == 0) {
            const std::size_t whole = std::min(x_bytes.size(), y_bytes.size()) / 64;
            if (whole > 0) {
                (sha_ni ? compress_pair_sha_ni : compress_pair_avx2)(x.state_.data(), y.state_.data(),
                                                                     x_bytes.data(), y_bytes.data(), whole);
                x.length_ += 64 * whole;
                y.length_ += 64 * whole;
                x_bytes = x_bytes.subspan(64 * whole);
                y_bytes = y_bytes.subspan(64 * whole);
            }
        }
    }
#endif
    x.add(x_bytes);
    y.add(y_bytes);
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
        compress(block_.data(), 1);
        in_block_ = 0;
    }
    const std::size_t whole = (bytes.size() - at) / 64;
    compress(bytes.data() + at, whole);
    at += 64 * whole;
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
