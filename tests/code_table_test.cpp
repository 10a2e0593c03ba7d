// The compiled byte code against the grammar's own reader: every code of
// one or two bytes (and every escape with its argument, by its first two)
// has a slot of its own, found the same way from its bytes and from its
// first two bytes as one word, and the length the reader gives it.

#include "code_table.hpp"
#include "message_starts.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(code_table, gives_each_code_its_own_slot_and_the_reader_s_length)
{
    // The code each slot was given to, as its first two bytes (the second
    // 0 for a code of one byte); -1: none yet.
    std::vector<int> holder(byte_code::code_slots::count, -1);
    const std::uint16_t* by_word = byte_code::slots_by_two_bytes();
    for (int first = 0; first < 256; ++first)
        for (int second = 0; second < 256; ++second) {
            const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second), 0};
            const byte_code::code c = byte_code::read_code(bytes);
            SCOPED_TRACE(testing::Message() << std::hex << first << ' ' << second);
            ASSERT_EQ(byte_code::length_of(bytes[0], bytes[1]), c.length);
            const std::size_t slot = byte_code::slot_of(bytes[0], bytes[1]);
            ASSERT_LT(slot, byte_code::code_slots::count);
            ASSERT_EQ(by_word[byte_code::two_bytes_index(bytes[0], bytes[1])], slot);
            if (c.length == 3) {
                ASSERT_EQ(byte_code::slot_of(bytes, 3),
                          byte_code::code_slots::count +
                              (std::size_t{bytes[1]} - byte_code::first_argument_escape) * 256);
                continue;
            }
            ASSERT_EQ(byte_code::slot_of(bytes, c.length), slot);
            const int code = c.length == 1 ? first << 8 : first << 8 | second;
            ASSERT_TRUE(holder[slot] == -1 || holder[slot] == code) << "slot " << slot << " is shared";
            holder[slot] = code;
            if (c.kind == byte_code::code_kind::character && c.page > 0) {
                ASSERT_EQ(slot, c.page * byte_code::page_size + c.value) << "a prefixed page's entry";
            }
        }
}

// A step of the message walk takes the code the reader reads, and the one
// after it only where that one is a byte alone whatever follows it; it
// stops at the line end.
TEST(code_table, the_walk_s_steps_land_where_the_reader_does)
{
    const std::uint8_t* steps = walk_steps();
    for (int first = 0; first < 256; ++first)
        for (int second = 0; second < 256; ++second) {
            SCOPED_TRACE(testing::Message() << std::hex << first << ' ' << second);
            const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second), 0};
            const byte_code::code c = byte_code::read_code(bytes);
            std::size_t expected = c.length;
            if (byte_code::ends_message(c)) {
                expected = 0;
            } else if (c.length == 1) {
                // The next code's length whatever follows it: with a byte
                // that pairs, and with one that does not.
                const std::uint8_t pairs[2] = {bytes[1], 0x01}, lone[2] = {bytes[1], 0x41};
                const byte_code::code a = byte_code::read_code(pairs), b = byte_code::read_code(lone);
                if (a.length == 1 && b.length == 1 && !byte_code::ends_message(a))
                    expected = 2;
            }
            ASSERT_EQ(steps[byte_code::two_bytes_index(bytes[0], bytes[1])], expected);
        }
}

} // namespace
