// The script writer: its lines for small images, and the round trip of
// generated images and hostile tables through the exported table.

#include "memory_stream.hpp"
#include "fault_words_test_support.hpp"
#include "script_reader.hpp"
#include "script_writer.hpp"
#include "splitmix64.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace std::string_literals;

using entries = std::vector<std::pair<int, const char*>>; // page 0 index, text

std::string hex_text(std::uint32_t n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(n));
    return text;
}

char_table table_of(const entries& list)
{
    char_table table;
    for (auto [index, text] : list)
        std::snprintf(table.entry[0][index], sizeof table.entry[0][index], "%s", text);
    return table;
}

struct written {
    std::string script;
    decode_result result;
};

const script_form codes_only{false, 0};

written write_range(const std::string& image, std::uint32_t first, std::uint32_t last,
                    const script_table& table, std::size_t block = code_reader::block_size,
                    const script_form& form = {})
{
    memory_input rom(image);
    memory_output out;
    decode_result result = write_script_range(rom.get(), table, form, out.get(), "H", first, last, block);
    return {out.bytes(), result};
}

const entries small_table = {
    {0x41, "A"}, {0x42, "B"}, {0x43, "AB"}, {0x44, "#"}, {0x45, " "}, {0x46, "/"},
    {0x47, "A"}, {0x02, "p"}, {0x48, "\\"}, {0x49, "n"}, {0x4A, "\t"}, {0x4B, "<"},
    {0x4C, "$41>"}, {0x4D, "\n"}, {0x4E, "<$42>"}, {0x4F, "\r"},
};

// One row per way a code is written: as its text, its tag, or raw bytes;
// the messages' lines alone, without their original comments.
TEST(write_script_range, lines_for_small_images)
{
    struct script_case {
        const char* name;
        std::string image;
        std::uint32_t first, last;
        std::string lines; // after the heading and #JMP
    } cases[] = {
        {"plain_message", "AB\0A"s, 0, 3, "// 000000\n<$41>B\\n\n// 000003\nA\n"},
        {"duplicate_text_raw", "GA\0A"s, 0, 3, "// 000000\n<$47>A\\n\n// 000003\nA\n"},
        {"free_room_left_out", "A\0\0\0"s, 0, 3,
         "// 000000\nA\n// 000001: free room, 3 bytes of line end codes 0x00 left out\n"},
        {"empty_messages_kept", "\0A\0\0B"s, 0, 4,
         "// 000000\n\\n\n// 000001\nA\\n\n// 000003\n\\n\n// 000004\nB\n"},
        {"all_free_room", "\0\0"s, 0, 1,
         "// 000000: free room, 2 bytes of line end codes 0x00 left out\n"},
        {"tags", "\x02\x05\xFF\x0B\x07\xFF\x01\xFF\xAB\xFF\x00"s, 0, 10,
         "// 000000\n<0205><FF0B07><FF01><FFAB><FF00>\\n\n"},
        {"line_feed_escapes_inside_the_message", "A\xFF\x0A" "B\xFF\x00" "A"s, 0, 6,
         "// 000000\nA<FF0A>\\n\\n\nB<FF00>\\n\nA\n"},
        {"pair_lead_as_character", "\x02\x41\x02"s, 0, 1, "// 000000\npA\n"},
        {"prefix_cut_at_last", "A\xFA\x05"s, 0, 1, "// 000000\nA<$FA>\n"},
        {"argument_escape_cut", "A\xFF\x0C\x07"s, 0, 2, "// 000000\nA<$FF><$0C>\n"},
        {"range_inside_image", "\0\0A\0\0"s, 2, 2, "// 000002\nA\n"},
        {"command_line", "DA\0A"s, 0, 3, "// 000000\n<$44>A\\n\n// 000003\nA\n"},
        {"command_after_blanks", "EJDA"s, 0, 3, "// 000000\n<$45>\t#A\n"},
        {"comment_line", "FF\0A"s, 0, 3, "// 000000\n<$46>/\\n\n// 000003\nA\n"},
        {"blanks_only", "EE\0\0"s, 0, 3,
         "// 000000\n<$45> \n// 000002: free room, 2 bytes of line end codes 0x00 left out\n"},
        {"blank_then_line_end", "E\0A"s, 0, 2, "// 000000\n \\n\n// 000002\nA\n"},
        {"backslash_n_swallowed", "HI\0A"s, 0, 3, "// 000000\n<$48>n\\n\n// 000003\nA\n"},
        {"raw_form_made_of_characters", "KL\0A"s, 0, 3,
         "// 000000\n<$4B>$41>\\n\n// 000003\nA\n"},
        {"line_feed_escaped_raw_form_left_out", "MNO"s, 0, 2, "// 000000\n<$4D><$4E><$4F>\n"},
        {"unknown_byte", "\x80\x41"s, 0, 1, "// 000000\n<$80>A\n"},
    };
    script_table table(table_of(small_table));
    for (const script_case& c : cases) {
        SCOPED_TRACE(c.name);
        written w = write_range(c.image, c.first, c.last, table, code_reader::block_size, codes_only);
        EXPECT_EQ(w.result.stop, decode_stop::range_end);
        char jmp[64];
        std::snprintf(jmp, sizeof jmp, "\n// H\n#JMP($%X, $%X)\n", static_cast<unsigned>(c.first),
                      static_cast<unsigned>(c.last));
        EXPECT_EQ(w.script, jmp + c.lines);
    }
}

