#include "message_starts.hpp"
#include "code_table.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ZIVIDUVU_WALK_AVX2 1
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Whether a code that starts with `b` is as long as `b` alone tells: its
// row of the compiled byte code grows with no byte after it.
constexpr bool fixed_length(int b) { return byte_code::first_bytes[b].longer_count == 0; }

// The bytes a code takes by its first byte, where that byte alone tells:
// 0 for the line end and for the codes that look at the byte after them.
constexpr std::array<std::uint8_t, 256> code_steps = [] {
    std::array<std::uint8_t, 256> a{};
    for (std::size_t b = 0; b < a.size(); ++b)
        a[b] = b == byte_code::line_end_byte || !fixed_length(static_cast<int>(b)) ? 0 : byte_code::first_bytes[b].length;
    return a;
}();

} // namespace

// A walk reads so where three bytes are in view, and lands on a code's
// start every time. (A table of 64 Ki entries is more than a compiler
// cares to evaluate.)
const std::uint8_t* walk_steps()
{
    static const std::vector<std::uint8_t> steps = [] {
        // The first bytes' rows, a field to an array, so that a row of the
        // table (next to each other in memory: by the second byte on a
        // little-endian machine) is made at once.
        std::array<std::uint8_t, 256> length{}, longer_from{}, longer_count{}, kept{};
        for (int b = 0; b < 256; ++b) {
            const byte_code::first_byte_row& r = byte_code::first_bytes[b];
            length[b] = r.length;
            longer_from[b] = r.longer_from;
            longer_count[b] = r.longer_count;
            kept[b] = b == byte_code::line_end_byte ? 0 : 0xFF;
        }
        // The code's length by its row, and the next code too where that
        // one is a code of one byte whatever follows it; 0 at the line end.
        auto step = [&](int first, std::uint8_t second) {
            auto n = static_cast<std::uint8_t>(length[first] +
                                               (static_cast<std::uint8_t>(second - longer_from[first]) < longer_count[first]));
            n = static_cast<std::uint8_t>(n + (n == 1 && code_steps[second] == 1));
            return static_cast<std::uint8_t>(n & kept[first]);
        };
        std::vector<std::uint8_t> a(256 * 256);
        constexpr bool little = byte_code::two_bytes_index(1, 0) == 1;
        for (int high = 0; high < 256; ++high) {
            std::uint8_t* const row = a.data() + 256 * high;
            for (int low = 0; low < 256; ++low)
                row[low] = little ? step(low, static_cast<std::uint8_t>(high)) : step(high, static_cast<std::uint8_t>(low));
        }
        return a;
    }();
    return steps.data();
}

namespace {

// A walk over the codes of a range for its messages (see message_starts),
// from `at`, a message start whose byte is no line end, or a guess at one:
// a run of line end codes that the range's end closes is the free room;
// any other holds an empty message for each code after its first. A code
// cut by the range's end ends there.
struct message_walk {
    const std::uint8_t* p;
    std::size_t n;
    std::size_t at;
    std::vector<message_span>& spans;
    std::size_t start = at;   // of the message the walk is in
    std::size_t text_end = n; // where the free room starts, once done
    bool done = false;        // the free room is reached

    // The code at `at`, one that code_steps gives no length.
    void special()
    {
        const std::uint8_t b = p[at];
        if (b == byte_code::line_end_byte) {
            std::size_t z = at + 1;
            while (z < n && p[z] == byte_code::line_end_byte)
                ++z;
            if (z == n) {
                text_end = at;
                done = true;
                return;
            }
            spans.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(at + 1)});
            for (std::size_t k = at + 1; k < z; ++k)
                spans.push_back({static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(k + 1)});
            start = at = z;
        } else {
            // A code that looks at the byte after it; cut by the range's
            // end, it ends there.
            at += byte_code::code_in(p, at, n).c.length;
        }
    }
    // One code; false once the walk is over.
    bool step()
    {
        if (done || at >= n)
            return false;
        if (std::uint8_t length = code_steps[p[at]])
            at += length;
        else
            special();
        return true;
    }
    // The last message, which ends at the free room.
    void finish()
    {
        if (start < text_end)
            spans.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(text_end), false});
    }
};

} // namespace

std::size_t walk_messages_by_codes(std::span<const std::uint8_t> range, std::size_t from,
                                  std::vector<message_span>& spans)
{
    message_walk walk{range.data(), range.size(), from, spans};
    while (walk.step()) {
    }
    walk.finish();
    return walk.text_end;
}

