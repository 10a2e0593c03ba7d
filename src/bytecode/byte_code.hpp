#pragma once
// The game's message byte code, in one place: which first bytes take an
// operand, the pair rule, the five prefixed pages and the escape groups.
// Every job reads codes through `read_code` (`code_in` where a run of
// bytes may end inside a code) and writes them with `encode_code`; the tables below are the grammar's only statement.
//
// A code is one to three bytes:
//   00                 line end
//   20                 ideographic space
//   01, 1A-1F, 21-F9   a character of page 0
//   02-19 d            a silent pair when d is 01-0F; otherwise a character
//                      of page 0, and d starts the next code
//   FA-FE i            entry i of page 1 to 5
//   FF s [a]           an escape; sub-codes 0B-11 take an argument byte a

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace byte_code {

// What a code's first byte makes of it.
enum class lead : std::uint8_t {
    line_end,  // 00
    space,     // 20
    character, // a page-0 character that never pairs
    pair_lead, // 02-19: a pair or a page-0 character, by the byte after it
    prefix,    // FA-FE: a character of page 1-5, indexed by the byte after it
    escape,    // FF: the byte after it is a sub-code
};

inline constexpr std::uint8_t line_end_byte = 0x00;
inline constexpr std::uint8_t space_byte = 0x20;
inline constexpr std::uint8_t first_pair_lead = 0x02, last_pair_lead = 0x19;
inline constexpr std::uint8_t first_pair_second = 0x01, last_pair_second = 0x0F;
inline constexpr std::uint8_t first_prefix = 0xFA; // page 1; 0xFE is page 5
inline constexpr std::uint8_t escape_byte = 0xFF;
inline constexpr int prefixed_pages = 5;

inline constexpr std::array<lead, 256> leads = [] {
    std::array<lead, 256> a{};
    a.fill(lead::character);
    a[line_end_byte] = lead::line_end;
    a[space_byte] = lead::space;
    for (int b = first_pair_lead; b <= last_pair_lead; ++b)
        a[b] = lead::pair_lead;
    for (int b = first_prefix; b < first_prefix + prefixed_pages; ++b)
        a[b] = lead::prefix;
    a[escape_byte] = lead::escape;
    return a;
}();

// The sizes that a table kept by code takes from the grammar.
inline constexpr int code_pages = 1 + prefixed_pages; // page 0 and the prefixed pages
inline constexpr std::size_t page_size = 256;         // a page's entries, by their index byte
inline constexpr std::size_t pair_leads = last_pair_lead - first_pair_lead + 1;
// A pair lead's codes by the byte after it: the lone character (0), and
// the pair with each second byte.
inline constexpr std::size_t codes_of_pair_lead = std::size_t{last_pair_second} + 1;

constexpr bool pairs_with(std::uint8_t second) { return second >= first_pair_second && second <= last_pair_second; }
constexpr std::uint8_t prefix_of_page(int page) { return static_cast<std::uint8_t>(first_prefix - 1 + page); }
constexpr int page_of_prefix(std::uint8_t prefix) { return prefix - (first_prefix - 1); }
constexpr bool is_prefix(std::uint8_t b) { return b >= first_prefix && b < first_prefix + prefixed_pages; }

// What the sub-code after 0xFF asks for.
enum class escape : std::uint8_t {
    debug,      // unknown: the listing shows an in-line "Debug == XX" mark
    line_end,   // a line end
    blank_line, // a line end and an empty line
    argument,   // the byte after the sub-code is an argument; writes nothing
    silent,     // known, writes nothing
};

inline constexpr std::uint8_t escape_line_end = 0x00, escape_blank_line = 0x0A;
inline constexpr std::uint8_t first_argument_escape = 0x0B, last_argument_escape = 0x11;
inline constexpr std::size_t argument_escapes = last_argument_escape - first_argument_escape + 1;
inline constexpr std::uint8_t silent_escapes[] = {0x01, 0x03, 0x04, 0x05, 0x20, 0x25, 0x29, 0x2B, 0x2D,
                                                  0x30, 0x31, 0x32, 0x33, 0x35, 0x41, 0x44, 0x6F};

inline constexpr std::array<escape, 256> escape_actions = [] {
    std::array<escape, 256> a{};
    a[escape_line_end] = escape::line_end;
    a[escape_blank_line] = escape::blank_line;
    for (int s = first_argument_escape; s <= last_argument_escape; ++s)
        a[s] = escape::argument;
    for (std::uint8_t s : silent_escapes)
        a[s] = escape::silent;
    return a;
}();

enum class code_kind : std::uint8_t { line_end, space, character, pair, escape };

// One whole code; its raw bytes are the `length` bytes it was read from.
// `length` counts the bytes it consumes: a page-0 character 02-19 is one
// byte even though the byte after it was looked at.
struct code {
    code_kind kind = code_kind::line_end;
    std::uint8_t length = 1;
    std::uint8_t page = 0;     // character: 0 to 5
    std::uint8_t value = 0;    // character: the entry index; pair: its first byte; escape: the sub-code
    std::uint8_t argument = 0; // pair: its second byte; escape::argument: the argument byte
};

// How many bytes, from the code's first, must be in view before the code
// can be read: 1 to 3. `second` is looked at only when the first byte asks
// for it (`first_needs_more` is then true, and the count may grow).
constexpr bool first_needs_more(std::uint8_t first)
{
    lead l = leads[first];
    return l == lead::pair_lead || l == lead::prefix || l == lead::escape;
}
constexpr std::size_t bytes_in_view(std::uint8_t first, std::uint8_t second)
{
    if (!first_needs_more(first))
        return 1;
    if (first == escape_byte && escape_actions[second] == escape::argument)
        return 3;
    return 2;
}

// Reads the code that starts at p. The caller has `bytes_in_view` bytes
// there (p[1] and p[2] are read only when the code needs them).
inline code read_code(const std::uint8_t* p)
{
    code c;
    switch (leads[p[0]]) {
    case lead::line_end:
        c.kind = code_kind::line_end;
        break;
    case lead::space:
        c.kind = code_kind::space;
        break;
    case lead::character:
        c.kind = code_kind::character;
        c.value = p[0];
        break;
    case lead::pair_lead:
        if (pairs_with(p[1])) {
            c.kind = code_kind::pair;
            c.length = 2;
            c.value = p[0];
            c.argument = p[1];
        } else {
            c.kind = code_kind::character;
            c.value = p[0];
        }
        break;
    case lead::prefix:
        c.kind = code_kind::character;
        c.length = 2;
        c.page = static_cast<std::uint8_t>(page_of_prefix(p[0]));
        c.value = p[1];
        break;
    case lead::escape:
        c.kind = code_kind::escape;
        c.length = 2;
        c.value = p[1];
        if (escape_actions[p[1]] == escape::argument) {
            c.length = 3;
            c.argument = p[2];
        }
        break;
    }
    return c;
}

// A code read from a run of bytes, and whether the run holds it whole.
struct code_in_run {
    code c;
    bool whole;
};

// The code at `at` of the `size` bytes at `bytes` (at < size), read only
// where the bytes left hold it whole: no byte past the run is looked at.
// A code that would need bytes past the run's end is cut: `c` is then a
// page-0 character of the bytes left (1 or 2), which ends no line and no
// message.
inline code_in_run code_in(const std::uint8_t* bytes, std::size_t at, std::size_t size)
{
    const std::uint8_t* p = bytes + at;
    const std::size_t left = size - at;
    if (first_needs_more(p[0]) && (left < 2 || bytes_in_view(p[0], p[1]) > left)) {
        code cut;
        cut.kind = code_kind::character;
        cut.length = static_cast<std::uint8_t>(left);
        cut.value = p[0];
        return {cut, false};
    }
    return {read_code(p), true};
}
inline code_in_run code_in(std::string_view bytes, std::size_t at)
{
    return code_in(reinterpret_cast<const std::uint8_t*>(bytes.data()), at, bytes.size());
}

// Where a message ends: after the line end code 0x00, the byte the game's
// text stops at and the byte free room is made of. The escapes FF00 and
// FF0A write line feeds too, but inside a message: a byte code that ended
// messages there as well would need no second form of 0x00.
constexpr bool ends_message(const code& c) { return c.kind == code_kind::line_end; }

// The line feeds a code writes: one for the line end and FF00, two for
// FF0A (a line and an empty one), none for any other.
constexpr int line_feeds(const code& c)
{
    if (c.kind == code_kind::line_end)
        return 1;
    if (c.kind != code_kind::escape)
        return 0;
    escape e = escape_actions[c.value];
    return e == escape::line_end ? 1 : e == escape::blank_line ? 2 : 0;
}

// Whether a code ends the line it is on.
constexpr bool ends_line(const code& c) { return line_feeds(c) != 0; }

// A code's first two bytes as one word, as the machine reads them from
// memory: a table kept by two bytes is indexed so, and found by one load.
constexpr std::size_t two_bytes_index(std::uint8_t first, std::uint8_t second)
{
    if constexpr (std::endian::native == std::endian::little)
        return std::size_t{second} << 8 | first;
    else
        return std::size_t{first} << 8 | second;
}
inline std::uint16_t two_bytes_at(const std::uint8_t* p)
{
    std::uint16_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Whether a page-0 character can be written as a code of its own: the
// bytes with fixed meanings cannot.
constexpr bool is_page0_character(std::uint8_t index)
{
    lead l = leads[index];
    return l == lead::character || l == lead::pair_lead;
}

// Writes the bytes of `c` (from its kind, page, value and argument; its
// `length` is not read) to out and returns how many, or 0 when no code of the
// byte code says that. A page-0 character 02-19 must not be followed by a
// byte 01-0F, which would make a pair of the two: see `would_pair`.
inline std::size_t encode_code(const code& c, std::uint8_t* out)
{
    switch (c.kind) {
    case code_kind::line_end:
        out[0] = line_end_byte;
        return 1;
    case code_kind::space:
        out[0] = space_byte;
        return 1;
    case code_kind::character:
        if (c.page == 0) {
            if (!is_page0_character(c.value))
                return 0;
            out[0] = c.value;
            return 1;
        }
        if (c.page > prefixed_pages)
            return 0;
        out[0] = prefix_of_page(c.page);
        out[1] = c.value;
        return 2;
    case code_kind::pair:
        if (leads[c.value] != lead::pair_lead || !pairs_with(c.argument))
            return 0;
        out[0] = c.value;
        out[1] = c.argument;
        return 2;
    case code_kind::escape:
        out[0] = escape_byte;
        out[1] = c.value;
        if (escape_actions[c.value] != escape::argument)
            return 2;
        out[2] = c.argument;
        return 3;
    }
    return 0;
}

// Whether the byte `next` after the encoded code `c` would be read as the
// second byte of a pair with it.
constexpr bool would_pair(const code& c, std::uint8_t next)
{
    return c.kind == code_kind::character && c.page == 0 && leads[c.value] == lead::pair_lead &&
           pairs_with(next);
}

} // namespace byte_code
