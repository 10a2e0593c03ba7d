#pragma once
// gettext PO files: the entries this tool writes, and the same entries read
// back from any PO file the gettext tools, Poedit or Weblate have rewritten.
//
// An entry is comments (`# ` translator, `#.` extracted, `#:` reference,
// `#,` flags), then an optional `msgctxt`, a `msgid` and a `msgstr`, each
// a keyword and one or more C strings that are joined: tools reflow a long
// string over several lines, a line of its own for each "\n" in it. The
// escapes are \n \t \r \a \b \f \v \\ \" \' \?, octal \ooo and hex \xHH.
// The header is the entry whose msgid is empty and has no msgctxt.
//
// The reader takes UTF-8 files (a byte order mark is skipped, lines may
// end in CR LF). It skips obsolete entries (`#~`) and previous strings
// (`#|`) as whole lines. It refuses plural forms: this tool writes none.

#include "fault.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct po_entry {
    std::vector<std::string> translator_comments;
    std::vector<std::string> extracted_comments;
    std::vector<std::string> references;
    std::vector<std::string> flags; // one per flag, trimmed: "fuzzy", "c-format"
    std::optional<std::string> context;
    std::string id;
    std::string str;
    // Where each part starts in the file (1-based; 0 for a missing msgctxt).
    unsigned context_line = 0;
    unsigned id_line = 0;
    unsigned str_line = 0;
    // Where the msgctxt and msgid keywords stand in the file, in bytes.
    std::size_t context_at = 0, id_at = 0;
    // Where each line of msgstr's strings starts in `str`, with its line,
    // in order.
    std::vector<std::pair<std::size_t, unsigned>> str_lines;

    bool fuzzy() const;
    bool header() const { return !context && id.empty(); }
};

// Where an entry starts in its file: the byte its first line starts at,
// and that line.
struct po_entry_start {
    std::size_t at = 0;
    unsigned line = 1;
};

// Called with each entry in the file's order, and where it starts; the
// entry is emptied for the next after the call. Returns false to have no
// more.
using po_entry_sink = std::function<bool(const po_entry&, po_entry_start)>;

// Parses `content`, the bytes of the PO file `path`, handing each entry
// that has no fault to `sink`, as the one below collects them: a whole file
// read without holding its entries.
// With po_comments::first_extracted, an entry's comments are its flags
// and its first extracted comment alone, for a reader that needs no more.
enum class po_comments { all, first_extracted };
bool parse_po(std::string_view content, std::string_view path, const po_entry_sink& sink, std::vector<fault>& errors);
bool parse_po(std::string_view content, std::string_view path, po_comments comments, const po_entry_sink& sink,
              std::vector<fault>& errors);

// Reads again the one entry of `content` that starts at `start` into
// `entry`: true when there is one there, read without a fault.
bool read_po_entry(std::string_view content, std::string_view path, po_entry_start start, po_entry& entry,
                   std::vector<fault>& errors);

// Parses `content`, the bytes of the PO file `path`, into `entries`
// (emptied first), in the file's order. Every fault is added to `errors`
// as "PATH:LINE: what is wrong"; returns true when there was none.
bool parse_po(std::string_view content, std::string_view path, std::vector<po_entry>& entries,
              std::vector<fault>& errors);

// Appends `e` as gettext writes it, then a blank line. A string with a
// "\n" before its end goes on lines of its own after an empty first one,
// each ending at a "\n", as the gettext tools write it.
void write_po_entry(std::string& out, const po_entry& e);

// Appends `keyword` and `s` as a string of an entry, as write_po_entry
// writes it: for a writer of entries that has no po_entry to hand.
void append_po_string(std::string& out, std::string_view keyword, std::string_view s);

// The value of the header field `name` ("Name: value" lines of the header's
// msgstr), or nothing when it has none.
std::optional<std::string> po_header_field(std::string_view header, std::string_view name);
