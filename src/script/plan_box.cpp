/*
 * Finds the parts of a plan's blocks whose bytes differ from the old image and either wraps them
 * into a box or measures their lines against one. Both passes skip a block that is unplaced or has
 * no table, take its changed parts from translated_runs, and use the given column count or, when
 * that is 0, the block's learned width. Learned widths are matched to blocks by index, so they
 * must come from the same plan with its blocks in the same order. Wrapping rewrites a block's
 * bytes and carries its text ends, marks and writes along through one map of old to new positions;
 * measuring leaves the plan as it is.
 */
#include "plan_box.hpp"
#include "fault.hpp"
#include "hex.hpp"
#include "number_text.hpp"
#include "text_wrap.hpp"

#include <algorithm>
#include <cstring>

namespace {

// The view copies nothing, so it is good only as long as the memory behind the span.
std::string_view bytes_of(std::span<const std::uint8_t> s)
{
    return {reinterpret_cast<const char*>(s.data()), s.size()};
}

// Where the message that starts at `at` of `text` ends: after its line end
// code, or at the end of `text` (or at a code that runs past it).
std::size_t message_end(std::string_view text, std::size_t at)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    while (at < text.size()) {
        // Stepping by whole codes keeps a byte inside a longer code from being taken for the end
        // of the message.
        const auto [c, whole] = byte_code::code_in(p, at, text.size());
        if (!whole)
            return text.size();
        at += c.length;
        if (byte_code::ends_message(c))
            break;
    }
    return at;
}

// The bytes from `offset` of `image` through the end of `count` messages,
// or nothing when the image ends first.
std::string_view old_messages(std::span<const std::uint8_t> image, std::size_t offset, std::size_t count)
{
    if (offset >= image.size())
        return {};
    std::string_view rest = bytes_of(image.subspan(offset));
    std::size_t end = 0;
    for (std::size_t n = 0; n < count; ++n) {
        // Running out of bytes before `count` messages are found gives nothing rather than fewer
        // messages, so a caller sees a difference instead of a partial match.
        if (end == rest.size())
            return {};
        end = message_end(rest, end);
    }
    // The last message may have stopped at the image's end without its line end code; it is then
    // incomplete and counts as not there.
    if (end > 0 && rest[end - 1] != '\0')
        return {};
    return rest.substr(0, end);
}

// Whether `text` is `old` as it stands, or without its line end code when
// `text` ends the block (where the script counts that code to the free room).
bool same_text(std::string_view text, std::string_view old, bool at_block_end)
{
    if (text == old)
        return true;
    // With old bytes `HI` and a zero (3 bytes), a new `HI` (2 bytes) that closes the block is the
    // same text. Without this an untouched last message would count as translated and be wrapped.
    return at_block_end && text.size() + 1 == old.size() && old.back() == '\0' &&
           old.substr(0, text.size()) == text;
}

// Where each message of `text` ends (after its line end code; the last may
// have none), from 0.
std::vector<std::size_t> message_ends(std::string_view text)
{
    std::vector<std::size_t> ends;
    for (std::size_t at = 0; at < text.size();) {
        at = message_end(text, at);
        ends.push_back(at);
    }
    return ends;
}

// The line of the block's source that holds byte `at` of its bytes.
unsigned line_at(const plan_block& b, std::size_t at)
{
    // The text ends ascend, so the first one beyond `at` belongs to the line that holds it. A
    // position at or past the last end falls to the last line, and a block without text lines to
    // the line of the block itself.
    for (const plan_text& t : b.texts)
        if (t.end > at)
            return t.line;
    return b.texts.empty() ? b.line : b.texts.back().line;
}

// A block whose source index lies outside the plan's sources is reported under `script_path`. The
// result is a reference to one of the two arguments' strings, not a copy.
const std::string& source_path(const insert_plan& plan, const plan_block& b, const std::string& script_path)
{
    return b.source < plan.sources.size() ? plan.sources[b.source] : script_path;
}

// The widest line in the block's old range, or 0 when the block is unplaced or starts past the
// image. `last` is inclusive, hence the + 1 in the length, and is cut to the image's final byte
// first.
std::size_t learned_box(const plan_block& b, std::span<const std::uint8_t> old_image, const code_widths& widths)
{
    if (!b.placed || b.first >= old_image.size())
        return 0;
    std::size_t last = std::min<std::size_t>(b.last, old_image.size() - 1);
    return widest_line(bytes_of(old_image.subspan(b.first, last - b.first + 1)), widths);
}

std::string hex_of(std::string_view bytes)
{
    std::string hex;
    for (unsigned char c : bytes)
        hex += hex_text(c, 2);
    return hex;
}

