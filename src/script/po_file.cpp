/*
 * Reads PO text line by line into one reused entry, hands each whole entry to a sink, and writes
 * entries back as PO text. An entry has no end mark: it is handed on when a later comment or
 * keyword cannot belong to it, or when the text ends. In between, the reader's open part says
 * which string a bare quoted line goes on. A fault drops the entry it is in and reading goes on,
 * so one pass gathers the faults of the whole text. A sink that returns false stops the reading
 * with the entry left filled, which is how a single entry is read again from a start that an
 * earlier parse gave.
 */
#include "po_file.hpp"
#include "text_form.hpp"
#include "hex.hpp"
#include "text_file.hpp"
#include "utf8.hpp"

#include <algorithm>
#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// `s` without the blanks it starts with.
std::string_view leading_trimmed(std::string_view s)
{
    std::size_t n = 0;
    while (n < s.size() && blank(s[n]))
        ++n;
    return s.substr(n);
}

// A carriage return is dropped at the end only, so lines ending in CR LF read like those ending in
// LF.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && (blank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// 0 means no simple escape. That is free to use because none of these makes a NUL byte; "\0" is
// read as an octal escape.
char simple_escape(char c)
{
    switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'v': return '\v';
    case '\\': return '\\';
    case '"': return '"';
    case '\'': return '\'';
    case '?': return '?';
    }
    return 0;
}

// The first quote or backslash of `text` from `at` on, or its size.
std::size_t quote_or_backslash(std::string_view text, std::size_t at)
{
    const char* const p = text.data();
    const std::size_t size = text.size();
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    auto hits_at = [&](std::size_t from) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(in, quote), _mm_cmpeq_epi8(in, backslash))));
    };
    // `at` must not be past the size, or the unsigned difference would wrap and the load run past
    // the text. Bit n of the mask is byte `at` + n, so the lowest set bit is the first hit.
    for (; size - at >= 16; at += 16)
        if (const unsigned hits = hits_at(at))
            return at + static_cast<std::size_t>(std::countr_zero(hits));
    // The last bytes: the 16 that end the text, those before `at` masked.
    if (at < size && size >= 16) {
        // With 20 bytes and `at` at 16 the load starts at 4, and shifting by 12 drops the bytes
        // already looked at, leaving bit 0 for byte 16. Fewer than 16 bytes remain here, so the
        // shift is from 1 to 15.
        const std::size_t from = size - 16;
        const unsigned hits = hits_at(from) >> (at - from);
        return hits ? at + static_cast<std::size_t>(std::countr_zero(hits)) : size;
    }
#endif
    // Reached by texts under 16 bytes, by builds without SSE2, and with `at` at the end, where it
    // returns the size.
    while (at < size && p[at] != '"' && p[at] != '\\')
        ++at;
    return at;
}

// The keyword an entry's line starts with, and which string it fills.
enum class part { none, context, id, str };

// Holds references to the caller's sink, error list and entry, so those must outlive it. The has_
// flags, not the strings, tell what was read, because an empty msgid is a valid one.
struct reader {
    reader(std::string_view p, const po_entry_sink& s, std::vector<fault>& f, po_entry& e)
        : path(p), sink(s), errors(f), entry(e)
    {
    }

    std::string_view path;
    const po_entry_sink& sink;
    std::vector<fault>& errors;
    po_entry& entry;
    // Read again: the file was read whole before, so its strings are UTF-8
    // and its comments not needed.
    bool again = false;
    bool few_comments = false; // po_comments::first_extracted
    // The whole file is UTF-8: a string's own bytes are then UTF-8 too,
    // and only one with an octal or hex escape, which may make any byte,
    // need be looked at.
    bool file_utf8 = false;
    // Swapped with the entry's first extracted comment, so that its storage is used again from
    // entry to entry.
    std::string spare_comment;
    po_entry_start start{}; // of the entry being read
    bool started = false;   // a line of it has been read
    bool stopped = false;   // the sink wants no more
    const char* base = nullptr; // of the file's bytes
    part open = part::none; // the part that continuation strings go on
    bool has_id = false, has_str = false;
    bool bad_entry = false; // a fault in this entry: it is dropped, the file read on

    void fail(unsigned line, const std::string& what)
    {
        errors.push_back(fault_at(path, line, what));
        bad_entry = true;
    }

