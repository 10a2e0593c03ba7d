#include "utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#define UTF8_HAS_AVX2 1
#include <immintrin.h>
#endif

std::size_t utf8_char_length(std::string_view s, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    std::uint8_t b = byte(at);
    if (b < 0x80)
        return 1;
    std::size_t n;
    std::uint8_t lo = 0x80, hi = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0)
            lo = 0xA0; // shorter forms are overlong
        if (b == 0xED)
            hi = 0x9F; // past it, the surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0)
            lo = 0x90;
        if (b == 0xF4)
            hi = 0x8F; // U+10FFFF is the last
    } else {
        return 0;
    }
    if (s.size() - at < n || byte(at + 1) < lo || byte(at + 1) > hi)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return n;
}

std::size_t utf8_invalid_at_portable(std::string_view s)
{
    for (std::size_t at = 0; at < s.size();) {
        // The common cases inline: ASCII, and the three-byte characters
        // with no special second-byte range (most of Japanese text).
        auto b = static_cast<unsigned char>(s[at]);
        if (b < 0x80) {
            // Eight ASCII bytes at a time: no byte of them has its top bit.
            std::uint64_t word;
            while (s.size() - at >= sizeof word) {
                std::memcpy(&word, s.data() + at, sizeof word);
                if (word & 0x8080808080808080u)
                    break;
                at += sizeof word;
            }
            // Then the short runs between characters of other scripts.
            while (at < s.size() && static_cast<unsigned char>(s[at]) < 0x80)
                ++at;
            continue;
        }
        // Three-byte characters in a row, as Japanese text has them.
        while (b >= 0xE1 && b <= 0xEF && b != 0xED && s.size() - at >= 3 &&
               (static_cast<unsigned char>(s[at + 1]) & 0xC0) == 0x80 &&
               (static_cast<unsigned char>(s[at + 2]) & 0xC0) == 0x80) {
            at += 3;
            if (at == s.size())
                return std::string_view::npos;
            b = static_cast<unsigned char>(s[at]);
        }
        if (b < 0x80)
            continue;
        std::size_t n = utf8_char_length(s, at);
        if (n == 0)
            return at;
        at += n;
    }
    return std::string_view::npos;
}