// The codes of `bytes` as the table writes them: each code by the first
// entry that has its bytes, else as a tag.
std::string text_of(std::string_view bytes, const text_table& table)
{
    // For use in fault messages: a whole code of bytes 12 34 (hex) that no entry has comes out as
    // one tag, <1234>.
    std::string text;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size();) {
        // A code cut by the end goes a byte at a time.
        const byte_code::code_in_run r = byte_code::code_in(p, at, bytes.size());
        const std::size_t length = r.whole ? r.c.length : 1;
        std::string_view code = bytes.substr(at, length);
        auto e = std::find_if(table.entries.begin(), table.entries.end(),
                              [&](const table_entry& e) { return e.code == code; });
        if (e != table.entries.end()) {
            text += e->text;
        } else {
            text += '<';
            text += hex_of(code);
            text += '>';
        }
        at += length;
    }
    return text;
}

// The changes from `old` to `now`, where `moved` gives, for each byte of
// `old` and its end, where it went (a dropped byte: where what took its
// place starts), as wrap_text's offsets do.
std::vector<wrap_edit> edits_of(std::string_view old, std::string_view now, const std::vector<std::uint32_t>& moved)
{
    // A byte dropped with nothing in its place shares its position with the next byte, so its step
    // is zero; one that was replaced has a step but finds another byte at its place. Reading
    // `moved[i + 1]` is why the map needs an entry for the end.
    auto kept = [&](std::size_t i) { return moved[i] < moved[i + 1] && now[moved[i]] == old[i]; };
    std::vector<wrap_edit> edits;
    std::size_t to = 0; // in `now`
    // Old `a b` with the space turned into a one-byte break X has moved = 0, 1, 2, 3. `a` matches,
    // the space is not kept, and `b` is kept at 2, so the edit is {1, 2, "X"}. For a pure
    // insertion the inner loop does not advance, and first equals last in the edit.
    for (std::size_t i = 0; i < old.size();) {
        if (kept(i) && moved[i] == to) {
            ++i;
            ++to;
            continue;
        }
        std::size_t first = i;
        while (i < old.size() && !kept(i))
            ++i;
        // `moved[i]` may be the entry for the end here. The maximum keeps `next` from falling
        // behind `to`, which would make the length below wrap around.
        std::size_t next = std::max<std::size_t>(moved[i], to);
        if (first == i && next == to) { // a kept byte before its place: cannot be
            ++i;
            ++to;
            continue;
        }
        edits.push_back({first, i, std::string(now.substr(to, next - to))});
        to = next;
    }
    // What is left of `now` was put after the last old byte, so it becomes an insertion at the
    // end.
    if (to < now.size())
        edits.push_back({old.size(), old.size(), std::string(now.substr(to))});
    return edits;
}

// Each line of `b` that `edits` change, from its codes `old` before them.
void add_wrapped_lines(const plan_block& b, std::string_view old, std::span<const wrap_edit> edits,
                       std::vector<wrapped_line>& wrapped)
{
    // `e` runs on across the lines, since the edits are in order and each line takes up where the
    // one before stopped. `start` moves in the loop header so that a line skipped for having no
    // edits still advances it.
    std::size_t e = 0, start = 0;
    for (std::size_t k = 0; k < b.texts.size(); start = b.texts[k++].end) {
        const std::size_t end = b.texts[k].end;
        const bool last = k + 1 == b.texts.size();
        wrapped_line w{b.source, b.texts[k].line, std::string(old.substr(start, end - start)), {}, {}, b.table};
        for (; e < edits.size(); ++e) {
            const wrap_edit& d = edits[e];
            // An insertion goes with the line of the byte after it; the
            // bytes an edit drops, with each line that held them, and
            // what takes their place with the first of them.
            bool here = d.first == d.last ? d.first < end || last : d.first < end;
            if (!here)
                break;
            // The edit is cut to this line and made relative to its start. With lines ending at 5
            // and 9, an edit {3, 7, "X"} gives {3, 5, "X"} on the first and {0, 2, ""} on the
            // second.
            std::size_t first = std::max(d.first, start), finish = std::min(d.last, end);
            std::string put = d.first >= start ? d.put : std::string();
            if (finish > first || !put.empty())
                w.edits.push_back({first - start, finish - start, std::move(put)});
            // Leaving without advancing `e` lets the next line see the same edit and take its own
            // share of it.
            if (d.last > end && !last)
                break; // it goes on into the next line
        }
        if (w.edits.empty())
            continue;
        // The new codes are the old ones copied up to each edit, the edit's bytes in place of
        // those it drops, and then the rest.
        std::size_t done = 0;
        for (const wrap_edit& d : w.edits) {
            w.new_codes.append(w.old_codes, done, d.first - done);
            w.new_codes += d.put;
            done = d.last;
        }
        w.new_codes.append(w.old_codes, done);
        wrapped.push_back(std::move(w));
    }
}

} // namespace

