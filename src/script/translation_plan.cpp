#include "translation_plan.hpp"
#include "insert_faults.hpp"
#include "script_reader.hpp"
#include "byte_code.hpp"
#include "utf8.hpp"

#include <algorithm>
#include <utility>

namespace {

// Past its room by this much, a script's block's text is no longer
// encoded: the fault says that it does not fit, and a long line in a small
// block takes no more memory than that.
constexpr std::size_t encoded_past_room = 256;

// The line breaks of a translator's text as the script's "\n".
void append_script_text(std::string& to, std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.find('\n', at), text.size());
        to.append(text, at, end - at);
        if (end < text.size())
            to += "\\n";
        at = end + 1;
    }
}

} // namespace

translation_planner::translation_planner(insert_plan& plan, std::span<const std::uint8_t> image,
                                         std::shared_ptr<const compiled_table> table, std::string path,
                                         std::vector<fault>& faults)
    : plan_(plan), image_(image), table_(std::move(table)), path_(std::move(path)), faults_(&faults),
      image_size_(image.size())
{
}

translation_planner::translation_planner(insert_plan& plan, std::size_t image_size, std::string path,
                                         insert_faults& faults, std::size_t free_room, std::size_t source)
    : plan_(plan), path_(std::move(path)), line_faults_(&faults), image_size_(image_size), free_room_(free_room),
      source_(source)
{
}

void translation_planner::use_table(const std::shared_ptr<const compiled_table>& table)
{
    table_ = table;
    matcher_ = table ? table->matcher.get() : nullptr;
}

void translation_planner::open_block(const model_block& m)
{
    plan_block& b = plan_.blocks.emplace_back();
    b.line = m.place.line;
    b.source = source_;
    empty_run_ = false;
    // Short of 4 GiB as well, so that an offset into the bytes is 32-bit.
    limit_ = std::min<std::size_t>((m.placed ? std::size_t{m.last} - m.first + 1 : image_size_) + free_room_ +
                                       encoded_past_room,
                                   UINT32_MAX - 0xFFFF);
    if (!m.placed)
        return;
    b.first = m.first;
    b.last = m.last;
    b.placed = true;
    // A script's block grows as its lines come (add_lines); a script's
    // planner has no image.
    if (m.first < image_.size())
        b.bytes.reserve(std::min<std::size_t>(b.room(), image_.size() - m.first) + 64);
}

void translation_planner::add_text(plan_block& b, unsigned line)
{
    if (!b.texts.empty() && b.texts.back().end == b.bytes.size())
        return;
    if (!b.table)
        b.table = table_;
    // The lines of one message (or of the empty ones after it) are one run.
    if (!b.texts.empty() && b.texts.back().line == line)
        b.texts.back().end = static_cast<std::uint32_t>(b.bytes.size());
    else
        b.texts.push_back({line, static_cast<std::uint32_t>(b.bytes.size())});
}

void translation_planner::add_message(const model_message& m)
{
    plan_block& b = plan_.blocks.back();
    plan_mark& mark = b.marks.emplace_back();
    mark.line = m.place.line;
    mark.offset = m.offset;
    mark.at = b.bytes.size();
    empty_run_ = false;
    if (m.translated()) {
        add_translation(b, m);
        return;
    }
    // The original's codes: its text is as the image holds it.
    std::size_t size = m.offset < image_.size() ? std::min<std::size_t>(m.size, image_.size() - m.offset) : 0;
    b.bytes.append(reinterpret_cast<const char*>(image_.data()) + m.offset, size);
    mark.unchanged = true;
    mark.first_text = m.place.line;
    mark.lines = 1;
    add_text(b, m.place.line);
}

void translation_planner::add_translation(plan_block& b, const model_message& m)
{
    const table_matcher& matcher = *table_->matcher;
    const std::string_view text = m.translation;
    // Each line of the source that starts after a line break starts a
    // line of the script's; a line that goes on without one joins it.
    pieces_.clear();
    for (std::size_t i = 0; i < m.lines.size(); ++i) {
        auto [at, line] = m.lines[i];
        std::size_t end = i + 1 < m.lines.size() ? m.lines[i + 1].first : text.size();
        if (at >= end || at >= text.size())
            continue;
        if (pieces_.empty() || text[at - 1] == '\n')
            pieces_.emplace_back(std::string(), line);
        append_script_text(pieces_.back().first, text.substr(at, end - at));
    }
    whole_.clear();
    append_script_text(whole_, text);
    std::string bytes;
    failures_.clear();
    if (!encode_text(matcher, whole_, bytes, failures_, max_insert_errors)) {
        for (const encode_failure& f : failures_)
            faults_->push_back(encode_failure_message(f, path_, m.translation_place.line));
        return;
    }
    // The lines, as long as they encode on their own to the bytes of the
    // whole: a match never spans two lines of a script.
    joined_.clear();
    for (const auto& [piece, line] : pieces_) {
        encode_failure failure;
        part_.clear();
        if (!encode_text(matcher, piece, part_, failure))
            break;
        joined_ += part_;
    }
    if (pieces_.size() < 2 || joined_ != bytes) {
        pieces_.assign(1, {whole_, m.translation_place.line});
    }
    for (const auto& [piece, line] : pieces_) {
        if (piece.find('<') != std::string::npos) {
            failures_.clear();
            if (!find_false_tags(matcher, piece, failures_, max_insert_errors))
                for (const encode_failure& f : failures_)
                    faults_->push_back(false_tag_message(f, path_, line));
        }
        if (pieces_.size() == 1) {
            b.bytes += bytes;
        } else {
            encode_failure failure;
            encode_text(matcher, piece, b.bytes, failure);
        }
        add_text(b, line);
    }
}

