#include "po_source.hpp"
#include "byte_code.hpp"
#include "diagnostics.hpp"
#include "fault.hpp"
#include "fault_words.hpp"
#include "hex.hpp"
#include "job_table.hpp"
#include "po_dump.hpp"
#include "po_file.hpp"
#include "script_reader.hpp"
#include "text_file.hpp"
#include "whole_file.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The ranges that two of `ranges` share, as a message; none when they are
// apart.
std::optional<std::string> overlap(std::vector<rom_range> ranges)
{
    std::sort(ranges.begin(), ranges.end(), [](const rom_range& a, const rom_range& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i - 1].first <= ranges[i - 1].last && ranges[i].first <= ranges[i - 1].last)
            return "ranges " + hex_offset(ranges[i - 1].first) + ":" + hex_offset(ranges[i - 1].last) + " and " +
                   hex_offset(ranges[i].first) + ":" + hex_offset(ranges[i].last) +
                   " overlap: a PO file holds each message once";
    return std::nullopt;
}

// The #ADDTBL line of a script made from a PO file, which names the table
// the command line gives.
std::string po_table_line() { return "#ADDTBL(\"" + std::string(po_table_name) + "\", Table)\n"; }

std::optional<std::uint32_t> offset_of(std::string_view context)
{
    number_read n = read_number(context, 16, any_hex, 0xFFFFFFFF);
    if (context.empty() || n.fault != number_read::none)
        return std::nullopt;
    return static_cast<std::uint32_t>(n.value);
}

// Whether a code of `bytes` ends a message before the last one (a code
// cut by the end ends none), or, with `at_end`, whether the last one does.
bool ends_a_message(std::string_view bytes, bool at_end)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t left = bytes.size() - at;
        if (byte_code::first_needs_more(p[at]) && (left < 2 || byte_code::bytes_in_view(p[at], p[at + 1]) > left))
            return false;
        byte_code::code c = byte_code::read_code(p + at);
        at += c.length;
        if (byte_code::ends_message(c) && (at == bytes.size()) == at_end)
            return true;
    }
    return false;
}

// The line of the PO file where a line break of the msgstr of `e`, which
// encodes to `bytes`, ends its message before its end: the text after it
// would be a message of its own, which no pointer leads to. None when
// none does.
std::optional<unsigned> message_break_line(const table_matcher& matcher, const po_entry& e, std::string_view bytes)
{
    if (!ends_a_message(bytes, false))
        return std::nullopt;
    for (std::size_t at = e.str.find('\n'); at != std::string::npos && at + 1 < e.str.size();
         at = e.str.find('\n', at + 1)) {
        std::string part;
        encode_failure failure;
        if (!encode_text(matcher, script_text(std::string_view(e.str).substr(0, at + 1)), part, failure) ||
            !ends_a_message(part, true))
            continue;
        auto piece = std::upper_bound(e.str_lines.begin(), e.str_lines.end(), at,
                                      [](std::size_t a, const std::pair<std::size_t, unsigned>& l) { return a < l.first; });
        return piece == e.str_lines.begin() ? e.str_line : std::prev(piece)->second;
    }
    return e.str_line;
}

// The first code of `line` as raw bytes, when the line would read as a
// command, a comment or nothing: a script reader takes it for text then.
std::string guarded_line(const table_matcher& matcher, std::string line)
{
    std::size_t start = line.find_first_not_of(" \t");
    bool misread = start == std::string::npos || line[start] == '#' || line.compare(start, 2, "//") == 0;
    if (!misread || line.empty())
        return line;
    std::optional<text_match> m = matcher.match_at(line, 0);
    if (!m)
        return line;
    std::string raw;
    for (char b : m->code)
        raw += "<$" + hex_text(static_cast<unsigned char>(b), 2) + ">";
    return raw + line.substr(m->length);
}

