// What the insert report says became of each message: paired by the
// script's offset comments, or by counting without them; the lines that
// grew a block too long; the visible lines wider than --columns; several
// scripts read into one plan.

#include "inserter.hpp"
#include "fault_words_test_support.hpp"
#include "message_starts.hpp"
#include "splitmix64.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace {

using image = std::vector<std::uint8_t>;

const std::string header = "#VAR(Tb, TABLE)\n#ADDTBL(\"t.tbl\", Tb)\n#ACTIVETBL(Tb)\n";

file_reader table_reader(const std::string& table)
{
    return [table](const std::string&, std::string& content, std::string&) {
        content = table;
        return true;
    };
}

// 0x10-0x1F holds "AC" at 0x10, "B" at 0x13, two empty messages at 0x15
// and 0x16, "C" at 0x17 (its line end is free room), then free room.
image old_image()
{
    image rom(32, 0xEE);
    const std::string range("AC\0B\0\0\0C\0\0\0\0\0\0\0\0", 16);
    std::copy(range.begin(), range.end(), rom.begin() + 0x10);
    return rom;
}

// The script --script writes for it (less the original comments, which
// the inserter skips as it skips every comment).
const std::string unedited = "#JMP($10, $1F)\n// 000010\nAC<END>\n// 000013\nB<END>\n"
                             "// 000015: 2 empty messages\n<END><END>\n// 000017\nC\n";

std::string edited(std::string script, const std::string& from, const std::string& to)
{
    script.replace(script.find(from), from.size(), to);
    return script;
}

using fate_row = std::tuple<message_fate, std::uint32_t, std::uint32_t, std::uint32_t>; // fate, offset, count, into/parts

// One row per edit a translator makes: what moved, what else became of the
// old messages, how many are translated, and which comments name nothing.
TEST(pair_messages, by_offset_comments_whatever_the_edit)
{
    struct pairing_case {
        const char* name;
        std::string script;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> moved;
        std::vector<fate_row> fates;
        std::size_t translated;
        std::vector<unsigned> unknown_comments;
        bool by_comments = true;
    } cases[] = {
        {"unedited", unedited, {}, {}, 0, {}},
        {"edit_same_length", edited(unedited, "\nB<END>", "\nA<END>"), {}, {}, 1, {}},
        {"shrink", edited(unedited, "AC<END>", "A<END>"),
         {{0x13, 0x12}, {0x15, 0x14}, {0x16, 0x15}, {0x17, 0x16}}, {}, 1, {}},
        {"grow", edited(unedited, "AC<END>", "ACA<END>"),
         {{0x13, 0x14}, {0x15, 0x16}, {0x16, 0x17}, {0x17, 0x18}}, {}, 1, {}},
        {"join_a_lost_line_end", edited(unedited, "AC<END>", "AC"), {{0x15, 0x14}, {0x16, 0x15}, {0x17, 0x16}},
         {{message_fate::runs_on, 0x10, 1, 0x13}}, 2, {}},
        {"split", edited(unedited, "AC<END>", "A<END>C<END>"),
         {{0x13, 0x14}, {0x15, 0x16}, {0x16, 0x17}, {0x17, 0x18}}, {{message_fate::split, 0x10, 1, 2}}, 1, {}},
        {"delete_a_message", edited(unedited, "B<END>\n", ""), {{0x15, 0x13}, {0x16, 0x14}, {0x17, 0x15}},
         {{message_fate::gone, 0x13, 1, 0}}, 1, {}},
        {"delete_a_run", edited(unedited, "<END><END>\n", ""), {{0x17, 0x15}},
         {{message_fate::gone, 0x15, 2, 0}}, 0, {}},
        {"comment_edited", edited(unedited, "// 000013", "// 000014"), {},
         {{message_fate::unnamed, 0x13, 1, 0}}, 0, {7}},
        {"comment_named_twice", edited(unedited, "// 000017", "// 000010"), {},
         {{message_fate::unnamed, 0x17, 1, 0}}, 0, {11}},
        {"comment_left_out", edited(unedited, "// 000013\n", ""), {},
         {{message_fate::split, 0x10, 1, 2}, {message_fate::unnamed, 0x13, 1, 0}}, 1, {}},
        // A join whose next message is its line end alone: the joined one
        // ends one byte into the next comment's text.
        {"join_into_a_line_end_alone", edited(edited(unedited, "AC<END>", "AC"), "\nB<END>", "\n<END>"),
         {{0x15, 0x13}, {0x16, 0x14}, {0x17, 0x15}}, {{message_fate::runs_on, 0x10, 1, 0x13}}, 2, {}},
        // A split and a join at once: the comment after the split names
        // text that starts inside the new message before it.
        {"split_and_join", edited(unedited, "AC<END>", "A<END>C"), {},
         {{message_fate::split, 0x10, 1, 2}, {message_fate::runs_on, 0x10, 1, 0x13}}, 2, {}},
        // Without comments the n-th old message is paired with the n-th new
        // one: after a join, every message from the joined one on is off.
        {"join_without_comments", "#JMP($10, $1F)\nAC\nB<END>\n<END><END>\nC\n", {{0x13, 0x14}}, {}, 3, {},
         false},
    };
    for (const pairing_case& c : cases) {
        SCOPED_TRACE(c.name);
        insertion result;
        std::vector<fault> errors;
        ASSERT_TRUE(insert_script(header + c.script, "s.txt", old_image(),
                                  table_reader("41=A\n42=B\n43=C\n/00=<END>\n"), result, errors))
            << (errors.empty() ? "" : worded(errors[0]));
        ASSERT_EQ(result.blocks.size(), 1u);
        const block_report& b = result.blocks[0];
        std::vector<std::pair<std::uint32_t, std::uint32_t>> moved;
        for (const moved_message& m : b.moved)
            moved.emplace_back(m.old_offset, m.new_offset);
        EXPECT_EQ(moved, c.moved);
        std::vector<fate_row> fates;
        for (const fate_report& f : b.fates)
            fates.emplace_back(f.fate, f.offset, f.count, f.fate == message_fate::split ? f.parts : f.into);
        EXPECT_EQ(fates, c.fates);
        EXPECT_EQ(b.with_text, 3u);
        EXPECT_EQ(b.translated, c.translated);
        EXPECT_EQ(b.unknown_comments, c.unknown_comments);
        EXPECT_EQ(b.by_comments, c.by_comments);
    }
}