namespace {

// The bytes 0x00 among the 64 bytes from p[at] (those before n), as bits.
struct zeros_by_sse2 {
    static std::uint64_t at(const std::uint8_t* p, std::size_t at, std::size_t n)
    {
        std::uint64_t bits = 0;
        if (n - at < 64) {
            for (std::size_t k = 0; k < n - at; ++k)
                bits |= std::uint64_t{p[at + k] == 0} << k;
            return bits;
        }
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (int k = 0; k < 4; ++k)
            bits |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(
                        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 16 * k)), zero)))}
                    << (16 * k);
#else
        for (std::size_t k = 0; k < 64; ++k)
            bits |= std::uint64_t{p[at + k] == 0} << k;
#endif
        return bits;
    }
};

#if ZIVIDUVU_WALK_AVX2
// The same, 32 bytes an instruction.
struct zeros_by_avx2 {
    __attribute__((target("avx2"))) static std::uint64_t at(const std::uint8_t* p, std::size_t at, std::size_t n)
    {
        if (n - at < 64)
            return zeros_by_sse2::at(p, at, n);
        const __m256i zero = _mm256_setzero_si256();
        const auto low = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at)), zero)));
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 32)), zero)));
        return std::uint64_t{low} | std::uint64_t{high} << 32;
    }
};
#endif

// Whether byte b, where a code starts, takes the byte after it whatever
// that byte is: the prefixes and the escape.
bool takes_next(std::uint8_t b) { return b >= byte_code::first_prefix; }
bool takes_argument(std::uint8_t sub)
{
    return sub >= byte_code::first_argument_escape && sub <= byte_code::last_argument_escape;
}

} // namespace

// A message ends at each line end code, and a byte 0x00 is one unless an
// earlier code takes it: a prefix or the escape just before it, or the
// escape two before it with a sub-code that takes an argument (a pair's
// second byte is never 0x00). So the walk goes from byte 0x00 to byte
// 0x00, 64 bytes looked at a time, and only the bytes just before one
// tell whether it is a code, but where those could themselves be taken by
// a code before them: there the codes are read from the last place known
// to start one (`known`), which is the message's start or later.
namespace {

template <typename zeros>
std::size_t walk_by_zeros(std::span<const std::uint8_t> range, std::size_t from, std::vector<message_span>& spans)
{
    const std::uint8_t* const p = range.data();
    const std::size_t n = range.size();
    // Where the bytes 0x00 that reach the range's end start: a line end
    // code there or past it starts the free room.
    std::size_t tail = n;
    while (tail > from && p[tail - 1] == byte_code::line_end_byte)
        --tail;
    std::size_t start = from, known = from;
    for (std::size_t base = from; base < n; base += 64) {
        for (std::uint64_t bits = zeros::at(p, base, n); bits != 0; bits &= bits - 1) {
            const std::size_t i = base + static_cast<std::size_t>(std::countr_zero(bits));
            if (i > known) {
                const std::uint8_t before = p[i - 1];
                bool sure;
                if (takes_next(before)) {
                    // Taken, where a code starts at the byte before: sure
                    // where no byte before that one can take it. A code of
                    // two bytes then ends after this one.
                    const std::size_t j = i - 1;
                    sure = j == known || (!takes_next(p[j - 1]) && !(j - 1 > known && p[j - 2] == byte_code::escape_byte &&
                                                                     takes_argument(p[j - 1])));
                    if (sure) {
                        known = i + 1;
                        continue;
                    }
                } else {
                    sure = !(i - 1 > known && p[i - 2] == byte_code::escape_byte && takes_argument(before));
                }
                if (!sure) {
                    // The codes from the last known start.
                    std::size_t at = known;
                    while (at < i)
                        at += byte_code::code_in(p, at, n).c.length;
                    known = at;
                    if (at != i)
                        continue;
                }
            }
            // A line end code.
            if (i >= tail) {
                if (start < i)
                    spans.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(i), false});
                return i;
            }
            spans.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(i + 1)});
            start = known = i + 1;
        }
    }
    if (start < n)
        spans.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(n), false});
    return n;
}

#if ZIVIDUVU_WALK_AVX2
// Flattened, so that the walk and its look at 64 bytes are made for AVX2
// as one function.
__attribute__((target("avx2"), flatten)) std::size_t walk_avx2(std::span<const std::uint8_t> range, std::size_t from,
                                                               std::vector<message_span>& spans)
{
    return walk_by_zeros<zeros_by_avx2>(range, from, spans);
}
#endif

} // namespace

std::size_t walk_messages(std::span<const std::uint8_t> range, std::size_t from, std::vector<message_span>& spans)
{
#if ZIVIDUVU_WALK_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return walk_avx2(range, from, spans);
#endif
    return walk_messages_portable(range, from, spans);
}

std::size_t walk_messages_portable(std::span<const std::uint8_t> range, std::size_t from,
                                   std::vector<message_span>& spans)
{
    return walk_by_zeros<zeros_by_sse2>(range, from, spans);
}