void translation_planner::add_lines(const model_message& m)
{
    plan_block& b = plan_.blocks.back();
    if (m.named && !m.continued) {
        plan_mark& mark = b.marks.emplace_back();
        mark.line = m.place.line;
        mark.offset = m.offset;
        mark.count = m.count;
        mark.at = b.bytes.size();
    }
    const std::size_t limit = limit_;
    for (const model_line& l : m.script_lines) {
        // A line that the table reads whole, with no `<` it did not take
        // as a tag, within the room: its codes as they are. Every text of
        // a table is UTF-8, so such a line is too.
        const std::size_t start = b.bytes.size();
        if (start <= limit && !line_faults_->full()) {
            // Room for the most codes the line can take (grow says whether
            // it needs more when that is less than four bytes a byte).
            if (b.bytes.capacity() - start < 4 * l.text.size() + 64)
                grow(b, l.text.size(), limit);
            bool other_angle = false; // a `<` the encoding did not take as a tag
            const bool whole = matcher_->encode(l.text, 0, b.bytes, limit - start, &other_angle) == l.text.size();
            if (whole && !other_angle && b.bytes.size() <= limit) {
                b.texts.push_back({l.line, static_cast<std::uint32_t>(b.bytes.size())});
                if (!b.table)
                    b.table = table_;
                continue;
            }
            finish_line(b, l, start, limit, whole, other_angle);
        } else {
            add_line(b, l);
        }
    }
    if (m.named) {
        plan_mark& mark = b.marks.back();
        mark.unchanged = !m.translated() && m.text_lines > 0;
        if (mark.unchanged) {
            mark.first_text = m.translation_place.line;
            mark.lines = m.text_lines;
        }
    }
}

void translation_planner::grow(plan_block& b, std::size_t text_size, std::size_t limit)
{
    // The codes grow by doubling until they hold a quarter of what the
    // block can take, and then to that at once: one copy fewer, and the
    // last, of the most bytes, never made.
    const std::size_t start = b.bytes.size();
    const std::size_t need = start + std::min(4 * text_size, limit - start) + 64;
    if (need <= b.bytes.capacity())
        return;
    std::size_t grown = 2 * b.bytes.capacity();
    b.bytes.reserve(std::max(need, grown >= limit / 2 ? limit + 64 : grown));
}

void translation_planner::add_line(plan_block& b, const model_line& l)
{
    const text_line whole{l.text, l.line};
    // Once the faults are full the line is only looked at for its own.
    if (line_faults_->full()) {
        check_text_line(whole, path_, line_faults_->reading);
        return;
    }
    b.cut = true;
    if (check_text_line(whole, path_, line_faults_->reading))
        count_unstored(b, l.text, 0);
}

void translation_planner::finish_line(plan_block& b, const model_line& l, std::size_t start, std::size_t limit,
                                      bool encoded, bool other_angle)
{
    insert_faults& faults = *line_faults_;
    const std::string_view text = l.text;
    const unsigned line = l.line;
    const text_line whole{text, line};
    // Encoded straight after the block's codes, and taken back on a fault:
    // a line the table does not read whole is encoded again, by
    // encode_text, which says where and why, and checked for UTF-8.
    failures_.clear();
    if (!encoded) {
        other_angle = true;
        b.bytes.resize(start);
        encoded = encode_text(*matcher_, text, b.bytes, failures_,
                              max_insert_errors - std::min(max_insert_errors, faults.other.size()), limit - start);
    }
    if ((!encoded || b.bytes.size() > limit) && !check_text_line(whole, path_, faults.reading)) {
        b.bytes.resize(start);
        return;
    }
    for (const encode_failure& f : failures_)
        faults.add(encode_failure_message(f, path_, line));
    if (!encoded) {
        b.bytes.resize(start);
        return;
    }
    // Text that looks like a tag but goes in as its characters, unless
    // the line is as its original has it: the script writer wrote it so,
    // and it reads back as the image's own codes.
    if (other_angle && !l.as_original && !faults.full() && text.find('<') != std::string_view::npos &&
        !find_false_tags(*matcher_, text, failures_, max_insert_errors - faults.other.size())) {
        for (const encode_failure& f : failures_)
            faults.add(false_tag_message(f, path_, line));
    }
    b.texts.push_back({line, static_cast<std::uint32_t>(b.bytes.size())});
    if (!b.table)
        b.table = table_;
    if (b.bytes.size() > limit) {
        // The line may have been encoded only in part: what it takes in
        // all is counted once more, from its start.
        b.cut = true;
        count_unstored(b, text, b.bytes.size() - start);
    }
}

