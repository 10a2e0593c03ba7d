#pragma once
// An Atlas script, read into commands and text lines as Atlas 1.12 reads
// it, and the encoding of one text line through a text table.
//
// The script is UTF-8 (a byte order mark at the start is skipped), its
// lines end in LF or CR LF. Each line, after its leading blanks (spaces and
// tabs):
//   nothing      ignored: Atlas inserts nothing for it.
//   //...        a comment, dropped.
//   #NAME(a, b)  a command. NAME is letters and digits, its case kept.
//                Blanks around an argument are dropped, and anything after
//                the `)` is ignored, as Atlas ignores it. Atlas ends an
//                argument at every `,` and the list at the first `)`, even
//                inside quotes, so no string can hold either.
//   else         a text line: the whole line, its leading and trailing
//                blanks kept. Its line end is never part of it.
// Arguments: a number ($ and upper-case hex digits, or decimal digits,
// either after an optional `-`), a "string" (no escapes), or a name (a
// letter or `_`, then letters, digits and `_`). Atlas has no upper-case K in
// its alphabet of names, and takes a word whose characters after the first
// are all digits (`T`, `P2`) for a number: the reader refuses both. Columns
// count characters from 1.

#include "hex.hpp"
#include "fault.hpp"
#include "insert_plan.hpp"
#include "text_file.hpp"
#include "table_matcher.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class argument_kind : std::uint8_t { number, string, name };

struct script_argument {
    argument_kind kind = argument_kind::number;
    std::int64_t number = 0; // numbers: the value, at most 0xFFFFFFFF either way
    std::string text;        // strings: the contents; names: the name; numbers: as written
};

enum class item_kind : std::uint8_t { command, text };

struct script_item {
    item_kind kind = item_kind::text;
    unsigned line = 0;
    std::string text; // text lines: the text; commands: the name
    std::vector<script_argument> arguments; // commands; `#NAME()` has none
};

// Parses `content`, the bytes of the script `path`, into `items` (emptied
// first). Every fault is added to `errors` as "SCRIPT:LINE:COLUMN: what is
// wrong"; returns true when there was none.
bool parse_script(std::string_view content, std::string_view path, std::vector<script_item>& items,
                  std::vector<fault>& errors);

// Reads one line of the script `path` into `item`, whose storage it reuses.
// Returns true when the line holds a command or a text line; false when it
// holds neither or has a fault, which is added to `errors` as above.
// With `check_text` false, a text line that holds no byte 0x1A is not
// checked for UTF-8: check_text_line does that, with the same fault, for
// one that the caller does not encode whole (a line that a table's matches
// read whole is UTF-8, as each text of a table is).
bool parse_script_line(text_line line, std::string_view path, script_item& item,
                       std::vector<fault>& errors, bool check_text = true);
bool check_text_line(text_line line, std::string_view path, std::vector<fault>& errors);

// A comment that names where messages start in the image a script was
// written from: "// OFFSET" (six to eight hex digits) names one message,
// "// OFFSET: N empty messages" (N with or without thousands commas; "1
// empty message") names N of one byte each, from OFFSET on. Blanks may
// stand before the "//", between it and the digits, and at the end.
struct offset_comment {
    std::uint32_t offset = 0;
    std::uint64_t count = 1;
};

// The offset comment `line` is, if it is one.
std::optional<offset_comment> parse_offset_comment_whole(std::string_view line);
// The same, the form the script writer writes ("// " and six digits) read
// inline: a script has one for each message.
inline std::optional<offset_comment> parse_offset_comment(std::string_view line)
{
    if (line.size() == 9 && line[0] == '/' && line[1] == '/' && line[2] == ' ') {
        std::uint32_t offset = 0;
        int bad = 0;
        for (std::size_t i = 3; i < 9; ++i) {
            const int v = any_hex[static_cast<unsigned char>(line[i])];
            bad |= v;
            offset = offset << 4 | static_cast<std::uint32_t>(v & 0xF);
        }
        if (bad >= 0)
            return offset_comment{offset, 1};
    }
    return parse_offset_comment_whole(line);
}

// The origin comment of `origin` (see script_origin), without its line end.
std::string origin_comment(const script_origin& origin);
// The origin comment `line` is, if it is one.
std::optional<script_origin> parse_origin_comment(std::string_view line);

struct encode_failure {
    std::size_t column = 0; // of the text no entry matches
    std::string text;       // that text: one character, or a whole <...> tag
    std::string hint;       // for a character typed otherwise than the table has it
};

// Appends to `bytes` the codes of `text`, matched as `matcher` matches
// (longest text first, raw bytes <$XX> and ($XX)). Each text that nothing
// matches is added to `failures`, up to `max_failures` of them, and the
// encoding goes on after it; once `bytes` has grown by more than
// `max_codes` it stops, since the rest cannot fit. Returns false when a
// text did not match.
bool encode_text(const table_matcher& matcher, std::string_view text, std::string& bytes,
                 std::vector<encode_failure>& failures, std::size_t max_failures,
                 std::size_t max_codes = SIZE_MAX);

// The same up to the first failure, described in `failure`; `bytes` then
// holds the codes before it.
bool encode_text(const table_matcher& matcher, std::string_view text, std::string& bytes,
                 encode_failure& failure);

// "SCRIPT:LINE:COLUMN: no table entry for "TEXT"".
fault encode_failure_message(const encode_failure& failure, std::string_view script_path,
                                   unsigned line);

// The length of the text at `at` of `text` that has the form of a tag,
// <XX..> or <$XX..> with hex digits of either case, but that `matcher`
// does not take as one when a match starts there; 0 when there is none.
std::size_t false_tag_at(const table_matcher& matcher, std::string_view text, std::size_t at);

// Adds to `found`, up to `most` of them, each text of `text` that has the
// form of a tag, <XX..> or <$XX..> with hex digits of either case, but
// that `matcher` does not take as one where the line's matches put it: it
// would go in as its characters, and the game would show them. The hint
// names the tag of the table (or the raw byte) nearest to it, if any.
// Returns whether it found none.
bool find_false_tags(const table_matcher& matcher, std::string_view text, std::vector<encode_failure>& found,
                     std::size_t most);

// "SCRIPT:LINE:COLUMN: "TEXT" is no tag of the table: ...".
fault false_tag_message(const encode_failure& failure, std::string_view script_path, unsigned line);