// The range's bytes less the line end codes that end it, which the script
// leaves out; found by reading codes, since a 0x00 byte may be an operand.
std::string expected_bytes(const std::string& image, std::uint32_t first, std::uint32_t last)
{
    std::string padded = image + std::string(3, '\x01');
    const auto* p = reinterpret_cast<const std::uint8_t*>(padded.data());
    std::size_t keep = first;
    for (std::size_t at = first; at <= last;) {
        byte_code::code c = byte_code::read_code(p + at);
        at += c.length;
        if (c.kind != byte_code::code_kind::line_end)
            keep = std::min<std::size_t>(at, last + 1);
    }
    return image.substr(first, keep - first);
}

// What an inserter puts into the range: the script read as Atlas reads it,
// each text line encoded through the exported table.
std::string inserted(const script_table& table, const std::string& script, std::uint32_t first,
                     std::uint32_t last)
{
    std::vector<script_item> items;
    std::vector<fault> errors;
    EXPECT_TRUE(parse_script(script, "s.txt", items, errors));
    EXPECT_EQ(words(errors), std::vector<std::string>{});
    text_table text;
    EXPECT_TRUE(parse_text_table(table.exported(), "t.tbl", text, errors));
    EXPECT_EQ(words(errors), std::vector<std::string>{});
    table_matcher matcher(text);
    std::string bytes;
    int jumps = 0;
    for (const script_item& item : items) {
        if (item.kind == item_kind::command) {
            EXPECT_EQ(item.text, "JMP");
            EXPECT_EQ(item.arguments.size(), 2u);
            if (item.arguments.size() == 2) {
                EXPECT_EQ(item.arguments[0].number, first);
                EXPECT_EQ(item.arguments[1].number, last);
            }
            ++jumps;
            continue;
        }
        encode_failure failure;
        EXPECT_TRUE(encode_text(matcher, item.text, bytes, failure))
            << encode_failure_message(failure, "s.txt", item.line);
    }
    EXPECT_EQ(jumps, 1);
    return bytes;
}