// The script lines of the translated entry `e`, whose text encodes to
// `bytes`: a line for each line of the PO file that holds a line of its
// text (after a line break), so that a fault or a warning names the line
// of the text, as long as the lines encode to the same bytes as the text
// whole; else the one line.
std::vector<std::pair<std::string, unsigned>> script_lines(const table_matcher& matcher, const po_entry& e,
                                                           const std::string& bytes)
{
    std::vector<std::pair<std::string, unsigned>> lines;
    std::string joined;
    for (std::size_t i = 0; i < e.str_lines.size(); ++i) {
        auto [at, line] = e.str_lines[i];
        std::size_t end = i + 1 < e.str_lines.size() ? e.str_lines[i + 1].first : e.str.size();
        std::string_view piece = std::string_view(e.str).substr(at, end - at);
        if (piece.empty())
            continue;
        if (lines.empty() || e.str[at - 1] == '\n')
            lines.emplace_back(script_text(piece), line);
        else
            lines.back().first += script_text(piece);
    }
    for (auto& [text, line] : lines) {
        std::string part;
        encode_failure failure;
        if (!encode_text(matcher, text, part, failure))
            break;
        joined += part;
        text = guarded_line(matcher, text);
    }
    if (lines.size() > 1 && joined == bytes)
        return lines;
    return {{guarded_line(matcher, script_text(e.str)), e.str_line}};
}

// Where an entry of the PO file goes in the script: the line that takes
// the place of its message's text lines, when it is translated.
struct entry_place {
    // The lines that take the place of its text, each with its line in
    // the PO file; none when it is untranslated.
    std::vector<std::pair<std::string, unsigned>> lines;
    unsigned context_line = 0;
    unsigned str_line = 0;
};

// The script with each translated message's text lines replaced by its
// line, and the PO line of every script line: a message's lines (its
// offset comment, the comments and #WRITE lines under it, its text) count
// as its entry's msgctxt line, a translated text line as its msgstr's, the
// lines of a message without an entry as the entry's before it. A
// message's text lines follow its offset comment ("// OFFSET") and the
// comments and #WRITE lines under it; the writer writes no text line that
// reads as a comment, a command or nothing.
void put_in_place(const std::string& script, const std::map<std::uint32_t, entry_place>& entries, po_script& out)
{
    out.text.clear();
    out.po_lines.assign(1, 0);
    const entry_place* open = nullptr; // the message of the lines now read, when it has an entry
    bool in_text = false;              // its text lines have begun
    // The lines of a message without an entry (an empty one) count as the
    // entry's before it in the range.
    unsigned before = 0;
    auto emit = [&](std::string_view text, unsigned po_line) {
        out.text.append(text);
        out.text += '\n';
        out.po_lines.push_back(po_line);
    };
    for (std::size_t at = 0; at < script.size();) {
        std::size_t end = std::min(script.find('\n', at), script.size());
        std::string_view l(script.data() + at, end - at);
        at = end + 1;
        if (l.empty() || l[0] == '#' || l.substr(0, 2) == "//") {
            std::optional<std::uint32_t> offset;
            if (std::optional<offset_comment> c = parse_offset_comment(l); c && c->count == 1)
                offset = c->offset;
            if (offset) {
                auto it = entries.find(*offset);
                open = it == entries.end() ? nullptr : &it->second;
                in_text = false;
            } else if (in_text || l.empty()) // what follows a message's text lines
                open = nullptr;
            if (l.empty() || l.substr(0, 4) == "#JMP")
                before = 0;
            if (open)
                before = open->context_line;
            emit(l, open ? open->context_line : before);
            continue;
        }
        if (open && !open->lines.empty()) {
            if (!in_text)
                for (const auto& [text, po_line] : open->lines)
                    emit(text, po_line);
        } else
            emit(l, open ? open->context_line : before);
        in_text = true;
    }
}

// How many lines of the header's msgstr `header` give the field `name`.
std::size_t field_count(std::string_view header, std::string_view name)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < header.size();) {
        std::size_t end = std::min(header.find('\n', at), header.size());
        std::string_view l = header.substr(at, end - at);
        count += l.size() > name.size() && l.substr(0, name.size()) == name && l[name.size()] == ':';
        at = end + 1;
    }
    return count;
}

