// The checks of a whole plan, each on its own: a row is a plan and the
// faults the check finds in it, for an image of 32 bytes.

#include "fault_words_test_support.hpp"
#include "inserter.hpp"
#include "plan_checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plan_check = void (*)(const plan_view&, insert_faults&);

// The plan is written as blocks, then pointer writes, then script names. Rows with one script
// leave the names empty, and their faults then carry the name that run_rows passes.
struct check_row {
    const char* name;
    insert_plan plan;
    std::vector<std::string> faults;
};

// Compares the whole list in faults.other, in order and word for word, so a row with no faults
// demands that the check adds nothing there.
void run_rows(plan_check check, const std::vector<check_row>& rows)
{
    for (const check_row& r : rows) {
        SCOPED_TRACE(r.name);
        insert_faults faults;
        // The 32 is the image's size in bytes, so the last offset a row may use without a fault is
        // 0x1F.
        check({r.plan, "s.txt", 32}, faults);
        EXPECT_EQ(words(faults.other), r.faults);
    }
}

// A placed block of `bytes` from `first` to `last`, its #JMP at `line`
// and its text on the line after, in script `source`.
plan_block block(unsigned line, std::uint32_t first, std::uint32_t last, std::string bytes = "A",
                 std::size_t source = 0)
{
    // The block's bytes are copied here, not moved, because the initialiser after them still reads
    // bytes.size(), and braces are evaluated from left to right. The single text piece sits on
    // line + 1, which is the line check_blocks_fit names when the text is too long.
    plan_block b{line, first, last, true, bytes, {{line + 1, static_cast<std::uint32_t>(bytes.size())}}, {}};
    b.source = source;
    return b;
}

plan_write write(unsigned line, std::uint32_t location, std::size_t source = 0)
{
    // The zeros fill the members between location and source. The rows here differ only in line,
    // location and source.
    return {line, location, 0, 0, 0, source};
}

// Both ends of a block are inclusive, so 0x1E-0x1F just fits 32 bytes and 0x20 is one too far. The
// backwards row is the narrowest case: 0x04 - 0x05 + 1 gives a length of 0, and it is refused even
// though its text is empty.
TEST(check_blocks_in_image, a_block_lies_in_the_image_and_runs_forwards)
{
    // This range runs backwards and also starts past the image, so it would be refused if it were
    // placed. Clearing the flag is what keeps the check from looking at it.
    plan_block unplaced = block(7, 0x30, 0x20);
    unplaced.placed = false;
    run_rows(check_blocks_in_image,
             {
                 {"to_the_last_byte", {{block(7, 0x1E, 0x1F)}, {}, {}}, {}},
                 {"past_the_end", {{block(7, 0x1E, 0x20)}, {}, {}},
                  {"s.txt:7: the block 0x00001E-0x000020 does not lie in the image (32 bytes)"}},
                 {"backwards", {{block(7, 0x05, 0x04, "")}, {}, {}},
                  {"s.txt:7: the block 0x000005-0x000004 does not lie in the image (32 bytes)"}},
                 {"unplaced_unchecked", {{unplaced}, {}, {}}, {}},
             });
}

// A pointer takes four bytes: one at 0x1C ends on 0x1F, the last byte, while one at 0x1D would
// need 0x20.
TEST(check_writes_in_image, a_word_lies_in_the_image)
{
    run_rows(check_writes_in_image,
             {
                 {"the_last_word", {{block(7, 0, 3)}, {write(9, 0x1C)}, {}}, {}},
                 {"one_byte_past", {{block(7, 0, 3)}, {write(9, 0x1D)}, {}},
                  {"s.txt:9: the pointer at 0x00001D lies outside the image (32 bytes)"}},
             });
}