// One row per way messages are laid out: the original lines above each
// message with text, runs of empty messages, messages over several lines.
TEST(write_script_range, originals_and_runs_of_empty_messages)
{
    const std::string long_text(max_codes_per_line + 5, 'A');
    const std::string lines_64 = [] {
        std::string s;
        for (std::size_t k = 0; k < max_line_ends_per_line; ++k)
            s += "\\n";
        return s;
    }();
    struct layout_case {
        const char* name;
        std::string image;
        std::string lines; // after the heading and #JMP
    } cases[] = {
        {"original_above_its_line", "AB\0A"s, "// 000000\n//<$41>B\\n\n<$41>B\\n\n// 000003\n//A\nA\n"},
        {"empty_message_has_none", "\0A"s, "// 000000\n\\n\n// 000001\n//A\nA\n"},
        {"message_over_two_lines", long_text + "\0A"s,
         "// 000000\n//" + long_text.substr(0, max_codes_per_line) + "\n//" +
             long_text.substr(max_codes_per_line) + "\\n\n" + long_text.substr(0, max_codes_per_line) + "\n" +
             long_text.substr(max_codes_per_line) + "\\n\n// 00006A\n//A\nA\n"},
        {"two_empty_messages_are_a_run", "A\0\0\0B"s,
         "// 000000\n//A\\n\nA\\n\n// 000002: 2 empty messages\n\\n\\n\n// 000004\n//B\nB\n"},
        {"long_run_in_lines_of_64", "A"s + std::string(2 * max_line_ends_per_line + 2, '\0') + "B",
         "// 000000\n//A\\n\nA\\n\n// 000002: 129 empty messages\n" + lines_64 + "\n" + lines_64 +
             "\n\\n\n// 000083\n//B\nB\n"},
        {"run_at_the_range_end_is_free_room", "A\0\0\0"s,
         "// 000000\n//A\nA\n// 000001: free room, 3 bytes of line end codes 0x00 left out\n"},
        {"run_from_the_range_start", "\0\0\0A"s, "// 000000: 3 empty messages\n\\n\\n\\n\n// 000003\n//A\nA\n"},
        {"original_that_would_read_as_an_offset_comment", "ECCC"s, "// 000000\n//<$45>ABABAB\n<$45>ABABAB\n"},
        {"original_like_an_offset_comment_but_longer", "ECCCCC"s,
         "// 000000\n// ABABABABAB\n ABABABABAB\n"},
    };
    script_table table(table_of(small_table));
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto last = static_cast<std::uint32_t>(c.image.size() - 1);
        written w = write_range(c.image, 0, last, table);
        EXPECT_EQ(w.result.stop, decode_stop::range_end);
        EXPECT_EQ(w.script, "\n// H\n#JMP($0, $" + hex_text(last) + ")\n" + c.lines);
        EXPECT_EQ(inserted(table, w.script, 0, last), expected_bytes(c.image, 0, last));
    }
}

// The original's visible lines wider than the columns asked for, each
// named by the script line it starts on (the range's message starts on
// line 4, its first text line is 6): a full-width character counts 2,
// a half-width one 1, a code with no text of its own nothing.
TEST(write_script_range, wide_original_lines)
{
    script_table table(table_of({{0x41, "A"}, {0x42, "\xEF\xBD\xB1"} /* ｱ */, {0x43, "\xE3\x81\x82"} /* あ */,
                                 {0x20, "\xE3\x80\x80"} /* ideographic space */}));
    struct width_case {
        const char* name;
        std::string image;
        std::size_t columns;
        std::vector<wide_line> wide;
    } cases[] = {
        {"half_width_fits", "AAAB\0"s, 4, {}},
        {"half_width_past", "AAABB\0"s, 4, {{6, 5}}},
        {"full_width_counts_two", "CC\x20\0"s, 5, {{6, 6}}},
        {"escapes_and_pairs_count_nothing", "CC\xFF\x01\x02\x05\0"s, 4, {}},
        {"lines_of_later_messages", "A\0AAAAA\0"s, 4, {{9, 5}}},
        {"at_the_range_end", "AAAAA"s, 4, {{6, 5}}},
        {"a_line_over_two_script_lines", std::string(max_codes_per_line + 1, 'A') + "\0"s, 100,
         {{7, max_codes_per_line + 1}}},
    };
    for (const width_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_input rom(c.image);
        memory_output out;
        script_out stream(out.get());
        stream.count_lines(1);
        script_form form{true, c.columns};
        auto last = static_cast<std::uint32_t>(c.image.size() - 1);
        EXPECT_EQ(write_script_range(rom.get(), table, form, stream, "H", 0, last).stop, decode_stop::range_end);
        ASSERT_EQ(stream.wide_lines().size(), c.wide.size()) << out.bytes();
        for (std::size_t k = 0; k < c.wide.size(); ++k) {
            EXPECT_EQ(stream.wide_lines()[k].line, c.wide[k].line) << out.bytes();
            EXPECT_EQ(stream.wide_lines()[k].width, c.wide[k].width);
        }
    }
}