    // Passes on a whole entry, then empties it for the next. Comments with no keyword after them
    // are dropped without a fault, and an entry already marked bad gets no further one.
    void finish()
    {
        if (!bad_entry && (entry.context || has_id || has_str)) {
            if (!has_id)
                fail(entry.context_line ? entry.context_line : entry.str_line, "missing msgid");
            else if (!has_str)
                fail(entry.id_line, "msgid without msgstr");
            else if (!sink(entry, start)) {
                // Kept as it is, for the caller that wanted this one.
                stopped = true;
                return;
            }
        }
        reset();
    }

    // The entry emptied, its strings' room kept for the next.
    void reset()
    {
        entry.translator_comments.clear();
        // Must come before the clear below, which would destroy the string along with its room.
        if (few_comments && !entry.extracted_comments.empty())
            spare_comment.swap(entry.extracted_comments.front());
        entry.extracted_comments.clear();
        entry.references.clear();
        entry.flags.clear();
        entry.context.reset();
        entry.id.clear();
        entry.str.clear();
        entry.context_line = entry.id_line = entry.str_line = 0;
        entry.context_at = entry.id_at = 0;
        entry.str_lines.clear();
        started = false;
        open = part::none;
        has_id = has_str = bad_entry = false;
    }

    // Reads the C strings that make up the rest of `text` onto `to`.
    bool strings(std::string_view text, unsigned line, std::string& to)
    {
        // What came before is UTF-8, so it ends a character: only what
        // this line adds need be looked at.
        // `text` ends where its line, trimmed, ends.
        const std::size_t before = to.size();
        bool any_byte = false; // an octal or hex escape made a byte
        text = leading_trimmed(text);
        if (text.empty() || text.front() != '"') {
            fail(line, "expected a string in double quotes");
            return false;
        }
        // Several strings on one line are joined as in C: "ab" "cd" adds abcd.
        while (!text.empty()) {
            if (text.front() != '"') {
                fail(line, "text after the string: \"" + std::string(text) + "\"");
                return false;
            }
            std::size_t i = 1;
            for (;;) {
                // The plain characters up to a quote or a backslash at once.
                const std::size_t plain = quote_or_backslash(text, i);
                to.append(text.data() + i, plain - i);
                i = plain;
                if (i >= text.size()) {
                    fail(line, "unterminated string");
                    return false;
                }
                char c = text[i];
                if (c == '"')
                    break;
                // A backslash that ends the line has no character after it to read, so this test
                // comes before the next access.
                if (i + 1 >= text.size()) {
                    fail(line, "unterminated string");
                    return false;
                }
                char e = text[i + 1];
                if (char s = simple_escape(e)) {
                    to += s;
                    i += 2;
                } else if (e >= '0' && e <= '7') {
                    // Takes three digits at most: \101 is 65, "A", and in \1012 the 2 is plain
                    // text. \777 would be 511, more than a byte, and is refused.
                    unsigned value = 0;
                    std::size_t k = i + 1;
                    for (; k < text.size() && k < i + 4 && text[k] >= '0' && text[k] <= '7'; ++k)
                        value = value * 8 + static_cast<unsigned>(text[k] - '0');
                    if (value > 0xFF) {
                        fail(line, "bad escape \"" + std::string(text.substr(i, k - i)) + "\"");
                        return false;
                    }
                    to += static_cast<char>(value);
                    any_byte = true;
                    i = k;
                } else if (e == 'x' && i + 2 < text.size() && hex_value(text[i + 2]) >= 0) {
                    // As msgfmt reads it: every hex digit after the x, the
                    // byte their last two make.
                    unsigned value = 0;
                    // \x141 goes from 0x1 to 0x14 to 0x141, cut to 0x41. Cutting at each step
                    // keeps a long run of digits from overflowing.
                    std::size_t k = i + 2;
                    for (; k < text.size() && hex_value(text[k]) >= 0; ++k)
                        value = (value * 16 + static_cast<unsigned>(hex_value(text[k]))) & 0xFF;
                    to += static_cast<char>(value);
                    any_byte = true;
                    i = k;
                } else {
                    // Quotes the whole character after the backslash, so that a multibyte one is
                    // not cut in the message; a length of 0 falls back to one byte.
                    std::size_t length = utf8_char_length(text, i + 1);
                    fail(line, "bad escape \"\\" + std::string(text.substr(i + 1, length ? length : 1)) + "\"");
                    return false;
                }
            }
            text = leading_trimmed(text.substr(i + 1));
        }
        // The test is made once a line, so \303\251 may build one character from two escapes, but
        // the two may not be split over two lines. What a bad line added stays in `to`, and
        // bad_entry keeps it from the sink.
        if (!again && (!file_utf8 || any_byte) &&
            utf8_invalid_at(std::string_view(to).substr(before)) != std::string_view::npos) {
            fail(line, "a string that is not UTF-8");
            return false;
        }
        return true;
    }

