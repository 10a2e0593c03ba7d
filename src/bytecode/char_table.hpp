#pragma once
// The character table: six pages of 256 entries that map the game's
// character codes to the bytes the listing shows for them.
//
// An entry is a zero-terminated byte string. Loaded from a table file it
// holds at most two bytes; converted to UTF-8 it may hold up to six (two
// one-byte characters of three bytes each). An empty entry writes nothing.

#include "byte_code.hpp"

#include <cstdint>
#include <cstdio>

inline constexpr int table_pages = byte_code::code_pages;
inline constexpr int page_entries = static_cast<int>(byte_code::page_size);
// The table file is these pages' entries, two bytes each: its size is fixed.
static_assert(table_pages == 6 && page_entries == 256, "the table file holds six pages of 256 entries");
inline constexpr int table_file_size = table_pages * page_entries * 2;

struct char_table {
    char entry[table_pages][page_entries][8] = {};

    const char* at(int page, std::uint8_t index) const { return entry[page][index]; }
};

// Fills `table` from `table_stream`, read from its current offset: entry
// (page, index) comes from bytes (page * 256 + index) * 2 and the one after.
// A short file leaves the entries it does not reach empty; bytes past the
// 3,072 that the table needs are ignored. Returns false only when reading
// failed (the stream's error flag); a short or empty file is no error.
bool load_char_table(std::FILE* table_stream, char_table& table);
// What becomes of an entry that is not a valid character, or whose UTF-8
// would not fit its slot: U+FFFD for a listing to show, or nothing for a
// text that must read back exactly.
enum class invalid_entry { replace, leave_empty };

// Converts every entry of `table` to UTF-8. Done once, before any range is
// decoded.
void convert_table_to_utf8(char_table& table, invalid_entry invalid = invalid_entry::replace);