// A table's texts from pieces that fight each other: prefixes, duplicates,
// the raw forms, tags, command and comment marks, blanks, line feeds and
// bytes that are no UTF-8.
char_table hostile_table(splitmix64& random)
{
    static const char* const pieces[] = {
        "A", "B", "AB", "<", ">", "$", "(", ")", "#", "/", "//", "=", " ", "\t", "\n", "\r",
        "\\", "n", "\\n", "<$", "41>", "<$41>", "($41)", "<0201>", "<FF00>", "FF", "0",
        "\xE3\x82\xA2", "\x1A", "\x82", "\xE3\x80\x80",
    };
    constexpr std::size_t piece_count = sizeof pieces / sizeof pieces[0];
    char_table table;
    for (int page = 0; page < table_pages; ++page)
        for (int i = 0; i < page_entries; ++i) {
            if (random.below(3) == 0 || (page > 0 && random.below(4) != 0))
                continue;
            std::string text;
            for (std::size_t n = 1 + random.below(3); n; --n)
                text += pieces[random.below(piece_count)];
            text.resize(std::min<std::size_t>(text.size(), 7));
            std::memcpy(table.entry[page][i], text.data(), text.size());
        }
    return table;
}

// Bytes that are mostly codes of interest: line ends, pairs, prefixes,
// escapes of every group.
std::string generated_image(splitmix64& random)
{
    static const std::uint8_t sub_codes[] = {0x00, 0x0A, 0x0B, 0x11, 0x01, 0x6F, 0x02, 0xAB};
    std::string image;
    for (std::size_t n = 1 + random.below(120); n; --n) {
        switch (random.below(8)) {
        case 0: case 1:
            image += '\0';
            break;
        case 2:
            image += static_cast<char>(0x02 + random.below(24));
            image += static_cast<char>(random.below(20));
            break;
        case 3:
            image += static_cast<char>(0xFA + random.below(5));
            image += static_cast<char>(random.byte());
            break;
        case 4:
            image += '\xFF';
            image += static_cast<char>(random.below(2) ? sub_codes[random.below(sizeof sub_codes)]
                                                       : random.byte());
            break;
        default:
            image += static_cast<char>(random.byte());
            break;
        }
    }
    return image;
}

TEST(write_script_range, round_trip_of_generated_images_and_hostile_tables)
{
    splitmix64 random{0x5C417};
    for (int t = 0; t < 200; ++t) {
        script_table table(hostile_table(random));
        for (int k = 0; k < 8; ++k) {
            std::string image = generated_image(random);
            auto first = static_cast<std::uint32_t>(random.below(image.size()));
            auto last = random.below(3) == 0
                            ? static_cast<std::uint32_t>(image.size() - 1)
                            : static_cast<std::uint32_t>(first + random.below(image.size() - first));
            std::size_t block = random.below(2) ? 1 + random.below(8) : code_reader::block_size;
            SCOPED_TRACE("table " + std::to_string(t) + ", image " + std::to_string(k));
            written w = write_range(image, first, last, table, block);
            ASSERT_EQ(w.result.stop, decode_stop::range_end);
            std::string bytes = inserted(table, w.script, first, last);
            ASSERT_EQ(bytes, expected_bytes(image, first, last)) << w.script;
        }
    }
}