    template <class Begin>
    void comment(std::string_view text, Begin begin)
    {
        // "#~" (obsolete) and "#|" (previous strings) are skipped whole.
        if (text.size() >= 2 && (text[1] == '~' || text[1] == '|'))
            return;
        // Comments stand before the keywords of their entry, so one after a msgstr, or after a
        // string still open, belongs to the next entry.
        if (has_str || open != part::none)
            finish();
        // When the sink has stopped the reading, the entry and its start are the caller's result
        // and must not be touched.
        if (stopped)
            return;
        // Called before the comment may be skipped, so an entry's start is the same whichever
        // comments are kept.
        begin();
        char kind = text.size() >= 2 ? text[1] : ' ';
        // Flags are kept in each mode. A second reading keeps nothing else, and first_extracted
        // adds only the first "#." comment.
        if ((again && kind != ',') ||
            (few_comments && kind != ',' && (kind != '.' || !entry.extracted_comments.empty())))
            return;
        // The minimum is for a lone "#", where a cut at 2 would be past the end and throw.
        std::string_view body = trimmed(text.substr(std::min<std::size_t>(2, text.size())));
        switch (kind) {
        case '.':
            // The room of the last entry's, for a reader that keeps one.
            entry.extracted_comments.emplace_back(std::move(spare_comment)).assign(body);
            break;
        case ':': entry.references.emplace_back(body); break;
        case ',':
            // "fuzzy, c-format" gives two flags. Empty pieces, as from a doubled comma, are
            // dropped, and the last round sets `at` past the size, which ends the loop.
            for (std::size_t at = 0; at <= body.size();) {
                std::size_t comma = std::min(body.find(',', at), body.size());
                std::string_view flag = trimmed(body.substr(at, comma - at));
                if (!flag.empty())
                    entry.flags.emplace_back(flag);
                at = comma + 1;
            }
            break;
        default:
            // Cut after the "#" alone, because `body` leaves out two characters and would lose the
            // w of "#word".
            entry.translator_comments.emplace_back(trimmed(text.substr(1)));
        }
    }

    template <class Begin>
    void keyword(std::string_view text, unsigned line, Begin begin)
    {
        // The three keywords an entry has, then any other word.
        std::size_t end = 0;
        // The name must be followed by a blank or a quote, so msgid_plural is not taken for msgid.
        auto is = [&](std::string_view name) {
            return text.size() > name.size() && text.substr(0, name.size()) == name &&
                   (blank(text[name.size()]) || text[name.size()] == '"');
        };
        if (is("msgid"))
            end = 5;
        else if (is("msgstr"))
            end = 6;
        else if (is("msgctxt"))
            end = 7;
        // Stops at once after a keyword found above; any other word is measured here, so that the
        // fault can quote it whole.
        while (end < text.size() && !blank(text[end]) && text[end] != '"')
            ++end;
        std::string_view name = text.substr(0, end);
        std::string_view rest = text.substr(end);
        if (name == "msgid_plural" || name.substr(0, 7) == "msgstr[") {
            fail(line, std::string(name) + ": plural forms are not used here");
            // With no open part and the entry marked bad, the quoted lines that follow are passed
            // over without faults of their own.
            open = part::none;
            return;
        }
        part p = name == "msgctxt" ? part::context : name == "msgid" ? part::id : name == "msgstr" ? part::str : part::none;
        if (p == part::none) {
            fail(line, "unknown keyword \"" + std::string(name) + "\"");
            open = part::none;
            return;
        }
        // A keyword that cannot follow what came before starts a new entry.
        bool starts_new = p == part::context ? (entry.context || has_id || has_str)
                          : p == part::id    ? (has_id || has_str)
                                             : has_str;
        // Lets an entry take msgctxt, msgid and msgstr once each and in that order. A msgctxt
        // after a msgid, for one, ends the entry before it, which then fails for want of a msgstr.
        if (starts_new)
            finish();
        if (stopped)
            return;
        begin();
        std::string* to = nullptr;
        switch (p) {
        case part::context:
            entry.context.emplace();
            entry.context_line = line;
            // `text` is a view into the content, so the difference is the keyword's byte offset,
            // past any indent. A copy of the line would break this.
            entry.context_at = static_cast<std::size_t>(text.data() - base);
            to = &*entry.context;
            break;
        case part::id:
            has_id = true;
            entry.id_line = line;
            entry.id_at = static_cast<std::size_t>(text.data() - base);
            to = &entry.id;
            break;
        case part::str:
            if (!has_id) {
                // Set although the entry is bad, so that the next msgid starts a new entry;
                // otherwise it would join this one and be dropped with it.
                has_str = true;
                entry.str_line = line;
                fail(line, "missing msgid: msgstr with no msgid before it");
                open = part::none;
                return;
            }
            has_str = true;
            entry.str_line = line;
            to = &entry.str;
            entry.str_lines.assign(1, {0, line});
            break;
        case part::none:
            break;
        }
        // After a bad string the part is closed, so later lines do not add to it.
        open = strings(rest, line, *to) ? p : part::none;
    }

