#include "laid_script.hpp"
#include "byte_code.hpp"
#include "hex.hpp"
#include "insert_plan.hpp"
#include "number_text.hpp"
#include "relocation.hpp"
#include "script_reader.hpp"
#include "script_writer.hpp"

#include <algorithm>
#include <vector>

namespace {

struct moved_line {
    std::string_view text;
    std::string table; // the table active at a text line; empty for any other
};

constexpr std::size_t zeros_per_line = 32;

// The free room at `offset` that a block's old bytes held, `n` bytes,
// written as 0x00: the insertion would clear them anyway, but Atlas leaves
// the rest of a range as it was. Written, the insertion counts them as
// text; the comment says that they are free room all the same.
void put_fill(std::string& out, std::uint32_t offset, std::size_t n)
{
    out += "// " + hex_text(offset, 6) + ": free room, " + counted(n, "byte", "bytes") +
           " of line end codes 0x00 kept in, so that Atlas clears the old bytes there too\n";
    for (std::size_t i = 0; i < n; ++i) {
        out += "<$00>";
        if ((i + 1) % zeros_per_line == 0 || i + 1 == n)
            out += '\n';
    }
}

// Whether `code` is one whole code that ends a line.
bool code_ends_line(std::string_view code)
{
    if (code.empty())
        return false;
    const auto [c, whole] = byte_code::code_in(code, 0);
    return whole && c.length == code.size() && byte_code::ends_line(c);
}

void put_raw(std::string& out, std::string_view code)
{
    for (unsigned char c : code)
        out += "<$" + hex_text(c, 2) + ">";
}

// Every code in its raw forms, a script line ending after each that ends
// a line.
std::string raw_text(std::string_view codes)
{
    std::string out;
    for (std::size_t at = 0; at < codes.size();) {
        std::size_t length = byte_code::code_in(codes, at).c.length;
        std::string_view code = codes.substr(at, length);
        put_raw(out, code);
        at += length;
        if (at < codes.size() && code_ends_line(code))
            out += '\n';
    }
    return out;
}

// The table's text for `code`, one that reads back as it alone; else its
// raw forms.
std::string text_for(std::string_view code, const compiled_table& table)
{
    for (const table_entry& e : table.table.entries) {
        if (e.code != code || e.text.empty())
            continue;
        std::optional<text_match> m = table.matcher->match_at(e.text, 0);
        if (m && m->code == code && m->length == e.text.size())
            return e.text;
    }
    std::string raw;
    put_raw(raw, code);
    return raw;
}

// Whether a script line of `text` (up to its end) is read as a text line.
bool reads_as_text(std::string_view text)
{
    std::size_t first = text.find_first_not_of(" \t");
    return first != std::string_view::npos && text[first] != '#' && text.substr(first, 2) != "//";
}

bool gives_codes(std::string_view text, const table_matcher& matcher, std::string_view codes)
{
    std::string got;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        if (matcher.encode(line, 0, got) != line.size())
            return false;
        at = end + 1;
    }
    return got == codes;
}

} // namespace

std::string wrapped_text(std::string_view line, const wrapped_line& w)
{
    const table_matcher& matcher = *w.table->matcher;
    // Where each code of the line starts in its text, as the reader
    // matched it; after any match of no code before it.
    constexpr std::size_t unknown = SIZE_MAX;
    std::vector<std::size_t> at_code(w.old_codes.size() + 1, unknown);
    std::string codes;
    for (std::size_t at = 0; at < line.size();) {
        std::optional<text_match> m = matcher.match_at(line, at);
        if (!m || codes.size() + m->code.size() > w.old_codes.size())
            return raw_text(w.new_codes);
        at_code[codes.size()] = at;
        codes.append(m->code);
        at += m->length;
    }
    at_code[codes.size()] = line.size();
    if (codes != w.old_codes)
        return raw_text(w.new_codes);
    std::string out;
    std::size_t done = 0; // in the line's text
    for (std::size_t k = 0; k < w.edits.size(); ++k) {
        const wrap_edit& e = w.edits[k];
        if (at_code[e.first] == unknown || at_code[e.last] == unknown)
            return raw_text(w.new_codes);
        out.append(line.substr(done, at_code[e.first] - done));
        out += text_for(e.put, *w.table);
        done = at_code[e.last];
        // The script writer ends a script line after a code that ends a
        // line, where the rest still reads as text.
        std::size_t next = k + 1 < w.edits.size() ? at_code[w.edits[k + 1].first] : line.size();
        if (next == unknown)
            return raw_text(w.new_codes);
        if (!e.put.empty() && code_ends_line(e.put) && reads_as_text(line.substr(done, next - done)))
            out += '\n';
    }
    out.append(line.substr(done));
    if (!gives_codes(out, matcher, w.new_codes))
        return raw_text(w.new_codes);
    return out;
}