// The range an entry's first extracted comment names, as the template
// writes it: "[HEADING ]0xFIRST-0xLAST, N bytes".
std::optional<rom_range> comment_range(const po_entry& e)
{
    if (e.extracted_comments.empty())
        return std::nullopt;
    std::string_view c = e.extracted_comments.front();
    std::size_t comma = c.rfind(", ");
    if (comma == std::string_view::npos)
        return std::nullopt;
    std::string_view token = c.substr(0, comma);
    std::size_t space = token.rfind(' ');
    token = space == std::string_view::npos ? token : token.substr(space + 1);
    std::size_t dash = token.find('-');
    if (dash == std::string_view::npos || !token.starts_with("0x"))
        return std::nullopt;
    std::optional<rom_range> r = parse_range(std::string(token.substr(0, dash)) + ":" + std::string(token.substr(dash + 1)));
    if (!r || r->first > r->last)
        return std::nullopt;
    return r;
}

// The ranges the entries' comments name, each once, in their order.
std::vector<rom_range> comment_ranges(const std::vector<po_entry>& entries)
{
    std::vector<rom_range> ranges;
    for (const po_entry& e : entries)
        if (std::optional<rom_range> r = comment_range(e))
            if (std::none_of(ranges.begin(), ranges.end(),
                             [&](const rom_range& k) { return k.first == r->first && k.last == r->last; }))
                ranges.push_back(*r);
    return ranges;
}

// Whether each of `named` is one of `given`.
bool covers(const std::vector<rom_range>& given, const std::vector<rom_range>& named)
{
    return std::all_of(named.begin(), named.end(), [&](const rom_range& n) {
        return std::any_of(given.begin(), given.end(),
                           [&](const rom_range& g) { return g.first == n.first && g.last == n.last; });
    });
}

std::string ranges_text(const std::vector<rom_range>& ranges)
{
    std::string text;
    for (const rom_range& r : ranges)
    {
        if (!text.empty())
            text += ' ';
        text += hex_offset(r.first);
        text += ':';
        text += hex_offset(r.last);
    }
    return text;
}

// The line of `content` from `from` on where the header field `name`
// starts, or `from`, the header's msgstr, when none does.
unsigned field_line(std::string_view content, unsigned from, std::string_view name)
{
    std::string start(1, '"');
    (start += name) += ':';
    line_splitter lines(content);
    for (text_line l; lines.next(l);)
        if (l.number >= from && l.text.find(start) != std::string_view::npos)
            return l.number;
    return from;
}

} // namespace

