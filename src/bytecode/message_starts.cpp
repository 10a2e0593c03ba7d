#include "message_starts.hpp"
#include "code_table.hpp"

#include <algorithm>
#include <array>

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

std::uint8_t step_at(const std::uint8_t* steps, const std::uint8_t* p) { return steps[byte_code::two_bytes_at(p)]; }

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
    // To the range's end.
    void run()
    {
        const std::uint8_t* const steps = walk_steps();
        while (!done && at < n) {
            // Four codes at a time, while their bytes are in view.
            while (n - at >= 12) {
                std::uint8_t length;
                if (!(length = step_at(steps, p + at)))
                    break;
                at += length;
                if (!(length = step_at(steps, p + at)))
                    break;
                at += length;
                if (!(length = step_at(steps, p + at)))
                    break;
                at += length;
                if (!(length = step_at(steps, p + at)))
                    break;
                at += length;
            }
            step();
        }
    }
    // The last message, which ends at the free room.
    void finish()
    {
        if (start < text_end)
            spans.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(text_end), false});
    }
};

} // namespace

// Each code's length is known only once
// the one before it is read, so a long range is walked as two halves at
// once, the second from a guess at a code's start in its middle; once the
// first half's walk reaches a code at which the second's was, the two
// read the same codes from there on, and the second's messages are taken.
// Should they never meet among the second walk's first codes, the first
// walk goes on alone.
std::size_t walk_messages(std::span<const std::uint8_t> range, std::size_t from, std::vector<message_span>& spans,
                          std::size_t halves_from)
{
    const std::uint8_t* p = range.data();
    const std::size_t n = range.size();
    message_walk first{p, n, from, spans};
    if (n - from < halves_from) {
        first.run();
        first.finish();
        return first.text_end;
    }
    const std::size_t middle = from + (n - from) / 2;
    std::vector<message_span> second_spans;
    message_walk second{p, n, middle, second_spans};
    constexpr std::size_t meeting_codes = 32;
    std::array<std::size_t, meeting_codes> meeting{};
    std::size_t meetings = 0;
    while (meetings < meeting_codes && !second.done && second.at < n) {
        meeting[meetings++] = second.at;
        second.step();
    }
    // Positions kept in registers as pointers, each step inlined where it
    // stands; a walk's other state changes only in its special codes.
    const std::uint8_t* const steps = walk_steps();
    const std::uint8_t* a = p + first.at;
    const std::uint8_t* b = p + second.at;
    // The second walk is done only after a special code of its own.
    bool over = second.done;
    // One code of walk `w` at `q`; false once that walk is done.
    auto code = [&](message_walk& w, const std::uint8_t*& q) __attribute__((always_inline)) {
        if (std::uint8_t length = step_at(steps, q)) {
            q += length;
            return true;
        }
        w.at = static_cast<std::size_t>(q - p);
        w.special();
        q = p + w.at;
        return !w.done;
    };
    // Eight codes of each at a time while the second's are in view (a step
    // takes three bytes at most, and looks at two); the first may so pass
    // the middle by seven codes, which the meeting below allows for.
    const std::uint8_t* const half = p + middle;
    const std::uint8_t* const end = p + n;
    while (!over && a < half && end - b >= 26)
        over = !code(first, a) || !code(second, b) || !code(first, a) || !code(second, b) ||
               !code(first, a) || !code(second, b) || !code(first, a) || !code(second, b) ||
               !code(first, a) || !code(second, b) || !code(first, a) || !code(second, b) ||
               !code(first, a) || !code(second, b) || !code(first, a) || !code(second, b);
    while (!over && a < half && end - b >= 3)
        over = !code(first, a) || !code(second, b);
    first.at = static_cast<std::size_t>(a - p);
    second.at = static_cast<std::size_t>(b - p);
    std::size_t next = 0;
    bool met = false;
    while (!first.done && first.at < n) {
        while (next < meetings && meeting[next] < first.at)
            ++next;
        if (next == meetings)
            break;
        if (meeting[next] == first.at) {
            met = true;
            break;
        }
        first.step();
    }
    if (!met) {
        first.run();
        first.finish();
        return first.text_end;
    }
    second.run();
    // The second walk's messages from the first line end at or past the
    // meeting on; the message the walks met in started where the first
    // walk says.
    const std::size_t met_at = first.at;
    auto taken = std::partition_point(second_spans.begin(), second_spans.end(),
                                      [&](const message_span& m) { return m.end <= met_at; });
    std::size_t last_start = second.start;
    if (taken != second_spans.end()) {
        spans.push_back({static_cast<std::uint32_t>(first.start), taken->end});
        spans.insert(spans.end(), taken + 1, second_spans.end());
    } else {
        last_start = first.start;
    }
    if (last_start < second.text_end)
        spans.push_back({static_cast<std::uint32_t>(last_start), static_cast<std::uint32_t>(second.text_end), false});
    return second.text_end;
}

