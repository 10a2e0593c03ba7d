#pragma once
// A text table file: the `hex=text` lines that Atlas and table-based
// dumpers read, kept in file order, and the lookup that turns script text
// into code bytes as Atlas 1.12 does.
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
// most 255 bytes, the most Atlas can match; `\n` in a text stays two
// characters, as Atlas reads it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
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

// Parses `content`, the bytes of the table file `path`. Every fault is
// added to `errors` as "PATH:LINE: what is wrong"; returns true when there
// was none.
bool parse_text_table(std::string_view content, std::string_view path, text_table& table,
                      std::vector<std::string>& errors);

// Reads and parses the file `path`; a file that cannot be read is one error
// "PATH: the reason".
bool read_text_table(const char* path, text_table& table, std::vector<std::string>& errors);

struct text_match {
    std::string_view code; // the bytes to insert; empty for `/text` tokens
    std::size_t length;    // bytes of script text taken
    bool ends_string;      // the text is an end token's
};

// Script text to code bytes, as Atlas matches it. At a position the longest
// text wins, but no text longer than the longest one that begins with the
// same byte is tried: a `*XX` or `/text` entry does not raise that limit, so
// such an entry is found only when a longer text shares its first byte.
// Where entries share a text the first line wins. The raw forms <$XX> and
// ($XX) give the byte XX and win over a table entry of the same text.
class table_matcher {
public:
    // `table` must outlive the matcher, unchanged.
    explicit table_matcher(const text_table& table);

    // The match at byte `at` of `text`, or none.
    std::optional<text_match> match_at(std::string_view text, std::size_t at) const;

private:
    const text_table& table_;
    std::array<std::size_t, 256> longest_{};
    std::map<std::string, std::size_t, std::less<>> first_by_text_;
    std::set<std::string, std::less<>> end_texts_;
    std::array<char, 256> raw_bytes_{};
};
