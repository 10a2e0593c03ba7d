// The box a range's own text shows, learned in blocks: the same columns
// as widest_line over the range's bytes, wherever a block's edge falls.

#include "memory_stream.hpp"
#include "range_box.hpp"
#include "text_wrap.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace std::string_literals;

const script_table& table()
{
    static const script_table t = [] {
        static char_table chars;
        for (char c = 'A'; c <= 'Z'; ++c)
            std::snprintf(chars.entry[0][static_cast<unsigned char>(c)], sizeof chars.entry[0][0], "%c", c);
        // Two columns each: a full-width character of page 0, and one of page 1.
        std::snprintf(chars.entry[0][0x8A], sizeof chars.entry[0][0], "\xE6\x9D\xB1");
        std::snprintf(chars.entry[1][0x05], sizeof chars.entry[1][0], "\xE3\x81\x82");
        return script_table(chars);
    }();
    return t;
}

// Lines ended by the line end 0x00 and by FF00 and FF0A; the widest (10
// columns: A, page 1's 05, an argument escape, B, 0x8A, CD, page 1's 05)
// goes on over many block edges. A prefix cut by the range's end takes no
// columns, on the widest line or after it.
TEST(range_box, as_widest_line_of_its_bytes_in_blocks_of_any_size)
{
    const std::string image = "XAB\0CD\xFF\x00"s + "A\xFA\x05\xFF\x0B\x41" + "B\x8A" + "CD\xFA\x05\xFF\x0A" + "EF\0GH\xFA" + "\x05"s;
    struct range_case {
        const char* name;
        std::uint32_t first, last;
        std::size_t widest;
    } cases[] = {
        {"cut_after_the_widest", 1, 27, 10},
        {"widest_last", 8, 19, 10},
        {"widest_last_and_cut", 8, 18, 8},
        {"one_code", 9, 10, 2},
    };
    const range_box box(table());
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(widest_line(image.substr(c.first, c.last - c.first + 1), table().widths()), c.widest);
        for (std::size_t block = 1; block <= image.size(); ++block) {
            SCOPED_TRACE("blocks of " + std::to_string(block));
            memory_input rom(image);
            EXPECT_EQ(box.widest_line(rom.get(), c.first, c.last, block), c.widest);
        }
    }
}

} // namespace