void translation_planner::count_unstored(plan_block& b, std::string_view text, std::size_t stored)
{
    // Match after match, as encode takes them, each code counted and
    // none written.
    std::size_t bytes = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (std::optional<text_match> m = matcher_->match_at(text, at)) {
            bytes += m->code.size();
            if (!m->code.empty())
                b.unstored_ends_closed = m->code.back() == static_cast<char>(byte_code::line_end_byte);
            at += m->length;
        } else {
            // Text no entry matches was said as a fault, or will be: it
            // takes no bytes here.
            at += std::max<std::size_t>(1, utf8_char_length(text, at));
        }
    }
    std::size_t more = bytes > stored ? bytes - stored : 0;
    b.unstored += more;
    if (!b.marks.empty())
        b.marks.back().unstored += more;
}

void translation_planner::add_empty(std::uint32_t offset, std::uint32_t count, source_place place)
{
    plan_block& b = plan_.blocks.back();
    if (empty_run_ && b.marks.back().offset + std::uint64_t{b.marks.back().count} == offset) {
        b.marks.back().count += count;
    } else {
        plan_mark& mark = b.marks.emplace_back();
        mark.line = place.line;
        mark.offset = offset;
        mark.count = count;
        mark.at = b.bytes.size();
    }
    std::size_t size = offset < image_.size() ? std::min<std::size_t>(count, image_.size() - offset) : 0;
    b.bytes.append(reinterpret_cast<const char*>(image_.data()) + offset, size);
    empty_run_ = true;
    add_text(b, place.line);
}

void translation_planner::add_pointer(const model_pointer& p)
{
    plan_block& b = plan_.blocks.back();
    if (p.to_next_text) {
        if (b.placed)
            plan_.writes.push_back(
                {p.place.line, p.location, plan_.blocks.size() - 1, b.bytes.size(), p.offsetting, source_});
        return;
    }
    if (b.marks.empty())
        return;
    plan_mark* mark = &b.marks.back();
    // A pointer into a run of empty messages splits the run there, so that
    // its message has a mark of its own.
    if (empty_run_ && p.target > mark->offset && p.target < mark->offset + std::uint64_t{mark->count}) {
        plan_mark rest = *mark;
        rest.offset = p.target;
        rest.count = mark->offset + mark->count - p.target;
        rest.at = mark->at + (p.target - mark->offset);
        mark->count = p.target - mark->offset;
        mark = &b.marks.emplace_back(rest);
    }
    if (mark->offset != p.target) {
        auto it = std::lower_bound(b.marks.begin(), b.marks.end(), p.target,
                                   [](const plan_mark& k, std::uint32_t t) { return k.offset < t; });
        if (it == b.marks.end() || it->offset != p.target)
            return;
        mark = &*it;
    }
    plan_.writes.push_back({p.place.line, p.location, plan_.blocks.size() - 1, mark->at, p.offsetting, 0});
}

void plan_from_translation(const translation& t, std::span<const std::uint8_t> image,
                           std::shared_ptr<const compiled_table> table, const std::string& path, insert_plan& plan,
                           std::vector<fault>& faults)
{
    translation_planner planner(plan, image, std::move(table), path, faults);
    for (const model_block& b : t.blocks) {
        planner.open_block(b);
        // The pointers by the message they lead to, each message's in the
        // source's order.
        std::vector<std::size_t> by_target(b.pointers.size());
        for (std::size_t i = 0; i < by_target.size(); ++i)
            by_target[i] = i;
        std::stable_sort(by_target.begin(), by_target.end(),
                         [&](std::size_t x, std::size_t y) { return b.pointers[x].target < b.pointers[y].target; });
        std::size_t next_pointer = 0;
        for (const model_message& m : b.messages) {
            bool empty = !m.translated() && m.original.empty() && m.size == 1 && m.offset < image.size() &&
                         image[m.offset] == 0;
            if (empty)
                planner.add_empty(m.offset, 1, m.place);
            else
                planner.add_message(m);
            while (next_pointer < by_target.size() && b.pointers[by_target[next_pointer]].target < m.offset)
                ++next_pointer;
            for (; next_pointer < by_target.size() && b.pointers[by_target[next_pointer]].target == m.offset;
                 ++next_pointer)
                planner.add_pointer(b.pointers[by_target[next_pointer]]);
        }
    }
}