// A code cut by the range's end, moved up, is completed by the fill: its
// text is still the script's, and no translation.
TEST(pair_messages, a_cut_code_completed_by_the_fill_is_unchanged)
{
    image rom(32, 0xEE);
    rom[0x10] = 'A';
    rom[0x11] = 0x00;
    rom[0x12] = 0xFA; // its index byte lies past the range
    insertion result;
    std::vector<fault> errors;
    ASSERT_TRUE(insert_script(header + "#JMP($10, $12)\n// 000010\n<END>\n// 000012\n<$FA>\n", "s.txt", rom,
                              table_reader("41=A\n42=B\n/00=<END>\n"), result, errors));
    ASSERT_EQ(result.blocks.size(), 1u);
    EXPECT_EQ(result.blocks[0].with_text, 2u);
    EXPECT_EQ(result.blocks[0].translated, 1u); // the first, emptied
    ASSERT_EQ(result.blocks[0].moved.size(), 1u);
    EXPECT_EQ(result.blocks[0].moved[0].new_offset, 0x11u);
    EXPECT_EQ(result.image[0x12], 0x00); // FA 00 now
}

// The walk for a range's messages goes from byte 0x00 to byte 0x00, and
// reads codes only where the bytes before one may take it: the messages,
// old and new, are those of reading every code in turn from the range's
// start, whatever codes stand before each byte 0x00, and wherever the
// range ends.
TEST(pair_plan, a_long_range_has_the_messages_of_one_walk)
{
    struct walk_case {
        const char* name;
        std::vector<std::uint8_t> bytes; // drawn from at random
    };
    const walk_case cases[] = {
        {"mixed_codes", {0x00, 0x00, 0x01, 0x05, 0x0F, 0x02, 0x19, 0x20, 0x41, 0x9A, 0xFA, 0xFE, 0xFF, 0x0B, 0x11, 0x0A}},
        {"escapes_and_arguments", {0xFF, 0xFF, 0xFF, 0x0B, 0x0C, 0x11, 0x00, 0x41}},
        {"prefixes_and_escapes_before_zeros", {0x00, 0x00, 0xFA, 0xFE, 0xFF, 0xFF, 0x0B, 0x41}},
        {"pairs", {0x02, 0x03, 0x0F, 0x01, 0x19, 0x00, 0x41}},
        {"long_messages", {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x20, 0xFA, 0x4D, 0x00}},
    };
    auto starts_of = [](std::span<const std::uint8_t> range) {
        std::vector<message_span> spans;
        walk_messages_by_codes(range, 0, spans);
        std::vector<std::size_t> starts;
        for (const message_span& m : spans)
            starts.push_back(m.start);
        return starts;
    };
    // Both forms of the walk by zeros, whichever this processor runs.
    auto same_walk = [](std::span<const std::uint8_t> range, std::size_t from) {
        std::vector<message_span> by_codes;
        const std::size_t free_by_codes = walk_messages_by_codes(range, from, by_codes);
        for (auto walk : {walk_messages, walk_messages_portable}) {
            std::vector<message_span> by_zeros;
            if (walk(range, from, by_zeros) != free_by_codes || by_zeros.size() != by_codes.size())
                return false;
            for (std::size_t i = 0; i < by_codes.size(); ++i)
                if (by_zeros[i].start != by_codes[i].start || by_zeros[i].end != by_codes[i].end ||
                    by_zeros[i].closed != by_codes[i].closed)
                    return false;
        }
        return true;
    };
    for (const walk_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Short ranges, each end in turn among every kind of code, and
        // some past the 64 bytes the walk looks at at once.
        splitmix64 draw{11};
        for (int k = 0; k < 4000; ++k) {
            std::vector<std::uint8_t> range(1 + draw.below(k % 4 == 0 ? 200 : 24));
            for (std::uint8_t& b : range)
                b = c.bytes[draw.below(c.bytes.size())];
            ASSERT_TRUE(same_walk(range, 0)) << "range " << k;
            // And from a later message start, as a walk after bytes that
            // did not change begins.
            std::vector<message_span> spans;
            walk_messages_by_codes(range, 0, spans);
            if (spans.size() > 1 && range[spans[1].start] != 0x00) {
                ASSERT_TRUE(same_walk(range, spans[1].start)) << "range " << k << " from " << spans[1].start;
            }
        }
        splitmix64 random{7};
        constexpr std::size_t size = 300000;
        image old_rom(size);
        for (std::uint8_t& b : old_rom)
            b = c.bytes[random.below(c.bytes.size())];
        std::fill(old_rom.end() - 64, old_rom.end(), std::uint8_t{0x00}); // free room
        EXPECT_TRUE(same_walk(old_rom, 0));
        image new_rom = old_rom;
        for (std::size_t i = 1000; i < 1200; ++i) // an edit early on: what follows it is walked again
            new_rom[i] = c.bytes[random.below(c.bytes.size())];
        plan_block block;
        block.placed = true;
        block.last = size - 1;
        block.bytes.assign(new_rom.begin(), new_rom.end() - 64);
        // A comment for each message: one that a walk does not find would
        // name nothing.
        const std::vector<std::size_t> old_starts = starts_of(old_rom);
        for (std::size_t start : old_starts)
            block.marks.push_back({1, static_cast<std::uint32_t>(start), 1, false, start});
        insert_plan plan;
        plan.blocks.push_back(block);
        std::vector<block_report> reports = pair_plan(plan, 1, old_rom, new_rom);
        ASSERT_EQ(reports.size(), 1u);
        const block_report& r = reports[0];
        EXPECT_EQ(r.old_messages, old_starts.size());
        EXPECT_EQ(r.new_messages, starts_of(new_rom).size());
        EXPECT_TRUE(r.unknown_comments.empty()) << r.unknown_comments.size() << " comments name nothing";
        EXPECT_GT(r.old_messages, 100u);
    }
}