// The rows step a four-byte word across the block 0x10-0x13. At 0x0C it ends on 0x0F and is clear,
// at 0x0D its last byte is 0x10, at 0x13 its first byte is the block's last, and at 0x14 it is
// clear again. When the block belongs to another script, the fault puts that script's name before
// the line number.
TEST(check_writes_outside_blocks, a_word_shares_no_byte_with_a_block)
{
    const std::string inside = " lies inside the block 0x000010-0x000013 of line 4, whose text the script writes";
    run_rows(check_writes_outside_blocks,
             {
                 {"just_before", {{block(4, 0x10, 0x13)}, {write(9, 0x0C)}, {}}, {}},
                 {"last_byte_on_the_first", {{block(4, 0x10, 0x13)}, {write(9, 0x0D)}, {}},
                  {"s.txt:9: the pointer at 0x00000D" + inside}},
                 {"first_byte_on_the_last", {{block(4, 0x10, 0x13)}, {write(9, 0x13)}, {}},
                  {"s.txt:9: the pointer at 0x000013" + inside}},
                 {"just_after", {{block(4, 0x10, 0x13)}, {write(9, 0x14)}, {}}, {}},
                 // The block that starts last before the word ends before
                 // it; the one that reaches furthest holds it.
                 {"inside_a_block_that_holds_another",
                  {{block(4, 0x00, 0x1F), block(6, 0x04, 0x05)}, {write(9, 0x10)}, {}},
                  {"s.txt:9: the pointer at 0x000010 lies inside the block 0x000000-0x00001F of line 4, whose text "
                   "the script writes"}},
                 {"a_block_of_another_script",
                  {{block(4, 0x10, 0x13, "A", 1)}, {write(9, 0x12, 0)}, {"a.txt", "b.txt"}},
                  {"a.txt:9: the pointer at 0x000012 lies inside the block 0x000010-0x000013 of b.txt line 4, whose "
                   "text the script writes"}},
             });
}

TEST(check_writes_apart, no_two_words_share_a_byte)
{
    run_rows(check_writes_apart,
             {
                 {"next_to_each_other", {{block(4, 0, 3)}, {write(9, 0x10), write(10, 0x14)}, {}}, {}},
                 {"the_same_word", {{block(4, 0, 3)}, {write(9, 0x10), write(10, 0x10)}, {}},
                  {"s.txt:10: the pointer at 0x000010 is written by line 9 too: the word holds one address, and the "
                   "text after line 9 would lose its pointer"}},
                 {"sharing_a_byte_named_at_the_later_line", {{block(4, 0, 3)}, {write(10, 0x10), write(9, 0x13)}, {}},
                  {"s.txt:10: the pointer at 0x000010 overlaps the pointer at 0x000013 of line 9: the two words share "
                   "a byte, and neither would hold its value"}},
             });
}

// The room is last - first + 1, so 0x10-0x13 holds 4 bytes and a text of 5 is 1 too many. The line
// named as first past the range is that of the text piece, one below the #JMP. A block whose last
// byte is also the image's last, 0x1F, gets the wording about the image's end.
TEST(check_blocks_fit, a_block_text_fits_its_range)
{
    run_rows(check_blocks_fit,
             {
                 {"exactly", {{block(4, 0x10, 0x13, "ABCD")}, {}, {}}, {}},
                 {"one_byte_more", {{block(4, 0x10, 0x13, "ABCDE")}, {}, {}},
                  {"s.txt:4: the text of the block 0x000010-0x000013 takes 5 bytes, 1 more than its 4; line 5 is "
                   "the first past it"}},
                 {"at_the_image_end", {{block(4, 0x1E, 0x1F, "ABC")}, {}, {}},
                  {"s.txt:4: the text of the block 0x00001E-0x00001F takes 3 bytes, 1 more than its 2 up to the "
                   "image's end; line 5 is the first past it"}},
             });
}

TEST(check_blocks_apart, no_two_blocks_share_a_byte)
{
    run_rows(check_blocks_apart,
             {
                 {"next_to_each_other", {{block(4, 0x10, 0x13), block(6, 0x14, 0x17)}, {}, {}}, {}},
                 {"one_byte_shared_named_at_the_later_line", {{block(6, 0x13, 0x17), block(4, 0x10, 0x13)}, {}, {}},
                  {"s.txt:6: the block 0x000013-0x000017 overlaps the block 0x000010-0x000013 of line 4: the fill of "
                   "one would erase the text of the other"}},
                 {"in_another_script",
                  {{block(4, 0x10, 0x13, "A", 0), block(4, 0x12, 0x17, "A", 1)}, {}, {"a.txt", "b.txt"}},
                  {"b.txt:4: the block 0x000012-0x000017 overlaps the block 0x000010-0x000013 of a.txt line 4: the "
                   "fill of one would erase the text of the other"}},
             });
}

} // namespace