std::vector<laid_line> wrapped_lines(std::string_view script, std::size_t source,
                                     std::span<const wrapped_line> wrapped)
{
    std::vector<const wrapped_line*> wanted;
    for (const wrapped_line& w : wrapped)
        if (w.source == source)
            wanted.push_back(&w);
    std::sort(wanted.begin(), wanted.end(),
              [](const wrapped_line* a, const wrapped_line* b) { return a->line < b->line; });
    std::vector<laid_line> lines;
    line_splitter splitter(script);
    std::size_t k = 0;
    for (text_line line; k < wanted.size() && splitter.next(line);)
        if (line.number == wanted[k]->line)
            lines.push_back({line.number, wrapped_text(line.text, *wanted[k++])});
    return lines;
}

std::string write_laid_script(std::string_view script, std::span<const laid_chain> chains,
                              std::span<const laid_range> ranges, std::span<const laid_fill> fills,
                              std::span<const laid_line> lines)
{
    std::string out;
    out.reserve(script.size() + 64 * ranges.size());
    std::vector<std::vector<moved_line>> moved(chains.size());
    std::string active;
    line_splitter splitter(script);
    script_item item;
    std::vector<fault> ignored; // the script was read once already
    std::size_t c = 0, f = 0, n = 0;
    for (text_line line; splitter.next(line);) {
        while (n < lines.size() && lines[n].line < line.number)
            ++n;
        std::string_view text = n < lines.size() && lines[n].line == line.number ? lines[n].text : line.text;
        while (c < chains.size() && line.number > chains[c].last_line)
            ++c;
        bool parsed = parse_script_line(line, "", item, ignored);
        ignored.clear();
        bool is_command = parsed && item.kind == item_kind::command;
        if (is_command && item.text == "ACTIVETBL" && item.arguments.size() == 1)
            active = item.arguments[0].text;
        bool in_chain = c < chains.size() && line.number >= chains[c].first_line;
        if (!in_chain || (is_command && item.text != "WRITE")) {
            out += text;
            out += '\n';
            for (; f < fills.size() && fills[f].after_line <= line.number; ++f)
                if (fills[f].after_line == line.number)
                    put_fill(out, fills[f].offset, fills[f].bytes);
            continue;
        }
        moved[c].push_back({text, parsed && item.kind == item_kind::text ? active : std::string()});
    }
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        out += "\n// free space " + hex_text(ranges[r].first, 6) + "-" + hex_text(ranges[r].last, 6) + "\n#JMP($" +
               hex_text(ranges[r].first, 1) + ", $" + hex_text(ranges[r].last, 1) + ")\n";
        for (std::size_t i = 0; i < chains.size(); ++i) {
            if (chains[i].range != r)
                continue;
            // A line of its own would do as well, but Atlas then counts
            // the byte as past the range, though it writes it.
            std::size_t last_text = moved[i].size();
            for (std::size_t k = 0; k < moved[i].size(); ++k)
                if (!moved[i][k].table.empty())
                    last_text = k;
            for (std::size_t k = 0; k < moved[i].size(); ++k) {
                const moved_line& l = moved[i][k];
                if (!l.table.empty() && l.table != active) {
                    active = l.table;
                    out += "#ACTIVETBL(" + active + ")\n";
                }
                out += l.text;
                if (k == last_text && chains[i].terminated)
                    out += "<$00>";
                out += '\n';
            }
        }
    }
    return out;
}

