#include "po_source.hpp"
#include "byte_code.hpp"
#include "diagnostics.hpp"
#include "fault.hpp"
#include "fault_words.hpp"
#include "hex.hpp"
#include "laid_script.hpp"
#include "number_text.hpp"
#include "relocation.hpp"
#include "job_table.hpp"
#include "po_dump.hpp"
#include "po_file.hpp"
#include "script_dump.hpp"
#include "script_reader.hpp"
#include "text_file.hpp"
#include "translation.hpp"
#include "translation_plan.hpp"
#include "whole_file.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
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
        byte_code::code_in_run next = byte_code::code_in(p, at, bytes.size());
        if (!next.whole)
            return false;
        at += next.c.length;
        if (byte_code::ends_message(next.c) && (at == bytes.size()) == at_end)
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

// Adds the range the comments of `e` name to `ranges`, unless it is there.
void add_comment_range(const po_entry& e, std::vector<rom_range>& ranges)
{
    if (std::optional<rom_range> r = comment_range(e))
        if (std::none_of(ranges.begin(), ranges.end(),
                         [&](const rom_range& k) { return k.first == r->first && k.last == r->last; }))
            ranges.push_back(*r);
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
// starts, or `from`, the header's msgstr, when none does. The header's
// strings end at the first line that holds none.
unsigned field_line(std::string_view content, unsigned from, std::string_view name)
{
    std::string start(1, '"');
    (start += name) += ':';
    line_splitter lines(content);
    for (text_line l; lines.next(l);) {
        if (l.number < from)
            continue;
        if (l.text.find(start) != std::string_view::npos)
            return l.number;
        if (l.number > from && l.text.find('"') == std::string_view::npos)
            break;
    }
    return from;
}


// Whether `id`, a msgid, is the message whose script text is `text`: each
// "\n" of the script a line break, and one more when the message's line
// end is the first byte of the free room.
bool same_id(std::string_view id, std::string_view text, bool line_end_in_free_room)
{
    std::size_t i = 0;
    for (std::size_t t = 0; t < text.size();) {
        // The text up to the next backslash at once.
        std::size_t end = std::min(text.find('\\', t), text.size());
        if (id.substr(i, end - t) != text.substr(t, end - t))
            return false;
        i += end - t;
        t = end;
        if (t == text.size())
            break;
        bool line_end = t + 1 < text.size() && text[t + 1] == 'n';
        if (i >= id.size() || id[i] != (line_end ? '\n' : '\\'))
            return false;
        ++i;
        t += line_end ? 2 : 1;
    }
    if (line_end_in_free_room)
        return i + 1 == id.size() && id[i] == '\n';
    return i == id.size();
}

// Whether `context` is `offset` as the template writes it (hex6).
bool is_hex6(std::string_view context, std::uint32_t offset)
{
    char digits[8];
    std::size_t n = 0;
    for (std::uint32_t v = offset; v || n < 6; v >>= 4)
        digits[n++] = "0123456789ABCDEF"[v & 0xF];
    if (context.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (context[i] != digits[n - 1 - i])
            return false;
    return true;
}

// What an entry holds, as far as its message needs to know.
enum class entry_state : std::uint32_t { untranslated, fuzzy, translated };

// An entry of the PO file by its message's offset. An entry that keeps its
// message's text has its msgid decoded in place, over its own lines (the
// decoded string is shorter than they are), so that its message is checked
// against it without reading the entry again; a translated one (or one
// whose msgctxt is not written as the template writes it, which a fault
// quotes) is read again from its msgctxt when its message comes.
struct entry_ref {
    std::uint32_t offset;
    unsigned context_line;
    std::uint32_t context_at; // in the file (kept short of 4 GiB)
    std::uint32_t id_at;      // its decoded msgid, when in_place
    std::uint32_t id_size : 29;
    std::uint32_t in_place : 1;
    entry_state state : 2;
};
static_assert(sizeof(entry_ref) == 20);

// The offsetting of the pointer variable that --script --pointers
// declares: a pointer holds a Game Boy Advance address.
constexpr std::int64_t pointer_offsetting = -0x8000000;

// A fault of an entry, put in the file's order with the others at the end.
struct entry_fault {
    std::size_t at; // where its entry starts
    fault what;
};

// The text table the msgstrs are encoded with: read as the script's
// #ADDTBL reads it, every entry of it, after the table the template was
// made with: a second text for a code (an ASCII space beside the
// ideographic one) reads as well as the first, and the codes every table
// has keep their texts, the file's text as the dump's table read it.
// Nothing after reporting why it cannot be read.
std::shared_ptr<const compiled_table> msgstr_table(const command_line& line, const dump& d)
{
    if (!line.text_table_path)
        return d.table->compiled();
    std::string table_content = d.table->exported();
    std::string_view given = d.text_table;
    if (given.starts_with("\xEF\xBB\xBF"))
        given.remove_prefix(3);
    if (!table_content.empty() && table_content.back() != '\n')
        table_content += '\n';
    table_content += given;
    auto table = std::make_shared<compiled_table>();
    std::vector<fault> table_faults;
    if (!parse_text_table(table_content, line.text_table_path, table->table, table_faults)) {
        report_failure(worded(table_faults.front()));
        return nullptr;
    }
    table->matcher = std::make_unique<const table_matcher>(table->table);
    return table;
}

// Reads a PO file against the ROM: the header and an index of the entries
// first, then the dump of the ranges, message by message, each with its
// entry read again, into the planner.
class po_reading {
public:
    po_reading(const command_line& line, const char* path, std::span<const std::uint8_t> image, po_translation& out)
        : line_(line), path_(path), image_(image), out_(out)
    {
    }

    bool run();

private:
    void fail(unsigned at, const std::string& what) { faults_.push_back(fault_at(path_, at, what)); }
    void fail_entry(std::size_t at, unsigned line, const std::string& what)
    {
        entry_faults_.push_back({at, fault_at(path_, line, what)});
    }
    bool report();
    bool read_header(const po_entry& header, unsigned second_header, const std::vector<rom_range>& named);
    void index_entries();
    bool walk_ranges();
    void message(const model_message& m);
    void check_entry(const model_message& m, const entry_ref& ref);
    void pointers_to(std::uint32_t first, std::uint32_t end, unsigned line);

    const command_line& line_;
    const char* path_;
    std::span<const std::uint8_t> image_;
    po_translation& out_;
    file_bytes content_;
    std::string_view text() const { return {content_.data(), content_.size()}; }
    std::vector<fault> faults_;
    std::vector<entry_fault> entry_faults_;
    unsigned header_line_ = 0; // of the header's ranges
    std::vector<rom_range> given_;
    std::vector<entry_ref> refs_; // by offset
    std::vector<bool> used_;      // by refs_: its message was found
    std::size_t next_ref_ = 0;
    std::vector<pointer_hit> hits_; // by target, then location
    std::size_t next_hit_ = 0;
    std::shared_ptr<const compiled_table> table_;
    std::optional<translation_planner> planner_;
    std::uint32_t next_ = 0;   // in the range walked: where the last message ended
    unsigned before_ = 0;      // the line of the last entry of the range walked
    po_entry entry_;
};

bool po_reading::report()
{
    std::stable_sort(entry_faults_.begin(), entry_faults_.end(),
                     [](const entry_fault& a, const entry_fault& b) { return a.at < b.at; });
    for (entry_fault& f : entry_faults_)
        faults_.push_back(std::move(f.what));
    out_.faults = faults_.size();
    for (std::size_t i = 0; i < faults_.size() && i < max_reported_faults; ++i)
        report_failure(worded(faults_[i]));
    if (faults_.size() > max_reported_faults)
        report_failure(std::string(path_) + ": " +
                       counted(faults_.size() - max_reported_faults, "more fault", "more faults"));
    return false;
}

bool po_reading::read_header(const po_entry& header, unsigned second_header, const std::vector<rom_range>& named)
{
    if (second_header)
        fail(second_header, "a second header entry (msgid \"\"), the first at line " + std::to_string(header.id_line) +
                                ": keep one (msgfmt refuses two as well)");
    header_line_ = field_line(text(), header.str_line, ranges_field);
    if (unsigned again = field_line(text(), header_line_ + 1, ranges_field); field_count(header.str, ranges_field) > 1)
        fail(again, std::string(ranges_field) + " given twice in the header, first at line " +
                        std::to_string(header_line_) + ": keep one");
    std::optional<std::string> type = po_header_field(header.str, "Content-Type");
    unsigned type_line = field_line(text(), header.str_line, "Content-Type");
    if (type && type->find("charset=") != std::string::npos) {
        std::string charset = type->substr(type->find("charset=") + 8);
        std::transform(charset.begin(), charset.end(), charset.begin(),
                       [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
        if (charset != "UTF-8")
            fail(type_line, "charset " + type->substr(type->find("charset=") + 8) +
                                ": only UTF-8 PO files are read (msgconv --to-code=UTF-8 converts one)");
    }
    std::optional<std::string> field = po_header_field(header.str, ranges_field);
    if (!field)
        fail(header_line_, "the header has no " + std::string(ranges_field) + " field: make the PO file with zividuvu --po");
    std::size_t count = 0;
    for (std::size_t at = 0; field && at < field->size();) {
        std::size_t end = std::min(field->find(' ', at), field->size());
        if (end > at) {
            ++count;
            std::string text = field->substr(at, end - at);
            if (auto r = parse_range(text)) {
                if (r->first > r->last)
                    fail(header_line_, std::string(ranges_field) + ": \"" + text + "\" runs backwards (FIRST after LAST)");
                else
                    given_.push_back(*r);
            } else
                fail(header_line_, std::string(ranges_field) + ": bad range \"" + text + "\"");
        }
        at = end + 1;
    }
    if (field && !count)
        fail(header_line_, std::string(ranges_field) + ": no range");
    if (auto bad = overlap(given_))
        fail(header_line_, std::string(ranges_field) + ": " + *bad);
    if (!faults_.empty())
        return false;
    // msgmerge keeps a translation's own header when it brings in the
    // entries of a newer template, whose extracted comments name their
    // ranges: where the header lacks one of them, the comments are right.
    if (!covers(given_, named)) {
        std::vector<rom_range> merged = named;
        for (const rom_range& r : given_)
            if (std::none_of(named.begin(), named.end(),
                             [&](const rom_range& n) { return n.first <= r.last && r.first <= n.last; }))
                merged.push_back(r);
        std::sort(merged.begin(), merged.end(), [](const rom_range& a, const rom_range& b) { return a.first < b.first; });
        if (!overlap(merged)) {
            warn(worded(fault_at(path_, header_line_,
                                 "the entries' comments name ranges that " + std::string(ranges_field) + " lacks (" +
                                     ranges_text(merged) + " against " + ranges_text(given_) +
                                     "), as msgmerge leaves a translation's header: the comments' ranges are read")));
            given_ = std::move(merged);
        }
    }
    return true;
}

// Sorts the index by offset; an entry of an offset that an earlier one
// has is a fault, and leaves the index.
void po_reading::index_entries()
{
    auto before = [](const entry_ref& a, const entry_ref& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.context_at < b.context_at;
    };
    // A template's entries come in order.
    if (!std::is_sorted(refs_.begin(), refs_.end(), before))
        std::stable_sort(refs_.begin(), refs_.end(), before);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < refs_.size(); ++i) {
        if (kept > 0 && refs_[kept - 1].offset == refs_[i].offset) {
            std::vector<fault> reread;
            std::string context = !refs_[i].in_place && read_po_entry(text(), path_, {refs_[i].context_at,
                                                                                         refs_[i].context_line},
                                                                      entry_, reread)
                                      ? entry_.context.value_or("")
                                      : hex6(refs_[i].offset);
            fail_entry(refs_[i].context_at, refs_[i].context_line,
                       "msgctxt \"" + context + "\" again: its entry is at line " +
                           std::to_string(refs_[kept - 1].context_line));
            continue;
        }
        refs_[kept++] = refs_[i];
    }
    refs_.resize(kept);
    used_.assign(refs_.size(), false);
}

void po_reading::pointers_to(std::uint32_t first, std::uint32_t end, unsigned line)
{
    while (next_hit_ < hits_.size() && hits_[next_hit_].target < first)
        ++next_hit_;
    for (; next_hit_ < hits_.size() && hits_[next_hit_].target < end; ++next_hit_)
        planner_->add_pointer({hits_[next_hit_].location, hits_[next_hit_].target, pointer_offsetting, {0, line}});
}

void po_reading::check_entry(const model_message& m, const entry_ref& ref)
{
    model_message mm;
    mm.offset = m.offset;
    mm.size = m.size;
    mm.original = m.original;
    mm.place = {0, ref.context_line};
    before_ = ref.context_line;
    const std::size_t at = ref.context_at;
    auto kept = [&] {
        if (ref.state == entry_state::fuzzy) {
            ++out_.fuzzy;
            mm.state = message_state::fuzzy;
        } else {
            ++out_.untranslated;
        }
        planner_->add_message(mm);
    };
    if (ref.in_place) {
        if (!same_id({content_.data() + ref.id_at, ref.id_size}, m.original, m.ends_in_free_room)) {
            // Its msgid's line: the lines of its msgctxt are as they were.
            auto from = content_.begin() + ref.context_at, to = content_.begin() + ref.id_at;
            unsigned id_line = ref.context_line + static_cast<unsigned>(std::count(from, to, '\n'));
            fail_entry(at, id_line,
                       "msgid is not the ROM's message at " + hex_offset(m.offset) +
                           ": the PO file was made from another image or with another table");
            planner_->add_message(mm);
            return;
        }
        kept();
        return;
    }
    std::vector<fault> reread;
    if (!read_po_entry(text(), path_, {ref.context_at, ref.context_line}, entry_, reread)) {
        fail_entry(at, ref.context_line, "the entry reads otherwise from its msgctxt than in the whole file (the file is held in memory, so it did not change): a fault of this tool's PO reader, please report it with the file");
        planner_->add_message(mm);
        return;
    }
    const po_entry& e = entry_;
    mm.translation_place = {0, e.str_line};
    if (!same_id(e.id, m.original, m.ends_in_free_room)) {
        fail_entry(at, e.id_line,
                   "msgid is not the ROM's message at " + hex_offset(m.offset) +
                       ": the PO file was made from another image or with another table");
        planner_->add_message(mm);
        return;
    }
    if (ref.state != entry_state::translated) {
        kept();
        return;
    }
    ++out_.translated;
    const table_matcher& matcher = *table_->matcher;
    // The script's line end token is a backslash and an n: typed into a
    // translation, the two would read as a line end.
    if (e.str.find("\\n") != std::string::npos) {
        fail_entry(at, e.str_line,
                   "a backslash before \"n\" in the msgstr of " + hex_offset(m.offset) +
                       " would read as a line end: write a line break for one");
        planner_->add_message(mm);
        return;
    }
    std::string bytes;
    std::vector<encode_failure> failures;
    if (!encode_text(matcher, script_text(e.str), bytes, failures, max_reported_faults)) {
        for (const encode_failure& f : failures)
            fail_entry(at, e.str_line,
                       "no table entry for " + quoted_input(f.text) + " in the msgstr of " + hex_offset(m.offset) + f.hint);
        planner_->add_message(mm);
        return;
    }
    if (std::optional<unsigned> line = message_break_line(matcher, e, bytes)) {
        fail_entry(at, *line,
                   "this line break ends the message " + hex_offset(m.offset) +
                       ", and the text after it would be a message of its own that no pointer leads to: a line "
                       "break in the box is typed as <FF00> followed by the line break");
        planner_->add_message(mm);
        return;
    }
    mm.state = message_state::translated;
    mm.translation = e.str;
    for (const auto& [from, line] : e.str_lines)
        mm.lines.emplace_back(static_cast<std::uint32_t>(from), line);
    planner_->add_message(mm);
}

void po_reading::message(const model_message& m)
{
    // Two or more empty messages in a row are no message of the dump.
    if (m.offset > next_) {
        planner_->add_empty(next_, m.offset - next_, {0, before_});
        pointers_to(next_, m.offset, before_);
    }
    next_ = m.offset + m.size + (m.ends_in_free_room ? 1 : 0);
    if (!has_text(m)) {
        planner_->add_empty(m.offset, 1, {0, before_});
        pointers_to(m.offset, m.offset + 1, before_);
        return;
    }
    std::size_t k = next_ref_;
    if (k >= refs_.size() || refs_[k].offset != m.offset)
        k = static_cast<std::size_t>(std::lower_bound(refs_.begin(), refs_.end(), m.offset,
                                                      [](const entry_ref& r, std::uint32_t o) { return r.offset < o; }) -
                                     refs_.begin());
    if (k < refs_.size() && refs_[k].offset == m.offset) {
        used_[k] = true;
        next_ref_ = k + 1;
        check_entry(m, refs_[k]);
    } else {
        // A message the PO file has no entry for keeps its text.
        model_message mm;
        mm.offset = m.offset;
        mm.size = m.size;
        mm.original = m.original;
        mm.place = {0, before_};
        planner_->add_message(mm);
    }
    pointers_to(m.offset, m.offset + 1, before_);
}

bool po_reading::walk_ranges()
{
    std::vector<script_range> ranges = script_ranges(given_);
    dump d;
    if (!open_dump(line_, d, false))
        return false;
    table_ = msgstr_table(line_, d);
    if (!table_)
        return false;
    if (line_.pointers && !find_range_pointers(d.rom.get(), *d.table, line_.rom_path, ranges, hits_))
        return false;
    std::vector<fault> planner_faults;
    planner_.emplace(out_.plan, image_, table_, path_, planner_faults);
    for (const script_range& r : ranges) {
        model_block block;
        block.first = r.range.first;
        block.last = r.range.last;
        block.place = {0, header_line_};
        planner_->open_block(block);
        next_ = r.range.first;
        before_ = header_line_;
        next_hit_ = static_cast<std::size_t>(
            std::lower_bound(hits_.begin(), hits_.end(), r.range.first,
                             [](const pointer_hit& h, std::uint32_t o) { return h.target < o; }) -
            hits_.begin());
        script_out out = script_out::collecting([this](const model_message& m) { message(m); });
        if (!dump_ranges(d.rom.get(), *d.table, line_.rom_path, false, {r}, script_form{}, 0, out))
            return false;
        out.flush();
    }
    for (std::size_t k = 0; k < refs_.size(); ++k)
        if (!used_[k])
            fail_entry(refs_[k].context_at, refs_[k].context_line,
                       "no message with text starts at " + hex_offset(refs_[k].offset) +
                           " in the ranges of the header: the PO file was made from another image");
    for (fault& f : planner_faults)
        faults_.push_back(std::move(f));
    return true;
}

bool po_reading::run()
{
    std::string reason;
    if (read_whole_file(path_, max_text_size, content_, reason) != whole_read::done) {
        report_failure("cannot read " + std::string(path_) + ": " + reason);
        return false;
    }
    if (content_.size() > UINT32_MAX) {
        report_failure(std::string(path_) + ": a PO file of 4 GiB or more is not read");
        return false;
    }
    std::optional<po_entry> header;
    unsigned second_header = 0;
    std::vector<rom_range> named; // by the entries' comments
    std::string last_comment;
    // Of the comments only the first extracted one, which names its range.
    bool parsed = parse_po(text(), path_, po_comments::first_extracted, [&](const po_entry& e, po_entry_start start) {
        if (e.header()) {
            if (!header)
                header = e;
            else if (!second_header)
                second_header = e.id_line;
            return true;
        }
        // Most entries name the range the one before named.
        if (!e.extracted_comments.empty()) {
            std::string_view c = e.extracted_comments.front();
            c = c.substr(0, std::min(c.rfind(", "), c.size()));
            if (c != last_comment) {
                last_comment.assign(c);
                add_comment_range(e, named);
            }
        }
        if (!e.context) {
            fail_entry(start.at, e.id_line, "an entry without msgctxt: each entry names its message's offset there");
            return true;
        }
        std::optional<std::uint32_t> offset = offset_of(*e.context);
        if (!offset) {
            fail_entry(start.at, e.context_line, "msgctxt \"" + *e.context + "\" is no offset (hex digits)");
            return true;
        }
        entry_ref r{*offset, e.context_line, static_cast<std::uint32_t>(e.context_at),
                    static_cast<std::uint32_t>(e.id_at), 0, 0, entry_state::translated};
        // msginit of a source-language team copies each msgid into its
        // msgstr: the text is still the original.
        if (e.str.empty() || e.str == e.id)
            r.state = entry_state::untranslated;
        else if (e.fuzzy())
            r.state = entry_state::fuzzy;
        if (r.state != entry_state::translated && e.id.size() < (1u << 29) && is_hex6(*e.context, *offset)) {
            std::memcpy(content_.data() + e.id_at, e.id.data(), e.id.size());
            r.id_size = static_cast<std::uint32_t>(e.id.size()) & ((1u << 29) - 1);
            r.in_place = 1;
        }
        refs_.push_back(r);
        return true;
    }, faults_);
    if (!parsed) {
        entry_faults_.clear();
        return report();
    }
    if (!header) {
        fail(1, "no header entry (msgid \"\"), so no " + std::string(ranges_field) +
                    " field: make the PO file with zividuvu --po");
        entry_faults_.clear();
        return report();
    }
    if (!read_header(*header, second_header, named)) {
        entry_faults_.clear();
        return report();
    }
    index_entries();
    if (!walk_ranges())
        return false;
    if (!faults_.empty() || !entry_faults_.empty())
        return report();
    return true;
}

} // namespace

bool read_po_translation(const command_line& line, const char* path, std::span<const std::uint8_t> image,
                         po_translation& out)
{
    return po_reading(line, path, image, out).run();
}

bool write_po_laid_script(const command_line& line, const insert_plan& plan, std::span<const std::uint8_t> old_image,
                          std::span<const chain_report> chains, std::string& script)
{
    dump d;
    if (!open_dump(line, d, false))
        return false;
    script = write_plan_script(plan, old_image, *d.table, exported_table_file, chains);
    return true;
}