#if UTF8_HAS_AVX2
namespace {

// A pair of bytes, the one before and the one at, is wrong in a way when
// its flag is set in all three tables: the first byte's high and low
// nibble, and the second byte's high nibble. A continuation byte after a
// continuation byte is flagged (two_continuations), and is right only as
// the third or fourth byte of a character, which the bytes two and three
// before tell.
constexpr std::uint8_t too_short = 1 << 0;          // a lead byte, then no continuation byte
constexpr std::uint8_t too_long = 1 << 1;           // an ASCII byte, then a continuation byte
constexpr std::uint8_t overlong_3 = 1 << 2;         // E0, then 80 to 9F
constexpr std::uint8_t too_large = 1 << 3;          // F4, then 90 to BF; F5 to FF, then 90 to BF
constexpr std::uint8_t surrogate = 1 << 4;          // ED, then A0 to BF
constexpr std::uint8_t overlong_2 = 1 << 5;         // C0 or C1, then a continuation byte
constexpr std::uint8_t too_large_1000 = 1 << 6;     // F5 to FF, then 80 to 8F
constexpr std::uint8_t overlong_4 = 1 << 6;         // F0, then 80 to 8F (told from the one above by the low nibble)
constexpr std::uint8_t two_continuations = 1 << 7;  // a continuation byte, then another
constexpr std::uint8_t carry = too_short | too_long | two_continuations;

#define UTF8_AVX2 __attribute__((target("avx2"), always_inline)) inline

// `t` in both lanes, for a lookup by nibble.
UTF8_AVX2 __m256i nibble_table(const std::uint8_t (&t)[16])
{
    __m128i lane;
    std::memcpy(&lane, t, 16);
    return _mm256_broadcastsi128_si256(lane);
}

constexpr std::uint8_t first_high[16] = {
    too_long, too_long, too_long, too_long, too_long, too_long, too_long, too_long,
    two_continuations, two_continuations, two_continuations, two_continuations,
    too_short | overlong_2,
    too_short,
    too_short | overlong_3 | surrogate,
    too_short | too_large | too_large_1000 | overlong_4,
};
constexpr std::uint8_t first_low[16] = {
    carry | overlong_3 | overlong_2 | overlong_4,
    carry | overlong_2,
    carry, carry,
    carry | too_large,
    carry | too_large | too_large_1000, carry | too_large | too_large_1000, carry | too_large | too_large_1000,
    carry | too_large | too_large_1000, carry | too_large | too_large_1000, carry | too_large | too_large_1000,
    carry | too_large | too_large_1000, carry | too_large | too_large_1000,
    carry | too_large | too_large_1000 | surrogate,
    carry | too_large | too_large_1000, carry | too_large | too_large_1000,
};
constexpr std::uint8_t second_high[16] = {
    too_short, too_short, too_short, too_short, too_short, too_short, too_short, too_short,
    too_long | overlong_2 | two_continuations | overlong_3 | too_large_1000 | overlong_4,
    too_long | overlong_2 | two_continuations | overlong_3 | too_large,
    too_long | overlong_2 | two_continuations | surrogate | too_large,
    too_long | overlong_2 | two_continuations | surrogate | too_large,
    too_short, too_short, too_short, too_short,
};

// 32 bytes at a time; at the first run of 32 that holds a fault, the
// bytes from the character that it may start in are looked at one by one,
// which says where.
__attribute__((target("avx2"))) std::size_t invalid_at_avx2(std::string_view s)
{
    const __m256i high_1 = nibble_table(first_high);
    const __m256i low_1 = nibble_table(first_low);
    const __m256i high_2 = nibble_table(second_high);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    // A character cut at a run's end: its lead byte among the last three.
    const __m256i cut_at_end = _mm256_setr_epi8(
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1),
        static_cast<char>(0xC0 - 1));
    __m256i before = _mm256_setzero_si256();
    __m256i cut = _mm256_setzero_si256();
    // The run of 32 at `at`, the last (with fewer bytes left) padded with
    // 0x00: a character cut at the end is then cut by an ASCII byte.
    alignas(32) char last[32];
    std::size_t at = 0;
    for (; at < s.size(); at += 32) {
        __m256i in;
        if (s.size() - at >= 32) {
            in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.data() + at));
        } else {
            _mm256_store_si256(reinterpret_cast<__m256i*>(last), _mm256_setzero_si256());
            std::memcpy(last, s.data() + at, s.size() - at);
            in = _mm256_load_si256(reinterpret_cast<const __m256i*>(last));
        }
        if (_mm256_movemask_epi8(in) == 0) {
            // ASCII: right unless a character was cut just before.
            if (!_mm256_testz_si256(cut, cut))
                break;
            before = in;
            continue;
        }
        const __m256i joined = _mm256_permute2x128_si256(before, in, 0x21);
        const __m256i prev1 = _mm256_alignr_epi8(in, joined, 15);
        const __m256i prev2 = _mm256_alignr_epi8(in, joined, 14);
        const __m256i prev3 = _mm256_alignr_epi8(in, joined, 13);
        const __m256i flags = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(high_1, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
                             _mm256_shuffle_epi8(low_1, _mm256_and_si256(prev1, nibble))),
            _mm256_shuffle_epi8(high_2, _mm256_and_si256(_mm256_srli_epi16(in, 4), nibble)));
        // The third and fourth bytes of a character, which must be
        // continuations: E0 or above two bytes before, F0 or above three.
        const __m256i third_or_fourth =
            _mm256_or_si256(_mm256_subs_epu8(prev2, _mm256_set1_epi8(0xE0 - 0x80)),
                            _mm256_subs_epu8(prev3, _mm256_set1_epi8(0xF0 - 0x80)));
        const __m256i wrong =
            _mm256_xor_si256(_mm256_and_si256(third_or_fourth, _mm256_set1_epi8(static_cast<char>(0x80))), flags);
        if (!_mm256_testz_si256(wrong, wrong))
            break;
        before = in;
        cut = _mm256_subs_epu8(in, cut_at_end);
    }
    if (at >= s.size() && _mm256_testz_si256(cut, cut))
        return std::string_view::npos;
    // Every byte before `at` is right but for a character cut at `at`:
    // from its start on, one by one, to say where.
    at = std::min(at, s.size());
    std::size_t from = at >= 3 ? at - 3 : 0;
    while (from < at && (static_cast<unsigned char>(s[from]) & 0xC0) == 0x80)
        ++from;
    const std::size_t bad = utf8_invalid_at_portable(s.substr(from));
    return bad == std::string_view::npos ? bad : from + bad;
}

bool avx2_present()
{
    static const bool present = __builtin_cpu_supports("avx2");
    return present;
}

} // namespace
#endif

std::size_t utf8_invalid_at(std::string_view s)
{
#if UTF8_HAS_AVX2
    // Shorter text is as quick one byte at a time.
    if (s.size() >= 32 && avx2_present())
        return invalid_at_avx2(s);
#endif
    return utf8_invalid_at_portable(s);
}

std::size_t utf8_column(std::string_view line, std::size_t at)
{
    std::size_t column = 1;
    for (std::size_t i = 0; i < at && i < line.size(); ++column) {
        std::size_t n = utf8_char_length(line, i);
        i += n ? n : 1;
    }
    return column;
}

std::size_t display_width(std::string_view s)
{
    std::size_t width = 0;
    for (std::size_t at = 0; at < s.size();) {
        std::size_t n = utf8_char_length(s, at);
        if (n == 0) {
            ++at;
            continue;
        }
        auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + i])); };
        std::uint32_t c = n == 1   ? b(0)
                          : n == 2 ? (b(0) & 0x1F) << 6 | (b(1) & 0x3F)
                          : n == 3 ? (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F)
                                   : 0x10000; // past the Basic Multilingual Plane: wide
        if (c < 0x80)
            width += c >= 0x20 && c < 0x7F;
        else
            width += c >= 0xFF61 && c <= 0xFF9F ? 1 : 2;
        at += n;
    }
    return width;
}