// Long messages of characters, spaces and pairs, some past the line's
// limit of codes, between runs of one to three line end codes.
std::string long_messages(splitmix64& random)
{
    std::string image;
    for (std::size_t m = 1 + random.below(4); m; --m) {
        for (std::size_t n = 1 + random.below(250); n; --n) {
            switch (random.below(6)) {
            case 0:
                image += static_cast<char>(0xFA + random.below(5));
                image += static_cast<char>(random.byte());
                break;
            case 1:
                image += static_cast<char>(0x02 + random.below(24));
                image += static_cast<char>(random.below(20));
                break;
            case 2:
                image += '\x20';
                break;
            default:
                image += static_cast<char>(0x21 + random.below(0xF9 - 0x21 + 1));
                break;
            }
        }
        image.append(1 + random.below(3), '\0');
    }
    return image;
}

// The script does not depend on how the image is read. In blocks of a few
// bytes a code is seldom in view with the two bytes after it, and is
// written on its own; in blocks of 64 KiB most codes, and the line end
// codes between messages, are taken in runs by table lookups.
TEST(write_script_range, the_same_script_in_blocks_of_any_size)
{
    splitmix64 random{0xB10C5};
    const script_form forms[] = {{true, 0}, {false, 0}, {true, 8}};
    for (int t = 0; t < 100; ++t) {
        script_table table(hostile_table(random));
        for (int k = 0; k < 6; ++k) {
            std::string image = k % 2 ? long_messages(random) : generated_image(random);
            auto first = static_cast<std::uint32_t>(random.below(3) ? 0 : random.below(image.size()));
            auto last = random.below(2) ? static_cast<std::uint32_t>(image.size() - 1)
                                        : static_cast<std::uint32_t>(first + random.below(image.size() - first));
            for (const script_form& form : forms) {
                // The script, and the lines it notes as wide.
                auto write = [&](std::size_t block) {
                    memory_input rom(image);
                    memory_output out;
                    std::vector<std::pair<std::uint64_t, std::size_t>> wide;
                    {
                        script_out stream(out.get());
                        stream.count_lines(1);
                        write_script_range(rom.get(), table, form, stream, "H", first, last, block);
                        for (const wide_line& w : stream.wide_lines())
                            wide.emplace_back(w.line, w.width);
                    }
                    return std::pair{out.bytes(), wide};
                };
                const auto whole = write(code_reader::block_size);
                for (std::size_t block : {1, 2, 3, 5, 8}) {
                    SCOPED_TRACE("table " + std::to_string(t) + ", image " + std::to_string(k) + ", blocks of " +
                                 std::to_string(block));
                    const auto parts = write(block);
                    ASSERT_EQ(parts.first, whole.first);
                    ASSERT_EQ(parts.second, whole.second);
                }
            }
        }
    }
}

// Under a table whose every character has a text of its own, every code is
// written as a text or a tag of the exported table, none as raw bytes.
TEST(write_script_range, every_code_as_text_or_tag)
{
    char_table chars;
    std::string image;
    for (int page = 0; page < table_pages; ++page)
        for (int i = 0; i < page_entries; ++i) {
            auto b = static_cast<std::uint8_t>(i);
            if (page == 0 && !byte_code::is_page0_character(b))
                continue;
            std::snprintf(chars.entry[page][i], sizeof chars.entry[page][i], "{%d%02X}", page, i);
            if (page)
                image += static_cast<char>(byte_code::prefix_of_page(page));
            image += static_cast<char>(b);
            if (byte_code::leads[b] == byte_code::lead::pair_lead)
                image += 'A'; // no pair
        }
    image += '\x20';
    for (int c = byte_code::first_pair_lead; c <= byte_code::last_pair_lead; ++c)
        for (int d = byte_code::first_pair_second; d <= byte_code::last_pair_second; ++d)
            image += {static_cast<char>(c), static_cast<char>(d)};
    for (int s = 0; s < 256; ++s) {
        image += {'\xFF', static_cast<char>(s)};
        if (byte_code::escape_actions[s] == byte_code::escape::argument)
            image += static_cast<char>(s * 7);
    }
    image += std::string("A\0", 2);
    script_table table(chars);
    auto last = static_cast<std::uint32_t>(image.size() - 2);
    written w = write_range(image, 0, last, table);
    ASSERT_EQ(w.result.stop, decode_stop::range_end);
    EXPECT_EQ(w.script.find("<$"), std::string::npos);
    EXPECT_EQ(inserted(table, w.script, 0, last), image.substr(0, last + 1));
}

