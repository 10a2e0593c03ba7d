/*
 * Checks load_char_table against table files built in memory, then against a stream that cannot be
 * read. full_table builds a file of two-byte entries in which page and index can be told from the
 * bytes, load reads it through a memory stream, and the cases compare single entries, with the
 * file whole, cut short or lengthened.
 */
#include "char_table.hpp"
#include "memory_stream.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// A table file whose every entry is its page's letter and its index, with
// the entries that the cases look at set apart.
std::string full_table()
{
    std::string file(table_file_size, '\0');
    for (int page = 0; page < table_pages; ++page)
        for (int i = 0; i < page_entries; ++i) {
            // Entry 5 of page 1 starts at byte (256 + 5) * 2 = 522 and holds 'b' and 5. Index 0
            // gets a zero second byte, so it reads as the letter alone.
            file[(page * 256 + i) * 2] = static_cast<char>('a' + page);
            file[(page * 256 + i) * 2 + 1] = static_cast<char>(i);
        }
    // Overwrites one entry after the fill: a plain pair, a zero second byte, and a zero first byte
    // that must hide the 'A' behind it.
    auto set = [&](int page, int i, char first, char second) {
        file[(page * 256 + i) * 2] = first;
        file[(page * 256 + i) * 2 + 1] = second;
    };
    set(1, 0x05, '\x88', '\x9F');
    set(0, 0x41, '\x41', '\0');
    set(0, 0x42, '\0', '\x41');
    return file;
}

// EXPECT_TRUE rather than ASSERT_TRUE, which cannot be used in a function that returns a value.
char_table load(const std::string& file)
{
    memory_input in(file);
    char_table table;
    EXPECT_TRUE(load_char_table(in.get(), table));
    return table;
}

struct entry_case {
    const char* name;
    std::string file;
    int page;
    int index;
    std::string expected;
};

class entry_cases : public testing::TestWithParam<entry_case> {};

TEST_P(entry_cases, entry_holds)
{
    const entry_case& c = GetParam();
    EXPECT_EQ(std::string(load(c.file).at(c.page, static_cast<std::uint8_t>(c.index))), c.expected);
}

// The cuts are chosen by byte: 3071 keeps only the first byte of the last entry, 512 ends exactly
// after page 0, and 3 ends halfway through entry 1. The case names become part of the test names,
// so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    table_files, entry_cases,
    testing::Values(
        entry_case{"two_bytes", full_table(), 1, 0x05, "\x88\x9F"},
        entry_case{"second_byte_zero_is_one_byte", full_table(), 0, 0x41, "A"},
        entry_case{"first_byte_zero_is_empty", full_table(), 0, 0x42, ""},
        entry_case{"last_entry", full_table(), 5, 0xFF, "f\xFF"},
        entry_case{"page_start", full_table(), 5, 0x00, "f"},
        entry_case{"short_file_odd_end", full_table().substr(0, 3071), 5, 0xFF, "f"},
        entry_case{"short_file_leaves_rest_empty", full_table().substr(0, 512), 1, 0x01, ""},
        entry_case{"short_file_fills_what_it_covers", full_table().substr(0, 512), 0, 0xFF, "a\xFF"},
        entry_case{"odd_length_one_byte_entry", full_table().substr(0, 3), 0, 0x01, "a"},
        entry_case{"empty_file", "", 0, 0x41, ""}),
    [](const testing::TestParamInfo<entry_case>& info) { return std::string(info.param.name); });

TEST(load_char_table, bytes_past_the_table_are_ignored)
{
    std::string file = full_table();
    char_table exact = load(file);
    // Pads the file to 4000 bytes with a nonzero value, so a padding byte taken into an entry
    // would show.
    char_table longer = load(file + std::string(4000 - table_file_size, '\x99'));
    for (int page = 0; page < table_pages; ++page)
        for (int i = 0; i < page_entries; ++i)
            ASSERT_EQ(std::string(longer.at(page, static_cast<std::uint8_t>(i))),
                      std::string(exact.at(page, static_cast<std::uint8_t>(i))))
                << page << ' ' << i;
}

TEST(load_char_table, unreadable_stream_is_reported)
{
    // A folder opens as a stream on POSIX systems but cannot be read.
    std::FILE* folder = std::fopen(std::filesystem::temp_directory_path().string().c_str(), "rb");
    if (!folder)
        GTEST_SKIP() << "folders do not open as streams here";
    char_table table;
    // A failed read must give false, unlike the empty file above, which loads as a table of empty
    // entries.
    EXPECT_FALSE(load_char_table(folder, table));
    std::fclose(folder);
}

} // namespace
