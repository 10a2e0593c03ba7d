// Where a range's messages start: one row per rule that decides it.

#include "memory_stream.hpp"
#include "message_starts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The last offset is inclusive, so a message that begins on that very byte counts. In "AB\0C\0D"
// over 0 to 5, the zeros at 2 and 4 end messages and new ones start at 3 and 5.
TEST(find_message_starts, by_the_codes_that_end_lines)
{
    // The s suffix keeps zero bytes inside the image. Literals are split after a hex escape
    // because a following A, B or C would be read as one more hex digit.
    struct row {
        const char* name;
        std::string image;
        std::uint32_t first, last;
        std::vector<std::uint32_t> starts;
    } rows[] = {
        {"after_line_end_codes", "AB\0C\0D"s, 0, 5, {0, 3, 5}},
        {"after_line_ending_escapes", "A\xFF\x00" "B\xFF\x0A" "C"s, 0, 6, {0, 3, 6}},
        {"other_escapes_go_on", "A\xFF\x01" "B\xFF\x0B\x00" "C"s, 0, 7, {0}},
        {"zero_as_an_operand", "\xFA\x00" "A\xFF\x0C\x00\x00" "B"s, 0, 7, {0, 7}},
        {"pair_lead_before_zero", "\x02\x00" "A"s, 0, 2, {0, 2}},
        {"empty_messages", "\0\0A"s, 0, 2, {0, 1, 2}},
        {"free_room_is_no_message", "A\0B\0\0\0"s, 0, 5, {0, 2}},
        {"free_room_after_an_escape", "A\xFF\x00\0\0"s, 0, 4, {0}},
        {"all_free_room", "\0\0\0"s, 0, 2, {}},
        {"range_inside_the_image", "A\0B\0C\0"s, 2, 4, {2, 4}},
        {"code_cut_by_the_range", "A\0\xFF\x0B\x07"s, 0, 3, {0, 2}},
        {"code_cut_by_the_image", "A\0\xFF"s, 0, 2, {0, 2}},
        {"zeros_before_a_cut_code", "A\0\0\xFA"s, 0, 3, {0, 2, 3}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        memory_input in(r.image);
        std::vector<std::uint32_t> starts;
        decode_result result = find_message_starts(in.get(), r.first, r.last, starts);
        // A code cut short at the end still gives range_end, as these ranges ask for no offset
        // past the image.
        EXPECT_EQ(result.stop, decode_stop::range_end);
        EXPECT_EQ(starts, r.starts);
    }
}

// The 7 must survive, so a caller that reuses a vector for a new list has to clear it first.
TEST(find_message_starts, appends_to_what_it_is_given)
{
    memory_input in("A\0B"s);
    std::vector<std::uint32_t> starts = {7};
    find_message_starts(in.get(), 0, 2, starts);
    EXPECT_EQ(starts, (std::vector<std::uint32_t>{7, 0, 2}));
}

// Offset 3 is the first one without a byte in this three-byte image.
TEST(find_message_starts, stops_where_the_image_ends)
{
    memory_input in("A\0B"s);
    std::vector<std::uint32_t> starts;
    decode_result result = find_message_starts(in.get(), 0, 9, starts);
    EXPECT_EQ(result.stop, decode_stop::image_end);
    EXPECT_EQ(result.offset, 3u);
}

} // namespace