bool script_from_po(const command_line& line, const char* path, po_script& script)
{
    std::string content, reason;
    if (read_whole_file(path, max_text_size, content, reason) != whole_read::done) {
        report_failure("cannot read " + std::string(path) + ": " + reason);
        return false;
    }
    std::vector<fault> faults;
    auto fail = [&](unsigned at, const std::string& what) { faults.push_back(fault_at(path, at, what)); };
    auto report = [&] {
        script.faults = faults.size();
        for (std::size_t i = 0; i < faults.size() && i < max_reported_faults; ++i)
            report_failure(worded(faults[i]));
        if (faults.size() > max_reported_faults)
            report_failure(std::string(path) + ": " + std::to_string(faults.size() - max_reported_faults) +
                           " more faults");
        return false;
    };
    std::vector<po_entry> entries;
    if (!parse_po(content, path, entries, faults))
        return report();

    auto header = std::find_if(entries.begin(), entries.end(), [](const po_entry& e) { return e.header(); });
    if (header == entries.end()) {
        fail(1, "no header entry (msgid \"\"), so no " + std::string(ranges_field) +
                     " field: make the PO file with zividuvu --po");
        return report();
    }
    auto second = std::find_if(header + 1, entries.end(), [](const po_entry& e) { return e.header(); });
    if (second != entries.end())
        fail(second->id_line, "a second header entry (msgid \"\"), the first at line " +
                                   std::to_string(header->id_line) + ": keep one (msgfmt refuses two as well)");
    script.header_line = field_line(content, header->str_line, ranges_field);
    if (unsigned again = field_line(content, script.header_line + 1, ranges_field);
        field_count(header->str, ranges_field) > 1)
        fail(again, std::string(ranges_field) + " given twice in the header, first at line " +
                         std::to_string(script.header_line) + ": keep one");
    std::optional<std::string> type = po_header_field(header->str, "Content-Type");
    unsigned type_line = field_line(content, header->str_line, "Content-Type");
    if (type && type->find("charset=") != std::string::npos) {
        std::string charset = type->substr(type->find("charset=") + 8);
        std::transform(charset.begin(), charset.end(), charset.begin(), [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
        if (charset != "UTF-8")
            fail(type_line, "charset " + type->substr(type->find("charset=") + 8) +
                                        ": only UTF-8 PO files are read (msgconv --to-code=UTF-8 converts one)");
    }
    std::vector<rom_range> given;
    std::optional<std::string> field = po_header_field(header->str, ranges_field);
    if (!field)
        fail(script.header_line, "the header has no " + std::string(ranges_field) +
                                    " field: make the PO file with zividuvu --po");
    std::size_t named = 0;
    for (std::size_t at = 0; field && at < field->size();) {
        std::size_t end = std::min(field->find(' ', at), field->size());
        if (end > at) {
            ++named;
            std::string text = field->substr(at, end - at);
            if (auto r = parse_range(text)) {
                if (r->first > r->last)
                    fail(script.header_line, std::string(ranges_field) + ": \"" + text +
                                                  "\" runs backwards (FIRST after LAST)");
                else
                    given.push_back(*r);
            } else
                fail(script.header_line, std::string(ranges_field) + ": bad range \"" + text + "\"");
        }
        at = end + 1;
    }
    if (field && !named)
        fail(script.header_line, std::string(ranges_field) + ": no range");
    if (auto bad = overlap(given))
        fail(script.header_line, std::string(ranges_field) + ": " + *bad);
    if (!faults.empty())
        return report();
    // msgmerge keeps a translation's own header when it brings in the
    // entries of a newer template, whose extracted comments name their
    // ranges: where the header lacks one of them, the comments are right.
    std::vector<rom_range> named_ranges = comment_ranges(entries);
    if (!covers(given, named_ranges)) {
        std::vector<rom_range> merged = named_ranges;
        for (const rom_range& r : given)
            if (std::none_of(named_ranges.begin(), named_ranges.end(),
                             [&](const rom_range& n) { return n.first <= r.last && r.first <= n.last; }))
                merged.push_back(r);
        std::sort(merged.begin(), merged.end(), [](const rom_range& a, const rom_range& b) { return a.first < b.first; });
        if (!overlap(merged)) {
            warn(worded(fault_at(path, script.header_line,
                            "the entries' comments name ranges that " + std::string(ranges_field) + " lacks (" +
                                ranges_text(merged) + " against " + ranges_text(given) +
                                "), as msgmerge leaves a translation's header: the comments' ranges are read")));
            given = std::move(merged);
        }
    }

    std::vector<script_range> ranges = script_ranges(given);
    dump d;
    if (!make_dump(line, ranges, d, false))
        return false;
    // A text table is read as the script's #ADDTBL reads it, every entry
    // of it, after the table the template was made with: a second text
    // for a code (an ASCII space beside the ideographic one) reads as well
    // as the first, and the codes every table has keep their texts.
    std::shared_ptr<const compiled_table> text_table = d.table->compiled();
    std::string table_content = d.table->exported();
    if (line.text_table_path) {
        std::string given, reason;
        auto table = std::make_shared<compiled_table>();
        std::vector<fault> table_faults;
        if (read_whole_file(line.text_table_path, max_text_size, given, reason) != whole_read::done) {
            report_failure("cannot read " + std::string(line.text_table_path) + ": " + reason);
            return false;
        }
        if (given.compare(0, 3, "\xEF\xBB\xBF") == 0)
            given.erase(0, 3);
        if (!table_content.empty() && table_content.back() != '\n')
            table_content += '\n';
        table_content += given;
        if (!parse_text_table(table_content, line.text_table_path, table->table, table_faults)) {
            report_failure(worded(table_faults.front()));
            return false;
        }
        table->matcher = std::make_unique<const table_matcher>(table->table);
        text_table = std::move(table);
    }
    const table_matcher& matcher = *text_table->matcher;
    std::map<std::uint32_t, const script_out::message_text*> messages;
    for (const dumped_range& r : d.ranges)
        for (const script_out::message_text& m : r.messages)
            if (has_text(m))
                messages[m.offset] = &m;

    std::map<std::uint32_t, unsigned> seen; // msgctxt's offset, and its line
    std::map<std::uint32_t, entry_place> places;
    for (const po_entry& e : entries) {
        if (e.header())
            continue;
        if (!e.context) {
            fail(e.id_line, "an entry without msgctxt: each entry names its message's offset there");
            continue;
        }
        std::optional<std::uint32_t> offset = offset_of(*e.context);
        if (!offset) {
            fail(e.context_line, "msgctxt \"" + *e.context + "\" is no offset (hex digits)");
            continue;
        }
        auto [first, fresh] = seen.emplace(*offset, e.context_line);
        if (!fresh) {
            fail(e.context_line, "msgctxt \"" + *e.context + "\" again: its entry is at line " +
                                      std::to_string(first->second));
            continue;
        }
        auto m = messages.find(*offset);
        if (m == messages.end()) {
            fail(e.context_line, "no message with text starts at " + hex_offset(*offset) +
                                      " in the ranges of the header: the PO file was made from another image");
            continue;
        }
        if (e.id != message_id(*m->second)) {
            fail(e.id_line, "msgid is not the ROM's message at " + hex_offset(*offset) +
                                 ": the PO file was made from another image or with another table");
            continue;
        }
        entry_place& place = places[*offset];
        place.context_line = e.context_line;
        place.str_line = e.str_line;
        if (e.str.empty()) {
            ++script.untranslated;
            continue;
        }
        if (e.fuzzy()) {
            ++script.fuzzy;
            continue;
        }
        // msginit of a source-language team copies each msgid into its
        // msgstr: the text is still the original.
        if (e.str == e.id) {
            ++script.untranslated;
            continue;
        }
        ++script.translated;
        // The script's line end token is a backslash and an n: typed into a
        // translation, the two would read as a line end.
        if (e.str.find("\\n") != std::string::npos) {
            fail(e.str_line, "a backslash before \"n\" in the msgstr of " + hex_offset(*offset) +
                                  " would read as a line end: write a line break for one");
            continue;
        }
        std::string text = script_text(e.str);
        std::string bytes;
        std::vector<encode_failure> failures;
        if (!encode_text(matcher, text, bytes, failures, max_reported_faults)) {
            for (const encode_failure& f : failures)
                fail(e.str_line, "no table entry for " + quoted_input(f.text) + " in the msgstr of " +
                                      hex_offset(*offset) + f.hint);
            continue;
        }
        if (std::optional<unsigned> at = message_break_line(matcher, e, bytes)) {
            fail(*at, "this line break ends the message " + hex_offset(*offset) + ", and the text after it would be "
                       "a message of its own that no pointer leads to: a line break in the box is typed as <FF00> "
                       "followed by the line break");
            continue;
        }
        place.lines = script_lines(matcher, e, bytes);
    }
    if (!faults.empty())
        return report();

    script_out held;
    std::uint64_t first_line = 1 + write_script_header(held);
    if (line.pointers)
        first_line += write_pointer_header(held);
    if (!dump_ranges(d.rom.get(), *d.table, line.rom_path, line.pointers, ranges, script_form{}, first_line, held))
        return false;
    put_in_place(held.text(), places, script);
    // The table is the command line's, not a file beside the PO file.
    std::size_t at = script.text.find(exported_table_line);
    if (at != std::string::npos)
        script.text.replace(at, exported_table_line.size(), po_table_line());
    script.table = std::move(table_content);
    return true;
}

std::string with_real_table(std::string laid)
{
    const std::string placeholder = po_table_line();
    std::size_t at = laid.find(placeholder);
    return at == std::string::npos ? laid : laid.replace(at, placeholder.size(), exported_table_line);
}

unsigned po_line_of(const po_script& script, unsigned script_line)
{
    return script_line < script.po_lines.size() && script.po_lines[script_line] ? script.po_lines[script_line]
                                                                                 : script.header_line;
}