// A comment in one block may name a message of another: its text moved
// there, as in a laid-down script. The message is reported as moved, not
// as unnamed in its block, and the comment names something.
TEST(pair_plan, a_message_moved_to_another_block)
{
    insertion result;
    std::vector<fault> errors;
    ASSERT_TRUE(insert_script(header + "#JMP($10, $1F)\n// 000010\nAC<END>\n// 000013\nB<END>\n"
                                       "// 000015: 2 empty messages\n<END><END>\n"
                                       "#JMP($0, $7)\n// 000017\nC<END>\n",
                              "s.txt", old_image(), table_reader("41=A\n42=B\n43=C\n/00=<END>\n"), result, errors));
    ASSERT_EQ(result.blocks.size(), 2u);
    const block_report& from = result.blocks[0];
    ASSERT_EQ(from.moved.size(), 1u);
    EXPECT_EQ(from.moved[0].old_offset, 0x17u);
    EXPECT_EQ(from.moved[0].new_offset, 0x00u);
    EXPECT_TRUE(from.fates.empty());
    EXPECT_EQ(from.translated, 0u); // "C", given a line end of its own
    EXPECT_TRUE(from.unknown_comments.empty());
    EXPECT_TRUE(result.blocks[1].unknown_comments.empty());
}

// Messages next to each other among the old ones, moved by one amount,
// are one run; a gap or another amount starts the next.
TEST(moved_runs, next_to_each_other_and_by_one_amount)
{
    const std::vector<moved_message> moved = {
        {0x10, 0x12, 0}, {0x14, 0x16, 1}, {0x18, 0x1A, 2}, // a run of three by +2
        {0x20, 0x21, 4},                                  // ordinal 3 did not move
        {0x22, 0x20, 5},                                  // another amount
        {0x30, 0x2E, 7},                                  // the same, after a gap: ordinal 6 did not move
    };
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::int64_t, std::uint32_t>> runs;
    for (const moved_run& r : moved_runs(moved))
        runs.emplace_back(r.old_first, r.old_last, r.by, r.count);
    EXPECT_EQ(runs, (std::vector<std::tuple<std::uint32_t, std::uint32_t, std::int64_t, std::uint32_t>>{
                        {0x10, 0x18, 2, 3}, {0x20, 0x20, 1, 1}, {0x22, 0x22, -2, 1}, {0x30, 0x30, -2, 1}}));
}