// Widths are built at the first request for a table and kept under its address, so blocks that
// share a table share them. A block without a table gets null, which the callers take as a reason
// to skip it.
const code_widths* widths_by_table::of(const plan_block& b)
{
    if (!b.table)
        return nullptr;
    auto [it, made] = widths_.try_emplace(b.table.get());
    if (made)
        it->second = std::make_unique<code_widths>(b.table->table);
    return it->second.get();
}

// One entry for each block, 0 where nothing could be learned. The old image is the source, so
// wrapping a block does not alter the result.
std::vector<std::size_t> learned_boxes(const insert_plan& plan, std::span<const std::uint8_t> old_image,
                                       widths_by_table& tables)
{
    std::vector<std::size_t> boxes(plan.blocks.size(), 0);
    for (std::size_t i = 0; i < plan.blocks.size(); ++i)
        if (const code_widths* widths = tables.of(plan.blocks[i]))
            boxes[i] = learned_box(plan.blocks[i], old_image, *widths);
    return boxes;
}

// The runs are ascending, not empty and never touch, since neighbours are joined; wrap_plan relies
// on that order when it copies the bytes between them. Offsets count within the block's bytes, not
// the image.
std::vector<byte_run> translated_runs(const plan_block& b, std::span<const std::uint8_t> old_image)
{
    std::vector<byte_run> runs;
    const std::string_view text = b.bytes;
    auto add = [&](std::size_t first, std::size_t last) {
        if (first == last)
            return;
        if (!runs.empty() && runs.back().last == first)
            runs.back().last = last;
        else
            runs.push_back({first, last});
    };
    if (!b.marks.empty()) {
        // Text before the first comment is paired with the range's start.
        std::size_t head = b.marks.front().at;
        // The head is compared with as many old messages from the range's start as it holds
        // itself.
        if (head > 0 && !same_text(text.substr(0, head), old_messages(old_image, b.first, message_ends(text.substr(0, head)).size()), head == text.size()))
            add(0, head);
        for (std::size_t k = 0; k < b.marks.size(); ++k) {
            std::size_t first = b.marks[k].at;
            std::size_t last = k + 1 < b.marks.size() ? b.marks[k + 1].at : text.size();
            // A mark's offset may lie outside this block's range, as the lookup goes through the
            // whole image. Nothing found there leaves `old` empty, and the text counts as
            // translated.
            std::string_view old = old_messages(old_image, b.marks[k].offset, b.marks[k].count);
            if (!same_text(text.substr(first, last - first), old, last == text.size()))
                add(first, last);
        }
        return runs;
    }
    std::string_view old_range;
    if (b.first < old_image.size())
        old_range = bytes_of(old_image.subspan(b.first, std::min<std::size_t>(b.room(), old_image.size() - b.first)));
    std::vector<std::size_t> old_ends = message_ends(old_range);
    std::size_t first = 0, n = 0;
    // Pairs the n-th new message with the n-th old one; a message beyond the old count meets an
    // empty `old` and is translated. With one-byte codes, old A0B0 against new A0C0D0 (0 being the
    // line end) gives the single run {2, 6}.
    for (std::size_t end : message_ends(text)) {
        std::string_view old;
        if (n < old_ends.size()) {
            std::size_t old_first = n ? old_ends[n - 1] : 0;
            old = old_range.substr(old_first, old_ends[n] - old_first);
        }
        if (!same_text(text.substr(first, end - first), old, end == text.size()))
            add(first, end);
        first = end;
        ++n;
    }
    return runs;
}