namespace {

// Writes the codes `codes` as lines of script text: each code as `table`
// writes it, a line ending after a code whose text ends one ("\n") and
// after `max_codes_per_line` codes. A line that would not read back to its
// codes through the table, or would read as a command, a comment or
// nothing, is written in raw forms from its first code that is not.
class code_lines {
public:
    code_lines(const script_table& table, std::string& out) : table_(table), out_(out) {}

    void put(std::string_view codes)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(codes.data());
        for (std::size_t at = 0; at < codes.size();) {
            byte_code::code_in_run next = byte_code::code_in(p, at, codes.size());
            const std::size_t length = next.c.length;
            std::string_view text = next.whole ? table_.text_of(p + at, length).text : std::string_view();
            if (text.empty())
                for (std::size_t i = 0; i < length; ++i)
                    line_ += "<$" + hex_text(p[at + i], 2) + ">";
            else
                line_ += text;
            codes_.append(codes, at, length);
            at += length;
            if (++count_ == max_codes_per_line || (text.size() >= 2 && text.ends_with("\\n")))
                end();
        }
    }

    // Ends the open line, if any.
    void end()
    {
        if (codes_.empty())
            return;
        std::size_t first = line_.find_first_not_of(" \t");
        bool misread = first == std::string::npos || line_[first] == '#' || line_.compare(first, 2, "//") == 0;
        back_.clear();
        encode_failure failure;
        if (misread || !encode_text(table_.matcher(), line_, back_, failure) || back_ != codes_) {
            line_.clear();
            for (char c : codes_)
                line_ += "<$" + hex_text(static_cast<unsigned char>(c), 2) + ">";
        }
        out_ += line_;
        out_ += '\n';
        line_.clear();
        codes_.clear();
        count_ = 0;
    }

private:
    const script_table& table_;
    std::string& out_;
    std::string line_, codes_, back_;
    std::size_t count_ = 0;
};

void put_offset_comment(std::string& out, const plan_mark& m)
{
    out += "// " + hex_text(m.offset, 6);
    if (m.count > 1)
        out += ": " + grouped(m.count) + " empty messages";
    out += '\n';
}

} // namespace