    std::string* open_string()
    {
        switch (open) {
        case part::context: return &*entry.context;
        case part::id: return &entry.id;
        case part::str: return &entry.str;
        case part::none: break;
        }
        return nullptr;
    }

    void read(std::string_view content, po_entry_start from)
    {
        // The start of the whole content, not of the part read, so offsets agree between a full
        // parse and a second reading.
        base = content.data();
        line_splitter lines(content.substr(from.at));
        for (text_line l; !stopped && lines.next(l);) {
            l.number += from.line - 1;
            std::string_view text = trimmed(l.text);
            // A blank line does not end an entry; its strings may go on after it.
            if (text.empty())
                continue;
            // An entry starts at its first line; a comment or a keyword
            // that begins another ends it first.
            auto begin = [&] {
                // The start of the untrimmed line, indent included, and thus a place where reading
                // can begin again.
                if (!started)
                    start = {static_cast<std::size_t>(l.text.data() - content.data()), l.number};
                started = true;
            };
            if (text.front() == '#') {
                comment(text, begin);
            } else if (text.front() == '"') {
                begin();
                if (std::string* to = open_string()) {
                    // The size is taken before this line's text is added, so it is where that text
                    // begins.
                    if (open == part::str)
                        entry.str_lines.emplace_back(to->size(), l.number);
                    if (!strings(text, l.number, *to))
                        open = part::none;
                } else if (!bad_entry)
                    fail(l.number, "a string with no keyword before it");
            } else {
                keyword(text, l.number, begin);
            }
        }
        // The last entry has nothing after it to end it. After a stop this is left out, as it
        // would hand the same entry to the sink twice.
        if (!stopped)
            finish();
    }
};

// The bytes a C string cannot hold as they are.
constexpr std::array<bool, 256> escaped_bytes = [] {
    std::array<bool, 256> a{};
    for (int c = 0; c < 0x20; ++c)
        a[c] = true;
    // Bytes from 0x80 up stay false, so UTF-8 characters are written as they are.
    a['"'] = a['\\'] = a[0x7F] = true;
    return a;
}();

// Appends `s` as the contents of a C string: the runs between the bytes
// that need an escape are appended whole.
void append_escaped(std::string& out, std::string_view s)
{
    static constexpr char octal[] = "01234567";
    const char* p = s.data();
    const char* const end = p + s.size();
    for (;;) {
        const char* run = p;
        // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
        while (p != end && !escaped_bytes[static_cast<unsigned char>(*p)])
            ++p;
        out.append(run, static_cast<std::size_t>(p - run));
        if (p == end)
            return;
        const char c = *p++;
        switch (c) {
        case '\n': out.append("\\n", 2); break;
        case '\t': out.append("\\t", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '"': out.append("\\\"", 2); break;
        default: {
            const unsigned v = static_cast<unsigned char>(c);
            // Three digits each time, so that a digit following in the text is not read as part of
            // the escape: byte 1 before a "2" gives \0012, where a short \12 would read back as a
            // line break.
            const char form[] = {'\\', octal[v >> 6], octal[(v >> 3) & 7], octal[v & 7]};
            out.append(form, sizeof form);
        }
        }
    }
}

} // namespace

bool po_entry::fuzzy() const { return std::find(flags.begin(), flags.end(), "fuzzy") != flags.end(); }

bool parse_po(std::string_view content, std::string_view path, const po_entry_sink& sink, std::vector<fault>& errors)
{
    return parse_po(content, path, po_comments::all, sink, errors);
}