// Reading stops inside the range: the codes before it are written, and no
// free room is claimed for line end codes the range may not end with.
TEST(write_script_range, stops_where_the_image_ends)
{
    script_table table(table_of(small_table));
    written w = write_range("A\0\0"s, 0, 5, table, 1);
    EXPECT_EQ(w.result.stop, decode_stop::image_end);
    EXPECT_EQ(w.result.offset, 3u);
    EXPECT_EQ(w.script, "\n// H\n#JMP($0, $5)\n// 000000\n//A\nA\n");
}

// A held script, written out with its pointer lines: the counts under
// each range's heading, and the #WRITE lines after the offset comments of
// the messages they hold, whatever order the ranges come in.
TEST(write_held_script, pointer_lines_where_they_belong)
{
    script_table table(table_of(small_table));
    const std::string image = "A\0BA\0B\0\0C\0A"s;
    memory_input rom(image);
    script_out held;
    EXPECT_EQ(write_script_range(rom.get(), table, codes_only, held, "H", 8, 10).stop, decode_stop::range_end);
    EXPECT_EQ(write_script_range(rom.get(), table, codes_only, held, "G", 0, 7).stop, decode_stop::range_end);
    // By target, then location. 0x3 is the middle of a message and 0x6 is
    // free room: neither is a message start, so nothing is written for them.
    const std::vector<pointer_hit> hits = {{0x40, 0x0}, {0x3C, 0x2}, {0x48, 0x2}, {0x50, 0x3},
                                           {0x54, 0x6}, {0x1C, 0xA}};
    memory_output out;
    write_held_script(held, table, hits, out.get(), 1);
    EXPECT_EQ(out.bytes(), "\n// H\n// messages with pointers: 1, without: 1\n#JMP($8, $A)\n"
                           "// 000008\nAB\\n\n"
                           "// 00000A\n#WRITE(Ptr, $1C)\nA\n"
                           "\n// G\n// messages with pointers: 2, without: 1\n#JMP($0, $7)\n"
                           "// 000000\n#WRITE(Ptr, $40)\nA\\n\n"
                           "// 000002\n#WRITE(Ptr, $3C)\n#WRITE(Ptr, $48)\nBA\\n\n"
                           "// 000005\nB\n"
                           "// 000006: free room, 2 bytes of line end codes 0x00 left out\n");
}

// Held or not, the script's own lines are the same, and every message's
// offset comment is marked.
TEST(write_held_script, without_pointers_only_the_counts_are_added)
{
    splitmix64 random{0x9011};
    script_table table(table_of(small_table));
    for (int k = 0; k < 200; ++k) {
        std::string image = generated_image(random);
        auto last = static_cast<std::uint32_t>(image.size() - 1);
        SCOPED_TRACE("image " + std::to_string(k));
        script_out held;
        memory_input rom(image);
        ASSERT_EQ(write_script_range(rom.get(), table, script_form{}, held, "H", 0, last).stop,
                  decode_stop::range_end);
        memory_output out;
        write_held_script(held, table, {}, out.get(), 1);
        std::string plain = write_range(image, 0, last, table).script;
        std::size_t jmp = plain.find("#JMP(");
        std::uint64_t messages = 0;
        for (const script_out::message_mark& m : held.messages())
            messages += m.count;
        std::string counts = "// messages with pointers: 0, without: " + std::to_string(messages) + "\n";
        EXPECT_EQ(out.bytes(), plain.substr(0, jmp) + counts + plain.substr(jmp));
        // Each mark stands right after its message's offset comment.
        for (const script_out::message_mark& m : held.messages()) {
            ASSERT_GE(m.at, 1u);
            std::size_t line = held.text().rfind('\n', m.at - 2) + 1;
            std::optional<offset_comment> c = parse_offset_comment(held.text().substr(line, m.at - 1 - line));
            ASSERT_TRUE(c) << held.text().substr(line, m.at - line);
            EXPECT_EQ(c->offset, m.offset);
            EXPECT_EQ(c->count, m.count);
        }
    }
}

