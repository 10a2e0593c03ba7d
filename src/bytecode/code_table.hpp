#pragma once
// The byte code compiled into slots: one for each code of one or two
// bytes, then one for each escape with its argument, found from a code's
// first two bytes. Every table kept by code (the listing's texts, the
// script's, the columns a code takes, the character table's entries) is
// indexed by these slots, and the tables that give a code's length by its
// first two bytes (the listing's, the message walk's) are made from the
// rows below; both from byte_code.hpp alone.
//
// Slots, in order:
//   the pages      page * 256 + index: page 0 by the code's one byte (the
//                  line end and the space included), pages 1 to 5 by the
//                  index after their prefix; a character table keeps its
//                  entries so, and a one-byte key of a text table names
//                  page 0's entry by its byte whatever code the byte starts
//   the escapes    by sub-code
//   the pair leads 16 for each: its lone character (0), then its pairs by
//                  their second byte
//   the argument escapes, by sub-code and argument: the three-byte codes

#include "byte_code.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace byte_code {

struct code_slots {
    static constexpr std::size_t pages = code_pages * page_size;
    static constexpr std::size_t escape_slots = pages;
    static constexpr std::size_t pair_slots = escape_slots + 256;
    // The codes of one or two bytes.
    static constexpr std::size_t count = pair_slots + codes_of_pair_lead * pair_leads;
    static constexpr std::size_t with_arguments = count + argument_escapes * 256;
    static constexpr std::size_t none = with_arguments;
};

// How the byte after a code's first picks its slot from the first byte's
// row: not at all, by its value, or by its value where it pairs (0, the
// lone character, where it does not).
enum class second_pick : std::uint8_t { none, index, pairing };

// What a code's first byte tells of it: its slot, or the first of the run
// of slots the byte after it picks from; and its length, one longer where
// the byte after it is one of `longer_count` from `longer_from` on (a
// pair's second byte, an escape's sub-code that takes an argument).
struct first_byte_row {
    std::uint16_t base;
    second_pick pick;
    std::uint8_t length;
    std::uint8_t longer_from;
    std::uint8_t longer_count;
};

namespace code_table_detail {

// The run of byte values where `in` holds, as (first, count).
template <class In>
constexpr std::pair<int, int> run_of(In in)
{
    int from = 0;
    while (from < 256 && !in(from))
        ++from;
    int to = from;
    while (to < 256 && in(to))
        ++to;
    return {from, to - from};
}
constexpr bool is_argument(int sub) { return escape_actions[sub] == escape::argument; }
constexpr bool pairs(int second) { return pairs_with(static_cast<std::uint8_t>(second)); }

} // namespace code_table_detail

// The pairs' second bytes and the argument escapes are one run each, the
// run the constants name: a first byte's row holds each as one range.
static_assert(code_table_detail::run_of(code_table_detail::pairs) ==
              std::pair<int, int>{first_pair_second, last_pair_second - first_pair_second + 1});
static_assert(code_table_detail::run_of(code_table_detail::is_argument) ==
              std::pair<int, int>{first_argument_escape, static_cast<int>(argument_escapes)});
// A pair lead's slots: its lone character first, then one for each byte up
// to the last that pairs with it, so no pair takes the character's.
static_assert(first_pair_second >= 1 && codes_of_pair_lead == std::size_t{last_pair_second} + 1);
static_assert(code_pages == 1 + prefixed_pages && page_size == 256);
static_assert(code_slots::count <= 0xFFFF, "a code's slot by its first two bytes is 16 bits");

inline constexpr std::array<first_byte_row, 256> first_bytes = [] {
    std::array<first_byte_row, 256> rows{};
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        first_byte_row& r = rows[b];
        r = {static_cast<std::uint16_t>(b), second_pick::none, 1, 0, 0};
        switch (leads[b]) {
        case lead::line_end:
        case lead::space:
        case lead::character:
            break;
        case lead::pair_lead:
            r.base = static_cast<std::uint16_t>(code_slots::pair_slots +
                                                codes_of_pair_lead * static_cast<std::size_t>(b - first_pair_lead));
            r.pick = second_pick::pairing;
            r.longer_from = first_pair_second;
            r.longer_count = last_pair_second - first_pair_second + 1;
            break;
        case lead::prefix:
            r.base = static_cast<std::uint16_t>(static_cast<std::size_t>(page_of_prefix(byte)) * page_size);
            r.pick = second_pick::index;
            r.length = 2;
            break;
        case lead::escape:
            r.base = static_cast<std::uint16_t>(code_slots::escape_slots);
            r.pick = second_pick::index;
            r.length = 2;
            r.longer_from = first_argument_escape;
            r.longer_count = static_cast<std::uint8_t>(argument_escapes);
            break;
        }
    }
    return rows;
}();

// What each pick adds to a row's base, by the byte after the first.
inline constexpr std::array<std::array<std::uint8_t, 256>, 3> second_picks = [] {
    std::array<std::array<std::uint8_t, 256>, 3> a{};
    for (int s = 0; s < 256; ++s) {
        a[static_cast<int>(second_pick::index)][s] = static_cast<std::uint8_t>(s);
        a[static_cast<int>(second_pick::pairing)][s] = pairs_with(static_cast<std::uint8_t>(s)) ? static_cast<std::uint8_t>(s) : 0;
    }
    return a;
}();

constexpr const std::uint8_t* picks_of(second_pick p) { return second_picks[static_cast<int>(p)].data(); }

// The slot of the code that starts with `first`, `second` (the byte after
// it, looked at only where the first asks for it): a code of one or two
// bytes, or an argument escape's first two.
constexpr std::size_t slot_of(std::uint8_t first, std::uint8_t second)
{
    const first_byte_row& r = first_bytes[first];
    return r.base + second_picks[static_cast<int>(r.pick)][second];
}

// The length of the code that starts with `first`, `second`.
constexpr std::size_t length_of(std::uint8_t first, std::uint8_t second)
{
    const first_byte_row& r = first_bytes[first];
    return r.length + (static_cast<std::uint8_t>(second - r.longer_from) < r.longer_count);
}

// The slot of the code of `length` bytes (1 to 3) at `bytes`, or none
// where no code of those bytes is so long.
constexpr std::size_t slot_of(const std::uint8_t* bytes, std::size_t length)
{
    // Read for each code the script writer cannot take from its tables:
    // the one-byte codes without a look at the byte after them.
    const first_byte_row& r = first_bytes[bytes[0]];
    if (length == 1)
        return r.length == 1 ? r.base : code_slots::none;
    if (length == 0 || length > 3 || length_of(bytes[0], bytes[1]) != length)
        return code_slots::none;
    if (length == 3)
        return code_slots::count + (std::size_t{bytes[1]} - first_argument_escape) * 256 + bytes[2];
    return r.base + second_picks[static_cast<int>(r.pick)][bytes[1]];
}

// The page slot a text table's key of `length` bytes names: page 0's entry
// for a key of one byte, a prefixed page's for a prefix and an index;
// none for any other key.
constexpr std::size_t page_slot_of_key(const std::uint8_t* key, std::size_t length)
{
    if (length == 1)
        return key[0];
    if (length == 2 && is_prefix(key[0]))
        return slot_of(key[0], key[1]);
    return code_slots::none;
}

// Every code's slot by its first two bytes as one word, as the machine
// reads them from memory (two_bytes_at): made once per run, since a table
// of 64 Ki entries is more than a compiler cares to evaluate.
const std::uint16_t* slots_by_two_bytes();

} // namespace byte_code