bool parse_po(std::string_view content, std::string_view path, po_comments comments, const po_entry_sink& sink,
              std::vector<fault>& errors)
{
    // The list may hold faults from before, so success is judged by whether it grew.
    std::size_t earlier = errors.size();
    // A file in another form is said once, not line by line.
    if (std::string form = utf16_form(content); !form.empty()) {
        errors.push_back(fault_at(path, 1, "the PO file is " + form + ": save it as UTF-8"));
        return false;
    }
    po_entry entry;
    reader r(path, sink, errors, entry);
    r.few_comments = comments == po_comments::first_extracted;
    r.file_utf8 = utf8_invalid_at(content) == std::string_view::npos;
    r.read(content, {0, 1});
    // Asked only once something failed, and then one fault replaces those of the lines. The sink
    // may have taken entries by then, so a caller must go by the result.
    if (errors.size() != earlier && is_shift_jis(content)) {
        errors.resize(earlier);
        errors.push_back(fault_at(path, 1, "the PO file is Shift-JIS, not UTF-8: save it as UTF-8"));
    }
    return errors.size() == earlier;
}

bool parse_po(std::string_view content, std::string_view path, std::vector<po_entry>& entries,
              std::vector<fault>& errors)
{
    entries.clear();
    // Copied, because the reader empties and refills the same entry for the next one.
    bool good = parse_po(content, path, [&](const po_entry& e, po_entry_start) {
        entries.push_back(e);
        return true;
    }, errors);
    // All or nothing: one fault anywhere leaves the list empty.
    if (!good)
        entries.clear();
    return good;
}

bool read_po_entry(std::string_view content, std::string_view path, po_entry_start start, po_entry& entry,
                   std::vector<fault>& errors)
{
    bool found = false;
    std::size_t earlier = errors.size();
    // A named object, since the reader keeps a reference to its sink until the reading is over.
    const po_entry_sink stop = [&](const po_entry&, po_entry_start) {
        found = true;
        return false;
    };
    reader r(path, stop, errors, entry);
    r.again = true;
    // The caller's entry may be filled from an earlier call, and what it held would otherwise mix
    // with the new one.
    r.reset();
    r.read(content, start);
    // A bad entry at the start does not end the reading, and a later good one may be found
    // instead; the count of faults rules that out.
    return found && errors.size() == earlier;
}

void append_po_string(std::string& out, std::string_view keyword, std::string_view s)
{
    out += keyword;
    std::size_t first_break = s.find('\n');
    // One line is enough if there is no line break or only one that ends the text; this also takes
    // the empty string.
    if (first_break == std::string_view::npos || first_break + 1 == s.size()) {
        out.append(" \"", 2);
        append_escaped(out, s);
        out.append("\"\n", 2);
        return;
    }
    out.append(" \"\"\n", 4);
    while (!s.empty()) {
        // Each piece keeps its line break: "ab\ncd" gives 3 bytes, then 2. With no break left, the
        // minimum picks the last byte, so the rest goes out whole.
        std::size_t end = std::min(s.find('\n'), s.size() - 1) + 1;
        out += '"';
        append_escaped(out, s.substr(0, end));
        out.append("\"\n", 2);
        s.remove_prefix(end);
    }
}

void write_po_entry(std::string& out, const po_entry& e)
{
    // An empty comment is written as a bare "#", without a blank at its end.
    for (const std::string& c : e.translator_comments)
        ((out += c.empty() ? "#" : "# ") += c) += '\n';
    for (const std::string& c : e.extracted_comments)
        ((out += "#. ") += c) += '\n';
    for (const std::string& c : e.references)
        ((out += "#: ") += c) += '\n';
    if (!e.flags.empty()) {
        out += '#';
        for (const std::string& f : e.flags)
            (out += ", ") += f;
        out += '\n';
    }
    if (e.context)
        append_po_string(out, "msgctxt", *e.context);
    append_po_string(out, "msgid", e.id);
    append_po_string(out, "msgstr", e.str);
    out += '\n';
}

std::optional<std::string> po_header_field(std::string_view header, std::string_view name)
{
    for (std::size_t at = 0; at < header.size();) {
        std::size_t end = std::min(header.find('\n', at), header.size());
        std::string_view line = header.substr(at, end - at);
        // The colon must follow the name directly, so "Language" does not match "Language-Team:".
        // The case must match too, the first such line wins, and a field with no value gives an
        // empty string rather than nullopt.
        if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':')
            return std::string(trimmed(line.substr(name.size() + 1)));
        at = end + 1;
    }
    return std::nullopt;
}