// A block too long names every message that grew it against the original,
// by its first text line; without comments, the first line past the room.
TEST(check_plan, an_overflow_names_each_message_that_grew)
{
    struct overflow_case {
        const char* name;
        std::string script;
        std::string error;
    } cases[] = {
        {"two_grew_one_shrank", "#JMP($10, $18)\n// 000010\nACA<END>\n// 000013\n<END>\n"
                                "// 000015: 2 empty messages\n<END><END>\n// 000017\nCCC\n",
         "s.txt:4: the text of the block 0x000010-0x000018 takes 10 bytes, 1 more than its 9; it grew at "
         "line 6: +1 byte; line 12: +2"},
        {"without_comments", "#JMP($10, $18)\nACA<END>\n<END>\n<END><END>\nCCC\n",
         "s.txt:4: the text of the block 0x000010-0x000018 takes 10 bytes, 1 more than its 9; line 8 is the "
         "first past it"},
    };
    for (const overflow_case& c : cases) {
        SCOPED_TRACE(c.name);
        insertion result;
        std::vector<fault> errors;
        EXPECT_FALSE(insert_script(header + c.script, "s.txt", old_image(),
                                   table_reader("41=A\n42=B\n43=C\n/00=<END>\n"), result, errors));
        EXPECT_EQ(words(errors), std::vector<std::string>{c.error});
    }
}