std::string write_plan_script(const insert_plan& plan, std::span<const std::uint8_t> old_image,
                              const script_table& table, std::string_view table_file,
                              std::span<const chain_report> chains)
{
    // The offset comments of each block: its own marks that stayed, and
    // those of the chains moved into it, each where its text now starts.
    std::vector<std::vector<plan_mark>> marks(plan.blocks.size());
    for (std::size_t i = 0; i < plan.blocks.size(); ++i)
        for (const plan_mark& m : plan.blocks[i].marks)
            if (!m.moved)
                marks[i].push_back(m);
    for (const chain_report& c : chains) {
        if (c.block >= plan.blocks.size())
            continue;
        const plan_block& from = plan.blocks[c.block];
        std::size_t to = plan.blocks.size();
        for (std::size_t i = plan.blocks.size(); i-- > 0;)
            if (i != c.block && plan.blocks[i].placed && plan.blocks[i].first <= c.address &&
                c.address <= plan.blocks[i].last) {
                to = i;
                break;
            }
        if (to == plan.blocks.size())
            continue;
        std::size_t at = c.address - plan.blocks[to].first;
        for (std::size_t k = 0; k < from.marks.size(); ++k) {
            const plan_mark& m = from.marks[k];
            if (!m.moved || m.offset < c.first_message || m.offset > c.last_message)
                continue;
            plan_mark moved = m;
            moved.at = at;
            marks[to].push_back(moved);
            at += from.moved_text(k).size();
        }
    }
    for (auto& m : marks)
        std::stable_sort(m.begin(), m.end(), [](const plan_mark& a, const plan_mark& b) { return a.at < b.at; });

    std::string out = "// Loads its table from " + std::string(table_file) +
                      ", as zividuvu --export-table writes it with the table options of the insertion\n";
    out += "#VAR(Table, TABLE)\n#ADDTBL(\"" + std::string(table_file) + "\", Table)\n#ACTIVETBL(Table)\n";
    // A pointer variable for each offsetting the writes use.
    std::vector<std::int64_t> offsettings;
    for (const plan_write& w : plan.writes)
        if (std::find(offsettings.begin(), offsettings.end(), w.offsetting) == offsettings.end())
            offsettings.push_back(w.offsetting);
    auto pointer_name = [&](std::int64_t offsetting) {
        std::size_t k = static_cast<std::size_t>(std::find(offsettings.begin(), offsettings.end(), offsetting) -
                                                 offsettings.begin());
        return k == 0 ? std::string("Ptr") : "Ptr" + std::to_string(k + 1);
    };
    for (std::int64_t o : offsettings) {
        std::string value = o < 0 ? "$-" + hex_text(static_cast<std::uint64_t>(-o), 1) : "$" + hex_text(static_cast<std::uint64_t>(o), 1);
        out += "#VAR(" + pointer_name(o) + ", CUSTOMPOINTER)\n#CREATEPTR(" + pointer_name(o) + ", \"LINEAR\", " + value +
               ", 32)\n";
    }
    // The writes of each block, by where their text starts.
    std::vector<std::vector<const plan_write*>> writes(plan.blocks.size());
    for (const plan_write& w : plan.writes)
        if (w.block < writes.size())
            writes[w.block].push_back(&w);
    for (auto& w : writes)
        std::stable_sort(w.begin(), w.end(), [](const plan_write* a, const plan_write* b) { return a->at < b->at; });
    code_lines lines(table, out);
    for (std::size_t i = 0; i < plan.blocks.size(); ++i) {
        const plan_block& b = plan.blocks[i];
        if (!b.placed)
            continue;
        out += "#JMP($" + hex_text(b.first, 1) + ", $" + hex_text(b.last, 1) + ")\n";
        const std::vector<plan_mark>& comments = marks[i];
        std::size_t next_mark = 0;
        std::size_t next_write = 0;
        const std::vector<const plan_write*>& to = writes[i];
        for (std::size_t at = 0;;) {
            // What goes above the text at `at`: its offset comments, then
            // the writes that lead to it.
            bool above = (next_mark < comments.size() && comments[next_mark].at == at) ||
                         (next_write < to.size() && to[next_write]->at == at);
            if (above)
                lines.end();
            for (; next_mark < comments.size() && comments[next_mark].at == at; ++next_mark)
                put_offset_comment(out, comments[next_mark]);
            for (; next_write < to.size() && to[next_write]->at == at; ++next_write)
                out += "#WRITE(" + pointer_name(to[next_write]->offsetting) + ", $" +
                       hex_text(to[next_write]->location, 1) + ")\n";
            if (at >= b.bytes.size())
                break;
            std::size_t end = b.bytes.size();
            if (next_mark < comments.size())
                end = std::min(end, comments[next_mark].at);
            if (next_write < to.size())
                end = std::min(end, to[next_write]->at);
            if (end <= at)
                end = b.bytes.size();
            lines.put(std::string_view(b.bytes).substr(at, end - at));
            at = end;
        }
        lines.end();
        // Atlas leaves the rest of a range as it was.
        if (b.first < old_image.size()) {
            std::span<const std::uint8_t> old = old_image.subspan(b.first, std::min<std::size_t>(b.room(), old_image.size() - b.first));
            std::size_t old_end = old.size();
            while (old_end > 0 && old[old_end - 1] == 0x00)
                --old_end;
            if (b.bytes.size() < old_end)
                put_fill(out, static_cast<std::uint32_t>(b.first + b.bytes.size()), old_end - b.bytes.size());
        }
    }
    return out;
}
