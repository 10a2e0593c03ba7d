#include "po_dump.hpp"
#include "hex.hpp"
#include "job_table.hpp"
#include "rom_file.hpp"
#include "po_file.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

std::string po_text(std::string_view script)
{
    std::string s;
    s.reserve(script.size());
    for (;;) {
        // A backslash is rare in a script's text but for the line ends'.
        const std::size_t at = script.find('\\');
        if (at == std::string_view::npos || at + 1 == script.size()) {
            s += script;
            return s;
        }
        s.append(script.data(), at);
        if (script[at + 1] == 'n') {
            s += '\n';
            script.remove_prefix(at + 2);
        } else {
            s += '\\';
            script.remove_prefix(at + 1);
        }
    }
}

std::string script_text(std::string_view po)
{
    std::string s;
    s.reserve(po.size() + 8);
    for (char c : po) {
        if (c == '\n')
            s += "\\n";
        else
            s += c;
    }
    return s;
}

// The msgid of a message: with a line break for a line end that the script
// counts into the free room.
std::string message_id(const model_message& m)
{
    return po_text(m.original) + (m.ends_in_free_room ? "\n" : "");
}

namespace {

// Copies the bytes from `p` on (before `end`) to `out` up to the first
// that a msgid does not take as it is: a backslash (of the line end's
// "\n", or to be escaped), a quote, a control byte or DEL; to `end` when
// there is none. Returns the two ends. Sixteen bytes at a time, two
// blocks while there are, where the processor compares them at once, each
// block stored whole before it is looked at (`out` has room for 32 bytes
// more than it keeps); else
// eight where the machine reads words little-endian, the lowest byte a
// word's test marks always one it should (the marks a borrow may add go
// only to higher bytes).
struct copied {
    const char* from;
    char* to;
};
copied copy_run(const char* p, const char* end, char* out)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), del = _mm_set1_epi8(0x7F);
    const __m128i last_control = _mm_set1_epi8(0x1F);
    // A bit for each of the sixteen bytes that is one of those.
    const auto marks = [&](__m128i x) {
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                         _mm_or_si128(_mm_cmpeq_epi8(x, del), _mm_cmpeq_epi8(_mm_min_epu8(x, last_control), x)))));
    };
    const auto load = [](const char* from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)); };
    const auto store = [](char* to, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), x); };
    for (; end - p >= 32; p += 32, out += 32) {
        const __m128i low = load(p), high = load(p + 16);
        store(out, low);
        store(out + 16, high);
        if (const unsigned mask = marks(low) | marks(high) << 16) {
            const int n = std::countr_zero(mask);
            return {p + n, out + n};
        }
    }
    if (end - p >= 16) {
        const __m128i x = load(p);
        store(out, x);
        if (const unsigned mask = marks(x)) {
            const int n = std::countr_zero(mask);
            return {p + n, out + n};
        }
        p += 16;
        out += 16;
    }
    if (p != end) {
        // The last bytes, in a block of their own: the text may end where
        // its memory does.
        const auto left = static_cast<std::size_t>(end - p);
        alignas(16) char tail[16] = {};
        std::memcpy(tail, p, left);
        const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
        store(out, x);
        const unsigned mask = marks(x) | 1u << left;
        const auto n = static_cast<std::size_t>(std::countr_zero(mask));
        return {p + n, out + n};
    }
    return {p, out};
#else
    const char* from = p;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101, high = 0x8080808080808080;
        for (; end - p >= 8; p += 8) {
            std::uint64_t w;
            std::memcpy(&w, p, sizeof w);
            const std::uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\'), del = w ^ (ones * 0x7F);
            const std::uint64_t marks = ((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) |
                                        ((backslash - ones) & ~backslash) | ((del - ones) & ~del);
            if (marks & high) {
                p += std::countr_zero(marks & high) / 8;
                break;
            }
        }
    }
    for (; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F)
            break;
    }
    std::memcpy(out, from, static_cast<std::size_t>(p - from));
    return {p, out + (p - from)};
#endif
}

char* put(char* out, std::string_view s)
{
    std::memcpy(out, s.data(), s.size());
    return out + s.size();
}

} // namespace

char* put_msgid(char* out, const model_message& m)
{
    char* const start = out;
    const char* const end = m.original.data() + m.original.size();
    // Lines of their own when a line break comes before the msgid's last
    // byte: each backslash and n of the script's text is one, as po_text
    // reads it, and the free room's line end the last. Most messages have
    // only the last: the msgid is written as one line, and written again
    // as lines where it turns out to need them.
    for (bool lines = false, again = true; again; lines = true) {
        again = false;
        out = put(start, lines ? "msgid \"\"\n\"" : "msgid \"");
        const char* p = m.original.data();
        while (p != end) {
            const copied run = copy_run(p, end, out);
            p = run.from;
            out = run.to;
            if (p == end)
                break;
            if (*p == '"') {
                out = put(out, "\\\"");
                ++p;
            } else if (*p != '\\') {
                // A control byte (a table's text may hold one): the rare path.
                std::string id;
                append_po_string(id, "msgid", message_id(m));
                return put(start, id);
            } else if (p + 1 != end && p[1] == 'n') {
                out = put(out, "\\n");
                p += 2;
                if (p != end || m.ends_in_free_room) {
                    if (!lines) {
                        again = true;
                        break;
                    }
                    out = put(out, "\"\n\"");
                }
            } else {
                out = put(out, "\\\\");
                ++p;
            }
        }
    }
    if (m.ends_in_free_room)
        out = put(out, "\\n");
    return put(out, "\"\n");
}

// Writes `offset` as put_hex(out, offset, 6) does, and returns how many
// digits: every entry has one. Where the machine reads words
// little-endian, the digits are made a pair at a time; an offset of more
// than six has all eight made, the leading zero of seven shifted out, and
// stored as one word (`out` has room for eight).
std::size_t put_offset(char* out, std::uint32_t offset)
{
    if constexpr (std::endian::native != std::endian::little) {
        return put_hex(out, offset, 6);
    } else {
        static constexpr std::array<char, 512> pairs = [] {
            std::array<char, 512> a{};
            for (std::size_t b = 0; b < 256; ++b) {
                a[2 * b] = hex_digits[b >> 4];
                a[2 * b + 1] = hex_digits[b & 0xF];
            }
            return a;
        }();
        if (offset >> 24 == 0) {
            for (std::size_t k = 0; k < 3; ++k)
                std::memcpy(out + 2 * k, &pairs[2 * (offset >> (16 - 8 * k) & 0xFF)], 2);
            return 6;
        }
        char digits[8];
        for (std::size_t k = 0; k < 4; ++k)
            std::memcpy(digits + 2 * k, &pairs[2 * (offset >> (24 - 8 * k) & 0xFF)], 2);
        const std::size_t n = 7 + (offset >> 28 != 0);
        std::uint64_t word;
        std::memcpy(&word, digits, sizeof word);
        word >>= 8 * (8 - n);
        std::memcpy(out, &word, sizeof word);
        return n;
    }
}

bool open_dump(const command_line& line, dump& d, bool template_job)
{
    d.rom = open_rom(line.rom_path);
    if (!d.rom)
        return false;
    if (template_job)
        warn_of_header(d.rom.get(), line.rom_path);
    // Static: a table of 12 KiB is better kept off the stack.
    static char_table chars;
    if (!load_job_table(line, table_use::utf8_exact, chars, &d.text_table))
        return false;
    d.table = std::make_unique<script_table>(chars);
    return true;
}
