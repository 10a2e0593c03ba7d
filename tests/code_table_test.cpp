// The compiled byte code against the grammar's own reader: every code of
// one or two bytes (and every escape with its argument, by its first two)
// has a slot of its own, found the same way from its bytes and from its
// first two bytes as one word, and the length the reader gives it.

#include "code_table.hpp"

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

} // namespace