void wrap_plan(insert_plan& plan, std::span<const std::uint8_t> old_image, const box_rule& rule,
               std::span<const std::size_t> learned, widths_by_table& tables, const std::string& script_path,
               insert_faults& faults, std::vector<wrapped_line>& wrapped)
{
    for (std::size_t i = 0; i < plan.blocks.size(); ++i) {
        plan_block& b = plan.blocks[i];
        const code_widths* widths = tables.of(b);
        if (!b.placed || !widths)
            continue;
        wrap_box box;
        box.columns = rule.columns ? rule.columns : learned[i];
        box.lines = rule.lines;
        box.line_break = rule.line_break;
        box.page_break = rule.page_break;
        std::vector<byte_run> runs = translated_runs(b, old_image);
        if (runs.empty())
            continue;
        // The new bytes, and where each old byte went.
        std::string bytes;
        bytes.reserve(b.bytes.size() + b.bytes.size() / 8);
        // One entry more than there are bytes, because text ends and marks may stand at the very
        // end.
        std::vector<std::uint32_t> moved(b.bytes.size() + 1);
        std::vector<std::uint32_t> offsets;
        std::size_t done = 0;
        bool fits = true;
        // Copies unchanged bytes from `done` to `end` and records their new places before the
        // append alters the size. If bytes 0 to 9 stay and the run 10 to 20 wraps into 12 bytes,
        // byte 20 goes to 22.
        auto copy_to = [&](std::size_t end) {
            for (std::size_t at = done; at < end; ++at)
                moved[at] = static_cast<std::uint32_t>(bytes.size() + (at - done));
            bytes.append(b.bytes, done, end - done);
            done = end;
        };
        for (const byte_run& r : runs) {
            copy_to(r.first);
            std::size_t base = bytes.size();
            wrap_result w = wrap_text(std::string_view(b.bytes).substr(r.first, r.last - r.first), *widths, box,
                                      bytes, &offsets);
            if (!w.fits) {
                // The loop goes on so that further runs of the block can report their faults too,
                // but the block then keeps its old bytes: nothing of it is changed until all its
                // runs fit.
                fits = false;
                std::size_t at = r.first + w.word_at;
                std::string word = text_of(std::string_view(b.bytes).substr(at, w.word_length), b.table->table);
                faults.add(fault_at(source_path(plan, b, script_path), line_at(b, at),
                                      box.columns == 0
                                          ? "the original text of this block shows no character, so no box is "
                                            "learned from it to wrap " + quoted_input(word) + " into: give the columns"
                                          : "the word " + quoted_input(word) + " is " + grouped(w.word_width) +
                                                " columns wide, more than the box's " + grouped(box.columns) +
                                                ": it cannot be wrapped"));
                // Ends the whole pass; blocks wrapped before this one stay wrapped.
                if (faults.full())
                    return;
                continue;
            }
            // The offsets count from the start of this run's output, so `base`, taken before
            // wrap_text appended to `bytes`, makes them positions in the block.
            for (std::size_t at = r.first; at < r.last; ++at)
                moved[at] = static_cast<std::uint32_t>(base + offsets[at - r.first]);
            done = r.last;
        }
        if (!fits)
            continue;
        copy_to(b.bytes.size());
        moved[b.bytes.size()] = static_cast<std::uint32_t>(bytes.size());
        // This must come before the updates below: it needs the old bytes together with the text
        // ends that still match them.
        add_wrapped_lines(b, b.bytes, edits_of(b.bytes, bytes, moved), wrapped);
        for (plan_text& t : b.texts)
            t.end = moved[t.end];
        for (plan_mark& m : b.marks)
            m.at = moved[m.at];
        // Writes belong to the plan and not to the block, so they are picked by block index. One
        // placed past the block's bytes is brought to the end to stay within the map, which needs
        // the old size: `b.bytes` is replaced last.
        for (plan_write& w : plan.writes)
            if (w.block == i)
                w.at = moved[std::min(w.at, b.bytes.size())];
        b.bytes = std::move(bytes);
    }
}

void measure_plan(const insert_plan& plan, std::span<const std::uint8_t> old_image, std::size_t columns,
                  std::span<const std::size_t> learned, widths_by_table& tables, const std::string& script_path,
                  std::vector<fault>& warnings)
{
    for (std::size_t i = 0; i < plan.blocks.size(); ++i) {
        const plan_block& b = plan.blocks[i];
        const code_widths* widths = tables.of(b);
        if (!b.placed || !widths)
            continue;
        std::size_t box = columns ? columns : learned[i];
        const auto* p = reinterpret_cast<const std::uint8_t*>(b.bytes.data());
        for (const byte_run& r : translated_runs(b, old_image)) {
            std::size_t width = 0, start = r.first;
            // Judges the line gathered so far and clears the width for the next. The warning names
            // the source line where the text line began, so `start` moves on only after this has
            // run.
            auto end_line = [&] {
                if (width > box)
                    warnings.push_back(fault_at(source_path(plan, b, script_path), line_at(b, start),
                                                  "the text is " + grouped(width) +
                                                      " columns wide, more than " + grouped(box)));
                width = 0;
            };
            for (std::size_t at = r.first; at < r.last;) {
                const auto [c, whole] = byte_code::code_in(p, at, r.last);
                // A code cut off by the run's end has no width to add; the part of the line before
                // it is still judged below.
                if (!whole)
                    break;
                width += widths->of(c, p + at);
                at += c.length;
                if (byte_code::ends_line(c)) {
                    end_line();
                    start = at;
                }
            }
            // The last line may have no line end code. After one that had it the width is 0, so no
            // second warning comes.
            end_line();
        }
    }
}