// --columns: each visible line of translated text wider than the
// columns, by the script line it starts on; a full-width text counts 2, a
// half-width one 1, the escapes FF00 and FF0A end a visible line, a script
// line's end does not. Text that is the original's is not measured.
TEST(insert_scripts, warns_of_translated_lines_wider_than_the_columns)
{
    const std::string table = "41=A\n42=\xEF\xBD\xB1\n43=\xE3\x81\x82\n20=\xE3\x80\x80\nFF00=<FF00>\n"
                              "FF0A=<FF0A>\nFF01=<FF01>\n/00=<END>\n"; // 42: ｱ, 43: あ, 20: ideographic space
    struct width_case {
        const char* name;
        std::string text; // after the #JMP
        std::size_t columns;
        std::vector<std::string> warnings;
        std::string original = ""; // the image's bytes from 0
    } cases[] = {
        {"half_width_fits", "AAA\xEF\xBD\xB1<END>\n", 4, {}},
        {"half_width_past", "AAA\xEF\xBD\xB1\xEF\xBD\xB1<END>\n", 4,
         {"s.txt:5: the text is 5 columns wide, more than 4"}},
        {"full_width_counts_two", "\xE3\x81\x82\xE3\x81\x82\xE3\x80\x80<END>\n", 5,
         {"s.txt:5: the text is 6 columns wide, more than 5"}},
        {"escapes_count_nothing", "\xE3\x81\x82\xE3\x81\x82<FF01><END>\n", 4, {}},
        {"escape_line_ends_split", "AAA<FF00>AAA<FF0A>AA<END>\n", 3, {}},
        {"each_visible_line", "AAAA<FF00>AAAAA<END>\n", 3,
         {"s.txt:5: the text is 4 columns wide, more than 3", "s.txt:5: the text is 5 columns wide, more than 3"}},
        {"over_two_script_lines", "AAA\nAA<END>\n", 4, {"s.txt:5: the text is 5 columns wide, more than 4"}},
        {"by_the_line_it_starts_on", "AA<FF00>\nAAAAA<END>\n", 4, {"s.txt:6: the text is 5 columns wide, more than 4"}},
        {"a_new_block_ends_it", "AAA\n#JMP($18, $1F)\nAA<END>\n", 4, {}},
        {"at_the_script_end", "AAAAA\n", 4, {"s.txt:5: the text is 5 columns wide, more than 4"}},
        {"untranslated", "AAAAA<END>\n", 4, {}, std::string("AAAAA\0", 6)},
        {"untranslated_by_comments", "// 000000\nAAAAA<END>\n// 000006\nAAAAAA<END>\n", 4,
         {"s.txt:8: the text is 6 columns wide, more than 4"}, std::string("AAAAA\0AAAAA\0", 12) + std::string(12, '\0')},
    };
    for (const width_case& c : cases) {
        SCOPED_TRACE(c.name);
        image rom(32, 0xEE);
        std::copy(c.original.begin(), c.original.end(), rom.begin());
        const std::string script = header + "#JMP($0, $17)\n" + c.text;
        const script_file file{script, "s.txt"};
        insert_options options;
        options.columns = c.columns;
        insertion result;
        std::vector<fault> errors, warnings;
        EXPECT_TRUE(insert_scripts({&file, 1}, rom, table_reader(table), options, result, errors, warnings))
            << (errors.empty() ? "" : worded(errors[0]));
        std::erase_if(warnings, [](const fault& w) { return w.what.find("columns wide") == std::string::npos; });
        EXPECT_EQ(words(warnings), c.warnings);
    }
}

// Several scripts, one plan: each with its own variables, blocks that
// overlap across them named by both files, one image and each block's
// script in the report.
TEST(insert_scripts, several_scripts_one_image)
{
    const file_reader read = table_reader("41=A\n42=B\n43=C\n/00=<END>\n");
    struct scripts_case {
        const char* name;
        std::string a, b;
        std::vector<std::string> errors;
    } cases[] = {
        {"apart", header + "#JMP($0, $3)\nAB<END>\n", header + "#JMP($4, $7)\nC<END>\n", {}},
        {"overlapping", header + "#JMP($0, $5)\nAB<END>\n", header + "#JMP($4, $7)\nC<END>\n",
         {"b.txt:4: the block 0x000004-0x000007 overlaps the block 0x000000-0x000005 of a.txt line 4: the fill "
          "of one would erase the text of the other"}},
        {"variables_are_each_scripts_own", header + "#JMP($0, $3)\nAB<END>\n", "#ACTIVETBL(Tb)\n",
         {"b.txt:1: unknown table variable Tb: declare it first with #VAR(Tb, TABLE)"}},
        {"text_before_its_own_first_jmp", header + "#JMP($0, $3)\nAB<END>\n", header + "C\n",
         {"b.txt:4: text before the first #JMP: Atlas needs an offset to put it at"}},
    };
    for (const scripts_case& c : cases) {
        SCOPED_TRACE(c.name);
        const script_file files[] = {{c.a, "a.txt"}, {c.b, "b.txt"}};
        insertion result;
        std::vector<fault> errors, warnings;
        bool good = insert_scripts(files, image(32, 0xEE), read, {}, result, errors, warnings);
        EXPECT_EQ(good, c.errors.empty());
        EXPECT_EQ(words(errors), c.errors);
        if (!good)
            continue;
        EXPECT_EQ(std::string(result.image.begin(), result.image.begin() + 8), std::string("AB\0\0C\0\0\0", 8));
        EXPECT_EQ(result.sources, (std::vector<std::string>{"a.txt", "b.txt"}));
        ASSERT_EQ(result.blocks.size(), 2u);
        EXPECT_EQ(result.blocks[0].source, 0u);
        EXPECT_EQ(result.blocks[1].source, 1u);
    }
}

} // namespace