// Written twice, its marks alone first and then streamed with its pointer
// lines, a script is the held script with its pointer lines, byte for byte:
// the same messages marked, and runs split where a pointer leads into them.
TEST(script_out, marked_then_streamed_is_the_held_script)
{
    splitmix64 random{0x57EA};
    script_table table(table_of(small_table));
    for (int k = 0; k < 200; ++k) {
        std::string image = generated_image(random);
        auto last = static_cast<std::uint32_t>(image.size() - 1);
        auto middle = static_cast<std::uint32_t>(random.below(last + 1));
        SCOPED_TRACE("image " + std::to_string(k));
        script_out held, marks = script_out::marking();
        for (script_out* out : {&held, &marks}) {
            memory_input rom(image);
            script_form form = out == &held ? script_form{} : script_form{false, 0};
            ASSERT_EQ(write_script_range(rom.get(), table, form, *out, "H", middle, last).stop,
                      decode_stop::range_end);
            ASSERT_EQ(write_script_range(rom.get(), table, form, *out, "G", 0, middle).stop,
                      decode_stop::range_end);
        }
        ASSERT_EQ(marks.messages().size(), held.messages().size());
        std::vector<pointer_hit> hits;
        for (std::size_t m = 0; m < held.messages().size(); ++m) {
            EXPECT_EQ(marks.messages()[m].offset, held.messages()[m].offset);
            EXPECT_EQ(marks.messages()[m].count, held.messages()[m].count);
            for (std::uint64_t i = 0; i < held.messages()[m].count; ++i)
                for (std::size_t n = random.below(4) == 0 ? 1 + random.below(2) : 0; n > 0; --n)
                    hits.push_back({static_cast<std::uint32_t>(4 * hits.size()),
                                    static_cast<std::uint32_t>(held.messages()[m].offset + i)});
        }
        std::sort(hits.begin(), hits.end(), [](const pointer_hit& a, const pointer_hit& b) {
            return a.target != b.target ? a.target < b.target : a.location < b.location;
        });
        memory_output from_held;
        write_held_script(held, table, hits, from_held.get(), 1);
        pointer_lines pointers{hits, count_pointer_messages(marks, hits)};
        memory_output streamed;
        script_out stream(streamed.get(), &pointers);
        for (auto [first, end, heading] : {std::tuple{middle, last, "H"}, std::tuple{0u, middle, "G"}}) {
            memory_input rom(image);
            write_script_range(rom.get(), table, script_form{}, stream, heading, first, end);
        }
        EXPECT_EQ(streamed.bytes(), from_held.bytes());
    }
}

// The messages a range's held script shows, as a PO writer is handed
// them: each message's lines under its offset comment joined (a message
// with text has its original lines as comments first), its size up to the
// next message, the free room or the range's end, the free room's first
// line end its own. A run of empty messages is not handed on.
// A message handed on, kept: the model's message lives only for the call.
struct shown_message {
    std::uint32_t offset = 0, size = 0;
    std::string original;
    bool ends_in_free_room = false;

    bool operator==(const shown_message&) const = default;
};

