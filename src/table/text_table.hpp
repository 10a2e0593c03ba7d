#pragma once
// A text table file: the `hex=text` lines that Atlas and table-based
// dumpers read, kept in file order. table_matcher.hpp turns script text
// into code bytes through it.
//
// Lines, by their first byte (after a UTF-8 byte order mark at the start):
//   XX..=text   a normal entry: an even number of hex digits, `=`, the text
//               (everything after the first `=`, blanks and `=` included).
//               An empty text is kept but never matches script text.
//   /XX..=text  an end token; `/XX..` alone has the text <END>, and `/text`
//               (no hex digit after `/`) is an end token without code bytes.
//   *XX..=text  a line break; `*XX..` alone has the text <LINE>.
//   $XX..=label,N  a control code with N parameter bytes (",N" optional).
//   ( [ { ! @   bookmarks and table switches: skipped, as Atlas skips them.
//   empty       skipped.
// Anything else, and any line that only looks like one of these, is an
// error. The reader never takes a line in a way Atlas would not: where Atlas
// would read a line with a surprise (text after a key and blanks, a line
// without `=`), the reader refuses it instead. Texts are UTF-8 and hold at
// most 255 bytes, the most Atlas can match, and keys at most 32 bytes; `\n`
// in a text stays two characters, as Atlas reads it.

#include "fault.hpp"
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class entry_kind : std::uint8_t { normal, end_token, line_break, control };

struct table_entry {
    std::string code; // the key's bytes; empty for an end token `/text`
    std::string text; // UTF-8, as written
    entry_kind kind = entry_kind::normal;
    bool default_text = false; // `/XX` or `*XX` without `=`
    unsigned parameter_bytes = 0; // control codes only
    unsigned line = 0;
};

struct text_table {
    std::string path;
    std::vector<table_entry> entries; // in file order
};

inline constexpr std::size_t max_entry_text = 255;
// The longest key: far more than any game's code needs, and short enough
// that a line of text cannot encode to a flood of bytes.
inline constexpr std::size_t max_key_bytes = 32;

// Parses `content`, the bytes of the table file `path`. Every fault is
// added to `errors` as "PATH:LINE: what is wrong"; returns true when there
// was none.
bool parse_text_table(std::string_view content, std::string_view path, text_table& table,
                      std::vector<fault>& errors);

// What shows `content` to be a binary character table (char_table.hpp)
// rather than a text table: "it holds zero bytes" (a text table never
// does), or its size of 3,072 bytes with no line break in them; else
// nothing.
std::optional<std::string> binary_table_form(std::string_view content);
