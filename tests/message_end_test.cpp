// Where a message ends, as every job that splits a range into messages sees
// it: the script writer's offset comments (which are also the starts the
// pointer search looks for), the inserter's message walk, and the report of
// inserting the script unchanged.

#include "inserter.hpp"
#include "fault_words_test_support.hpp"
#include "memory_stream.hpp"
#include "message_starts.hpp"
#include "script_writer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

TEST(message_end, offset_comments_and_insert_report_agree)
{
    struct end_case {
        const char* name;
        std::string range; // the whole image
        std::vector<std::size_t> starts;
    };
    const end_case cases[] = {
        {"line_end", "A\0B"s, {0, 2}},
        {"escape_line_feed_inside", "A\xFF\x00" "B\0C"s, {0, 5}},
        {"escape_blank_line_inside", "A\xFF\x0A" "B"s, {0}},
        {"escape_before_free_room", "A\xFF\x00\0\0"s, {0}},
        {"empty_messages", "\0\0A"s, {0, 1, 2}},
        {"prefix_index_zero", "\xFA\x00" "A\0B"s, {0, 4}},
        {"argument_zero", "\xFF\x0B\x00" "A\0\0"s, {0}},
        {"cut_code_ends_the_last", "A\0\xFA"s, {0, 2}},
    };
    char_table chars;
    for (const char* letter : {"A", "B", "C"})
        std::snprintf(chars.entry[0][static_cast<unsigned char>(*letter)], 3, "%s", letter);
    script_table table(chars);
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_input rom(c.range);
        script_out held;
        auto last = static_cast<std::uint32_t>(c.range.size() - 1);
        ASSERT_EQ(write_script_range(rom.get(), table, script_form{}, held, "H", 0, last).stop, decode_stop::range_end);
        std::vector<std::size_t> commented;
        for (const script_out::message_mark& m : held.messages())
            for (std::uint64_t k = 0; k < m.count; ++k)
                commented.push_back(m.offset + k);
        EXPECT_EQ(commented, c.starts);

        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(c.range.data()),
                                            c.range.size());
        message_starts walk(bytes);
        std::vector<std::size_t> walked;
        for (std::size_t start; walk.next(start);)
            walked.push_back(start);
        EXPECT_EQ(walked, c.starts);

        const std::string script =
            "#VAR(Table, TABLE)\n#ADDTBL(\"t.tbl\", Table)\n#ACTIVETBL(Table)\n" + std::string(held.text());
        file_reader read = [&](const std::string&, std::string& content, std::string&) {
            content = table.exported();
            return true;
        };
        insertion result;
        std::vector<fault> errors;
        ASSERT_TRUE(insert_script(script, "s.txt", bytes, read, result, errors));
        ASSERT_EQ(result.blocks.size(), 1u);
        EXPECT_EQ(result.blocks[0].old_messages, c.starts.size());
        EXPECT_EQ(result.blocks[0].new_messages, c.starts.size());
        EXPECT_TRUE(result.blocks[0].moved.empty());
        EXPECT_EQ(std::string(result.image.begin(), result.image.end()), c.range);
    }
}

// The bounded read of one code: a code that needs a byte past the run is
// cut, whatever that byte would make of it.
TEST(code_in, reads_a_code_only_where_the_run_holds_it_whole)
{
    struct read_case {
        const char* name;
        std::string bytes; // the run, and one byte past it that must not count
        std::size_t at;
        std::size_t length;
        bool whole;
    };
    const read_case cases[] = {
        {"character", "A\x05"s, 0, 1, true},
        {"pair_lead_alone_at_the_end", "\x02\x05"s, 0, 1, false},
        {"pair", "\x02\x05!"s, 0, 2, true},
        {"pair_lead_before_no_pair", "\x02" "A!"s, 0, 1, true},
        {"prefix_cut", "A\xFA\x00"s, 1, 1, false},
        {"prefix", "\xFA\x00!"s, 0, 2, true},
        {"escape_without_argument", "\xFF\x00!"s, 0, 2, true},
        {"escape_argument_cut", "\xFF\x0B\x00"s, 0, 2, false},
        {"escape_with_argument", "\xFF\x0B\x00!"s, 0, 3, true},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        const byte_code::code_in_run r = byte_code::code_in(bytes, c.at, c.bytes.size() - 1);
        EXPECT_EQ(r.c.length, c.length);
        EXPECT_EQ(r.whole, c.whole);
        if (!r.whole) {
            EXPECT_FALSE(byte_code::ends_message(r.c));
            EXPECT_FALSE(byte_code::ends_line(r.c));
        }
    }
}

} // namespace