std::vector<shown_message> messages_shown(const script_out& held, std::uint32_t last)
{
    std::string_view text = held.text();
    const auto& marks = held.messages();
    std::size_t free_line = text.find(": free room, ");
    std::uint32_t free = 0;
    if (free_line != std::string::npos) {
        free_line = text.rfind('\n', free_line) + 1;
        free = static_cast<std::uint32_t>(std::stoul(std::string(text.substr(free_line + 3, 6)), nullptr, 16));
    } else {
        free_line = text.size();
    }
    std::vector<shown_message> shown;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (marks[i].count != 1)
            continue;
        const bool next = i + 1 < marks.size();
        std::size_t to = next ? text.rfind('\n', marks[i + 1].at - 2) + 1 : free_line;
        std::vector<std::string> lines;
        for (std::size_t at = marks[i].at; at < to;) {
            std::size_t end = text.find('\n', at);
            lines.emplace_back(text.substr(at, end - at));
            at = end + 1;
        }
        shown_message m{};
        m.offset = marks[i].offset;
        // A message with text has its original lines as comments first;
        // an empty one has no original text.
        const bool has_text = lines.size() % 2 == 0;
        std::size_t first = has_text ? lines.size() / 2 : 0;
        for (std::size_t j = first; j < lines.size() && has_text; ++j) {
            EXPECT_EQ(lines[j - first], "//" + lines[j]);
            m.original += lines[j];
        }
        // The free room's line end, when it ends the message, is left out
        // of its size.
        const bool in_free_room = !next && free_line != text.size();
        std::uint64_t end = next ? marks[i + 1].offset : in_free_room ? free : std::uint64_t{last} + 1;
        m.size = static_cast<std::uint32_t>(end - m.offset);
        m.ends_in_free_room = in_free_room;
        shown.push_back(std::move(m));
    }
    return shown;
}

// Handed on one by one, the messages are those the script shows, the free
// room's line end included in a range's last message, and each is handed
// on before the next range starts: nothing waits past its range.
TEST(script_out, handed_messages_are_the_scripts)
{
    splitmix64 random{0x51AC};
    script_table table(table_of(small_table));
    for (int k = 0; k < 200; ++k) {
        std::string image = generated_image(random);
        if (random.below(2))
            image.append(1 + random.below(3), '\0'); // free room at the end
        auto last = static_cast<std::uint32_t>(image.size() - 1);
        auto middle = static_cast<std::uint32_t>(random.below(last + 1));
        SCOPED_TRACE("image " + std::to_string(k));
        std::vector<shown_message> shown, handed;
        {
            script_out out = script_out::collecting([&](const model_message& m) {
                handed.push_back({m.offset, m.size, std::string(m.original), m.ends_in_free_room});
            });
            for (auto [first, end] : {std::pair{middle, last}, std::pair{0u, middle}}) {
                memory_input a(image), b(image);
                script_out held;
                ASSERT_EQ(write_script_range(a.get(), table, script_form{}, held, "H", first, end).stop,
                          decode_stop::range_end);
                std::vector<shown_message> range = messages_shown(held, end);
                shown.insert(shown.end(), range.begin(), range.end());
                ASSERT_EQ(write_script_range(b.get(), table, script_form{}, out, "H", first, end).stop,
                          decode_stop::range_end);
                EXPECT_EQ(handed.size(), shown.size());
            }
        }
        ASSERT_EQ(handed.size(), shown.size());
        for (std::size_t m = 0; m < handed.size(); ++m)
            EXPECT_TRUE(handed[m] == shown[m]) << "message " << m << ": " << handed[m].original << " / " << shown[m].original;
    }
}

// A pointer into a run of empty messages splits the run, so that its
// #WRITE stands above the message it holds; the counts take each message
// of a run as one.
TEST(write_held_script, run_split_where_pointers_lead_into_it)
{
    script_table table(table_of(small_table));
    const std::string image = "A"s + std::string(6, '\0') + "B";
    memory_input rom(image);
    script_out held;
    ASSERT_EQ(write_script_range(rom.get(), table, codes_only, held, "H", 0, 7).stop, decode_stop::range_end);
    const std::vector<pointer_hit> hits = {{0x40, 0x2}, {0x44, 0x4}, {0x48, 0x4}, {0x4C, 0x6}};
    memory_output out;
    write_held_script(held, table, hits, out.get(), 1);
    EXPECT_EQ(out.bytes(), "\n// H\n// messages with pointers: 3, without: 4\n#JMP($0, $7)\n"
                           "// 000000\nA\\n\n"
                           "// 000002: 2 empty messages\n#WRITE(Ptr, $40)\n\\n\\n\n"
                           "// 000004: 2 empty messages\n#WRITE(Ptr, $44)\n#WRITE(Ptr, $48)\n\\n\\n\n"
                           "// 000006\n#WRITE(Ptr, $4C)\n\\n\n"
                           "// 000007\nB\n");
}

} // namespace
